// varnick-merge --check and --repair --dry-run on the same folders: a day
// is judged as a whole wherever its lines stand, a day merged twice is
// reported by the check as the repair removes it, and a transit day the
// merge refuses is left out whichever symbols are named. What the check
// reports as an error, the dry run either mends or leaves.
#include <gtest/gtest.h>

#include <map>

#include "command_outcome.h"
#include "test_files.h"
#include "transit_rows.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::TransitRow;
using testing::WriteFile;

// The day of 21 August as a merge writes it from a ZB row with this volume.
std::string Aug21(const char* volume) { return "08/21/2000,105.5,106,104,105," + std::string(volume) + ",20"; }
// The row a merge turns into Aug21's line: "105-16" is 105 and 16 thirty-seconds, so 105.5, and
// "106" and "104" carry no thirty-seconds, so they stay 106 and 104.
std::string Aug21Row(const char* volume) { return TransitRow("ZB", "105-16", "106", "104", "105", volume, "20"); }
std::string Aug18() { return "08/18/2000,105,106,104,105.5,1520,30211"; }
// The close "105-16" converts to 105.5, so this row gives Aug18's line exactly.
std::string Aug18Row() { return TransitRow("ZB", "105", "106", "104", "105-16", "1520", "30211"); }
// The same prices as Aug18, so only the date tells the two days apart.
std::string Aug22() { return "08/22/2000,105,106,104,105.5,1520,30211"; }
std::string Aug22Row() { return TransitRow("ZB", "105", "106", "104", "105-16", "1520", "30211"); }
// The open is a parameter so a case can spoil one CL row: "31-XY" has thirty-seconds that are not
// a number, and the merge refuses the whole day's file.
std::string ClRow(const char* open) { return TransitRow("CL", open, "32", "31", "31-16", "900", "4000"); }

// Ends every line with CRLF, the last one included. An empty string in the list becomes a blank
// line of just "\r\n".
std::string Lines(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// One folder layout with what both commands must print for it. An empty expected output means a
// clean run.
struct Case {
  const char* what;
  std::string zb;                               // Datafile/ZB.txt
  std::map<std::string, std::string> transit;  // the transit folder: name, bytes
  std::vector<std::string> symbols;             // named on the command line
  std::string check;                            // --check's standard output
  std::string repair;                           // --repair --dry-run's standard output
  // Written to lastupd.txt. The after-last-merged case sets 08182000.txt so that 21 August lies
  // past it.
  std::string lastMerged = "08212000.txt";
};

TEST(CheckAndRepairAgree, DaysAsAWholeDoubleMergesAndRefusedDays) {
  // Two rows for 21 August with volumes 10 and 99. Lines of volume 10 and 99 therefore match the
  // transit day however they are split in the history.
  const std::map<std::string, std::string> twoRows = {{"08182000.txt", Lines({Aug18Row()})},
                                                      {"08212000.txt", Lines({Aug21Row("10"), Aug21Row("99")})}};
  // A single row, so a second identical line of 21 August can only be a day merged twice.
  const std::map<std::string, std::string> oneRow = {{"08182000.txt", Lines({Aug18Row()})},
                                                     {"08212000.txt", Lines({Aug21Row("10")})}};
  // The merge of 21 August failed on CL's row, and merged nothing.
  const std::map<std::string, std::string> refused = {
      {"08182000.txt", Lines({Aug18Row(), ClRow("31-16")})},
      {"08212000.txt", Lines({Aug21Row("10"), ClRow("31-XY")})},
      {"08222000.txt", Lines({Aug22Row(), ClRow("31-16")})}};
  const std::string removesBlank = "Datafile/ZB.txt:3: note: repair: removes the blank line\n";
  const Case cases[] = {
      {"a day split by a blank line", Lines({Aug18(), Aug21("10"), "", Aug21("99")}), twoRows, {},
       "Datafile/ZB.txt:3: error: blank-line: blank line\n", removesBlank},
      {"a day split by a blank line of blanks and tabs", Lines({Aug18(), Aug21("10"), " \t ", Aug21("99")}), twoRows,
       {"zb"}, "Datafile/ZB.txt:3: error: blank-line: blank line\n", removesBlank},
      {"a day split by a note", Lines({Aug18(), Aug21("10"), "checked by hand", Aug21("99")}), twoRows, {},
       "Datafile/ZB.txt:3: error: not-a-record: 7 fields expected, found 1\n",
       "Datafile/ZB.txt:3: error: not-a-record: 7 fields expected, found 1\n"},
      {"a day split by another day's line", Lines({Aug21("10"), Aug18(), Aug21("99")}), twoRows, {},
       "Datafile/ZB.txt:2: error: out-of-order: 08/18/2000 after 08/21/2000 (line 1)\n",
       "Datafile/ZB.txt:2: note: repair: moves 08/18/2000 to its place in date order\n"},
      {"a split day that differs from its transit file is told so once",
       Lines({Aug18(), Aug21("10"), "", Aug21("98")}), twoRows, {},
       "Datafile/ZB.txt:3: error: blank-line: blank line\n"
       "Datafile/ZB.txt:4: error: differs-from-transit: 08212000.txt gives 08/21/2000,105.5,106,104,105,99,20\n",
       removesBlank +
           "Datafile/ZB.txt:3: error: differs-from-transit: 08212000.txt gives 08/21/2000,105.5,106,104,105,99,20\n"},
      {"a split day after the last merged day is told so once", Lines({Aug18(), Aug21("10"), "", Aug21("99")}),
       twoRows, {},
       "Datafile/ZB.txt:2: error: after-last-merged: 08/21/2000 is after the last merged day, 08/18/2000\n"
       "Datafile/ZB.txt:3: error: blank-line: blank line\n",
       removesBlank + "Datafile/ZB.txt:2: error: after-last-merged: 08/21/2000 is after the last merged day, "
                      "08/18/2000\n",
       "08182000.txt"},
      {"a day merged twice with a blank line between", Lines({Aug18(), Aug21("10"), "", Aug21("10")}), oneRow, {},
       "Datafile/ZB.txt:3: error: blank-line: blank line\n"
       "Datafile/ZB.txt:4: error: duplicate-day: 08/21/2000 (line 4) repeats line 2\n",
       removesBlank + "Datafile/ZB.txt:4: note: repair: removes line 4 (08/21/2000 repeated)\n"},
      {"a day merged twice with another day between", Lines({Aug18(), Aug21("10"), Aug18(), Aug21("10")}), oneRow,
       {},
       "Datafile/ZB.txt:3: error: out-of-order: 08/18/2000 after 08/21/2000 (line 2)\n"
       "Datafile/ZB.txt:3: error: duplicate-day: 08/18/2000 (line 3) repeats line 1\n"
       "Datafile/ZB.txt:4: error: duplicate-day: 08/21/2000 (line 4) repeats line 2\n",
       "Datafile/ZB.txt:3: note: repair: removes line 3 (08/18/2000 repeated)\n"
       "Datafile/ZB.txt:4: note: repair: removes line 4 (08/21/2000 repeated)\n"},
      {"a day the merge refused, no symbol named", Lines({Aug18(), Aug22()}), refused, {}, "", "", "08222000.txt"},
      {"a day the merge refused, its symbol named", Lines({Aug18(), Aug22()}), refused, {"ZB"}, "", "",
       "08222000.txt"},
  };
  // Each case gets a fresh folder, so the real repair below never carries over into the next case.
  for (const Case& c : cases) {
    TempFolder temp;
    const fs::path dorvane = temp.path() / "Dorvane";
    WriteFile(dorvane / "DVSYMBOL.TXT", "ZB\r\nCL\r\n");
    WriteFile(dorvane / "lastupd.txt", c.lastMerged + "\r\n");
    WriteFile(dorvane / "Datafile" / "ZB.txt", c.zb);
    // CL is listed and has an empty file, so no no-history note shows up among the findings.
    WriteFile(dorvane / "Datafile" / "CL.txt", "");
    for (const auto& [name, bytes] : c.transit) WriteFile(temp.path() / "quotes" / name, bytes);
    const MergeCommandWorld world{.home = [&] { return Result<fs::path>(temp.path()); }};
    // Every command gets the transit folder and then the case's symbols, so the check and the
    // repair see the same inputs.
    const auto run = [&](std::vector<std::string> arguments) {
      arguments.insert(arguments.end(), {"--transit", (temp.path() / "quotes").string()});
      arguments.insert(arguments.end(), c.symbols.begin(), c.symbols.end());
      return testing::RunCommandIn(temp.path(), std::move(arguments), world);
    };
    const testing::CommandOutcome check = run({"--check"});
    EXPECT_EQ(check.out, c.check) << c.what << "\n" << check.err;
    // Every non-empty check output in the table holds an error, so output means exit status 4 and
    // silence means 0.
    EXPECT_EQ(check.status, c.check.empty() ? 0 : 4) << c.what;
    const testing::CommandOutcome repair = run({"--repair", "--dry-run"});
    EXPECT_EQ(repair.out, c.repair) << c.what << "\n" << repair.err;
    // Notes of repairs alone end the dry run with 0. An error the repair cannot mend ends it with
    // 4.
    const bool errorsLeft = repair.out.find(": error: ") != std::string::npos;
    EXPECT_EQ(repair.status, errorsLeft ? 4 : 0) << c.what;
    // Repaired, the check finds the errors the dry run said were left.
    const testing::CommandOutcome repaired = run({"--repair"});
    EXPECT_EQ(repaired.out, repair.out) << c.what;
    std::string left;
    // Keeps each error line of the dry run with its newline. For example, the "split by a note"
    // case leaves its not-a-record line, and the case with duplicates leaves nothing.
    for (std::size_t at = 0, end; at < repair.out.size(); at = end + 1) {
      end = repair.out.find('\n', at);
      const std::string line = repair.out.substr(at, end - at + 1);
      if (line.find(": error: ") != std::string::npos) left += line;
    }
    // After the repair, the check reports only the errors the dry run left.
    EXPECT_EQ(run({"--check"}).out, left) << c.what;
    // A day left out is said so, by both, whichever symbols are named.
    const bool leftOut = c.transit == refused;
    // Row 2 of 08212000.txt is CL's spoiled row.
    const std::string notice = "varnick-merge: 08212000.txt: left out: row 2: ";
    // Both commands open standard error with the notice, even when only ZB is named.
    EXPECT_EQ(check.err.starts_with(notice), leftOut) << c.what << "\n" << check.err;
    EXPECT_EQ(repair.err.starts_with(notice), leftOut) << c.what << "\n" << repair.err;
  }
}

}  // namespace
}  // namespace varnick
