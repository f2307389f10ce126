/*
 * Reads what a history check or repair needs within one session: the symbol file's text, bounded,
 * stripped of its byte-order mark and refused when a line is too long, then split into symbols;
 * the data folder's listing; and each data file, read whole through the held folder handle.
 * HistoryFilesOf joins symbols and listing: each symbol gives one data file name, kept once
 * whatever its case, and is marked as existing when the listing holds that name as written or,
 * failing that, a case-blind match.
 */
#include "history_files.h"

#include <algorithm>
#include <unordered_set>

#include "ascii_case.h"
#include "byte_order_mark.h"
#include "case_blind_matcher.h"
#include "data_items.h"
#include "open_file.h"
#include "text_lines.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace varnick {
Result<std::string, SymbolFileFailure> ReadSymbolText(Session& session) {
  const fs::path& path = session.places.symbolFile;
  const auto failed = [&](Failure failure) { return SymbolFileFailure{false, std::move(failure.cause)}; };
  FileSystem& fs = session.fs;
  OpenFile file(fs);
  if (std::error_code error = fs.OpenRead(path, file.handle)) {
    // Only a failure to open sets `missing`; every later failure reports a symbol file that is
    // there but cannot be read.
    return SymbolFileFailure{true, Cannot("open", path, error).cause};
  }
  std::uint64_t size = 0;
  if (std::error_code error = file.Size(size)) return failed(Cannot("read", path, error));
  // The size is checked before ReadAll, so an oversized file is never loaded; the message shows
  // the limit in MiB by shifting right 20 bits.
  if (size > kMostSymbolFileBytes) {
    return failed(Cannot("read", path, "it is larger than " + std::to_string(kMostSymbolFileBytes >> 20) +
                                           " MiB, more than any list of symbols"));
  }
  std::string text;
  if (std::error_code error = file.ReadAll(text, size)) return failed(Cannot("read", path, error));
  const Result<std::size_t> mark = ByteOrderMarkLength(text);
  if (!mark) return failed(Cannot("read", path, mark.error().cause));
  // The mark's length is zero when there is none, so the erase then changes nothing.
  text.erase(0, *mark);
  if (HasLineLongerThan(text, kMaxLineLength)) {
    return failed(Cannot("read", path, "a line is longer than " + std::to_string(kMaxLineLength) + " characters"));
  }
  return text;
}

Result<std::vector<std::string>> SymbolsOf(std::string_view symbolText) {
  std::vector<std::string> symbols;
  DataItemReader reader(symbolText);
  std::string_view symbol;
  while (!reader.AtEnd()) {
    if (reader.ReadDataItem(symbol) == DataItemReader::Status::UnterminatedQuote) {
      // The number is 1-based: with two symbols already read, an unclosed third is reported as
      // symbol 3.
      return Failure{"symbol " + std::to_string(symbols.size() + 1) + " of the symbol file has no closing quote"};
    }
    symbols.emplace_back(symbol);
  }
  return symbols;
}

// A symbol that holds a quote was read unquoted, so it has no comma, no
// line end and no blank at either end: written as it is, it reads back.
std::string SymbolTextOf(std::span<const std::string> symbols) {
  std::string text;
  for (const std::string& symbol : symbols) {
    if (symbol.find('"') != std::string::npos) {
      text += symbol;
    } else {
      text += '"';
      text += symbol;
      text += '"';
    }
    text += "\r\n";
  }
  return text;
}

Result<std::vector<std::string>> ListDataFolder(Session& session) {
  std::vector<std::string> names;
  if (session.data == kNoFile) return names;
  if (std::error_code error = session.fs.ListIn(session.data, names)) {
    return Cannot("list", session.places.dataFolder, error);
  }
  return names;
}

std::vector<HistoryFile> HistoryFilesOf(std::span<const std::string> symbols,
                                        std::span<const std::string> listing) {
  std::vector<HistoryFile> files;
  std::unordered_set<std::string> seen;  // data file names in lower case
  std::vector<std::string_view> wanted;
  for (const std::string& symbol : symbols) {
    std::string name = DataFileName(symbol);
    // Names that differ only in case collapse onto the first one seen, and that file keeps the
    // first symbol that gave it; later ones are skipped.
    if (!seen.insert(AsciiLower(name)).second) continue;
    files.push_back({std::move(name), false, symbol});
  }
  // Views into the files' names are taken only once `files` stops growing, since a push_back could
  // move the strings.
  for (const HistoryFile& file : files) wanted.push_back(file.name);
  CaseBlindMatcher onDisk(wanted);
  std::unordered_set<std::string_view> asWritten;
  // Every entry is offered to the case-blind matcher and also recorded as written; asWritten holds
  // views into `listing`.
  for (const std::string& entry : listing) {
    onDisk.Offer(entry);
    asWritten.insert(entry);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    HistoryFile& file = files[i];
    // An exact entry wins over a case-blind one; otherwise the name takes the entry's spelling on
    // disk, so later reads open that very entry.
    if (asWritten.contains(file.name)) {
      file.exists = true;
    } else if (const std::string* match = onDisk.Match(i)) {
      file.name = *match;
      file.exists = true;
    }
  }
  return files;
}

Status ReadDataFile(Session& session, std::string_view name, std::string& bytes, FileId* id) {
  const fs::path path = session.Data(name);
  // Without a data folder no data file can be read: `bytes` is emptied and the failure reads as a
  // missing file.
  if (session.data == kNoFile) {
    bytes.clear();
    return Cannot("read", path, std::make_error_code(std::errc::no_such_file_or_directory));
  }
  const std::error_code error = ReadWholeFileIn(session.fs, session.data, name, Links::Beneath, bytes, kMostDataFileBytes, id);
  // On any failure `bytes` is cleared, so a caller never sees part of a file.
  if (error) bytes.clear();
  // A file over the limit gets its own message; 64 MiB shifted right by 20 reads as "larger than
  // 64 MiB".
  if (error == FileError::TooLarge) {
    return Cannot("read", path, "it is larger than " + std::to_string(kMostDataFileBytes >> 20) +
                                    " MiB, more than any history");
  }
  if (error) return Cannot("read", path, error);
  return {};
}

Result<std::string> ReadDataFile(Session& session, std::string_view name) {
  std::string bytes;
  if (Status read = ReadDataFile(session, name, bytes); !read) return read.error();
  return bytes;
}

}  // namespace varnick
