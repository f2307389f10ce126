// The plan of a merge from the symbol file's text and the transit file's
// rows alone: which data files get which lines, in which order, the first
// failure, and the summary. No file is involved.
#include "merge_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "text_lines.h"
#include "transit_rows.h"

namespace varnick {
namespace {

using testing::TransitRow;

const std::string kZb = TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211");
const std::string kZbRecord = "08/20/2000,105.5,106.0312,104.25,105.9688,1520,30211\r\n";
const std::string kZbLower = TransitRow("zb", "1", "2", "3", "4", "5", "6");
const std::string kZbLowerRecord = "08/20/2000,1,2,3,4,5,6\r\n";
const std::string kCl = TransitRow("CL", "23.45", "24.00", "23.00", "23.50", "10000", "5");
const std::string kClRecord = "08/20/2000,23.45,24.00,23.00,23.50,10000,5\r\n";
const std::string kBadCl = TransitRow("CL", "1", "105-AB", "3", "4", "5", "6");
const std::string kSlash = TransitRow("A/B", "1", "2", "3", "4", "5", "6");

// What a plan came to: each data file with its new bytes, the check's
// failure (empty when none) and the summary.
struct Planned {
  std::vector<std::pair<std::string, std::string>> files;
  std::string failure;
  std::string summary;
  friend bool operator==(const Planned&, const Planned&) = default;
};

void PrintTo(const Planned& planned, std::ostream* out) {
  for (const auto& [name, bytes] : planned.files) *out << name << ": " << ::testing::PrintToString(bytes) << "; ";
  *out << "failure: " << planned.failure << "; summary: " << planned.summary;
}

Planned Plan(const std::string& symbols, const std::string& transit) {
  MergePlan plan(symbols, "08202000");
  LineReader rows(MemorySource(transit));
  const Status scanned = plan.Scan(rows, "08202000.txt");
  EXPECT_TRUE(scanned) << scanned.error().cause;
  Planned planned;
  if (const Status checked = plan.Check(); !checked) {
    planned.failure = checked.error().cause;
    return planned;  // a run stops here
  }
  std::vector<std::string_view> pieces;
  for (const MergePlan::DataFile& file : plan.DataFiles()) {
    pieces.clear();
    plan.AddLines(file, pieces);
    std::string bytes;
    for (const std::string_view piece : pieces) bytes += piece;
    planned.files.emplace_back(file.name, bytes);
  }
  planned.summary = plan.Summary();
  return planned;
}

TEST(MergePlan, FilesLinesFailuresAndSummary) {
  const std::string rows = kZb + "\r\n" + kCl + "\r\n" + kZbLower + "\r\n" + kZb + "\r\n";
  const std::pair<std::pair<std::string, std::string>, Planned> cases[] = {
      // Symbols of one file but for case share it, named by the first; in
      // symbol order, each symbol's rows in row order.
      {{"ZB\r\nCL\r\nzb\r\n", rows},
       {{{"ZB.txt", kZbRecord + kZbRecord + kZbLowerRecord}, {"CL.txt", kClRecord}},
        "",
        "3 of 3 symbols merged, 4 lines"}},
      {{"CL\r\nZB\r\nCL\r\n", rows},
       {{{"CL.txt", kClRecord + kClRecord}, {"ZB.txt", kZbRecord + kZbRecord}}, "", "3 of 3 symbols merged, 4 lines"}},
      {{"ZB\r\nXX\r\nZBXYZ\r\n\r\n", rows},
       {{{"ZB.txt", kZbRecord + kZbRecord}}, "", "1 of 4 symbols merged, 2 lines; no rows for XX, ZBXYZ, \"\""}},
      {{"", rows}, {{}, "", "the symbol file lists no symbols"}},
      {{"XX\r\n", rows}, {{}, "", "0 of 1 symbol merged: no row of the transit file matched a symbol"}},
      {{"ZB\r\n", ""}, {{}, "", "0 of 1 symbol merged: no row of the transit file matched a symbol"}},
      // The first failure a symbol-by-symbol scan would meet.
      {{"ZB\r\nCL\r\n", rows + kBadCl + "\r\n"},
       {{}, "row 5: price 2 \"105-AB\" has thirty-seconds that are not a number", ""}},
      {{"A/B\r\nCL\r\n", kBadCl + "\r\n" + kSlash + "\r\n"},
       {{}, "symbol \"A/B\" cannot be a file name", ""}},
      {{"ZB\r\n\"CL\r\n", rows},
       {{}, "symbol 2 of the symbol file has no closing quote", ""}},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(::testing::PrintToString(input.first));
    EXPECT_EQ(Plan(input.first, input.second), expected);
  }
}

TEST(MergePlan, AFileThatIsNoTransitFileFailsTheScan) {
  std::string tooMany;
  for (int i = 0; i < kMostTransitRows + 1; ++i) tooMany += "\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {tooMany, "transit file has more than 32767 rows"},
      {std::string("\xFF\xFE", 2) + kZb, "cannot read t.txt: it is saved as UTF-16"},
      {kZb + "\r\n" + std::string(kMaxLineLength + 1, 'x'), "cannot read t.txt: row 2 is longer than 65536 characters"},
  };
  for (const auto& [transit, cause] : cases) {
    MergePlan plan("ZB\r\n", "08202000");
    LineReader rows(MemorySource(transit));
    const Status scanned = plan.Scan(rows, "t.txt");
    ASSERT_FALSE(scanned);
    EXPECT_TRUE(scanned.error().cause.starts_with(cause)) << scanned.error().cause;
  }
  MergePlan plan("ZB\r\n", "08202000");
  const std::string mostRows = tooMany.substr(2);  // the reader keeps a view of it
  LineReader rows(MemorySource(mostRows));
  EXPECT_TRUE(plan.Scan(rows, "t.txt"));
}

}  // namespace
}  // namespace varnick
