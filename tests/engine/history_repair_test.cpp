// The repair of one data file, byte for byte: each mend alone and all
// together, the missed days put in at their place, a file that needs
// nothing left as it is, and the lines that tell each change.
#include "varnick/history_repair.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace varnick {
namespace {

// The same path goes to the check and to the plan, and it begins every change text.
constexpr std::string_view kFile = "Datafile/ZB.txt";

// Builds one record line: the date, the close repeated in all four price fields, then two fixed
// numbers. The default close gives an ordinary valid day.
std::string Day(std::string_view date, std::string_view close = "105.5") {
  const std::string price(close);
  return std::string(date) + "," + price + "," + price + "," + price + "," + price + ",1520,30211";
}

// Ends every line with CR LF, the line end the repair writes, so expected bytes compare exactly.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Builds a transit day in 2000 named MMDD2000.txt with an empty fourth member. The lambda
// zero-pads a number under 100 to two digits, so (8, 18) gives "08" + "18" + "2000.txt" =
// "08182000.txt".
TransitDay Transit(int month, int day, std::vector<std::string> lines) {
  const auto two = [](int n) { return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10); };
  return {TransitDate{2000, month, day}, two(month) + two(day) + "2000.txt", std::move(lines), {}};
}

// The plan works from the check's findings, so the check must see the same transit days or missing
// days would not be found to insert.
FileRepair Plan(const std::string& bytes, const std::vector<TransitDay>& days = {}) {
  HistoryCheckOptions options;
  options.transitDays = days;
  const HistoryCheck check = CheckHistory(kFile, bytes, options);
  return PlanFileRepair(kFile, bytes, check.findings, days);
}

// Renders each change in plan order, so tests compare the exact printed lines, numbers included.
std::vector<std::string> Texts(const FileRepair& repair) {
  std::vector<std::string> texts;
  for (const RepairChange& change : repair.changes) texts.push_back(RepairChangeText(change));
  return texts;
}

// a to d are four dates in order with different closes. b2 has b's date with another close, so b
// then b2 is one day of two lines.
const std::string a = Day("08/17/2000", "1"), b = Day("08/18/2000", "2"), b2 = Day("08/18/2000", "2.5"),
                  c = Day("08/21/2000", "3"), d = Day("08/22/2000", "4");

TEST(RepairFile, MendsEachKindAloneAndTogether) {
  // p begins with a symbol, so it is not a record and carries no date.
  const std::string p = "ZB," + a;  // no record: stays, and moves with the record before it
  const struct {
    const char* name;
    std::string bytes;
    std::string repaired;  // empty: left as it is
    std::vector<std::string> changes;
  } cases[] = {
      {"nothing to mend", Lines({a, b, c}), "", {}},
      {"a line that is no record is left", Lines({a, p, b}), "", {}},
      {"an empty file", "", "", {}},
      {"a blank line", Lines({a, "", b}), Lines({a, b}), {"Datafile/ZB.txt:2: note: repair: removes the blank line"}},
      {"a day merged twice", Lines({a, b, c, c}), Lines({a, b, c}),
       {"Datafile/ZB.txt:4: note: repair: removes line 4 (08/21/2000 repeated)"}},
      {"a day of two lines merged twice", Lines({a, b, b2, b, b2, c}), Lines({a, b, b2, c}),
       {"Datafile/ZB.txt:5: note: repair: removes lines 4-5 (08/18/2000 repeated)"}},
      {"days out of order", Lines({c, a, b, d}), Lines({a, b, c, d}),
       {"Datafile/ZB.txt:2: note: repair: moves 08/17/2000 to its place in date order"}},
      {"no final line end", Lines({a, b}) + c, Lines({a, b, c}),
       {"Datafile/ZB.txt:3: note: repair: ends the last line with CR LF"}},
      {"out of order and no final line end", Lines({c, p}) + a, Lines({a, c, p}),
       {"Datafile/ZB.txt:3: note: repair: moves 08/17/2000 to its place in date order",
        "Datafile/ZB.txt:3: note: repair: ends the last line with CR LF"}},
      {"all together", Lines({b, "", a, a, p, d, c, ""}) + c, Lines({a, p, b, c, d}),
       {"Datafile/ZB.txt:2: note: repair: removes the blank line",
        "Datafile/ZB.txt:3: note: repair: moves 08/17/2000 to its place in date order",
        "Datafile/ZB.txt:4: note: repair: removes line 4 (08/17/2000 repeated)",
        "Datafile/ZB.txt:7: note: repair: moves 08/21/2000 to its place in date order",
        "Datafile/ZB.txt:8: note: repair: removes the blank line",
        "Datafile/ZB.txt:9: note: repair: removes line 9 (08/21/2000 repeated)"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const FileRepair repair = Plan(test.bytes);
    EXPECT_EQ(Texts(repair), test.changes);
    // An empty expected text means nothing may change, and then the bytes are not compared.
    if (test.repaired.empty()) {
      EXPECT_TRUE(repair.changes.empty());
    } else {
      EXPECT_EQ(repair.bytes, test.repaired);
    }
  }
}

TEST(RepairFile, PutsAMissedDayInAtItsPlace) {
  const std::vector<TransitDay> days = {Transit(8, 18, {b, b}), Transit(8, 21, {c}), Transit(8, 17, {a})};
  const FileRepair middle = Plan(Lines({a, d}), days);
  EXPECT_EQ(middle.bytes, Lines({a, b, b, c, d}));
  EXPECT_EQ(Texts(middle), (std::vector<std::string>{
                               "Datafile/ZB.txt:2: note: repair: inserts 2 lines of 08/18/2000 from 08182000.txt",
                               "Datafile/ZB.txt:2: note: repair: inserts 1 line of 08/21/2000 from 08212000.txt"}));
  // With the days out of order too: the day goes in where the order puts it.
  EXPECT_EQ(Plan(Lines({d, a}), days).bytes, Lines({a, b, b, c, d}));
  // A day that has its lines is not missed; one with no row is none.
  EXPECT_TRUE(Plan(Lines({a, b, b, c, d}), days).changes.empty());
  // A transit day with no lines is no missed day, so nothing is inserted or reported.
  EXPECT_TRUE(Plan(Lines({a, d}), {Transit(8, 18, {})}).changes.empty());
}

// InsertDays puts each day at its place in date order, after any blank or non-record lines that
// follow the record before it. An unended last line is ended before a day goes after it. Days
// given out of order still land in date order, and with no days the bytes come back unchanged,
// missing end included.
TEST(InsertDays, TableOfPlaces) {
  const std::string p = "ZB," + a;
  const TransitDay b1 = Transit(8, 18, {b}), c1 = Transit(8, 21, {c});
  const struct {
    const char* name;
    std::string bytes;
    std::vector<const TransitDay*> days;
    std::string inserted;
  } cases[] = {
      {"between two days", Lines({a, c}), {&b1}, Lines({a, b, c})},
      {"after the lines that follow the record before", Lines({a, p, "", c}), {&b1}, Lines({a, p, "", b, c})},
      {"at the start", Lines({c}), {&b1}, Lines({b, c})},
      {"at the end", Lines({a}), {&c1, &b1}, Lines({a, b, c})},
      {"at the end of a last line without its end", Lines({a}) + p, {&b1}, Lines({a, p, b})},
      {"into an empty file", "", {&b1}, Lines({b})},
      {"no day", Lines({a}) + p, {}, Lines({a}) + p},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(InsertDays(test.bytes, test.days), test.inserted);
  }
}

// Control bytes in the file name show as \x and two hex digits, so the printed note holds only
// printable text.
TEST(RepairFile, ChangeTextShowsControlBytesEscaped) {
  EXPECT_EQ(RepairChangeText({"Datafile/Z\x1b[2J.txt", 4, "removes the blank line"}),
            "Datafile/Z\\x1b[2J.txt:4: note: repair: removes the blank line");
}

}  // namespace
}  // namespace varnick
