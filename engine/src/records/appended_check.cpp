/*
 * CheckAppendedLines joins the tail's whole lines and the appended pieces into one text for
 * CheckHistory. It keeps only findings on appended lines and renumbers them from the first
 * appended line. The other functions are the cheap screens and the bounded tail read that decide
 * whether this full check runs.
 */
#include "appended_check.h"

#include <algorithm>
#include <array>

#include "history_check_line.h"

namespace varnick {
namespace {

// The tail from its first whole line on.
std::string_view WholeLines(std::string_view tail, bool tailIsWholeFile) {
  if (tailIsWholeFile) return tail;
  LineSplitter lines(tail);
  TextLine first;
  // The first line of a partial tail may be cut, so it is skipped. A tail with no line end holds
  // no whole line and gives an empty view.
  if (!lines.Next(first) || first.end.empty()) return {};
  return tail.substr(lines.offset());
}

std::size_t CountLines(std::string_view text) {
  std::size_t count = 0;
  LineSplitter lines(text);
  for (TextLine line; lines.Next(line);) ++count;
  return count;
}

// Details that name lines of the tail say so in words instead.
void Renumber(Finding& finding, std::size_t linesBefore) {
  finding.line -= linesBefore;
  if (finding.firstLine != 0) finding.firstLine -= linesBefore;
  if (finding.kind == FindingKind::OutOfOrder) {
    // The detail is kept only up to " (line", since that part would name a line of the tail.
    finding.detail = finding.detail.substr(0, finding.detail.find(" (line")) + ", the last day before this merge";
  } else if (finding.kind == FindingKind::DuplicateDay) {
    const std::size_t count = finding.line - finding.firstLine + 1;
    finding.detail = finding.date + " repeats the " + (count == 1 ? std::string("line") : std::to_string(count) + " lines") +
                     " before it: merged twice";
  }
}

}  // namespace

bool NewRecordIsPlain(const TransitValues& values) {
  std::array<double, HistoryRecord::kFieldCount> read;
  for (std::size_t i = 0; i < values.prices.size(); ++i) {
    // Any field that is not a plain number sends the line to the full check.
    if (!ReadPlainNumber(values.prices[i].view(), read[i])) return false;
  }
  return ReadPlainNumber(values.value5, read[HistoryRecord::kVolume]) &&
         ReadPlainNumber(values.value6, read[HistoryRecord::kOpenInterest]) && PricesInOrder(read) &&
         CountsNotNegative(read);
}

bool EndsWithEarlierDay(std::string_view tail, bool tailIsWholeFile, const TransitDate& day) {
  // An empty whole-file tail is an empty file, which counts as earlier. An empty partial tail
  // cannot be judged.
  if (tail.empty()) return tailIsWholeFile;
  LineSplitter lines(tail);
  TextLine last;
  std::size_t count = 0;
  for (TextLine line; lines.Next(line); ++count) last = line;
  if (count == 1 && !tailIsWholeFile) return false;  // the tail's first line may be cut
  HistoryRecord record;
  std::string why;
  // A last line that is not a record, or one dated the same day or later, sends the appended lines
  // to the full check.
  return ParseHistoryLine(last.text, record, why) && record.date < day;
}

std::uint64_t AppendedCheckTailSize(std::uint64_t sizeBefore, std::uint64_t appended) {
  // With 30,000 bytes before and 2,000 appended, the last 2,512 bytes are read; a 1,000-byte file
  // is read whole.
  return std::min(sizeBefore, appended + kLastLineRoom);
}

std::error_code ReadTail(FileSystem& fs, FileHandle file, std::uint64_t end, std::uint64_t size, std::string& out) {
  out.resize(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  while (filled < out.size()) {
    std::size_t got = 0;
    // Offsets count from end - size. A read of zero bytes means the file has become shorter, and
    // out keeps only what was filled.
    if (std::error_code error = fs.ReadAt(file, end - size + filled, out.data() + filled, out.size() - filled, got)) {
      return error;
    }
    if (got == 0) break;
    filled += got;
  }
  out.resize(filled);
  return {};
}

std::vector<Finding> CheckAppendedLines(std::string_view file, std::string_view tail, bool tailIsWholeFile,
                                        std::span<const std::string_view> appended) {
  const std::string_view before = WholeLines(tail, tailIsWholeFile);
  const std::size_t linesBefore = CountLines(before);
  std::size_t size = before.size();
  for (const std::string_view piece : appended) size += piece.size();
  std::string bytes;
  // Reserving the summed size lets the tail and every piece go into one buffer with a single
  // allocation.
  bytes.reserve(size);
  bytes += before;
  for (const std::string_view piece : appended) bytes += piece;
  HistoryCheck check = CheckHistory(file, bytes);
  std::vector<Finding> found;
  for (Finding& finding : check.findings) {
    // A repeat that began in the tail is not the appended day repeating.
    if (finding.line <= linesBefore || (finding.firstLine != 0 && finding.firstLine <= linesBefore)) continue;
    Renumber(finding, linesBefore);
    found.push_back(std::move(finding));
  }
  return found;
}

}  // namespace varnick
