/*
 * Tests the history checker, its comparison with transit days, the listing check, the text, JSON
 * and summary forms of findings, and the repair planner. Histories are built with Lines and Day,
 * checked by CheckHistory under HistoryCheckOptions, and Found cuts each finding to line, severity
 * and kind, so expected vectors are compared whole and in the checker's order. Transit builds each
 * TransitDay through TransitLinesOf, the merge's own conversion, so the comparison tests see the
 * lines a merge would write. The repair tests feed a check's findings to PlanRepair and then check
 * the planned bytes again.
 */
#include "varnick/history_check.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>

#include "transit_rows.h"

namespace varnick {
namespace {

using namespace std::string_literals;
using testing::TransitRow;

// Every check in this file is given this name; Found expects it back in each finding, and the text
// forms print it first.
constexpr std::string_view kFile = "Datafile/ZB.txt";

// Lines as the merge writes them, each ended by CR LF.
std::string Lines(std::initializer_list<std::string_view> lines) {
  // Every line, the last included, gets CR LF, so a history built only with Lines never lacks a
  // final line end; tests that want one missing append a bare line after the call.
  std::string bytes;
  for (const std::string_view line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

// A day whose four prices are all `close` (so none is outside the day's range).
std::string Day(std::string_view date, std::string_view close) {
  // For example Day("08/21/2000", "105") gives "08/21/2000,105,105,105,105,1520,30211": high
  // equals low, so neither HighBelowLow nor OutsideRange can fire.
  const std::string price(close);
  return std::string(date) + "," + price + "," + price + "," + price + "," + price + ",1520,30211";
}

// A finding without its file, date and detail; the defaulted == compares all three members, and
// operator<< lets gtest print a mismatch as "line: severity: kind".
struct Expected {
  std::size_t line;
  Severity severity;
  FindingKind kind;
  friend bool operator==(const Expected&, const Expected&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Expected& e) {
    return out << e.line << ": " << SeverityName(e.severity) << ": " << KindName(e.kind);
  }
};

// Besides cutting each finding down, checks that every finding names kFile.
std::vector<Expected> Found(const HistoryCheck& check) {
  std::vector<Expected> found;
  for (const Finding& finding : check.findings) {
    EXPECT_EQ(finding.file, kFile);
    found.push_back({finding.line, finding.severity, finding.kind});
  }
  return found;
}

constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warning;

// lastMerged is left empty unless a case needs it; only the case of lines later than the last
// merged day sets it.
struct Case {
  const char* what;
  std::string bytes;
  std::vector<Expected> expected;
  std::optional<TransitDate> lastMerged = std::nullopt;
};

TEST(CheckHistory, FindsEachKindAndNotItsNeighbours) {
  using K = FindingKind;
  // The tables bear out the checker's rules: lines that are no record take no date, so 08/22 after
  // twelve of them is in order; a repeated day of two lines is one finding at the repeat's last
  // line, a repeated one-line day one per extra copy; a close is a jump at a factor of 8 from both
  // neighbours, so 800 and 12.5 beside 100 are flagged while 799.99 and 12.5001 are not, and a
  // last day, with no day after, is never one.
  const Case cases[] = {
      {"a clean history with a weekend and a holiday gap",
       Lines({Day("08/18/2000", "105"), Day("08/21/2000", "105.5"), Day("12/22/2000", "106"),
              Day("12/26/2000", "106.0312")}),
       {}},
      {"the merge's own line", Lines({"08/21/2000,105.5,106.0312,104.25,105.9688,1520,30211"}), {}},
      {"not seven fields, no such day, not a number",
       Lines({Day("08/18/2000", "105"), "08/21/2000,105.5,106,104,105,1520", Day("08/21/2000", "105") + ",1",
              Day("02/30/2001", "105"), Day("2000-08-21", "105"), Day("8/21/2000", "105"),
              "08/21/2000,1O5,106,104,105,1520,30211", "08/21/2000,105,106,104,105,,30211",
              "08/21/2000,105,106,104,105,1520,3e4", Day("08/21/20001", "105"), "08/21/2000,105.5.1,106,104,105,1,1",
              "08/21/2000,-,106,104,105,1,1", "08/21/2000,105,106,104,105,1,1,", Day("08/22/2000", "105")}),
       {{2, E, K::NotARecord},
        {3, E, K::NotARecord},
        {4, E, K::NotARecord},
        {5, E, K::NotARecord},
        {6, E, K::NotARecord},
        {7, E, K::NotARecord},
        {8, E, K::NotARecord},
        {9, E, K::NotARecord},
        {10, E, K::NotARecord},
        {11, E, K::NotARecord},
        {12, E, K::NotARecord},
        {13, E, K::NotARecord}}},
      {"a leap day and numbers without a whole part are records",
       Lines({Day("02/29/2000", ".5"), Day("03/01/2000", "0.5"), "03/02/2000,1,1,1,1,0,0"}),
       {}},
      {"blank lines, empty or of blanks",
       Lines({Day("08/18/2000", "105"), "", Day("08/21/2000", "105"), "  \t", Day("08/22/2000", "105")}),
       {{2, E, K::BlankLine}, {4, E, K::BlankLine}}},
      {"no line end after the last line",
       Lines({Day("08/18/2000", "105")}) + Day("08/21/2000", "105"),
       {{2, E, K::NoFinalLineEnd}}},
      {"lines ended by LF or by CR",
       Day("08/18/2000", "105") + "\n" + Day("08/21/2000", "105") + "\r" + Day("08/22/2000", "105") + "\n",
       {}},
      {"a day earlier than the one before",
       Lines({Day("08/21/2000", "105"), Day("08/23/2000", "105"), Day("08/22/2000", "105"),
              Day("08/24/2000", "105"), Day("12/31/1999", "105")}),
       {{3, E, K::OutOfOrder}, {5, E, K::OutOfOrder}}},
      {"a day of two lines merged twice, then one of one line merged three times",
       Lines({Day("08/18/2000", "105"), Day("08/21/2000", "105"), Day("08/21/2000", "106"), Day("08/21/2000", "105"),
              Day("08/21/2000", "106"), Day("08/22/2000", "107"), Day("08/22/2000", "107"),
              Day("08/22/2000", "107")}),
       {{5, E, K::DuplicateDay}, {7, E, K::DuplicateDay}, {8, E, K::DuplicateDay}}},
      {"equal lines of different days, and a day's lines that do not repeat as a whole",
       Lines({Day("08/18/2000", "105"), Day("08/21/2000", "105"), Day("08/22/2000", "105"), Day("08/22/2000", "106"),
              Day("08/22/2000", "105")}),
       {}},
      {"a day repeated after a blank line is a double merge, and the blank line is one too",
       Lines({Day("08/21/2000", "105"), "", Day("08/21/2000", "105")}),
       {{2, E, K::BlankLine}, {3, E, K::DuplicateDay}}},
      {"a day repeated after a line that is no record",
       Lines({Day("08/21/2000", "105"), "checked", Day("08/21/2000", "105")}),
       {{2, E, K::NotARecord}, {3, E, K::DuplicateDay}}},
      {"a day repeated after a later day: the later day stands between",
       Lines({Day("08/21/2000", "105"), Day("08/22/2000", "106"), Day("08/21/2000", "105")}),
       {{3, E, K::OutOfOrder}, {3, E, K::DuplicateDay}}},
      {"a repeat split by a blank line is one finding for each run of its lines",
       Lines({Day("08/21/2000", "105"), Day("08/21/2000", "106"), Day("08/21/2000", "105"), "",
              Day("08/21/2000", "106")}),
       {{3, E, K::DuplicateDay}, {4, E, K::BlankLine}, {5, E, K::DuplicateDay}}},
      {"bad prints",
       Lines({"08/21/2000,105,104,106,105,1520,30211", "08/22/2000,105,106,0,105,1520,30211",
              "08/23/2000,0,0,0,0,1520,30211", "08/24/2000,105,106,104,105,-1520,30211",
              "08/25/2000,105,106,104,105,1520,-30211", "08/28/2000,105,106,104,105,0,0"}),
       {{1, E, K::HighBelowLow},
        {2, E, K::ZeroPrice},
        {3, E, K::ZeroPrice},
        {4, E, K::NegativeVolume},
        {5, E, K::NegativeOpenInterest}}},
      {"settlement prices outside the day's range, and negative prices",
       Lines({"08/21/2000,103,106,104,106.5,1520,30211", "08/22/2000,105,106,104,105,1520,30211",
              "04/20/2020,-5,-4,-40.32,-37.63,1520,30211"}),
       {{1, W, K::OutsideRange}, {1, W, K::OutsideRange}, {3, W, K::NegativePrice}}},
      {"later than the last merged day",
       Lines({Day("08/21/2000", "105"), Day("08/22/2000", "105"), Day("08/23/2000", "105"), Day("08/23/2000", "106")}),
       {{3, E, K::AfterLastMerged}},
       TransitDate{2000, 8, 22}},
      {"a close a tenth and a hundred times its neighbours for one day",
       Lines({Day("08/18/2000", "105.5"), Day("08/21/2000", "10.5938"), Day("08/22/2000", "105.6"),
              Day("08/23/2000", "10560"), Day("08/24/2000", "106")}),
       {{2, W, K::Jump}, {4, W, K::Jump}}},
      {"closes at the very edges of the ranges, and just inside them",
       Lines({Day("08/18/2000", "100"), Day("08/21/2000", "800"), Day("08/22/2000", "100"), Day("08/23/2000", "12.5"),
              Day("08/24/2000", "100"), Day("08/25/2000", "799.99"), Day("08/28/2000", "100"),
              Day("08/29/2000", "12.5001"), Day("08/30/2000", "100")}),
       {{2, W, K::Jump}, {4, W, K::Jump}}},
      {"limit moves, a new level that stays, and a last day with no day after",
       Lines({Day("08/18/2000", "100"), Day("08/21/2000", "103"), Day("08/22/2000", "100"), Day("08/23/2000", "10"),
              Day("08/24/2000", "10.3"), Day("08/25/2000", "10"), Day("08/28/2000", "100")}),
       {}},
      {"a day of one row among days of two rows at other levels",
       Lines({Day("08/18/2000", "100"), Day("08/21/2000", "100"), Day("08/21/2000", "10"), Day("08/22/2000", "10"),
              Day("08/23/2000", "100"), Day("08/23/2000", "10"), Day("08/24/2000", "100")}),
       {}},
  };
  // Each case gets fresh options and uses EXPECT, so every case runs and `what` names the failing
  // one.
  for (const Case& c : cases) {
    HistoryCheckOptions options;
    options.lastMerged = c.lastMerged;
    EXPECT_EQ(Found(CheckHistory(kFile, c.bytes, options)), c.expected) << c.what;
  }
}

// Gives the detail of the first finding on that line; with none, the returned text fails the
// comparison and says which line lacked one.
std::string DetailAt(const HistoryCheck& check, std::size_t line) {
  for (const Finding& finding : check.findings) {
    if (finding.line == line) return finding.detail;
  }
  return "no finding at line " + std::to_string(line);
}

TEST(CheckHistory, DetailsSayWhatAndWhere) {
  const HistoryCheck check = CheckHistory(
      kFile, Lines({Day("08/18/2000", "105.5"), Day("08/21/2000", "10.5938"), Day("08/22/2000", "105.6"),
                    Day("08/23/2000", "105"), Day("08/23/2000", "105.5"), Day("08/23/2000", "105"),
                    Day("08/23/2000", "105.5"), Day("08/21/2000", "105"), "08/24/2000,105,106,104,x,1,1",
                    "08/25/2000,105,104,106,105,1,1"}));
  EXPECT_EQ(DetailAt(check, 2), "close 10.5938 between 105.5 and 105.6 (x10?)");
  EXPECT_EQ(DetailAt(check, 7), "08/23/2000 (lines 6-7) repeats lines 4-5");
  EXPECT_EQ(DetailAt(check, 8), "08/21/2000 after 08/23/2000 (line 7)");
  EXPECT_EQ(DetailAt(check, 9), "close \"x\" is not a number");
  EXPECT_EQ(DetailAt(check, 10), "high 104 is below low 106");
  // Every line is counted, those with findings too.
  EXPECT_EQ(check.lines, 10u);
  EXPECT_EQ(check.findings[1].date, "08/23/2000");
}

TEST(CheckHistory, EmptyAndOddFiles) {
  // Empty bytes are zero lines and no finding, not even a missing final line end.
  EXPECT_TRUE(CheckHistory(kFile, "").findings.empty());
  EXPECT_EQ(CheckHistory(kFile, "").lines, 0u);
  // A line far longer than any the merge writes, and bytes that are no text.
  const std::string odd = std::string(200000, 'x') + "\r\n08/21/2000,105,106,104," + std::string(200000, 'x') +
                          ",1,1\r\n" + "\0\x01,\xff"s;
  // The third line, NUL, 0x01, a comma and 0xff with no line end, takes both NotARecord and
  // NoFinalLineEnd; the s suffix keeps the NUL in the string.
  const HistoryCheck check = CheckHistory(kFile, odd);
  EXPECT_EQ(Found(check), (std::vector<Expected>{{1, E, FindingKind::NotARecord},
                                                 {2, E, FindingKind::NotARecord},
                                                 {3, E, FindingKind::NotARecord},
                                                 {3, E, FindingKind::NoFinalLineEnd}}));
  // Though lines run to 200000 bytes, each detail stays under 100, so the checker quotes only part
  // of a long line.
  for (const Finding& finding : check.findings) EXPECT_LT(finding.detail.size(), 100u) << finding.detail;
}

// Lines end at CR LF, CR or LF, as everywhere else: a lone CR or LF is a
// line end, LF CR is two.
TEST(CheckHistory, LinesEndAsTheLineReaderEndsThem) {
  // Three records of days in order, so any finding can come only from how the lines end.
  const std::string r1 = "08/21/2000,1,2,1,2,3,4", r2 = "08/22/2000,1,2,1,2,3,4", r3 = "08/23/2000,1,2,1,2,3,4";
  const struct {
    std::string bytes;
    std::size_t lines;
    std::vector<Expected> expected;
  } cases[] = {
      {r1 + "\r" + r2 + "\n" + r3 + "\r\n", 3, {}},
      {r1 + "\n\r" + r2 + "\r\n", 3, {{2, E, FindingKind::BlankLine}}},
      {r1 + "\r\r\n" + r2 + "\r\n", 3, {{2, E, FindingKind::BlankLine}}},
      {"\n", 1, {{1, E, FindingKind::BlankLine}}},
      {r1 + "\r\n" + r2, 2, {{2, E, FindingKind::NoFinalLineEnd}}},
  };
  // In order: CR, LF and CR LF each end one line; LF CR makes an empty second line; CR then CR LF
  // does the same; a lone LF is one blank line; a last line without an end still counts.
  for (const auto& c : cases) {
    const HistoryCheck check = CheckHistory(kFile, c.bytes);
    EXPECT_EQ(check.lines, c.lines) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Found(check), c.expected) << ::testing::PrintToString(c.bytes);
  }
}

// A transit day of ZB from its rows, through the merge's own conversion.
TransitDay Transit(std::string_view stamp, std::initializer_list<std::string> rows) {
  // The rows are joined by CR LF and only ZB is asked for, so (*lines)[0] is ZB's lines; the stamp
  // must be a date DateOfStamp takes, since its result is dereferenced unchecked.
  std::string bytes;
  for (const std::string& row : rows) bytes += row + "\r\n";
  const std::vector<std::string> symbols{"ZB"};
  auto lines = TransitLinesOf(bytes, stamp, symbols);
  EXPECT_TRUE(lines.ok()) << (lines.ok() ? "" : lines.error().cause);
  // If the conversion fails, the expectation fails and the day gets no lines, so later comparisons
  // report rows missing from the file.
  return {*DateOfStamp(stamp), std::string(stamp) + ".txt", lines.ok() ? (*lines)[0] : std::vector<std::string>{}, {}};
}

TEST(CheckHistory, ComparesWithTheTransitFolder) {
  // Prices after a dash count thirty-seconds: 105-16 is 105 + 16/32 = 105.5 and 106-01 is
  // 106.03125, written 106.0312, as the history lines below show.
  const std::string zb = TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211");
  const std::string zb2 = TransitRow("ZB", "106-16", "107-01", "105-8", "106-31", "1521", "30212");
  const std::string cl = TransitRow("CL", "31.5", "32", "31", "31.75", "900", "4000");
  const std::vector<TransitDay> days = {
      Transit("08172000", {zb}),       // before the history starts: not missed
      Transit("08182000", {cl, zb}),   // as merged
      Transit("08212000", {zb}),       // missed
      Transit("08222000", {zb, zb2}),  // two rows, one line in the history
      Transit("08232000", {cl}),       // no row of ZB: the line can't be from it
      Transit("08242000", {zb}),       // a hand edit
      Transit("08252000", {zb, zb}),   // two equal rows: not a double merge
      Transit("08282000", {zb}),       // missed, after the last line
      Transit("08292000", {zb}),       // not merged yet
      Transit("08302000", {cl}),       // no row, no line: not reported
  };
  const std::string history = Lines({
      "08/18/2000,105.5,106.0312,104.25,105.9688,1520,30211",
      "08/22/2000,105.5,106.0312,104.25,105.9688,1520,30211",
      "08/23/2000,105.5,106.0312,104.25,105.9688,1520,30211",
      "08/24/2000,105.5,106.0312,104.25,105.9688,1520,30299",
      "08/25/2000,105.5,106.0312,104.25,105.9688,1520,30211",
      "08/25/2000,105.5,106.0312,104.25,105.9688,1520,30211",
      "08/31/2000,105.5,106.0312,104.25,105.9688,1520,30211",  // no transit file: not compared
  });
  // With the last merge on 08/28, 08/29 is not yet missed, while 08/28 is, though it comes after
  // the history's last line.
  HistoryCheckOptions options;
  options.lastMerged = TransitDate{2000, 8, 28};
  options.transitDays = days;
  const HistoryCheck check = CheckHistory(kFile, history, options);
  using K = FindingKind;
  EXPECT_EQ(Found(check), (std::vector<Expected>{{2, E, K::MissedDay},
                                                 {2, E, K::DiffersFromTransit},
                                                 {3, E, K::DiffersFromTransit},
                                                 {4, E, K::DiffersFromTransit},
                                                 {7, E, K::MissedDay},
                                                 {7, E, K::AfterLastMerged}}));
  EXPECT_EQ(check.findings[0].detail, "no line of 08/21/2000, though 08212000.txt has 1 row for it");
  EXPECT_EQ(check.findings[0].date, "08/21/2000");
  EXPECT_EQ(check.findings[1].detail, "08222000.txt has 2 rows for this day, the history 1");
  EXPECT_EQ(check.findings[2].detail, "08232000.txt has no row for this day");
  EXPECT_EQ(check.findings[3].detail, "08242000.txt gives 08/24/2000,105.5,106.0312,104.25,105.9688,1520,30211");
}

// Two equal lines of a day whose file has one row give only the repeat: the second copy is not
// counted against the file's rows.
TEST(CheckHistory, ADoubleMergeIsComparedOnceWithItsDay) {
  const std::string zb = TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211");
  const std::vector<TransitDay> days = {Transit("08212000", {zb})};
  const std::string line = "08/21/2000,105.5,106.0312,104.25,105.9688,1520,30211";
  HistoryCheckOptions options;
  options.transitDays = days;
  EXPECT_EQ(Found(CheckHistory(kFile, Lines({line, line}), options)),
            (std::vector<Expected>{{2, E, FindingKind::DuplicateDay}}));
}

// The details of a day whose lines stand apart: each finding once, the
// lines it names its own, counts in the singular for one.
TEST(CheckHistory, ADayApartIsJudgedWhole) {
  const std::string zb = TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211");
  const std::string line = "08/21/2000,105.5,106.0312,104.25,105.9688,1520,30211";
  const std::string other = "08/21/2000,105.5,106.0312,104.25,105.9688,1520,99";
  const std::vector<TransitDay> days = {Transit("08212000", {zb})};
  HistoryCheckOptions options;
  options.transitDays = days;
  // The blank line parts the day, and the later line differs, so it is no repeat but a second line
  // where the file has one row.
  const HistoryCheck extra = CheckHistory(kFile, Lines({line, "", other}), options);
  EXPECT_EQ(Found(extra), (std::vector<Expected>{{2, E, FindingKind::BlankLine}, {3, E, FindingKind::DiffersFromTransit}}));
  EXPECT_EQ(DetailAt(extra, 3), "08212000.txt has 1 row for this day, this is line 2 of it");

  const HistoryCheck split = CheckHistory(kFile, Lines({line, other, line, "", other}));
  EXPECT_EQ(DetailAt(split, 3), "08/21/2000 (lines 3, 5) repeats lines 1-2");
  EXPECT_EQ(split.findings[0].firstLine, 3u);
  EXPECT_EQ(split.findings[2].firstLine, 5u);

  // No row of ZB, but rows of zb: the symbol matches rows in exact case.
  TransitDay otherCase{TransitDate{2000, 8, 21}, "08212000.txt", {}, "zb"};
  // A day with no lines of its own and "zb" in its last member; the detail then names that
  // spelling.
  options.transitDays = std::span(&otherCase, 1);
  EXPECT_EQ(DetailAt(CheckHistory(kFile, Lines({line}), options), 1),
            "08212000.txt has no row for this day, only rows of \"zb\": symbols match rows in exact case");
}

TEST(TransitLinesOf, FindsAndConvertsRowsAsTheMergeDoes) {
  // ZB is asked for twice, "ZB " with a trailing blank and Q not at all; results come back one
  // entry per symbol, in this order.
  const std::vector<std::string> symbols{"ZB", "CL", "ZB ", "Q", "ZB"};
  // The bytes open with a UTF-8 byte order mark and their rows end with CR LF, LF and CR, all of
  // which are read; the row of ZBX does not match ZB.
  const std::string bytes = "\xEF\xBB\xBF" + TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211") +
                            "\r\n" + TransitRow("ZBX", "1", "1", "1", "1", "1", "1") + "\n" +
                            TransitRow("CL", "31.5", "32", "31", "31.75", "900", "4000") + "\r";
  const auto lines = TransitLinesOf(bytes, "08212000", symbols);
  ASSERT_TRUE(lines.ok());
  const std::string zb = "08/21/2000,105.5,106.0312,104.25,105.9688,1520,30211";
  // ZB listed twice: the merge appends its rows twice to its one data file.
  EXPECT_EQ(*lines, (std::vector<std::vector<std::string>>{
                        {zb, zb}, {"08/21/2000,31.5,32,31,31.75,900,4000"}, {}, {}, {zb, zb}}));

  const auto bad = TransitLinesOf(TransitRow("ZB", "105-AB", "1", "1", "1", "1", "1"), "08212000", symbols);
  ASSERT_FALSE(bad.ok());
  // The error names the row by its number and the price by its place among the four.
  EXPECT_EQ(bad.error().cause, "row 1: price 1 \"105-AB\" has thirty-seconds that are not a number");
  // A bad row of a symbol not asked for is no failure.
  EXPECT_TRUE(TransitLinesOf(TransitRow("XX", "105-AB", "1", "1", "1", "1", "1"), "08212000", symbols).ok());
}

// Symbols that differ only in case share a data file, and each is given
// what the merge appends to it: the rows of both, in symbol file order.
TEST(TransitLinesOf, SymbolsOfOneDataFileShareItsLines) {
  const std::vector<std::string> symbols{"ZB", "CL", "zb"};
  const std::string bytes = TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211") + "\r\n" +
                            TransitRow("zb", "1", "2", "1", "2", "3", "4") + "\r\n";
  const auto lines = TransitLinesOf(bytes, "08212000", symbols);
  ASSERT_TRUE(lines.ok());
  const std::vector<std::string> zb{"08/21/2000,105.5,106.0312,104.25,105.9688,1520,30211", "08/21/2000,1,2,1,2,3,4"};
  EXPECT_EQ(*lines, (std::vector<std::vector<std::string>>{zb, {}, zb}));
}

// A file that is no history at all is not reported line by line without
// end: after the limit the rest is left, and that is said.
TEST(CheckHistory, StopsAfterTheMostFindings) {
  HistoryCheckOptions options;
  options.mostFindings = 3;
  const HistoryCheck check = CheckHistory(kFile, "\r\n\r\n\r\n\r\n\r\n", options);
  ASSERT_EQ(check.findings.size(), 4u);
  EXPECT_EQ(FindingText(check.findings.back()),
            "Datafile/ZB.txt:3: error: check-stopped: stopped after 3 findings: the lines after line 3 were not "
            "checked");
  options.mostFindings = 5;
  // Four blank lines under a limit of five give four findings and no stop.
  EXPECT_EQ(CheckHistory(kFile, "\r\n\r\n\r\n\r\n", options).findings.size(), 4u);
}

TEST(CheckListing, NotesSymbolsWithoutFilesAndFilesWithoutSymbols) {
  // cl and CL both find CL.TXT, whose name differs only in case; ES and es find none and are noted
  // once, by the first spelling; notes.rtf is not a data file and is not noted.
  const std::vector<std::string> symbols{"ZB", "cl", "CL", "ES", "es"};
  const std::vector<std::string> files{"ZB.txt", "CL.TXT", "XX.txt", "notes.rtf"};
  const std::vector<Finding> notes = CheckListing("Datafile", symbols, files);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(FindingText(notes[0]), "Datafile/ES.txt: note: no-history: ES is listed but has no data file");
  EXPECT_EQ(FindingText(notes[1]), "Datafile/XX.txt: note: not-listed: no listed symbol has this data file (XX)");
}

TEST(FindingForms, TextLine) {
  const Finding finding{"Datafile/ZB.txt", 4127, "08/21/2000", Severity::Error, FindingKind::DuplicateDay,
                        "08/21/2000 (lines 4126-4127) repeats lines 4124-4125"};
  // The text form is file:line: severity: kind: detail.
  EXPECT_EQ(FindingText(finding),
            "Datafile/ZB.txt:4127: error: duplicate-day: 08/21/2000 (lines 4126-4127) repeats lines 4124-4125");
  // Control bytes in the file name and detail are written as \x escapes, so the finding stays on
  // one line and no control byte reaches the output.
  const Finding odd{"Datafile/\x1b[2J.txt", 3, "", Severity::Warning, FindingKind::Jump, "a\nb"};
  EXPECT_EQ(FindingText(odd), "Datafile/\\x1b[2J.txt:3: warning: jump: a\\x0ab");
}

TEST(FindingForms, JsonEscapesQuotesBackslashesControlAndNonUtf8Bytes) {
  const Finding finding{"Data\"file\\Z.txt", 7, "08/21/2000", Severity::Warning, FindingKind::OutsideRange,
                        "a\tb\r\n\x01\x7f\x1f \xc3\xa9 \xe2\x82\xac \xff \xc3 \xed\xa0\x80 \0."s};
  EXPECT_EQ(FindingJson(finding),
            "{\"file\":\"Data\\\"file\\\\Z.txt\",\"line\":7,\"date\":\"08/21/2000\",\"severity\":\"warning\","
            "\"kind\":\"outside-range\",\"detail\":\"a\\tb\\r\\n\\u0001\\u007f\\u001f \xc3\xa9 \xe2\x82\xac "
            "\\u00ff \\u00c3 \\u00ed\\u00a0\\u0080 \\u0000.\"}");
}

TEST(FindingForms, SummaryCountsWithThousandsAndPlurals) {
  CheckTotals totals;
  totals.files = 38;
  totals.lines = 91204;
  totals.errors = 2;
  totals.warnings = 1;
  EXPECT_EQ(SummaryText(totals), "checked 38 files, 91,204 lines: 2 errors, 1 warning");
  // The braces give files, lines, errors, warnings and notes, in that order; notes are shown only
  // when there are any, and a count of one takes the singular.
  EXPECT_EQ(SummaryText({1, 1, 1, 0, 0}), "checked 1 file, 1 line: 1 error, 0 warnings");
  EXPECT_EQ(SummaryText({0, 1234567, 1000, 999, 1}), "checked 0 files, 1,234,567 lines: 1,000 errors, 999 warnings, 1 note");

  CheckTotals counted;
  // The high 104 below the low 106 and the blank line are the two errors; the close of 107 adds no
  // warning, so a line whose high is below its low is not checked against its range.
  counted.Count(CheckHistory(kFile, Lines({"08/21/2000,105,104,106,107,1,1", ""})));
  EXPECT_EQ(SummaryText(counted), "checked 1 file, 2 lines: 2 errors, 0 warnings");
}


TEST(PlanRepair, MendsStructureButNoLine) {
  const std::string a = Day("08/18/2000", "105"), b = Day("08/21/2000", "105.5"), b2 = Day("08/21/2000", "105.6"),
                    c = Day("08/23/2000", "106"), d = Day("08/22/2000", "105.75"), e = Day("08/25/2000", "106.5");
  const std::string badPrint = "08/24/2000,105,104,106,105,1520,30211";
  // a, then the day b b2 and its repeat, a blank line, c (08/23), then d (08/22) ended by LF
  // alone, a line that is no record, a bad print and e without a line end.
  const std::string bytes = Lines({a, b, b2, b, b2, "", c}) + d + "\n" + "not a record\r\n" + badPrint + "\r\n" + e;
  const HistoryCheck check = CheckHistory(kFile, bytes);
  const RepairPlan plan = PlanRepair(bytes, check.findings);
  // The repeat and the blank line go, c moves below d and the line after it, d keeps its own LF,
  // and e, now ended by CR LF, stays last.
  EXPECT_EQ(plan.bytes, Lines({a, b, b2}) + d + "\n" + "not a record\r\n" + Lines({c, badPrint, e}));
  EXPECT_EQ(plan.linesRemoved, 3u);
  EXPECT_TRUE(plan.reordered);
  EXPECT_TRUE(plan.lineEndAdded);
  // What is left is for the user to mend.
  EXPECT_EQ(Found(CheckHistory(kFile, plan.bytes)), (std::vector<Expected>{{5, E, FindingKind::NotARecord},
                                                                          {7, E, FindingKind::HighBelowLow}}));
}

TEST(PlanRepair, DoesOnlyWhatTheFindingsGiven) {
  const std::string a = Day("08/21/2000", "105"), b = Day("08/18/2000", "106");
  const std::string bytes = Lines({a, a, a, ""}) + b;
  const HistoryCheck check = CheckHistory(kFile, bytes);
  // With no findings the bytes come back as they are and nothing is marked changed.
  const RepairPlan none = PlanRepair(bytes, {});
  EXPECT_EQ(none.bytes, bytes);
  EXPECT_FALSE(none.changed());

  std::vector<Finding> repeats;
  for (const Finding& finding : check.findings) {
    if (finding.kind == FindingKind::DuplicateDay) repeats.push_back(finding);
  }
  ASSERT_EQ(repeats.size(), 2u);
  EXPECT_EQ(repeats[0].firstLine, 2u);
  repeats.insert(repeats.end(), repeats.begin(), repeats.end());  // given twice, removed once
  // Only repeats were given, so the blank line stays and b, still out of order and without a line
  // end, stays last.
  const RepairPlan plan = PlanRepair(bytes, repeats);
  EXPECT_EQ(plan.bytes, Lines({a, ""}) + b);
  EXPECT_EQ(plan.linesRemoved, 2u);
  EXPECT_FALSE(plan.reordered);
  EXPECT_FALSE(plan.lineEndAdded);

  // The last line, moved up, gets a line end even when the end is not asked for.
  std::vector<Finding> order;
  for (const Finding& finding : check.findings) {
    if (finding.kind == FindingKind::OutOfOrder) order.push_back(finding);
  }
  // b, moved to the front, takes CR LF, and the blank line with its own CR LF now ends the file.
  EXPECT_EQ(PlanRepair(bytes, order).bytes, Lines({b, a, a, a, ""}));
}

TEST(PlanRepair, KeepsTheOrderOfLinesOfOneDay) {
  std::vector<std::string> day;
  std::string bytes;
  // A hundred lines of one day, each with a different close, then an earlier day at the end.
  for (int i = 0; i < 100; ++i) {
    day.push_back(Day("08/21/2000", std::to_string(100 + i)));
    bytes += day.back() + "\r\n";
  }
  const std::string earlier = Day("08/18/2000", "99");
  bytes += earlier + "\r\n";
  std::string expected = earlier + "\r\n";
  for (const std::string& line : day) expected += line + "\r\n";
  // The earlier line moves to the front and the hundred keep the order they were written in.
  EXPECT_EQ(PlanRepair(bytes, CheckHistory(kFile, bytes).findings).bytes, expected);
}

}  // namespace
}  // namespace varnick
