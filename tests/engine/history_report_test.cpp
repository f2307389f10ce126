/*
 * Tests the HTML history report and its helpers: text escaping, the days a chart draws, and the
 * page that joins findings and charts. The page is searched as plain text: Count and MarkedLines
 * pull marks and rows out of it, Chart cuts out one SVG, and BarHeights measures the bars. History
 * builds dated files with one zero close, so the checker reports a known error at a known line.
 * Other tests check that hostile names stay text, that a far-off close leaves the scale alone, and
 * that the "What to do" section gives shell-quoted repair commands.
 */
#include "history_report.h"
#include "shell_word.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "varnick/history_check.h"
#include "varnick/history_days.h"

namespace varnick {
namespace {

// Overlapping matches count too, since each search resumes one byte past the last match start:
// "aa" occurs twice in "aaa".
std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Returns the data-line value of each mark group, in page order and as text.
std::vector<std::string> MarkedLines(const std::string& svg) {
  static const std::regex mark("<g class=\"mark\" data-line=\"([0-9]+)\">");
  std::vector<std::string> lines;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), mark); it != std::sregex_iterator(); ++it) {
    lines.push_back((*it)[1]);
  }
  return lines;
}

std::string History(int days, int badDay) {
  std::string bytes;
  for (int i = 0; i < days; ++i) {
    const int day = 1 + i % 28;
    const int month = 1 + (i / 28) % 12;
    const std::string close = i == badDay ? "0" : std::to_string(100 + i % 7);
    char date[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", month, day, 2000 + i / 336);
    bytes += std::string(date) + ",100,110,90," + close + ",1,1\r\n";
  }
  return bytes;
}

// The five markup characters become entities, and control bytes become \x text. Valid UTF-8 passes
// as is, and each byte outside valid UTF-8 becomes a numeric reference. An overlong form is
// invalid, so each of its three bytes is escaped alone.
TEST(HtmlTextTest, EscapesMarkupControlBytesAndWhatIsNotUtf8) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ZB.txt", "ZB.txt"},
      {"<script>&\"'", "&lt;script&gt;&amp;&quot;&#39;"},
      {"a\x1b[2Jb\nc", "a\\x1b[2Jb\\x0ac"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},     // UTF-8 as it is
      {"caf\xe9", "caf&#xE9;"},           // Latin-1
      {"\xc3", "&#xC3;"},                 // a sequence cut short
      {"\xe0\x80\xaf", "&#xE0;&#x80;&#xAF;"},  // an overlong slash
  };
  // The input is streamed on failure, so a mismatch shows which case broke.
  for (const auto& [text, html] : cases) EXPECT_EQ(HtmlText(text), html) << text;
}

TEST(HistoryDaysTest, RecordsWithTheirLinesAsTheCheckerCountsThem) {
  const std::string bytes = "08/18/2000,1,2,0.5,1.5,1,1\r\nnot a record\n\r08/21/2000,3,4,2.5,3.5,1,1\r";
  const std::vector<HistoryDay> days = HistoryDaysOf(bytes);
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].line, 1u);
  EXPECT_EQ(days[1].line, 4u);
  EXPECT_EQ(days[1].date, (TransitDate{2000, 8, 21}));
  EXPECT_EQ(days[1].high, 4);
  EXPECT_EQ(days[1].low, 2.5);
  EXPECT_EQ(days[1].close, 3.5);
  const HistoryCheck check = CheckHistory("x", bytes);
  ASSERT_FALSE(check.findings.empty());
  EXPECT_EQ(check.findings.front().line, 2u);  // the checker's "not a record" line
}

// Fixture: a 40-day file with a zero close at index 12 and a 1000-day file with one at index 500.
// Both are checked, their findings pooled and their days charted, then one page is built with the
// summary text as given.
class HistoryReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string zb = History(40, 12);
    const std::string cl = History(1000, 500);
    for (const auto& [name, bytes] : {std::pair{"Datafile/ZB.txt", zb}, std::pair{"Datafile/CL.txt", cl}}) {
      const HistoryCheck check = CheckHistory(name, bytes);
      findings_.insert(findings_.end(), check.findings.begin(), check.findings.end());
      charts_.push_back({name, HistoryDaysOf(bytes)});
    }
    page_ = HistoryReportPage(findings_, charts_, "checked 2 files, 1,040 lines: 2 errors, 0 warnings");
  }
  // Returns the which-th SVG (0-based) from "<svg" up to but not including "</svg>". Each search
  // starts one byte past the last match.
  std::string Chart(std::size_t which) const {
    std::size_t at = 0;
    for (std::size_t i = 0; i <= which; ++i) at = page_.find("<svg", at + 1);
    return page_.substr(at, page_.find("</svg>", at) - at);
  }

  std::vector<Finding> findings_;
  std::vector<ChartedFile> charts_;
  std::string page_;
};

// Each file has one zero close, so there are two error rows. The marks sit at index + 1: 12 + 1 =
// 13 and 500 + 1 = 501.
TEST_F(HistoryReportTest, ATableRowPerFindingAndAChartPerFileWithItsDaysMarked) {
  ASSERT_EQ(findings_.size(), 2u);
  EXPECT_EQ(Count(page_, "<tr class=\"error\">"), 2u);
  EXPECT_NE(page_.find("<td class=\"kind\">zero-price</td><td class=\"detail\">close 0 is zero</td>"),
            std::string::npos);
  EXPECT_EQ(Count(page_, "<svg"), 2u);
  EXPECT_EQ(MarkedLines(Chart(0)), std::vector<std::string>{"13"});
  EXPECT_EQ(MarkedLines(Chart(1)), std::vector<std::string>{"501"});
  // Forty days have room for bars; a thousand get a line of closes.
  EXPECT_NE(Chart(0).find("<path class=\"bar\""), std::string::npos);
  EXPECT_EQ(Chart(0).find("<polyline"), std::string::npos);
  EXPECT_NE(Chart(1).find("<polyline class=\"close\""), std::string::npos);
  EXPECT_NE(Chart(0).find(">01/01/2000</text>"), std::string::npos);  // the first day on the date axis
  EXPECT_NE(Chart(0).find(">02/12/2000</text>"), std::string::npos);  // and the last
}

// "http-equiv" (10 bytes) is erased first, so a later "http" match can only be a reference to
// another place.
TEST_F(HistoryReportTest, LoadsNothingFromElsewhere) {
  EXPECT_NE(page_.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';"),
            std::string::npos);
  std::string page = page_;
  page.erase(page.find("http-equiv"), 10);
  for (const std::string_view external :
       {"http", "//", "src=", "href", "url(", "@import", "<script", "<link", "<img", "<iframe", "<object", "<embed"}) {
    EXPECT_EQ(page.find(external), std::string::npos) << external;
  }
}

// Markup and a control byte in the name, detail and summary must come out as text in both the
// table and the chart.
TEST(HistoryReportPageTest, HostileNamesAndDetailsAreText) {
  const std::string name = "Datafile/<img src=x onerror=alert(1)>\x1b.txt";
  const std::vector<Finding> findings = {
      {name, 7, "08/21/2000", Severity::Error, FindingKind::NotARecord, "</td></tr></table><script>x</script>"}};
  const std::vector<ChartedFile> charts = {{name, HistoryDaysOf("08/21/2000,1,2,0.5,1.5,1,1\r\n")}};
  const std::string page = HistoryReportPage(findings, charts, "summary <b>");
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;\\x1b.txt"), std::string::npos);
  EXPECT_NE(page.find("&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(Count(page, "<svg"), 1u);
  EXPECT_EQ(MarkedLines(page), std::vector<std::string>{"1"});  // line 7 is no day: by its date
}

// The bars of a chart: each "M x yV y" of the bar path, as its height.
std::vector<double> BarHeights(const std::string& svg) {
  // Each match is "M x y1Vy2", one bar drawn from y1 down to y2, so its height is y2 - y1.
  static const std::regex bar("M[0-9.]+ ([0-9.]+)V([0-9.]+)");
  const std::size_t at = svg.find("<path class=\"bar\" d=\"");
  // With no bar path the text is empty and no heights are found.
  const std::string path = at == std::string::npos ? std::string() : svg.substr(at, svg.find("\"/>", at) - at);
  std::vector<double> heights;
  for (auto it = std::sregex_iterator(path.begin(), path.end(), bar); it != std::sregex_iterator(); ++it) {
    heights.push_back(std::stod((*it)[2]) - std::stod((*it)[1]));
  }
  return heights;
}

// One close of 1070 among prices near 105 (a slipped decimal point) is
// drawn at the chart's edge, marked with its value; the scale follows the
// other days, whose bars keep their height.
TEST(HistoryReportPageTest, ADayFarOffTheScaleLeavesTheOthersVisible) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "01/%02d/2001,105,%.2f,%.2f,%s,1,1\r\n", 1 + i % 28, 106 + (i % 5) * 0.25,
                  104 - (i % 3) * 0.25, i == 20 ? "1070.3125" : "105.5");
    bytes += line;
  }
  const std::vector<ChartedFile> charts = {{"Datafile/ZB.txt", HistoryDaysOf(bytes)}};
  const std::vector<Finding> findings = CheckHistory("Datafile/ZB.txt", bytes).findings;
  const std::string page = HistoryReportPage(findings, charts, "summary");
  const std::vector<double> heights = BarHeights(page);
  ASSERT_EQ(heights.size(), 40u);
  // A height over 40 shows the scale was not stretched to reach 1070.
  for (const double height : heights) EXPECT_GT(height, 40.0);  // of a plot 250 high
  EXPECT_EQ(Count(page, "<g class=\"off-scale\""), 1u);
  EXPECT_NE(page.find("<g class=\"off-scale\" data-line=\"21\"><title>01/21/2001: 1070.3125, off the scale</title>"),
            std::string::npos);
  EXPECT_NE(page.find(">1070.3125</text>"), std::string::npos);
}

// On POSIX a word of plain path characters passes bare, and any other is single-quoted, with a
// quote written as '\''. One holding control or non-ASCII bytes becomes $'...' with \x escapes and
// backslashes doubled. On Windows every word is single-quoted and each quote doubled. A leading
// dash or an empty word is quoted, so neither is taken as an option or dropped.
TEST(ShellWordTest, AWordIsQuotedToBeTakenAsItIs) {
  struct Case {
    std::string word;
    std::string posix;
    std::string windows;
  };
  const std::vector<Case> cases = {
      {"/home/ann/quotes", "/home/ann/quotes", "/home/ann/quotes"},
      {"C:\\quotes", "'C:\\quotes'", "'C:\\quotes'"},
      {"/home/ann lee", "'/home/ann lee'", "'/home/ann lee'"},
      {"/it's $(touch x) `id`; rm", "'/it'\\''s $(touch x) `id`; rm'", "'/it''s $(touch x) `id`; rm'"},
      {"-rf", "'-rf'", "'-rf'"},
      {"", "''", "''"},
      {"a\nb'\\\xe9", "$'a\\x0ab\\'\\\\\\xe9'", "'a\nb''\\\xe9'"},
      {"/home/jos\xc3\xa9", "$'/home/jos\\xc3\\xa9'", "'/home/jos\xc3\xa9'"},
      // A typographic quote ends a PowerShell string too.
      {"C:\\it\xe2\x80\x99s; calc", "$'C:\\\\it\\xe2\\x80\\x99s; calc'", "'C:\\it\xe2\x80\x99\xe2\x80\x99s; calc'"},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    // Only the expectation for the platform being built is checked.
    EXPECT_EQ(ShellWord(c.word), c.windows) << c.word;
#else
    EXPECT_EQ(ShellWord(c.word), c.posix) << c.word;
#endif
  }
}

// For each kind on the page: what it means and whether --repair mends it;
// then the two command lines for this folder, its name quoted for a shell
// and escaped for the page.
TEST(HistoryReportPageTest, WhatToDoSaysWhatEachKindMeansAndHowToRepair) {
  // Two duplicate-day findings show as (2) and one jump as (1), and only kinds that occur get a dt
  // entry.
  const std::vector<Finding> findings = {
      {"Datafile/ZB.txt", 4, "08/21/2000", Severity::Error, FindingKind::DuplicateDay, "repeats line 3"},
      {"Datafile/ZB.txt", 9, "08/22/2000", Severity::Error, FindingKind::DuplicateDay, "repeats line 8"},
      {"Datafile/ZB.txt", 6, "08/23/2000", Severity::Warning, FindingKind::Jump, "close 1070.312 (x10?)"}};
  // The root is quoted by ShellWord and then escaped for HTML, so its quote marks appear as &#39;
  // and differ by platform.
  const ReportCommands commands{"/home/<b>it's $(touch x)", "/q", {"ZB"}};
  const std::string page = HistoryReportPage(findings, {}, "summary", commands);
  const std::size_t todo = page.find("<section class=\"todo\">\n<h2>What to do</h2>");
  ASSERT_NE(todo, std::string::npos);
  // The section comes after the findings table.
  EXPECT_GT(todo, page.find("</table>"));
  EXPECT_NE(page.find("<dt class=\"error\"><code>duplicate-day</code> (2)</dt>\n<dd>A day's lines repeat: "
                      "the day was merged twice. <strong>--repair mends it.</strong></dd>"),
            std::string::npos);
  EXPECT_NE(page.find("<dt class=\"warning\"><code>jump</code> (1)</dt>\n<dd>The close is ten or a hundred times "
                      "off for one day: most likely a slipped decimal point. Not mended by --repair: "),
            std::string::npos);
  EXPECT_EQ(Count(page, "<dt "), 2u);
#ifdef _WIN32
  const std::string root = "&#39;/home/&lt;b&gt;it&#39;&#39;s $(touch x)&#39;";
#else
  const std::string root = "&#39;/home/&lt;b&gt;it&#39;\\&#39;&#39;s $(touch x)&#39;";
#endif
  EXPECT_NE(page.find("<pre class=\"command\">varnick-merge --root " + root + " --repair --dry-run --transit /q ZB</pre>"),
            std::string::npos);
  EXPECT_NE(page.find("<pre class=\"command\">varnick-merge --root " + root + " --repair --transit /q ZB</pre>"),
            std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);

  // Only kinds that --repair leaves: no command lines.
  const std::string jumpOnly = HistoryReportPage(std::span(findings).subspan(2), {}, "summary", commands);
  EXPECT_NE(jumpOnly.find("<h2>What to do</h2>"), std::string::npos);
  EXPECT_EQ(jumpOnly.find("<pre class=\"command\">"), std::string::npos);
}

}  // namespace
}  // namespace varnick
