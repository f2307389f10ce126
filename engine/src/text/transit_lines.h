// What the merge of one transit file writes into each data file, worked out
// by the merge's own plan (merge_plan.h): rows found and converted by the
// one code that merges them.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_lines.h"
#include "varnick/result.h"

namespace varnick {

struct DataFileLines {
  std::string name;                // as the merge names the data file (its first symbol's, + ".txt")
  std::vector<std::string> lines;  // without line ends, in the order the merge appends them
};

// The lines of each data file that gets any, for the symbols of
// `symbolText` (a symbol file's text), dated from `dateStamp`. Fails where
// the merge of the file would (`path` names the transit file): a row of a
// symbol that can't be converted, too many rows, a row too long, UTF-16.
// With `keep`, only the data files it keeps get their lines made; the
// day is refused all the same for a symbol of any. Each group of
// `oneFile` (data file names in lower case, the first standing for the
// file) names data files that reach one file: their lines are that file's,
// in symbol file order, as the merge appends them, under the first name.
Result<std::vector<DataFileLines>> DataFileLinesOf(LineReader& rows, const std::filesystem::path& path,
                                                   std::string symbolText, std::string_view dateStamp,
                                                   const std::function<bool(std::string_view name)>& keep = {},
                                                   std::span<const std::vector<std::string>> oneFile = {});

}  // namespace varnick
