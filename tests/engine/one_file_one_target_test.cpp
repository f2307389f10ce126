// Two listed symbols whose data files are one file (a link inside the data
// folder, which users may set up): the merge appends to that file once,
// the check reads and tells it once, the repair rewrites it once, and the
// journal has one entry for it, so that a rollback and an undo give back
// its exact bytes. Every case checks what was told and every file inside
// and outside the Dorvane folder.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>

#include "faulty_file_system.h"
#include "hostile_folder.h"
#include "test_files.h"
#include "transit_rows.h"
#include "varnick/engine.h"
#include "varnick/history_check.h"
#include "varnick/history_repair.h"

namespace varnick {
namespace {

#ifndef _WIN32  // Wine makes no symbolic links

namespace fs = std::filesystem;
using testing::FaultyFileSystem;
using testing::Op;
using testing::ReadFile;
using testing::Snapshot;
using testing::TransitRow;
using testing::WriteFile;
using testing::kClRecord;
using testing::kClRow;
using testing::kZbRecord;
using testing::kZbRow;

using Files = std::map<std::string, std::string>;

// Two earlier days of ZB history, both before 08/20/2000, the day the transit file holds.
const std::string kDay1 = "08/17/2000,105.5,106.0312,104.25,105.9688,1520,30211\r\n";
const std::string kDay2 = "08/18/2000,105.5,106.0312,104.25,105.9688,1520,30211\r\n";
// A blank line: the one error of the history, which a repair mends.
const std::string kHistory = kDay1 + "\r\n" + kDay2;
// ZB2 is the symbol whose data file is the link, so its record lands in ZB.txt; when ZB is listed
// first it follows ZB's record there.
const std::string kZb2Row = TransitRow("ZB2", "1", "2", "3", "4", "5", "6");
const std::string kZb2Record = "08/20/2000,1,2,3,4,5,6\r\n";
// A lower-case name that the merge files under ZB.txt with ZB; the case listing "zb" expects its
// record in that one file.
const std::string kLowerZbRow = TransitRow("zb", "7", "8", "9", "10", "11", "12");
const std::string kLowerZbRecord = "08/20/2000,7,8,9,10,11,12\r\n";

// Keys of a snapshot of the temporary folder, so paths are relative to it; each expected change
// names one of these.
const std::string kZbFile = "home/Dorvane/Datafile/ZB.txt";
const std::string kClFile = "home/Dorvane/Datafile/CL.txt";
const std::string kLastUpdate = "home/Dorvane/lastupd.txt";
// Only the data entries of this record are compared, through DataEntriesOf, and it is then dropped
// from the snapshot before the whole folder is compared.
const std::string kUndoRecord = "home/Dorvane/lastupd.und";

// Each case starts from the same layout: symbols ZB, CL and ZB2; ZB.txt with a blank line between
// two records; ZB2.txt a link to it; CL with no data file; a transit file with a row for each of
// the three.
class OneFileOneTargetTest : public testing::HostileFolderTest {
 public:
  OneFileOneTargetTest() {
    WriteFile(where_.SymbolFile(), "ZB\r\nCL\r\nZB2\r\n");
    WriteFile(DataFilePath(where_, "ZB"), kHistory);
    // The relative target resolves beside the link, so both names reach one file inside the data
    // folder.
    fs::create_symlink("ZB.txt", DataFilePath(where_, "ZB2"));
    WriteFile(transit_, kZbRow + "\r\n" + kClRow + "\r\n" + kZb2Row + "\r\n");
  }

  // The merge's message, followed by ": cause" when a cause is given, e.g. "Update file not
  // found!: cannot write …: No space left on device".
  std::string MergeTold(FileSystem& fs) {
    const UpdateResult result = RunUpdate(EngineContext{where_, fs}, transit_.string(), "08202000", nullptr);
    return std::string(result.Message()) + (result.cause.empty() ? "" : ": " + result.cause);
  }
  std::string MergeTold() { return MergeTold(RealFileSystem()); }

  // One line per outcome; a completed undo names the transit file, or "repair of NAME" when the
  // undone change was a repair.
  std::string UndoTold() {
    const UndoResult result = UndoLastMerge(EngineContext{where_});
    switch (result.outcome) {
      case UndoOutcome::Completed:
        return "Undo completed: " + (result.repaired.empty() ? result.transit : "repair of " + result.repaired);
      case UndoOutcome::NothingToUndo: return "Nothing to undo";
      case UndoOutcome::Changed: return "Not undone: " + result.cause;
      case UndoOutcome::Failed: return "Undo failed: " + result.cause;
    }
    // Reached only by a value outside the four outcomes; gives empty text.
    return {};
  }

  // Each file the check read and each finding, in the order told.
  std::string CheckTold(HistoryCheckRequest request = {}) {
    std::string told;
    HistoryCheckSink sink;
    // Findings tied to a file come after its "read" line, so a file read twice would show up as
    // two such lines.
    sink.file = [&](const CheckedFile& file) {
      told += "read " + std::string(file.name) + "\n";
      for (const Finding& finding : file.check.findings) told += FindingText(finding) + "\n";
      return true;
    };
    // Findings that come without a read file, such as CL's no-history note, arrive here.
    sink.finding = [&](const Finding& finding) {
      told += FindingText(finding) + "\n";
      return true;
    };
    const HistoryCheckRunResult result = CheckHistories(EngineContext{where_}, request, sink);
    // Any outcome other than Checked adds its cause, so the expected text would no longer match.
    if (result.outcome != HistoryCheckOutcome::Checked) told += "not checked: " + result.cause + "\n";
    return told;
  }

  std::string RepairTold(RepairOptions options = {}) {
    const RepairResult result = RepairHistory(EngineContext{where_}, options);
    if (result.outcome != RepairOutcome::Done) return "Repair failed: " + result.cause;
    // Counts files, not symbols: one rewrite through the link gives "Repaired 1 of 1".
    std::string told = "Repaired " + std::to_string(result.changed) + " of " + std::to_string(result.files) + "\n";
    for (const RepairChange& change : result.changes) told += RepairChangeText(change) + "\n";
    for (const Finding& finding : result.left) told += FindingText(finding) + "\n";
    return told;
  }

  // The absolute path of a snapshot key, as it appears in causes told by the merge.
  std::string Path(const std::string& file) const { return (temp_.path() / file).string(); }
  // Given to the check and the repair so they can compare the history with the day's rows, or put
  // them back.
  std::string TransitFolder() const { return transit_.parent_path().string(); }
};

struct Case {
  const char* name;
  // Changes to the folder set up above, before the run.
  std::function<void(OneFileOneTargetTest&)> prepare;
  // Runs the commands; what they told.
  std::function<std::string(OneFileOneTargetTest&)> run;
  // Built from the fixture because expected causes hold paths under the temporary folder.
  std::function<std::string(OneFileOneTargetTest&)> told;
  // Every file after the run, from every file before it.
  std::function<void(Files&)> after;
  // The data file entries the undo record names, when one is left.
  std::vector<std::string> undoEntries;
};

// The data file entries of a journal, in order: each a field, its length
// before its text ("15:Datafile/ZB.txt").
std::vector<std::string> DataEntriesOf(const std::string& journal) {
  // Example: in "… 15:Datafile/ZB.txt …" the marker's colon is preceded by "15", so the 15
  // characters after the colon, "Datafile/ZB.txt", are taken.
  std::vector<std::string> entries;
  const std::string marker = ":Datafile/";
  for (std::size_t at = journal.find(marker); at != std::string::npos; at = journal.find(marker, at + 1)) {
    std::size_t digits = at;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(journal[digits - 1]))) --digits;
    // Skips a marker with no length before it, or whose length does not start a field, i.e. is not
    // at the start or after a space.
    if (digits == at || (digits > 0 && journal[digits - 1] != ' ')) continue;  // inside some other text
    entries.push_back(journal.substr(at + 1, std::stoul(journal.substr(digits, at - digits))));
  }
  return entries;
}

TEST_F(OneFileOneTargetTest, NamesThatReachOneFileAreOneTarget) {
  using T = OneFileOneTargetTest;
  const auto nothing = [](T&) {};
  // The history is kept as it is, blank line included; a merge only appends, ZB's record and then
  // ZB2's, both into ZB.txt.
  const auto merged = [](Files& files) {
    files[kZbFile] += kZbRecord + kZb2Record;
    files[kClFile] = kClRecord;
    files[kLastUpdate] = "08202000.txt\r\n";
  };
  const auto unchanged = [](Files&) {};
  // A single line end is added before both symbols' records, not one per symbol.
  const auto mergedAfterLineEnd = [](Files& files) {
    files[kZbFile] += "\r\n" + kZbRecord + kZb2Record;
    files[kClFile] = kClRecord;
    files[kLastUpdate] = "08202000.txt\r\n";
  };
  const Case cases[] = {
      {"a merge appends both symbols' rows to the file once, in symbol file order", nothing,
       [](T& t) { return t.MergeTold(); }, [](T&) { return std::string("Update completed"); }, merged,
       {"Datafile/ZB.txt", "Datafile/CL.txt"}},
      {"so does a merge that keeps no file open between looking and writing", nothing,
       [](T& t) {
         // With no spare handles the merge has to close the file between looking and writing, yet
         // it must still treat both names as one target.
         FaultyFileSystem fs = FaultyFileSystem::Counting();
         fs.LimitSpareHandles(0);
         return t.MergeTold(fs);
       },
       [](T&) { return std::string("Update completed"); }, merged, {"Datafile/ZB.txt", "Datafile/CL.txt"}},
      {"with the link listed first the file is named by the link, the rows in symbol file order",
       [](T& t) { WriteFile(t.where_.SymbolFile(), "ZB2\r\nCL\r\nZB\r\n"); }, [](T& t) { return t.MergeTold(); },
       [](T&) { return std::string("Update completed"); },
       [](Files& files) {
         // The link listed first names the file, and its record comes first.
         files[kZbFile] += kZb2Record + kZbRecord;
         files[kClFile] = kClRecord;
         files[kLastUpdate] = "08202000.txt\r\n";
       },
       {"Datafile/ZB2.txt", "Datafile/CL.txt"}},
      {"a name of other case and a link: every row in symbol file order",
       [](T& t) {
         // CL is no longer listed, so no CL.txt is made; the transit rows are in the reverse of
         // the symbol order.
         WriteFile(t.where_.SymbolFile(), "ZB\r\nZB2\r\nzb\r\n");
         WriteFile(t.transit_, kLowerZbRow + "\r\n" + kZb2Row + "\r\n" + kZbRow + "\r\n");
       },
       [](T& t) { return t.MergeTold(); }, [](T&) { return std::string("Update completed"); },
       [](Files& files) {
         // Records follow the symbol file, ZB, ZB2, zb, not the order of the transit rows.
         files[kZbFile] += kZbRecord + kZb2Record + kLowerZbRecord;
         files[kLastUpdate] = "08202000.txt\r\n";
       },
       {"Datafile/ZB.txt"}},
      {"a history without a final line end gets one line end before the lines of both symbols",
       [](T& t) { WriteFile(DataFilePath(t.where_, "ZB"), kDay1 + kDay2.substr(0, kDay2.size() - 2)); },
       [](T& t) { return t.MergeTold(); }, [](T&) { return std::string("Update completed"); }, mergedAfterLineEnd,
       {"Datafile/ZB.txt", "Datafile/CL.txt"}},
      {"a merge that fails after appending to the file is rolled back to its exact bytes", nothing,
       [](T& t) {
         // CL.txt is written after ZB.txt has been appended to, so the rollback has to give back
         // the history's exact bytes; no undo record stays either.
         FaultyFileSystem fs(testing::Fault{Op::Write, "Datafile/CL.txt"});
         return t.MergeTold(fs);
       },
       [](T& t) {
         return "Update file not found!: cannot write " + t.Path(kClFile) + ": No space left on device";
       },
       unchanged, {}},
      {"a merge undone gives the file back its exact bytes", nothing,
       [](T& t) {
         // After the undo the folder matches the fresh one and no undo record remains.
         const std::string merge = t.MergeTold();
         return merge + "\n" + t.UndoTold();
       },
       [](T&) { return std::string("Update completed\nUndo completed: 08202000.txt"); }, unchanged, {}},
      {"the check reads the file and tells its findings once", nothing, [](T& t) { return t.CheckTold(); },
       [](T&) {
         return std::string(
             "read Datafile/ZB.txt\n"
             "Datafile/ZB.txt:2: error: blank-line: blank line\n"
             "Datafile/CL.txt: note: no-history: CL is listed but has no data file\n");
       },
       unchanged, {}},
      {"the repair rewrites the file once, through the link", nothing, [](T& t) { return t.RepairTold(); },
       [](T&) {
         // One file changed, and the link still stands afterwards, as the loop checks.
         return std::string("Repaired 1 of 1\nDatafile/ZB.txt:2: note: repair: removes the blank line\n");
       },
       [](Files& files) { files[kZbFile] = kDay1 + kDay2; }, {"Datafile/ZB.txt"}},
      {"a repair undone gives the file back its exact bytes", nothing,
       [](T& t) {
         const std::string repair = t.RepairTold();
         return repair + t.UndoTold();
       },
       [](T&) {
         return std::string(
             "Repaired 1 of 1\nDatafile/ZB.txt:2: note: repair: removes the blank line\n"
             "Undo completed: repair of ZB.txt");
       },
       unchanged, {}},
  };
  const auto checkedWithTransit = [](T& t) {
    HistoryCheckRequest request;
    request.transitFolder = t.TransitFolder();
    return t.CheckTold(request);
  };
  const auto repairedWithTransit = [](T& t) {
    RepairOptions options;
    options.transitFolder = t.TransitFolder();
    return t.RepairTold(options);
  };
  // The day was merged, then a later one: 08/20 is missed where it is not
  // in the history.
  const auto lastMergedLater = [](T& t) { WriteFile(t.where_.LastUpdateFile(), "08212000.txt\r\n"); };
  // The history already holds both 08/20 records, so only the check's comparison with the day's
  // rows has anything to tell.
  const auto dayMerged = [&](T& t) {
    lastMergedLater(t);
    WriteFile(DataFilePath(t.where_, "ZB"), kDay1 + kDay2 + kZbRecord + kZb2Record);
  };
  const Case withTransit[] = {
      // (ZB2's row has its high below its low, which the check tells.)
      {"the check compares the file with the day's rows of both symbols",
       dayMerged,
       checkedWithTransit,
       [](T&) {
         return std::string(
             "read Datafile/ZB.txt\n"
             "Datafile/ZB.txt:4: error: high-below-low: high 2 is below low 3\n"
             "Datafile/CL.txt: note: no-history: CL is listed but has no data file\n");
       },
       unchanged, {}},
      {"with the link listed first, in symbol file order",
       [&](T& t) {
         lastMergedLater(t);
         WriteFile(t.where_.SymbolFile(), "ZB2\r\nCL\r\nZB\r\n");
         WriteFile(DataFilePath(t.where_, "ZB"), kDay1 + kDay2 + kZb2Record + kZbRecord);
       },
       checkedWithTransit,
       [](T&) {
         return std::string(
             "read Datafile/ZB2.txt\n"
             "Datafile/ZB2.txt:3: error: high-below-low: high 2 is below low 3\n"
             "Datafile/CL.txt: note: no-history: CL is listed but has no data file\n");
       },
       unchanged, {}},
      {"so does the check of the link's symbol alone",
       dayMerged,
       [](T& t) {
         // Asking for the link's symbol alone still reads the shared file, named by that symbol.
         HistoryCheckRequest request;
         request.transitFolder = t.TransitFolder();
         request.symbols = {"ZB2"};
         return t.CheckTold(request);
       },
       [](T&) {
         return std::string(
             "read Datafile/ZB2.txt\n"
             "Datafile/ZB2.txt:4: error: high-below-low: high 2 is below low 3\n");
       },
       unchanged, {}},
      {"a missed day is put back with the lines of both symbols",
       [&](T& t) {
         // The history lacks 08/20 while a later day is recorded as merged, so the repair finds a
         // missed day.
         lastMergedLater(t);
         WriteFile(DataFilePath(t.where_, "ZB"), kDay1 + kDay2);
       },
       repairedWithTransit,
       [](T&) {
         return std::string(
             "Repaired 1 of 1\n"
             "Datafile/ZB.txt:2: note: repair: inserts 2 lines of 08/20/2000 from 08202000.txt\n"
             "Datafile/ZB.txt:4: error: high-below-low: high 2 is below low 3\n");
       },
       [](Files& files) { files[kZbFile] = kDay1 + kDay2 + kZbRecord + kZb2Record; }, {"Datafile/ZB.txt"}},
  };
  // Taken once, before any case, so every case starts from this same state.
  const Files fresh = Snapshot(temp_.path());
  std::vector<const Case*> all;
  for (const Case& c : cases) all.push_back(&c);
  for (const Case& c : withTransit) all.push_back(&c);
  for (const Case* each : all) {
    const Case& c = *each;
    SCOPED_TRACE(c.name);
    c.prepare(*this);
    // Taken after prepare, so the expectation includes what the case itself planted.
    Files expected = Snapshot(temp_.path());
    const std::string told = c.run(*this);
    EXPECT_EQ(told, c.told(*this));
    c.after(expected);
    Files now = Snapshot(temp_.path());
    // The undo record's checksums are the journal's business: here, which
    // files it names.
    if (c.undoEntries.empty()) {
      EXPECT_FALSE(now.contains(kUndoRecord));
    } else {
      EXPECT_EQ(DataEntriesOf(now[kUndoRecord]), c.undoEntries);
      now.erase(kUndoRecord);
    }
    EXPECT_EQ(now, expected);
    // Whatever a case wrote through the link, ZB2.txt must still be a link afterwards.
    EXPECT_EQ(now["home/Dorvane/Datafile/ZB2.txt"], "<link to ZB.txt>");
    testing::RestoreSnapshot(temp_.path(), fresh);
    // The link is removed and made again after the restore, so the next case starts with ZB2.txt
    // as a link to ZB.txt.
    fs::remove(DataFilePath(where_, "ZB2"));
    fs::create_symlink("ZB.txt", DataFilePath(where_, "ZB2"));
  }
}

#endif

}  // namespace
}  // namespace varnick
