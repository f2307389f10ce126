// The data folder against the symbol file: symbols without a data file and
// data files of no listed symbol.
#include <algorithm>
#include <unordered_set>

#include "ascii_case.h"
#include "varnick/engine.h"
#include "varnick/history_check.h"

namespace varnick {
namespace {

// Any name of four or more characters that ends in ".txt", in any case, counts, including ".txt"
// alone.
bool IsDataFileName(std::string_view name) {
  return name.size() >= 4 && EqualsIgnoringCase(name.substr(name.size() - 4), ".txt");
}

Finding Note(std::string_view folder, std::string_view name, FindingKind kind, std::string detail) {
  std::string file(folder);
  if (!file.empty()) file += '/';
  file += name;
  return {std::move(file), 0, {}, SeverityOf(kind), kind, std::move(detail)};
}

}  // namespace

std::vector<Finding> CheckListing(std::string_view folder, std::span<const std::string> symbols,
                                  std::span<const std::string> fileNames) {
  std::vector<std::string> files;  // without regard to case, sorted
  for (const std::string& name : fileNames) {
    if (IsDataFileName(name)) files.push_back(AsciiLower(name));
  }
  // Lower-cased and sorted so the binary search below can match names without regard to case.
  std::sort(files.begin(), files.end());
  std::unordered_set<std::string> listed;
  std::vector<Finding> findings;
  for (const std::string& symbol : symbols) {
    const std::string name = DataFileName(symbol);
    std::string key = AsciiLower(name);
    // A symbol whose data file name repeats one already seen, in any case, gives at most one note.
    if (!listed.insert(key).second) continue;  // listed twice
    if (!std::binary_search(files.begin(), files.end(), key)) {
      findings.push_back(Note(folder, name, FindingKind::NoHistory, symbol + " is listed but has no data file"));
    }
  }
  // The original names are walked so that the note shows the file's own case, and the last four
  // characters are cut off as ".txt".
  for (const std::string& name : fileNames) {
    if (!IsDataFileName(name) || listed.contains(AsciiLower(name))) continue;
    findings.push_back(Note(folder, name, FindingKind::NotListed,
                            "no listed symbol has this data file (" + name.substr(0, name.size() - 4) + ")"));
  }
  return findings;
}

}  // namespace varnick
