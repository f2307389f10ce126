// The files a look at the history reads, in one open session: the symbol
// list, and each data file, read whole but bounded, only from the held data
// folder. The history check and the history repair read them so.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "session.h"
#include "varnick/result.h"

namespace varnick {

// The largest data file read whole. Ten years of one contract are some
// 150 KB; a symbol of many contract months, over decades, a few MB. A
// larger file is no history, and reading it could exhaust memory.
inline constexpr std::uint64_t kMostDataFileBytes = 64 * 1024 * 1024;

struct SymbolFileFailure {
  bool missing = false;  // the symbol file is not there (or can't be opened)
  std::string cause;
};

// The symbol file's text without its byte-order mark, read as the merge
// reads it: bounded (kMostSymbolFileBytes), UTF-16 refused, no line over
// the line limit.
Result<std::string, SymbolFileFailure> ReadSymbolText(Session& session);

// The symbols of that text, in file order (a symbol listed twice, twice).
// Fails on a quote that is not closed.
Result<std::vector<std::string>> SymbolsOf(std::string_view symbolText);

// A symbol text that reads back as exactly `symbols` (each quoted unless
// it holds a quote itself), one per line.
std::string SymbolTextOf(std::span<const std::string> symbols);

// The data files of the listed symbols, one per file as the merge names
// them (symbols that differ only in case share one), in symbol file order.
struct HistoryFile {
  std::string name;    // the entry in the data folder; as the merge would create it when missing
  bool exists = false;
  std::string symbol;  // the first symbol of the file
};

// The names of the data folder's entries; none when there is no data
// folder.
Result<std::vector<std::string>> ListDataFolder(Session& session);

// Matches the symbols with the data folder's entries as the merge does:
// the name as written when it is there, else one differing only in case
// (the first in byte order). Only a listed entry is ever named `exists`,
// so a symbol that is no plain file name leads nowhere.
std::vector<HistoryFile> HistoryFilesOf(std::span<const std::string> symbols,
                                        std::span<const std::string> listing);

// The data file `name` (an entry of the held data folder) whole, followed
// through a link only to a file inside the data folder; a FIFO, a device,
// a folder or a file over kMostDataFileBytes is refused. The failure names
// the file's path.
Result<std::string> ReadDataFile(Session& session, std::string_view name);
// The same into `bytes` (replacing what it held), whose room is kept for
// the next file: a check of thousands of files allocates once. `id`, when
// given, tells which file was read (SameFiles).
Status ReadDataFile(Session& session, std::string_view name, std::string& bytes, FileId* id = nullptr);

}  // namespace varnick
