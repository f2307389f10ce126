// The journal is a small text file, every variable-length field written as
// its length, a colon and its bytes, so that any path or content survives.
// Version 5, which this build writes, has one edit a line, of three kinds:
//
//   Varnick merge journal 5\n
//   merge <n>:<name of the transit file>\n       or  repair <n>:<the files repaired>\n
//   last-update <n>:<path>\n                     a merge only, and its next two lines
//   before <n>:<bytes>\n          or  before none\n
//   after <n>:<bytes>\n
//   append <size> <size after> <lines> <checksum> <n>:<path>\n      a file a merge appends to
//   create <size after> <lines> <checksum> <n>:<path>\n             a file a merge creates
//   rewrite <size> <checksum> <size after> <checksum after> <n>:<path> <n>:<bytes before>\n
//                                                                    a file a repair rewrites
//   end <count of edit lines>\n
//
// A checksum (16 hexadecimal digits) is that of the bytes a merge added, or
// of a file's whole content before and after a repair; <lines> counts the
// lines the merge added. Paths are relative to the folder that holds the
// journal. Versions still read: 3, a merge's ("transit" for "merge",
// "grown" and "created" for "append" and "create", without the line
// counts), 2, the same without checksums, and 4, a repair's ("repair"
// after the header, "replaced" for "rewrite").
#include "journal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "ascii_case.h"
#include "checksum.h"

namespace fs = std::filesystem;

namespace varnick {
namespace {

constexpr std::string_view kHeader = "Varnick merge journal 5\n";
constexpr std::string_view kHeaderVersion4 = "Varnick merge journal 4\n";
constexpr std::string_view kHeaderVersion3 = "Varnick merge journal 3\n";
constexpr std::string_view kHeaderVersion2 = "Varnick merge journal 2\n";

// The words of one version for what a journal records.
struct Dialect {
  std::string_view merge;    // the line that names a merge's transit file
  std::string_view append;   // a file a merge appends to
  std::string_view create;   // a file a merge creates
  std::string_view rewrite;  // a file a repair rewrites
  bool checksums = true;     // of what a merge adds
  bool lineCounts = false;   // of the lines a merge adds
};
constexpr Dialect kVersion5{"merge ", "append ", "create ", "rewrite ", true, true};
constexpr Dialect kVersion3{"transit ", "grown ", "created ", "", true, false};
constexpr Dialect kVersion2{"transit ", "grown ", "created ", "", false, false};
constexpr Dialect kVersion4{"", "", "", "replaced ", true, false};

void AppendField(std::string& out, std::string_view bytes) {
  out += std::to_string(bytes.size());
  out += ':';
  out += bytes;
}

// Reads the journal's text front to back; every step fails on anything
// but what it expects.
class JournalParser {
 public:
  explicit JournalParser(std::string_view text) : rest_(text) {}

  bool Literal(std::string_view expected) {
    if (!rest_.starts_with(expected)) {
      starved_ = starved_ || expected.starts_with(rest_);
      return false;
    }
    rest_.remove_prefix(expected.size());
    return true;
  }
  bool Number(std::uint64_t& out) {
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), out);
    if (error != std::errc() || end == rest_.data()) {
      starved_ = starved_ || rest_.empty();
      return false;
    }
    rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()));
    return true;
  }
  bool Hex(std::uint64_t& out) {
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + std::min<std::size_t>(rest_.size(), 16), out, 16);
    if (error != std::errc() || end != rest_.data() + 16) {
      starved_ = starved_ || rest_.size() < 16;
      return false;
    }
    rest_.remove_prefix(16);
    return true;
  }
  bool Field(std::string_view& out) {
    std::uint64_t size = 0;
    if (!Number(size) || !Literal(":")) return false;
    if (size > rest_.size()) {
      starved_ = true;
      return false;
    }
    out = rest_.substr(0, static_cast<std::size_t>(size));
    rest_.remove_prefix(static_cast<std::size_t>(size));
    return true;
  }
  bool AtEnd() const { return rest_.empty(); }
  // Whether a step failed only because the text ended: it is the start of
  // a journal.
  bool starved() const { return starved_; }

 private:
  std::string_view rest_;
  bool starved_ = false;
};

// The parts of a relative entry; nullopt when it is absolute, has a drive,
// or has an empty, "." or ".." part.
std::optional<std::vector<std::string_view>> EntryParts(std::string_view entry) {
  if (entry.empty() || entry.find('\0') != std::string_view::npos || entry.find(':') != std::string_view::npos) {
    return std::nullopt;  // a drive ("C:"), or on Windows a stream of a file
  }
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = entry.find_first_of("/\\", start);
    const std::string_view part = entry.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    parts.push_back(part);
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Only the last-update file and files directly inside the data folder.
bool IsLastUpdateEntry(std::string_view entry) {
  const auto parts = EntryParts(entry);
  return parts && parts->size() == 1 && EqualsIgnoringCase((*parts)[0], "lastupd.txt");
}
bool IsDataFileEntry(std::string_view entry) {
  const auto parts = EntryParts(entry);
  return parts && parts->size() == 2 && EqualsIgnoringCase((*parts)[0], "Datafile");
}

// Every name must be one of the files a merge may touch.
Status CheckEntries(const Journal& journal, const fs::path& folder) {
  auto refuse = [&](const std::string& entry) {
    return Failure{"it names " + entry + ", which is not the last-update file or a data file of " + folder.string()};
  };
  if (!journal.repair && !IsLastUpdateEntry(journal.lastUpdate)) return refuse(journal.lastUpdate);
  for (const Journal::File& file : journal.files) {
    if (!IsDataFileEntry(file.path)) return refuse(file.path);
  }
  return {};
}

}  // namespace

std::string JournalText(const fs::path& path) {
  const std::u8string bytes = path.u8string();
  return {bytes.begin(), bytes.end()};
}

fs::path PathFromJournal(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string JournalEntry(const fs::path& relative) {
  const std::u8string bytes = relative.generic_u8string();
  return {bytes.begin(), bytes.end()};
}

std::string JournalEntryOfName(std::string_view name) {
#ifdef _WIN32
  return JournalEntry(PathFromText(name));  // the ANSI code page's text in UTF-8
#else
  return std::string(name);  // names are bytes, in the journal as on disk
#endif
}

namespace {

void AppendHex(std::string& out, std::uint64_t value) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
  out += hex;
}

void AppendFileLine(std::string& out, const Journal::File& file) {
  if (file.replaced) {
    out += "rewrite " + std::to_string(file.size) + ' ';
    AppendHex(out, file.checksumBefore);
    out += ' ' + std::to_string(file.sizeAfter) + ' ';
    AppendHex(out, file.gained.value_or(0));
    out += ' ';
    AppendField(out, file.path);
    out += ' ';
    AppendField(out, file.bytesBefore);
    out += '\n';
    return;
  }
  out += file.created ? "create " : "append " + std::to_string(file.size) + ' ';
  out += std::to_string(file.sizeAfter) + ' ' + std::to_string(file.lines) + ' ';
  AppendHex(out, file.gained.value_or(0));
  out += ' ';
  AppendField(out, file.path);
  out += '\n';
}

// At least the size of the journal's text: each line's words, numbers and
// field lengths take at most this many bytes beside its fields.
std::size_t RoomFor(const Journal& journal) {
  constexpr std::size_t kLineRoom = 128;
  std::size_t room = kHeader.size() + 4 * kLineRoom + journal.transit.size() + journal.repaired.size() +
                     journal.lastUpdate.size() + journal.lastUpdateAfter.size() +
                     (journal.lastUpdateBefore ? journal.lastUpdateBefore->size() : 0);
  for (const Journal::File& file : journal.files) room += kLineRoom + file.path.size() + file.bytesBefore.size();
  return room;
}

}  // namespace

// The text is written into room made for all of it at once: the journal of
// a merge into thousands of files is not copied at every doubling, into
// fresh pages each time.
std::string EncodeJournal(const Journal& journal) {
  std::string out;
  out.reserve(RoomFor(journal));
  out += kHeader;
  out += journal.repair ? "repair " : "merge ";
  AppendField(out, journal.repair ? journal.repaired : journal.transit);
  out += '\n';
  if (!journal.repair) {
    out += "last-update ";
    AppendField(out, journal.lastUpdate);
    out += "\nbefore ";
    if (journal.lastUpdateBefore) {
      AppendField(out, *journal.lastUpdateBefore);
    } else {
      out += "none";
    }
    out += "\nafter ";
    AppendField(out, journal.lastUpdateAfter);
    out += '\n';
  }
  for (const Journal::File& file : journal.files) AppendFileLine(out, file);
  out += "end " + std::to_string(journal.files.size()) + '\n';
  return out;
}

namespace {

// A repair's entry, after its "replaced ": its old content must be what
// its size and checksum say, or the journal is damaged.
bool ParseReplaced(JournalParser& in, Journal::File& file) {
  std::string_view path;
  std::string_view before;
  std::uint64_t after = 0;
  file.replaced = true;
  const bool ok = in.Number(file.size) && in.Literal(" ") && in.Hex(file.checksumBefore) && in.Literal(" ") &&
                  in.Number(file.sizeAfter) && in.Literal(" ") && in.Hex(after) && in.Literal(" ") &&
                  in.Field(path) && in.Literal(" ") && in.Field(before) && in.Literal("\n");
  if (!ok) return false;
  file.gained = after;
  file.path = std::string(path);
  file.bytesBefore = std::string(before);
  Checksum sum;
  sum.Add(file.bytesBefore);
  return file.bytesBefore.size() == file.size && sum.Value() == file.checksumBefore;
}

// The lines of a merge ahead of its files, after the one that names its
// transit file: the last-update file's bytes before and after.
bool ParseLastUpdate(JournalParser& in, Journal& journal) {
  std::string_view field;
  bool ok = in.Literal("last-update ") && in.Field(field) && in.Literal("\nbefore ");
  if (ok) journal.lastUpdate = std::string(field);
  if (ok && !in.Literal("none")) {
    ok = in.Field(field);
    journal.lastUpdateBefore = std::string(field);
  }
  ok = ok && in.Literal("\nafter ") && in.Field(field) && in.Literal("\n");
  journal.lastUpdateAfter = std::string(field);
  return ok;
}

// A merge's entry, after its "append " or "create ".
bool ParseMergeFile(JournalParser& in, const Dialect& dialect, Journal::File& file) {
  bool ok = file.created || (in.Number(file.size) && in.Literal(" "));
  ok = ok && in.Number(file.sizeAfter) && in.Literal(" ");
  if (dialect.lineCounts) ok = ok && in.Number(file.lines) && in.Literal(" ");
  if (dialect.checksums) {
    std::uint64_t gained = 0;
    ok = ok && in.Hex(gained) && in.Literal(" ");
    file.gained = gained;
  }
  std::string_view path;
  ok = ok && in.Field(path) && in.Literal("\n");
  file.path = std::string(path);
  return ok;
}

// The header, and the line that says what the journal records.
bool ParseHead(JournalParser& in, Journal& journal, const Dialect*& dialect) {
  if (in.Literal(kHeaderVersion2)) {
    dialect = &kVersion2;
  } else if (in.Literal(kHeaderVersion3)) {
    dialect = &kVersion3;
  } else if (in.Literal(kHeaderVersion4)) {
    dialect = &kVersion4;
  } else if (in.Literal(kHeader)) {
    dialect = &kVersion5;
  } else {
    return false;
  }
  journal.repair = !dialect->rewrite.empty() && in.Literal("repair ");
  if (!journal.repair && (dialect->merge.empty() || !in.Literal(dialect->merge))) return false;
  std::string_view field;
  if (!in.Field(field) || !in.Literal("\n")) return false;
  (journal.repair ? journal.repaired : journal.transit) = std::string(field);
  return journal.repair || ParseLastUpdate(in, journal);
}

// Reads a journal's fields; false when the text is not a whole journal.
bool ParseJournal(JournalParser& in, Journal& journal) {
  const Dialect* dialect = nullptr;
  bool ok = ParseHead(in, journal, dialect);
  while (ok) {
    Journal::File file;
    if (journal.repair && in.Literal(dialect->rewrite)) {
      ok = ParseReplaced(in, file);
    } else if (!journal.repair && in.Literal(dialect->create)) {
      file.created = true;
      ok = ParseMergeFile(in, *dialect, file);
    } else if (!journal.repair && in.Literal(dialect->append)) {
      ok = ParseMergeFile(in, *dialect, file);
    } else {
      break;
    }
    journal.files.push_back(std::move(file));
  }
  std::uint64_t count = 0;
  return ok && in.Literal("end ") && in.Number(count) && in.Literal("\n") && in.AtEnd() &&
         count == journal.files.size();
}

}  // namespace

Result<Journal> DecodeJournal(std::string_view text, const fs::path& folder) {
  JournalParser in(text);
  Journal journal;
  if (!text.starts_with(kHeader) && !text.starts_with(kHeaderVersion2) && !text.starts_with(kHeaderVersion3) &&
      !text.starts_with(kHeaderVersion4)) {
    return Failure{"it is not a merge journal of this version"};
  }
  if (!ParseJournal(in, journal)) return Failure{"it is damaged or incomplete"};
  if (Status entries = CheckEntries(journal, folder); !entries) return entries.error();
  return journal;
}

namespace {

// Whether some line of the text is an end line ("end <count>"): the writing
// got that far, so what does not read whole was damaged afterwards. Only
// a field could hold such a line too, and reading one there wrongly keeps
// a journal as damaged for a person to look at, never removes one.
bool HasEndLine(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t next = text.find('\n', at);
    if (next == std::string_view::npos) return false;
    const std::string_view line = text.substr(at, next - at);
    if (line.size() > 4 && line.starts_with("end ") &&
        line.find_first_not_of("0123456789", 4) == std::string_view::npos) {
      return true;
    }
    at = next + 1;
  }
  return false;
}

}  // namespace

bool IsUnfinishedJournal(std::string_view text) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  if (HasEndLine(text)) return false;
  JournalParser in(text);
  Journal journal;
  return !ParseJournal(in, journal) && in.starved();
}

bool IsRepairJournalStart(std::string_view text) {
  for (const std::string_view header : {kHeader, kHeaderVersion4}) {
    if (text.starts_with(header) && text.substr(header.size()).starts_with("repair ")) return true;
  }
  return false;
}

// Earlier versions count no lines; a file they name grew by the lines added.
bool AddedNoLine(const Journal& journal) {
  return std::all_of(journal.files.begin(), journal.files.end(),
                     [](const Journal::File& file) { return file.lines == 0 && file.sizeAfter == file.size; });
}

std::string DataFileOfEntry(std::string_view entry) {
  return TextOfPath(PathFromJournal(entry.substr(entry.find_first_of("/\\") + 1)));
}

}  // namespace varnick
