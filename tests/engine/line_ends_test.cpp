// Every reader of text lines splits a file alike, whichever line ends it
// has (CR LF, LF, CR, a mix): the merge's reader, the check, the days of the
// report, the repair and the check of the lines a merge appends.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "appended_check.h"
#include "history_check_line.h"
#include "text_lines.h"
#include "varnick/history_check.h"
#include "varnick/history_days.h"
#include "varnick/history_repair.h"

namespace varnick {
namespace {

// A record read the general way (a blank before a value), a line that is
// no record, a day merged twice, and the day after.
constexpr std::array<std::string_view, 5> kLines = {
    "08/18/2000, 1,2,0.5,1.5,1,1", "not a record", "08/21/2000,3,4,2.5,3.5,1,1", "08/21/2000,3,4,2.5,3.5,1,1",
    "08/22/2000,3,4,2.5,3.5,1,1"};

struct LineEndCase {
  std::string_view name;
  std::array<std::string_view, 5> ends;
};

std::vector<std::string> ReadLines(std::string_view bytes, std::size_t chunk) {
  LineReader reader(MemorySource(bytes), chunk);
  std::vector<std::string> lines;
  for (std::string_view line; reader.Next(line);) lines.emplace_back(line);
  EXPECT_FALSE(reader.error());
  return lines;
}

TEST(LineEnds, EveryReaderSplitsAFileAlike) {
  const LineEndCase cases[] = {
      {"CR LF", {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n"}},
      {"LF", {"\n", "\n", "\n", "\n", "\n"}},
      {"CR", {"\r", "\r", "\r", "\r", "\r"}},
      {"mixed", {"\r", "\n", "\r\n", "\r", "\n"}},
      {"CR, the last line unended", {"\r", "\r", "\r", "\r", ""}},
  };
  const std::vector<std::string> texts(kLines.begin(), kLines.end());
  for (const LineEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes, repaired;
    for (std::size_t i = 0; i < kLines.size(); ++i) {
      bytes += std::string(kLines[i]) + std::string(c.ends[i]);
      if (i != 3) repaired += std::string(kLines[i]) + std::string(c.ends[i]);
    }
    const bool ended = !c.ends.back().empty();
    if (!ended) repaired += "\r\n";

    // The merge's reader, a chunk at a time, each end on a chunk's edge somewhere.
    for (const std::size_t chunk : {1, 7, 65536}) EXPECT_EQ(ReadLines(bytes, chunk), texts) << "chunk " << chunk;

    const std::vector<HistoryLine> split = SplitHistoryLines(bytes);
    ASSERT_EQ(split.size(), kLines.size());
    for (std::size_t i = 0; i < split.size(); ++i) {
      EXPECT_EQ(split[i].text, kLines[i]);
      EXPECT_EQ(split[i].end, c.ends[i]);
    }

    const HistoryCheck check = CheckHistory("Datafile/ZB.txt", bytes);
    EXPECT_EQ(check.lines, 5u);
    std::vector<std::string> found;
    for (const Finding& f : check.findings) {
      found.push_back(std::to_string(f.line) + " " + std::string(KindName(f.kind)) + ": " + f.detail);
    }
    std::vector<std::string> expected = {"2 not-a-record: 7 fields expected, found 1",
                                         "4 duplicate-day: 08/21/2000 (line 4) repeats line 3"};
    if (!ended) expected.push_back("5 no-final-line-end: the last line has no line end");
    EXPECT_EQ(found, expected);

    std::vector<std::size_t> dayLines;
    for (const HistoryDay& day : HistoryDaysOf(bytes)) dayLines.push_back(day.line);
    EXPECT_EQ(dayLines, (std::vector<std::size_t>{1, 3, 4, 5}));

    // The repair takes the repeat and ends the last line, and keeps every
    // other line and its end to the byte.
    const FileRepair repair = PlanFileRepair("Datafile/ZB.txt", bytes, check.findings);
    EXPECT_EQ(repair.bytes, repaired);
    EXPECT_EQ(repair.changes.size(), ended ? 1u : 2u);

    // The day after merged twice, seen from a tail cut inside the first line.
    if (ended) {
      const std::string_view again[] = {"08/22/2000,3,4,2.5,3.5,1,1\r\n"};
      const std::vector<Finding> appended =
          CheckAppendedLines("Datafile/ZB.txt", std::string_view(bytes).substr(3), false, again);
      ASSERT_EQ(appended.size(), 1u);
      EXPECT_EQ(appended[0].kind, FindingKind::DuplicateDay);
      EXPECT_EQ(appended[0].line, 1u);
    }
  }
}

}  // namespace
}  // namespace varnick
