// What a transit file gives each symbol's data file, found and converted
// as the merge does, for comparing a history with the days it came from.
#include "transit_lines.h"

#include <unordered_map>

#include "ascii_case.h"
#include "history_files.h"
#include "merge_plan.h"
#include "varnick/history_check.h"

namespace varnick {

// Scans and checks the rows with a MergePlan, then returns the lines the plan gives each data
// file, split into lines, one entry per file. An empty `keep` keeps every file. Files whose
// lower-case name is in a group of `oneFile` are held back and given as one entry under the
// group's first name, after all ungrouped files, so the names in `oneFile` must already be lower
// case to match.
Result<std::vector<DataFileLines>> DataFileLinesOf(LineReader& rows, const std::filesystem::path& path,
                                                   std::string symbolText, std::string_view dateStamp,
                                                   const std::function<bool(std::string_view name)>& keep,
                                                   std::span<const std::vector<std::string>> oneFile) {
  MergePlan plan(std::move(symbolText), dateStamp);
  if (Status scanned = plan.Scan(rows, path); !scanned) return scanned.error();
  if (Status checked = plan.Check(); !checked) return checked.error();
  std::unordered_map<std::string, std::size_t> groupOf;  // a name in lower case -> its group in oneFile
  for (std::size_t group = 0; group < oneFile.size(); ++group) {
    // emplace keeps the first group when a name appears in two groups.
    for (const std::string& name : oneFile[group]) groupOf.emplace(name, group);
  }
  std::vector<std::vector<const MergePlan::DataFile*>> grouped(oneFile.size());
  std::vector<DataFileLines> out;
  out.reserve(plan.DataFiles().size());
  std::vector<std::string_view> pieces;
  std::string bytes;
  // Joins the pieces into one buffer before splitting, so a line that spans two pieces comes out
  // whole.
  const auto add = [&](std::string name) {
    bytes.clear();
    for (const std::string_view piece : pieces) bytes += piece;
    DataFileLines& lines = out.emplace_back(DataFileLines{std::move(name), {}});
    LineSplitter split(bytes);
    for (TextLine line; split.Next(line);) lines.lines.emplace_back(line.text);
  };
  for (const MergePlan::DataFile& file : plan.DataFiles()) {
    if (keep && !keep(file.name)) continue;
    if (const auto group = groupOf.find(AsciiLower(file.name)); group != groupOf.end()) {
      grouped[group->second].push_back(&file);
      continue;
    }
    pieces.clear();
    plan.AddLines(file, pieces);
    add(file.name);
  }
  for (std::size_t group = 0; group < grouped.size(); ++group) {
    if (grouped[group].empty()) continue;
    pieces.clear();
    // The group's files are passed to AddLines together, so their lines make a single entry.
    plan.AddLines(grouped[group], pieces);
    add(oneFile[group].front());
  }
  return out;
}

// Gives lines by index in `symbols`: a symbol whose data file gets nothing has an empty vector,
// and symbols sharing a data file each get a copy.
Result<std::vector<std::vector<std::string>>> TransitLinesOf(std::string_view transitBytes,
                                                             std::string_view dateStamp,
                                                             std::span<const std::string> symbols) {
  LineReader rows(MemorySource(transitBytes));
  Result<std::vector<DataFileLines>> files =
      DataFileLinesOf(rows, "the transit file", SymbolTextOf(symbols), dateStamp);
  if (!files) return files.error();
  std::unordered_map<std::string, std::vector<std::string>*> byName;  // in lower case
  // Of names equal but for case, the first file's lines are kept.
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
