// What a transit file gives each symbol's data file, found and converted
// as the merge does, for comparing a history with the days it came from.
#include "transit_lines.h"

#include <unordered_map>

#include "ascii_case.h"
#include "history_files.h"
#include "merge_plan.h"
#include "varnick/history_check.h"

namespace varnick {

Result<std::vector<DataFileLines>> DataFileLinesOf(LineReader& rows, const std::filesystem::path& path,
                                                   std::string symbolText, std::string_view dateStamp,
                                                   const std::function<bool(std::string_view name)>& keep) {
  MergePlan plan(std::move(symbolText), dateStamp);
  if (Status scanned = plan.Scan(rows, path); !scanned) return scanned.error();
  if (Status checked = plan.Check(); !checked) return checked.error();
  std::vector<DataFileLines> out;
  out.reserve(plan.DataFiles().size());
  std::vector<std::string_view> pieces;
  std::string bytes;
  for (const MergePlan::DataFile& file : plan.DataFiles()) {
    if (keep && !keep(file.name)) continue;
    pieces.clear();
    plan.AddLines(file, pieces);
    bytes.clear();
    for (const std::string_view piece : pieces) bytes += piece;
    DataFileLines& lines = out.emplace_back(DataFileLines{file.name, {}});
    LineSplitter split(bytes);
    for (TextLine line; split.Next(line);) lines.lines.emplace_back(line.text);
  }
  return out;
}

Result<std::vector<std::vector<std::string>>> TransitLinesOf(std::string_view transitBytes,
                                                             std::string_view dateStamp,
                                                             std::span<const std::string> symbols) {
  LineReader rows(MemorySource(transitBytes));
  Result<std::vector<DataFileLines>> files =
      DataFileLinesOf(rows, "the transit file", SymbolTextOf(symbols), dateStamp);
  if (!files) return files.error();
  std::unordered_map<std::string, std::vector<std::string>*> byName;  // in lower case
  for (DataFileLines& file : *files) byName.emplace(AsciiLower(file.name), &file.lines);
  std::vector<std::vector<std::string>> lines(symbols.size());
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (const auto found = byName.find(AsciiLower(DataFileName(symbols[i]))); found != byName.end()) {
      lines[i] = *found->second;
    }
  }
  return lines;
}

}  // namespace varnick
