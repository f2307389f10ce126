/*
 * Runs RunUpdate end to end on a temporary Dorvane folder. Each test writes a symbol file and a
 * transit file of fixed-column rows, runs through either the real file system or a
 * FaultyFileSystem, then compares the data files, the last-update file, the progress texts and the
 * result. UpdateRunTest holds the folder layout and the helpers. FailedRunTest adds existing
 * history and checks that every failure leaves a snapshot of the Dorvane folder unchanged. Faults
 * are chosen by operation and path, so each case picks the step of the run that fails.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "faulty_file_system.h"
#include "test_files.h"
#include "text_lines.h"
#include "transit_rows.h"
#include "varnick/engine.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFileSystem;
using testing::Op;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::TransitRow;
using testing::WriteFile;

const std::string kZb1 = TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211");
const std::string kZb1Record = "08/20/2000,105.5,106.0312,104.25,105.9688,1520,30211\r\n";
// Whole prices stay whole, so "100" gives 100 and "98-00" gives 98, while 99-01 is 99 + 1/32 =
// 99.03125, written 99.0312.
const std::string kZb2 = TransitRow("ZB", "99-01", "100", "98-00", "99-8", "12", "7");
const std::string kZb2Record = "08/20/2000,99.0312,100,98,99.25,12,7\r\n";
// Decimal prices are copied as they stand, trailing zeros kept as in 24.00, with no thirty-seconds
// conversion.
const std::string kCl = TransitRow("CL", "23.45", "24.00", "23.00", "23.50", "10000", "5");
const std::string kClRecord = "08/20/2000,23.45,24.00,23.00,23.50,10000,5\r\n";
// No expected record for US: tests only count its line or check that its file exists.
const std::string kUs = TransitRow("US", "110-02", "110-03", "110-01", "110-02", "99", "1");

// Joins the rows into transit text, each one ended by CR LF.
std::string Lines(std::initializer_list<std::string> rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\r\n";
  return text;
}

class UpdateRunTest : public ::testing::Test {
 protected:
  // The data folder must exist from the start; a missing data folder is a failure case of its own.
  UpdateRunTest() { fs::create_directories(where_.DataFolder()); }

  void Symbols(const std::string& bytes) { WriteFile(where_.SymbolFile(), bytes); }
  std::string Transit(const std::string& bytes, const std::string& name = "08202000.txt") {
    const fs::path path = temp_.path() / "quotes" / name;
    WriteFile(path, bytes);
    return path.string();
  }
  // Each run starts a fresh progress list and takes its date stamp from the transit name, so
  // 08202000.txt gives 08202000 as the first progress text.
  UpdateResult Run(const std::string& transitPath, FileSystem& fs = RealFileSystem()) {
    progress_.clear();
    return RunUpdate(EngineContext{where_, fs}, transitPath, DeriveDateStamp(transitPath),
                     [this](std::string_view text) { progress_.emplace_back(text); });
  }
  std::string Data(const std::string& symbol) { return ReadFile(DataFilePath(where_, symbol)); }
  bool HasData(const std::string& symbol) { return fs::exists(DataFilePath(where_, symbol)); }
  std::string LastUpdate() { return ReadFile(where_.LastUpdateFile()); }

  TempFolder temp_;
  Locations where_{temp_.path()};
  std::vector<std::string> progress_;
};

TEST_F(UpdateRunTest, WorkedExample) {
  Symbols("ZB\r\n");
  const std::string transit = Transit(Lines({kZb1}));
  const UpdateResult result = Run(transit);
  ASSERT_TRUE(result.ok()) << result.cause;
  EXPECT_EQ(result.Message(), "Update completed");
  EXPECT_EQ(Data("ZB"), kZb1Record);
  EXPECT_EQ(LastUpdate(), "08202000.txt\r\n");
  // Progress shows the date stamp, then each data file as it is written, then the final message.
  EXPECT_EQ(progress_, (std::vector<std::string>{"08202000", DataFilePath(where_, "ZB").string(), "Update completed"}));
}

// When the process has no handle to spare for an existing data file, it is
// looked at by name and opened when it is written.
TEST_F(UpdateRunTest, WithoutAHandleToSpareAFileIsOpenedWhenWritten) {
  Symbols("ZB\r\n");
  WriteFile(DataFilePath(where_, "ZB"), "history\r\n");
  // The fault hits an OpenAppend of ZB.txt, so two are counted: the one refused, and the one made
  // when the lines are written.
  FaultyFileSystem fs({Op::OpenAppend, "Datafile/ZB.txt", std::errc::too_many_files_open});
  const UpdateResult result = Run(Transit(Lines({kZb1})), fs);
  ASSERT_TRUE(result.ok()) << result.cause;
  EXPECT_EQ(fs.calls(Op::OpenAppend), 2);
  EXPECT_EQ(Data("ZB"), "history\r\n" + kZb1Record);

  // A missing file runs out of handles as well: it is still created.
  Symbols("CL\r\n");
  FaultyFileSystem none({Op::OpenAppend, "Datafile/CL.txt", std::errc::too_many_files_open});
  const UpdateResult created = Run(Transit(Lines({kCl})), none);
  ASSERT_TRUE(created.ok()) << created.cause;
  EXPECT_EQ(Data("CL"), kClRecord);
}

// Whatever the share of handles the system allows, every file is written:
// those over the share are opened when they are written.
TEST_F(UpdateRunTest, FilesOverTheShareOfHandlesAreOpenedWhenWritten) {
  std::string symbols;
  std::string rows;
  for (const char* symbol : {"ZB", "CL", "US", "ED", "NQ"}) {
    symbols += std::string(symbol) + "\r\n";
    rows += testing::TransitRow(symbol, "1", "2", "3", "4", "5", "6") + "\r\n";
    WriteFile(DataFilePath(where_, symbol), std::string(symbol) + " history");  // and no line end
  }
  Symbols(symbols);
  for (const std::size_t spare : {0u, 2u}) {
    SCOPED_TRACE(spare);
    FaultyFileSystem fs = FaultyFileSystem::Counting();
    // With `spare` handles allowed for keeping data files open, the other 5 - spare files are
    // looked at by name (Stat) instead, yet each file is still opened once to append.
    fs.LimitSpareHandles(spare);
    const UpdateResult result = Run(Transit(rows), fs);
    ASSERT_TRUE(result.ok()) << result.cause;
    int lookedAtByName = 0;
    // Counts only the Stat calls on entries directly in the data folder.
    for (const auto& [op, path] : fs.log()) lookedAtByName += op == Op::Stat && path.parent_path() == where_.DataFolder();
    EXPECT_EQ(lookedAtByName, 5 - static_cast<int>(spare));
    EXPECT_EQ(fs.calls(Op::OpenAppend), 5);
  }
  // Two runs (spare 0, then 2) leave NQ with its history, the CR LF the first run added, and two
  // records; the second run adds no further line end.
  EXPECT_EQ(Data("NQ"), "NQ history\r\n08/20/2000,1,2,3,4,5,6\r\n08/20/2000,1,2,3,4,5,6\r\n");
}

// A history whose last line has no line end (edited by hand) gets one
// before the new lines, as part of the merge: an undo takes it away again.
TEST_F(UpdateRunTest, AHistoryWithoutAFinalLineEndGetsOneBeforeTheNewLines) {
  Symbols("ZB\r\n");
  const struct {
    std::string history;
    std::string merged;
  } cases[] = {
      {"08/19/2000,1,2,3,4,5,30211", "08/19/2000,1,2,3,4,5,30211\r\n" + kZb1Record},
      {"08/19/2000,1,2,3,4,5,30211\r\n", "08/19/2000,1,2,3,4,5,30211\r\n" + kZb1Record},
      {"08/19/2000,1,2,3,4,5,30211\n", "08/19/2000,1,2,3,4,5,30211\n" + kZb1Record},
      {"08/19/2000,1,2,3,4,5,30211\r", "08/19/2000,1,2,3,4,5,30211\r" + kZb1Record},
      {"", kZb1Record},
  };
  // Each history, the empty one included, must come back byte for byte after the undo. Only a
  // missing end is added; an LF or CR alone is kept as it is.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.history);
    WriteFile(DataFilePath(where_, "ZB"), c.history);
    const UpdateResult result = Run(Transit(Lines({kZb1})));
    ASSERT_TRUE(result.ok()) << result.cause;
    EXPECT_EQ(Data("ZB"), c.merged);
    ASSERT_EQ(UndoLastMerge(EngineContext{where_}).outcome, UndoOutcome::Completed);
    EXPECT_EQ(Data("ZB"), c.history);
  }
}

TEST_F(UpdateRunTest, RecordsGoInSymbolOrderThenRowOrderAndAreAppended) {
  // ZB is listed twice, so its rows are appended once per listing. Records follow the order of the
  // symbol file, and within a symbol the order of the transit rows.
  Symbols("ZB\r\nCL\r\nUS\r\nZB\r\nGC\r\n");
  WriteFile(DataFilePath(where_, "ZB"), "old line\r\n");
  const std::string transit = Transit(Lines({kZb1, kCl, kZb2}));
  ASSERT_TRUE(Run(transit).ok());
  EXPECT_EQ(Data("ZB"), "old line\r\n" + kZb1Record + kZb2Record + kZb1Record + kZb2Record);
  EXPECT_EQ(Data("CL"), kClRecord);
  EXPECT_FALSE(HasData("US"));  // no rows: neither created nor changed
  EXPECT_FALSE(HasData("GC"));

  // A second run of the same transit appends the same records again.
  ASSERT_TRUE(Run(transit).ok());  // nothing looks for duplicates
  EXPECT_EQ(Data("CL"), kClRecord + kClRecord);
}

// What a completed run did, in one line, for the user who would otherwise
// see only "Update completed".
TEST_F(UpdateRunTest, ACompletedRunSumsUpWhatItMerged) {
  std::string manyRows;
  // 1520 ZB rows plus the CL and US rows make 1,522 lines, and the count is shown with a thousands
  // separator.
  for (int i = 0; i < 1520; ++i) manyRows += kZb1 + "\r\n";
  std::string elevenMissing;
  // Eleven symbols, X0 to X10, have no rows; the summary names at most ten of them and counts the
  // rest, as in "and 1 more".
  for (int i = 0; i < 11; ++i) elevenMissing.append("X").append(std::to_string(i)).append("\r\n");
  const struct {
    std::string symbols;
    std::string transit;
    std::string summary;
  } cases[] = {
      {"ZB\r\nCL\r\nUS\r\nXX\r\n", manyRows + Lines({kCl, kUs}), "3 of 4 symbols merged, 1,522 lines; no rows for XX"},
      {"ZB\r\n", Lines({kZb1}), "1 of 1 symbol merged, 1 line"},
      {"ZB\r\nZB\r\n", Lines({kZb1, kZb2}), "2 of 2 symbols merged, 4 lines"},
      {"ZB\r\n\r\nzb\r\n", Lines({kZb1}), "1 of 3 symbols merged, 1 line; no rows for \"\", zb"},
      {"ZB\r\n" + elevenMissing, Lines({kZb1}),
       "1 of 12 symbols merged, 1 line; no rows for X0, X1, X2, X3, X4, X5, "
       "X6, X7, X8, X9 and 1 more"},
      {"ZB\r\n" + elevenMissing.substr(0, elevenMissing.rfind("X10")), Lines({kZb1}),
       "1 of 11 symbols merged, 1 line; no rows for X0, X1, X2, X3, X4, X5, X6, X7, X8, X9"},
      {"", Lines({kZb1}), "the symbol file lists no symbols"},
      {"GC\r\nXX\r\n", Lines({kZb1}), "0 of 2 symbols merged: no row of the transit file matched a symbol"},
  };
  // A symbol listed twice counts twice (2 of 2, 4 lines), and a blank line counts as the empty
  // symbol, shown as "". An empty symbol file, and a run where nothing matched, still succeed,
  // each with its own summary.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    Symbols(c.symbols);
    const UpdateResult result = Run(Transit(c.transit));
    ASSERT_TRUE(result.ok()) << result.cause;
    EXPECT_EQ(result.summary, c.summary);
  }
}

// Files saved by Linux tools end their lines with LF alone, old Mac ones
// with CR: both read as lines, as CR LF does. What is written keeps CR LF.
TEST_F(UpdateRunTest, SymbolAndTransitFilesWithAnyLineEnds) {
  // Every pairing of the three line ends in the symbol and transit files. The middle CL row is
  // kept at CR LF, so a single transit mixes its ends as well.
  const std::string ends[] = {"\r\n", "\n", "\r"};
  for (const std::string& symbolEnd : ends) {
    for (const std::string& transitEnd : ends) {
      SCOPED_TRACE("symbol file " + ::testing::PrintToString(symbolEnd) + ", transit " +
                   ::testing::PrintToString(transitEnd));
      // Emptied before each pairing, so the data files hold only this run's records.
      fs::remove_all(where_.DataFolder());
      fs::create_directories(where_.DataFolder());
      Symbols("ZB" + symbolEnd + "CL" + symbolEnd);
      const UpdateResult result = Run(Transit(kZb1 + transitEnd + kCl + "\r\n" + kZb2 + transitEnd));
      ASSERT_TRUE(result.ok()) << result.cause;
      EXPECT_EQ(Data("ZB"), kZb1Record + kZb2Record);
      EXPECT_EQ(Data("CL"), kClRecord);
    }
  }
  Symbols("ZB\r\nCL\nUS\r");  // mixed in one file
  // ReadLastUpdate gives the name without its LF.
  WriteFile(where_.LastUpdateFile(), "08192000.txt\n");
  EXPECT_EQ(testing::ValueOf(ReadLastUpdate(EngineContext{where_})), "08192000.txt");
  ASSERT_TRUE(Run(Transit(Lines({kZb1, kCl, kUs}))).ok());
  EXPECT_TRUE(HasData("US"));
}

// Windows editors may save "UTF-8 with BOM": the mark is not part of the
// first symbol, the first row or the name of the last merged file.
TEST_F(UpdateRunTest, AUtf8ByteOrderMarkIsSkipped) {
  // The UTF-8 byte order mark, placed at the start of the symbol file, the last-update file and
  // the transit.
  const std::string mark = "\xEF\xBB\xBF";
  Symbols(mark + "ZB\r\nCL\r\n");
  WriteFile(where_.LastUpdateFile(), mark + "08192000.txt\r\n");
  EXPECT_EQ(testing::ValueOf(ReadLastUpdate(EngineContext{where_})), "08192000.txt");
  const UpdateResult result = Run(Transit(mark + Lines({kCl, kZb1})));
  ASSERT_TRUE(result.ok()) << result.cause;
  EXPECT_EQ(result.summary, "2 of 2 symbols merged, 2 lines");
  EXPECT_EQ(Data("ZB"), kZb1Record);
  EXPECT_EQ(Data("CL"), kClRecord);
}

// A bare name is looked up in the current folder; a failure names the
// folder it looked in.
TEST_F(UpdateRunTest, ABareNameIsNamedWithTheFolderItWasLookedFor) {
  Symbols("ZB\r\n");
  // The name has no folder, so the cause gives it joined to the current folder.
  const UpdateResult result = Run("no-such-12132026.txt");
  EXPECT_EQ(result.cause, "cannot open " + (fs::current_path() / "no-such-12132026.txt").string() +
                              ": No such file or directory");
}

TEST_F(UpdateRunTest, KeysMatchExactlyAfterTrailingBlanksAreRemoved) {
  // zb and ZBXYZ never take the ZB rows, because case and extra letters count. The blank line is
  // the empty symbol.
  Symbols("zb\r\nZBXYZ\r\n\r\n");
  // An empty symbol is padded to four blanks, and trimming them leaves an empty key.
  const std::string blankKey = TransitRow("", "1", "2", "3", "4", "5", "6");
  // An empty row and an all-blank row also have an empty key; their missing columns are written as
  // empty fields.
  const std::string transit = Transit(Lines({kZb1, blankKey, "", "    "}));
  ASSERT_TRUE(Run(transit).ok());
  EXPECT_FALSE(HasData("zb"));
  EXPECT_FALSE(HasData("ZBXYZ"));
  // The empty symbol takes the rows with a blank key and the empty rows.
  EXPECT_EQ(Data(""), "08/20/2000,1,2,3,4,5,6\r\n08/20/2000,,,,,,\r\n08/20/2000,,,,,,\r\n");
}

TEST_F(UpdateRunTest, EmptySymbolFileOrEmptyTransitOnlyRecordTheMerge) {
  Symbols("");
  ASSERT_TRUE(Run(Transit(Lines({kZb1}))).ok());
  EXPECT_EQ(LastUpdate(), "08202000.txt\r\n");
  // With no symbols, only the date stamp and the final message are reported, yet lastupd.txt still
  // takes the transit name.
  EXPECT_EQ(progress_, (std::vector<std::string>{"08202000", "Update completed"}));

  Symbols("ZB\r\n");
  // An empty transit creates no data file but is still recorded as the last update.
  ASSERT_TRUE(Run(Transit("", "08212000.txt")).ok());
  EXPECT_EQ(LastUpdate(), "08212000.txt\r\n");
  EXPECT_TRUE(fs::is_empty(where_.DataFolder()));
}

TEST_F(UpdateRunTest, FileNamesAreMatchedWithoutRegardToCase) {
  // The usual Dorvane folder is removed, so that dorvane, DATAFILE and LASTUPD.TXT must be found
  // by matching names without regard to case.
  fs::remove_all(where_.DorvaneFolder());
  const fs::path dorvane = temp_.path() / "dorvane";
  WriteFile(dorvane / "dvsymbol.txt", "ZB\r\nzb\r\n");
  WriteFile(dorvane / "DATAFILE" / "zb.txt", "");
  WriteFile(dorvane / "LASTUPD.TXT", "01012000.txt\r\n");
  const std::string lower = TransitRow("zb", "1", "2", "3", "4", "5", "6");
  ASSERT_TRUE(Run(Transit(Lines({kZb1, lower}), "08202000.TXT")).ok());
  // The ZB and zb rows both go to the one zb.txt, in transit order.
  EXPECT_EQ(ReadFile(dorvane / "DATAFILE" / "zb.txt"), kZb1Record + "08/20/2000,1,2,3,4,5,6\r\n");
  // The transit was named 08202000.TXT, yet the name is recorded with .txt.
  EXPECT_EQ(ReadFile(dorvane / "LASTUPD.TXT"), "08202000.txt\r\n");
  // The five entries are dvsymbol.txt, DATAFILE, zb.txt inside it, LASTUPD.TXT and the undo
  // record.
  EXPECT_EQ(Snapshot(dorvane).size(),
            5u);  // nothing created beside them but the undo record
}

// Of data files that differ only in case, the one named as the symbol is
// written is used, else the first by byte order, as for every other file.
TEST_F(UpdateRunTest, TheNameAsWrittenWinsOverOneOfOtherCase) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows names that differ only in case are one file";
#endif
  WriteFile(where_.DataFolder() / "zb.txt", "lower\r\n");
  WriteFile(where_.DataFolder() / "ZB.txt", "upper\r\n");
  Symbols("ZB\r\n");
  ASSERT_TRUE(Run(Transit(Lines({kZb1}))).ok());
  // ZB.txt matches the symbol exactly, so it gets the record and zb.txt is left alone.
  EXPECT_EQ(ReadFile(where_.DataFolder() / "ZB.txt"), "upper\r\n" + kZb1Record);
  EXPECT_EQ(ReadFile(where_.DataFolder() / "zb.txt"), "lower\r\n");

  // Without one named as written, the first by byte order.
  fs::remove(where_.DataFolder() / "ZB.txt");
  WriteFile(where_.DataFolder() / "Zb.txt", "mixed\r\n");
  ASSERT_TRUE(Run(Transit(Lines({kZb1}), "08212000.txt")).ok());
  // Zb.txt comes before zb.txt in byte order, since uppercase letters sort first. The day in the
  // record is now 21, from 08212000.txt, so characters 3 and 4 of the expected record are
  // replaced.
  EXPECT_EQ(ReadFile(where_.DataFolder() / "Zb.txt"), "mixed\r\n" + std::string(kZb1Record).replace(3, 2, "21"));
  EXPECT_EQ(ReadFile(where_.DataFolder() / "zb.txt"), "lower\r\n");
}

TEST_F(UpdateRunTest, NewSymbolsOfDifferentCaseShareTheFileOfTheFirst) {
  // Neither file exists yet: ZB creates ZB.txt, then zb finds it regardless of case and appends
  // there.
  Symbols("ZB\r\nzb\r\n");
  const std::string lower = TransitRow("zb", "1", "2", "3", "4", "5", "6");
  ASSERT_TRUE(Run(Transit(Lines({kZb1, lower}))).ok());
  EXPECT_EQ(Snapshot(where_.DataFolder()),
            (std::map<std::string, std::string>{{"ZB.txt", kZb1Record + "08/20/2000,1,2,3,4,5,6\r\n"}}));
}

#ifndef _WIN32
TEST_F(UpdateRunTest, TransitPathInWindowsFormOnDriveC) {
  Symbols("ZB\r\n");
  Transit(Lines({kZb1}));
  // A Windows path on drive C is looked up under the test's folder, with QUOTES matched to quotes
  // regardless of case.
  ASSERT_TRUE(Run("C:\\QUOTES\\08202000.txt").ok());
  EXPECT_EQ(Data("ZB"), kZb1Record);

  // Any other drive letter has no folder to stand for.
  const UpdateResult other = Run("D:\\quotes\\08202000.txt");
  EXPECT_EQ(other.Message(), "Update file not found!");
  EXPECT_EQ(other.cause, "cannot open D:\\quotes\\08202000.txt: no such drive on this system");
}
#endif

TEST_F(UpdateRunTest, TheLargestTransitFileIs32767Rows) {
  Symbols("ZB\r\n");
  std::string rows;
  // 32767 rows, with the last one the only ZB row, are still accepted.
  for (int i = 0; i < 32767; ++i) rows += (i == 32766 ? kZb1 : kCl) + "\r\n";
  ASSERT_TRUE(Run(Transit(rows)).ok());
  EXPECT_EQ(Data("ZB"), kZb1Record);

  const auto before = Snapshot(temp_.path() / "Dorvane");
  // One row more fails before anything is written, under the transit-file message.
  const UpdateResult result = Run(Transit(rows + kZb1, "08212000.txt"));
  EXPECT_EQ(result.Message(), "Update file not found!");
  EXPECT_EQ(result.cause, "transit file has more than 32767 rows");
  EXPECT_EQ(Snapshot(temp_.path() / "Dorvane"), before);
}

TEST_F(UpdateRunTest, MissingFiles) {
  // No symbol file exists yet; because it is opened before the transit, its failure is reported
  // and is the only progress text.
  UpdateResult result = Run(temp_.path().string() + "/none.txt");
  EXPECT_EQ(result.Message(),
            "Symbol file not found!");  // the symbol file is opened first
  EXPECT_EQ(progress_, (std::vector<std::string>{"Symbol file not found!"}));

  Symbols("ZB\r\n");
  result = Run(temp_.path().string() + "/none.txt");
  EXPECT_EQ(result.Message(), "Update file not found!");
  EXPECT_NE(result.cause.find("none.txt: No such file or directory"), std::string::npos) << result.cause;
  // A run that fails on the transit leaves no last-update file behind.
  EXPECT_FALSE(fs::exists(where_.LastUpdateFile()));

  fs::remove(where_.SymbolFile());
  // A folder standing where the symbol file should be counts as not found.
  fs::create_directory(where_.SymbolFile());
  EXPECT_EQ(Run(Transit(Lines({kZb1}))).Message(), "Symbol file not found!");
}

// A failed run must leave the data folder and the last-update file as they
// were, whatever the failure.
class FailedRunTest : public UpdateRunTest {
 protected:
  FailedRunTest() {
    // ZB and US already hold history, so a failure that appended without undoing would show in the
    // snapshot.
    WriteFile(where_.LastUpdateFile(), "08192000.txt\r\n");
    WriteFile(DataFilePath(where_, "ZB"), "history\r\n");
    WriteFile(DataFilePath(where_, "US"), "more history\r\n");
  }
  void ExpectFailureChangesNothing(const std::string& transit, const std::string& cause,
                                   FileSystem& fs = RealFileSystem()) {
    // Taken before the run and compared with the folder afterwards, so a leftover journal, data
    // line or last-update change fails the test.
    const auto before = Snapshot(where_.DorvaneFolder());
    const UpdateResult result = Run(transit, fs);
    EXPECT_EQ(result.Message(), "Update file not found!");
    // The last progress text is the failure message as well.
    EXPECT_EQ(progress_.back(), "Update file not found!");
    EXPECT_EQ(result.cause, cause);
    EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
  }
};

TEST_F(FailedRunTest, SymbolThatCannotBeAFileName) {
  const std::string slash = TransitRow("A/B", "1", "2", "3", "4", "5", "6");
  const std::string device = TransitRow("CON", "1", "2", "3", "4", "5", "6");
  Symbols("ZB\r\nA/B\r\n");
  ExpectFailureChangesNothing(Transit(Lines({kZb1, slash})), "symbol \"A/B\" cannot be a file name");
  // Only CON has a row, so it is the symbol checked and named in the cause; con, which has no
  // rows, is not checked.
  Symbols("ZB\r\ncon\r\nCON\r\n");
  ExpectFailureChangesNothing(Transit(Lines({kZb1, device})), "symbol \"CON\" is the name of a Windows device");

  Symbols("ZB\r\nA/B\r\n");  // a symbol without rows opens no file and is not
                             // checked
  EXPECT_TRUE(Run(Transit(Lines({kZb1}))).ok());
}

TEST_F(FailedRunTest, FileOperationThatFailsMidwayIsUndone) {
  Symbols("ZB\r\nCL\r\nUS\r\n");
  const std::string transit = Transit(Lines({kZb1, kCl, kUs}));
  const fs::path cl = DataFilePath(where_, "CL");
  const fs::path us = DataFilePath(where_, "US");
  const std::string noSpace = ": No space left on device";
  struct Case {
    Op op;
    fs::path path;
    std::string cause;
  };
  const std::string lastUpdate = "cannot write " + where_.LastUpdateFile().string() + noSpace;
  const std::string journal = (where_.DorvaneFolder() / "lastupd.jnl").string();
  // Each case makes one operation fail. The failing step ranges from writing the journal
  // lastupd.jnl, through creating or appending data files and flushing the data folder, to
  // replacing lastupd.txt and renaming the journal to lastupd.und. Listing the data folder and
  // reading the transit are covered too, and every case must be undone.
  const Case cases[] = {
      {Op::OpenNew, "Dorvane/lastupd.jnl", "cannot write the merge journal " + journal + noSpace},
      {Op::Write, "Dorvane/lastupd.jnl", "cannot write the merge journal " + journal + noSpace},
      {Op::SyncFolder, where_.DorvaneFolder(), "cannot write the merge journal " + journal + noSpace},
      {Op::OpenNew, "Datafile/CL.txt", "cannot write " + cl.string() + noSpace},  // CL is new
      {Op::Write, "Datafile/US.txt", "cannot write " + us.string() + noSpace},
      {Op::SyncFolder, "Dorvane/Datafile", "cannot flush the data files to disk" + noSpace},
      {Op::OpenReplace, "Dorvane/lastupd.txt", lastUpdate},
      {Op::Write, "Dorvane/lastupd.txt", lastUpdate},
      {Op::Rename, "Dorvane/lastupd.und", "cannot commit the merge journal " + journal + noSpace},
      {Op::List, "Dorvane/Datafile", "cannot open the data folder " + where_.DataFolder().string() + noSpace},
      {Op::Read, transit, "cannot read " + transit + noSpace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    // No error is passed here, and every expected cause ends in no space left on device.
    FaultyFileSystem faulty({c.op, c.path});
    ExpectFailureChangesNothing(transit, c.cause, faulty);
  }
  // And the next run behaves as if the failed ones had not happened.
  ASSERT_TRUE(Run(transit).ok());
  EXPECT_EQ(Data("ZB"), "history\r\n" + kZb1Record);
  EXPECT_EQ(Data("CL"), kClRecord);
}

// Rows that can't match any symbol are skipped whatever bytes they hold; a
// matching row is cut into its columns whatever its length.
TEST_F(UpdateRunTest, GarbageAndLongRowsAroundGoodOnesStillMerge) {
  Symbols("ZB\r\n");
  std::string garbage;
  // Because 7919 is odd, every 256 steps cover each byte value once, so line-end bytes fall inside
  // the garbage and split it into several lines.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
  // The ZB key is padded with NUL bytes rather than blanks; only trailing blanks are trimmed, so
  // this row matches nothing.
  const std::string nulKey = std::string("ZB\0\0", 4) + kZb1.substr(4);
  // Blanks inserted where value 6 begins stretch the row to exactly kMaxLineLength, yet it yields
  // the same record as kZb1.
  const std::string longestZb = kZb1.substr(0, 61) + std::string(kMaxLineLength - kZb1.size(), ' ') + kZb1.substr(61);
  const std::string transit = garbage + "\r\n" + nulKey + "\r\n" + std::string(kMaxLineLength, '\0') + "\r\n" +
                              kZb1 + "\r\n" + longestZb + "\r\n";
  const UpdateResult result = Run(Transit(transit));
  ASSERT_TRUE(result.ok()) << result.cause;
  EXPECT_EQ(Data("ZB"), kZb1Record + kZb1Record);
}

// No row of a quote file comes near the limit: a longer line means the
// file is something else, and it is not read on into memory.
TEST_F(FailedRunTest, ALineLongerThanTheLimitFailsTheRun) {
  Symbols("ZB\r\n");
  // The second row is one character over the limit, so nothing is merged even though the first row
  // was fine.
  const std::string tooLong = Transit(Lines({kZb1, std::string(kMaxLineLength + 1, 'x'), kZb1}));
  ExpectFailureChangesNothing(tooLong, "cannot read " + tooLong + ": row 2 is longer than 65536 characters");
  const std::string good = Transit(Lines({kZb1}));
  // A symbol-file line that is too long gives a cause without a row number.
  Symbols("ZB\r\n" + std::string(kMaxLineLength + 1, 'C'));
  ExpectFailureChangesNothing(good, "cannot read " + where_.SymbolFile().string() +
                                        ": a line is longer than 65536 characters");
}

// A file saved as UTF-16 has a zero byte in every other place: none of its
// symbols or rows would match, so it is refused with the way out.
TEST_F(FailedRunTest, Utf16FilesAreRefused) {
  const std::string refused = ": it is saved as UTF-16 (\"Unicode\") text: save it as plain text (ANSI or UTF-8)";
  Symbols("ZB\r\n");
  // The UTF-16 little-endian mark and text; the symbol file below uses the big-endian mark.
  const std::string utf16 = Transit(std::string("\xFF\xFEZ\0B\0\r\0\n\0", 10));
  ExpectFailureChangesNothing(utf16, "cannot read " + utf16 + refused);
  Symbols(std::string("\xFE\xFF\0Z\0B", 6));
  ExpectFailureChangesNothing(Transit(Lines({kZb1})), "cannot read " + where_.SymbolFile().string() + refused);
  // ReadLastUpdate refuses such a file in the same words.
  WriteFile(where_.LastUpdateFile(), std::string("\xFF\xFE" "0\0" "8\0", 6));
  EXPECT_EQ(testing::CauseOf(ReadLastUpdate(EngineContext{where_})),
            "cannot read " + where_.LastUpdateFile().string() + refused);
}

TEST_F(FailedRunTest, BadInputEndsInAClearFailure) {
  const std::string good = Transit(Lines({kZb1}));
  // Price 2 holds a NUL and a control byte after the dash. The cause quotes those bytes raw, so
  // its expected text is built with an explicit length of 64.
  const std::string nulPrice =
      Transit(Lines({TransitRow("ZB", "1", std::string("105-\0\1", 6), "3", "4", "5", "6")}), "08212000.txt");
  // A folder named like a transit file, to be given as the transit path.
  const fs::path folder = temp_.path() / "quotes" / "08222000.txt";
  fs::create_directories(folder);
  const std::string denied = ": Permission denied";
  const std::string readOnly = ": Read-only file system";
  const std::string journal = (where_.DorvaneFolder() / "lastupd.jnl").string();
  const std::string badCl = TransitRow("CL", "1", "105-AB", "3", "4", "5", "6");
  // CL's bad price is in row 3, after a good ZB row and a good CL row, and the run still changes
  // nothing.
  const std::string badLaterSymbol = Transit(Lines({kZb1, kCl, badCl}), "08232000.txt");
  const std::string badZb = TransitRow("ZB", "1-X", "2", "3", "4", "5", "6");
  const std::string badUs = TransitRow("US", "1", "2", "3", "4-X", "5", "6");
  // US comes first in the symbol file, so its bad row 3 is reported even though ZB's bad row 1
  // comes first in the transit.
  const std::string badBoth = Transit(Lines({badZb, kUs, badUs}), "08242000.txt");
  const std::string zbAndCl = Transit(Lines({kZb1, kCl}), "08252000.txt");
  struct Case {
    std::string name;
    std::string transit;
    Op op = Op::Any;
    fs::path path;  // of the operation that fails; none when empty
    std::errc error = std::errc::permission_denied;
    std::string cause;
    std::string symbols;
    std::function<void()> prepare;  // puts the folder in the case's state, when set
  };
  const Case cases[] = {
      {"NUL bytes in thirty-seconds", nulPrice, Op::Any, {}, {},
       std::string("row 1: price 2 \"105-\0\1\" has thirty-seconds that are not a number", 64), "ZB\r\n", nullptr},
      {"transit path that is a folder", folder.string(), Op::Any, {}, {},
       "cannot open " + folder.string() + ": Is a directory", "ZB\r\n", nullptr},
      {"transit file without read permission", good, Op::OpenRead, good, std::errc::permission_denied,
       "cannot open " + good + denied, "ZB\r\n", nullptr},
      {"read-only Dorvane folder", good, Op::OpenNew, "Dorvane/lastupd.jnl",
       std::errc::read_only_file_system, "cannot write the merge journal " + journal + readOnly, "ZB\r\n", nullptr},
      {"read-only data folder", good, Op::OpenAppend, "Datafile/ZB.txt", std::errc::read_only_file_system,
       "cannot open " + DataFilePath(where_, "ZB").string() + readOnly, "ZB\r\n", nullptr},
      {"a bad price in a later symbol", badLaterSymbol, Op::Any, {}, {},
       "row 3: price 2 \"105-AB\" has thirty-seconds that are not a number", "ZB\r\nCL\r\n", nullptr},
      {"the first failure in symbol order", badBoth, Op::Any, {}, {},
       "row 3: price 4 \"4-X\" has thirty-seconds that are not a number", "US\r\nZB\r\n", nullptr},
      {"an unterminated quote in the symbol file", zbAndCl, Op::Any, {}, {},
       "symbol 2 of the symbol file has no closing quote", "ZB\r\n\"CL\r\n", nullptr},
      {"a data file that is a folder", zbAndCl, Op::Any, {}, {},
       "cannot open " + DataFilePath(where_, "CL").string() + ": it is not a file", "ZB\r\nCL\r\n",
       [&] { fs::create_directory(DataFilePath(where_, "CL")); }},
      {"a missing data folder", good, Op::Any, {}, {},
       "cannot open the data folder " + where_.DataFolder().string() + ": No such file or directory", "ZB\r\n",
       [&] { fs::remove_all(where_.DataFolder()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Symbols(c.symbols);
    if (c.prepare) c.prepare();
    // A case with no failing path runs on a counting file system that injects nothing, so its
    // failure comes from the input or from the prepared folder.
    FaultyFileSystem faulty =
        c.path.empty() ? FaultyFileSystem::Counting() : FaultyFileSystem({c.op, c.path, c.error});
    ExpectFailureChangesNothing(c.transit, c.cause, faulty);
  }

  // A symbol file that exists but cannot be opened is reported as not found, with the real cause
  // kept.
  FaultyFileSystem unreadable({Op::OpenRead, where_.SymbolFile(), std::errc::permission_denied});
  const UpdateResult result = Run(good, unreadable);
  EXPECT_EQ(result.Message(), "Symbol file not found!");
  EXPECT_EQ(result.cause, "cannot open " + where_.SymbolFile().string() + denied);
}

#ifndef _WIN32  // on Windows names are matched by the system, without listing
// A Dorvane folder that can't be looked into is not taken for one without a
// journal: the run stops before anything is read, and names it.
TEST_F(FailedRunTest, ADorvaneFolderThatCannotBeListedIsNamed) {
  Symbols("ZB\r\n");
  const auto before = Snapshot(where_.DorvaneFolder());
  // Listing the Dorvane folder is refused, so whether it holds a journal can't be told.
  FaultyFileSystem unlistable({Op::List, where_.DorvaneFolder(), std::errc::permission_denied});
  const UpdateResult result = Run(Transit(Lines({kZb1})), unlistable);
  EXPECT_EQ(result.Message(), "Update file not found!");
  EXPECT_EQ(result.cause, "cannot list " + where_.DorvaneFolder().string() + ": Permission denied");
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
}
#endif

}  // namespace
}  // namespace varnick
