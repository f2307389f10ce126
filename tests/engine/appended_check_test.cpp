/*
 * Tests the check of lines that a merge appends to data files. A table of cases goes straight
 * through CheckAppendedLines, and the tail size is checked alone. Whole merges then run through
 * RunUpdate with a FileSystemWrapper that counts bytes read at an offset, so the tests can bound
 * how much of each data file a merge reads. Last, it checks the short text FindingsBrief builds
 * from a list of findings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appended_check.h"
#include "test_files.h"
#include "transit_rows.h"
#include "varnick/engine.h"
#include "varnick/file_system_wrapper.h"
#include "varnick/findings_brief.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempFolder;
using testing::TransitRow;
using testing::WriteFile;

// kMon is the text a merge writes for the ZB transit row used below; kMon2 shares its date with
// other prices, so one day can span two lines.
const std::string kFri = "08/18/2000,105.5,106,104.25,105.75,1520,30211\r\n";
const std::string kMon = "08/21/2000,105.5,106.0312,104.25,105.9688,1520,30211\r\n";
const std::string kMon2 = "08/21/2000,99.0312,100,98,99.25,12,7\r\n";
const std::string kTue = "08/22/2000,106,106.5,105,106.25,900,30100\r\n";

// tail is what the data file held before the merge. When tailIsWholeFile is false, the tail begins
// mid-line and its first line is ignored. appended holds the pieces written after it.
struct Case {
  const char* name;
  std::string tail;
  bool tailIsWholeFile;
  std::vector<std::string> appended;
  // What is found: kind, line (from the first appended), detail; none
  // when empty.
  std::vector<std::tuple<FindingKind, std::size_t, std::string>> found;
};

std::vector<Case> Cases() {
  return {
      {"a normal day", kFri, true, {kMon}, {}},
      {"a holiday between", "08/17/2000,105,106,104,105.5,1,1\r\n", true, {kTue}, {}},
      {"a new file", "", true, {kMon, kMon2}, {}},
      {"a new contract a tenth of the old", kFri + kMon, true, {"08/22/2000,10.5,10.6,10.4,10.55,1,1\r\n"}, {}},
      {"the line before lacks its line end", kFri.substr(0, kFri.size() - 2), true, {"\r\n", kMon}, {}},
      {"a cut first line is left out", kFri.substr(20) + kFri, false, {kMon}, {}},
      // The end of a long line, which would be a record of a later day.
      {"a cut line that looks like a record", kTue, false, {kMon}, {}},
      {"what is wrong before is not reported", "08/17/2000,0,2,1,1,1,1\r\n\r\n" + kFri, true, {kMon}, {}},
      {"a day earlier than the last",
       kTue,
       true,
       {kMon},
       {{FindingKind::OutOfOrder, 1, "08/21/2000 after 08/22/2000, the last day before this merge"}}},
      {"a day merged twice",
       kFri + kMon + kMon2,
       true,
       {kMon, kMon2},
       {{FindingKind::DuplicateDay, 2, "08/21/2000 repeats the 2 lines before it: merged twice"}}},
      {"a repeat after a cut line",
       kMon.substr(9) + kMon,
       false,
       {kMon},
       {{FindingKind::DuplicateDay, 1, "08/21/2000 repeats the line before it: merged twice"}}},
      {"a one-line day merged twice",
       kFri + kMon,
       true,
       {kMon},
       {{FindingKind::DuplicateDay, 1, "08/21/2000 repeats the line before it: merged twice"}}},
      {"a day merged twice after a blank line",
       kFri + kMon + "\r\n",
       true,
       {kMon},
       {{FindingKind::DuplicateDay, 1, "08/21/2000 repeats the line before it: merged twice"}}},
      {"an older day merged again",
       kMon + kTue,
       true,
       {kMon},
       {{FindingKind::OutOfOrder, 1, "08/21/2000 after 08/22/2000, the last day before this merge"},
        {FindingKind::DuplicateDay, 1, "08/21/2000 repeats the line before it: merged twice"}}},
      {"a partial day again is no repeat", kFri + kMon + kMon2, true, {kMon2}, {}},
      {"high below low",
       kFri,
       true,
       {kMon, "08/21/2000,99,98,100,99,12,7\r\n"},
       {{FindingKind::HighBelowLow, 2, "high 98 is below low 100"}}},
      {"a zero price", kFri, true, {"08/21/2000,105,106,104,0,1,1\r\n"}, {{FindingKind::ZeroPrice, 1, "close 0 is zero"}}},
      {"a close outside the range",
       kFri,
       true,
       {"08/21/2000,105,106,104,106.5,1,1\r\n"},
       {{FindingKind::OutsideRange, 1, "close 106.5 is outside low..high 104..106"}}},
      {"a negative volume",
       kFri,
       true,
       {"08/21/2000,105,106,104,105,-1,1\r\n"},
       {{FindingKind::NegativeVolume, 1, "volume -1 is negative"}}},
  };
}

TEST(AppendedCheckTest, FindsWhatIsWrongWithTheNewLinesOnly) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // CheckAppendedLines takes views, so the case's strings are viewed in place; the assert
    // message shows the first unexpected finding.
    const std::vector<std::string_view> pieces(c.appended.begin(), c.appended.end());
    const std::vector<Finding> found = CheckAppendedLines("Datafile/ZB.txt", c.tail, c.tailIsWholeFile, pieces);
    ASSERT_EQ(found.size(), c.found.size()) << (found.empty() ? "" : FindingText(found.front()));
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].file, "Datafile/ZB.txt");
      EXPECT_EQ(found[i].kind, std::get<0>(c.found[i]));
      EXPECT_EQ(found[i].line, std::get<1>(c.found[i]));
      EXPECT_EQ(found[i].detail, std::get<2>(c.found[i]));
    }
  }
}

TEST(AppendedCheckTest, TheTailIsTheAppendedBytesAndRoomForALine) {
  // An empty file has no tail, and a 300-byte file is read whole. A 1 MiB file with 100 appended
  // bytes yields a tail of only 612 bytes.
  EXPECT_EQ(AppendedCheckTailSize(0, 100), 0u);
  EXPECT_EQ(AppendedCheckTailSize(300, 100), 300u);
  EXPECT_EQ(AppendedCheckTailSize(1 << 20, 100), 612u);
}

// Counts what the merge reads at an offset: the data files' tails.
class TailReadCounter : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  std::error_code ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                         std::size_t& got) override {
    // The count adds what was read even when the read fails, and it accumulates over the whole
    // merge, across every file read.
    const std::error_code error = FileSystemWrapper::ReadAt(file, offset, buffer, size, got);
    bytes += got;
    return error;
  }
  std::size_t bytes = 0;
};

class AppendedCheckRunTest : public ::testing::Test {
 protected:
  AppendedCheckRunTest() {
    fs::create_directories(where_.DataFolder());
    // The symbol file names ZB and CL, so a run merges one row into each data file.
    WriteFile(where_.SymbolFile(), "ZB\r\nCL\r\n");
  }
  UpdateResult Run(FileSystem& fs = RealFileSystem(), bool checkAppended = true) {
    // The ZB row converts to exactly kMon's text. The CL row's close of 24.50 lies above its high
    // of 24.00, which gives the outside-range warning expected below.
    return RunRows(TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211") + "\r\n" +
                       TransitRow("CL", "23.45", "24.00", "23.00", "24.50", "10000", "5") + "\r\n",
                   fs, checkAppended);
  }
  UpdateResult RunRows(const std::string& rows, FileSystem& fs = RealFileSystem(), bool checkAppended = true) {
    const fs::path transit = temp_.path() / "quotes" / "08212000.txt";
    WriteFile(transit, rows);
    // Checks start off, and only the appended-lines check is switched on or off per call.
    UpdateOptions options = UpdateOptions::Unchecked();
    options.checkAppended = checkAppended;
    return RunUpdate(EngineContext{where_, fs}, transit.string(), "08212000", {}, options);
  }

  TempFolder temp_;
  // where_ is built from temp_.path(), so temp_ must stay declared before it.
  Locations where_{temp_.path()};
};

TEST_F(AppendedCheckRunTest, AMergeReportsWhatItsLinesShowAndStillMerges) {
  // One mebibyte without a line end forms a single non-record line; only the bounded tail of it
  // may be read.
  const std::string history(1 << 20, 'x');  // not one record: only the tail is read
  WriteFile(DataFilePath(where_, "ZB"), history + "\r\n" + kMon);
  TailReadCounter fs(RealFileSystem());
  const UpdateResult result = Run(fs);
  ASSERT_TRUE(result.ok()) << result.cause;
  EXPECT_EQ(ReadFile(DataFilePath(where_, "ZB")), history + "\r\n" + kMon + kMon);
  ASSERT_EQ(result.appendedFindings.size(), 2u);
  EXPECT_EQ(FindingText(result.appendedFindings[0]),
            "Datafile/ZB.txt:1: error: duplicate-day: 08/21/2000 repeats the line before it: merged twice");
  EXPECT_EQ(FindingText(result.appendedFindings[1]),
            "Datafile/CL.txt:1: warning: outside-range: close 24.50 is outside low..high 23.00..24.00");
  // The byte counter bounds the reads by the tail size computed for this history and one kMon
  // line.
  EXPECT_LE(fs.bytes, AppendedCheckTailSize(history.size(), kMon.size()));
}

TEST_F(AppendedCheckRunTest, ALastLineWithoutLineEndIsTheDayBefore) {
  // ZB ends with kTue lacking its line end. The merge supplies that line end before the new line,
  // so Tuesday counts as the day before and Monday is out of order.
  WriteFile(DataFilePath(where_, "ZB"), kTue.substr(0, kTue.size() - 2));
  const UpdateResult result = Run();
  ASSERT_TRUE(result.ok()) << result.cause;
  EXPECT_EQ(ReadFile(DataFilePath(where_, "ZB")), kTue + kMon);
  ASSERT_EQ(result.appendedFindings.size(), 2u);
  EXPECT_EQ(result.appendedFindings[0].kind, FindingKind::OutOfOrder);
}

// The merge tells most new days cheaply (each record screened as it is
// formatted, and the file's last line); whatever it tells must be what
// checking the new lines after the file's last bytes finds.
TEST_F(AppendedCheckRunTest, TheMergeFindsWhatCheckingTheNewLinesFinds) {
  // zb converts to kMon's text and zb2 to kMon2's, so the days below can repeat or split what the
  // histories already hold.
  const std::string zb = TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211") + "\r\n";
  const std::string zb2 = TransitRow("ZB", "99-1", "100", "98", "99-8", "12", "7") + "\r\n";
  // The histories cover no file, earlier, later and same days, a missing line end, a blank or
  // non-record last line, lone CR and LF line ends, a last line longer than 600 bytes, and a
  // record full of bad values.
  const std::string histories[] = {
      "",
      kFri,
      kTue,
      kMon,
      kFri + kMon,
      kFri.substr(0, kFri.size() - 2),
      kFri + "\r\n",
      kFri + "checked by hand\r\n",
      kFri + "\r",
      "08/18/2000,105.5,106,104.25,105.75,1520,30211\r08/17/2000,1,1,1,1,1,1\r",
      "08/18/2000,105.5,106,104.25,105.75,1520,30211\n",
      kFri + std::string(600, '7') + "\r\n",
      "08/18/2000,0,0,0,0,-1,-1\r\n",
  };
  const std::string days[] = {
      zb,
      zb + zb2,
      zb + zb,
      zb2 + zb + zb2 + zb,
      TransitRow("ZB", "105", "104", "106", "105", "1", "1") + "\r\n",          // high below low
      TransitRow("ZB", "105", "106", "104", "0", "1", "1") + "\r\n",            // a zero price
      TransitRow("ZB", "105.25", "106.5", "104", "106.75", "1", "1") + "\r\n",  // close outside the range
      TransitRow("ZB", "105", "106", "104", "105", "-3", "1") + "\r\n",         // a negative volume
      TransitRow("ZB", "105", "106", "104", "105", "1 2", "1") + "\r\n",        // no record
      TransitRow("ZB", "105.", ".5", "104", "105", "1", "1") + "\r\n",          // another form of number
  };
  // Each pair starts from a fresh data folder holding only ZB, so no earlier run's output leaks
  // in.
  for (const std::string& history : histories) {
    for (const std::string& day : days) {
      SCOPED_TRACE("history \"" + history + "\", day \"" + day + "\"");
      fs::remove_all(where_.DataFolder());
      fs::create_directories(where_.DataFolder());
      WriteFile(where_.SymbolFile(), "ZB\r\n");
      if (!history.empty()) WriteFile(DataFilePath(where_, "ZB"), history);
      const UpdateResult result = RunRows(day);
      ASSERT_TRUE(result.ok()) << result.cause;
      const std::string after = ReadFile(DataFilePath(where_, "ZB"));
      // The added bytes include any line end the merge supplied for a history that lacked one.
      // These bytes are checked against the whole history as the reference.
      const std::string_view added = std::string_view(after).substr(history.size());
      const std::vector<std::string_view> pieces{added};
      const std::vector<Finding> expected = CheckAppendedLines("Datafile/ZB.txt", history, true, pieces);
      std::vector<std::string> found, wanted;
      for (const Finding& finding : result.appendedFindings) found.push_back(FindingText(finding));
      for (const Finding& finding : expected) wanted.push_back(FindingText(finding));
      // Comparing the finding texts makes order, kind, line and detail all have to match.
      EXPECT_EQ(found, wanted);
    }
  }
}

TEST_F(AppendedCheckRunTest, APlainNewDayReadsOnlyTheLastLine) {
  std::string history;
  // Twenty thousand kFri lines make a history of nearly a megabyte, far more than one line's room.
  for (int i = 0; i < 20000; ++i) history += kFri;
  WriteFile(DataFilePath(where_, "ZB"), history);
  WriteFile(DataFilePath(where_, "CL"), kFri);
  TailReadCounter fs(RealFileSystem());
  const UpdateResult result =
      RunRows(TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211") + "\r\n", fs);
  ASSERT_TRUE(result.ok()) << result.cause;
  EXPECT_TRUE(result.appendedFindings.empty());
  // With nothing to report, the whole run reads no more than kLastLineRoom bytes at an offset.
  EXPECT_LE(fs.bytes, kLastLineRoom);
}

// Only a caller that shows the findings pays for the check: the merge
// then reads one byte of each file, for its line end.
TEST_F(AppendedCheckRunTest, WithoutTheCheckAMergeReadsTheLastByteAndFindsNothing) {
  WriteFile(DataFilePath(where_, "ZB"), kFri + kMon);
  // ZB ends with a line end and CL lacks one. Each file costs one byte, which gives the total of
  // 2, and CL gets the missing line end before its new row.
  WriteFile(DataFilePath(where_, "CL"), kFri.substr(0, kFri.size() - 2));
  TailReadCounter fs(RealFileSystem());
  const UpdateResult result = Run(fs, false);
  ASSERT_TRUE(result.ok()) << result.cause;
  EXPECT_TRUE(result.appendedFindings.empty());
  EXPECT_EQ(fs.bytes, 2u);
  EXPECT_EQ(ReadFile(DataFilePath(where_, "CL")),
            kFri + "08/21/2000,23.45,24.00,23.00,24.50,10000,5\r\n");
}

TEST(FindingsBriefTest, CountsThenOneLineEachAtMostAFew) {
  const auto finding = [](std::string file, std::string date, FindingKind kind, std::string detail) {
    return Finding{std::move(file), 1, std::move(date), SeverityOf(kind), kind, std::move(detail)};
  };
  const Finding outside = finding("Datafile/ZB.txt", "08/21/2000", FindingKind::OutsideRange,
                                  "close 106.5 is outside low..high 104..106");
  EXPECT_EQ(FindingsBrief({}), "");
  // A single finding shows the symbol without folder or extension, then the date and a short
  // phrase for the kind.
  EXPECT_EQ(FindingsBrief(std::vector{outside}), "1 warning: ZB 08/21/2000 close outside high..low");
  const std::vector<Finding> several = {
      finding("Datafile/CL.TXT", "08/21/2000", FindingKind::DuplicateDay, "08/21/2000 repeats ..."),
      outside,
      finding("Datafile/\x1b[2J.txt", "08/21/2000", FindingKind::ZeroPrice, "open 0 is zero"),
      finding("Datafile/US.txt", "08/21/2000", FindingKind::OutOfOrder, "..."),
      finding("Datafile/ED.txt", "08/21/2000", FindingKind::HighBelowLow, "..."),
      finding("Datafile/NQ.txt", "08/21/2000", FindingKind::HighBelowLow, "..."),
  };
  // The escape character in a file name comes out as the text \x1b. Errors are listed before the
  // warning, up to four lines, and the rest are summed in "and 2 more".
  EXPECT_EQ(FindingsBrief(several),
            "5 errors, 1 warning\n"
            "CL 08/21/2000 merged twice\n"
            "\\x1b[2J 08/21/2000 open at zero\n"
            "US 08/21/2000 out of order\n"
            "ED 08/21/2000 high below low\n"
            "and 2 more");
  // The second argument caps the listed lines: with a cap of 2, the warning falls into "and 1
  // more".
  EXPECT_EQ(FindingsBrief(std::span(several).first(3), 2),
            "2 errors, 1 warning\nCL 08/21/2000 merged twice\n\\x1b[2J 08/21/2000 open at zero\nand 1 more");
  // When all findings fit under the cap, no "more" line follows, and the warning is listed last.
  EXPECT_EQ(FindingsBrief(std::span(several).first(2), 2),
            "1 error, 1 warning\nCL 08/21/2000 merged twice\nZB 08/21/2000 close outside high..low");
}

}  // namespace
}  // namespace varnick
