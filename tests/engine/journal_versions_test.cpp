// Journals of every version Varnick has written, kept here byte for byte as
// they were written (version 5 by this one): each still rolls back a change
// that was cut off, and undoes the change it records, exactly.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_files.h"
#include "varnick/engine.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::Snapshot;
using testing::TempFolder;
using testing::WriteFile;

using Files = std::map<std::string, std::string>;

const std::string kZbBefore = "08/19/2000,1,2,3,4,5,6\r\n";
const std::string kZbMerged = kZbBefore + "08/20/2000,105.5,106.0312,104.25,105.9688,1520,30211\r\n";
const std::string kUsMerged = "08/20/2000,110.0625,110.0938,110.0312,110.0625,99,1\r\n";
const std::string kZbToRepair = "08/19/2000,1,2,3,4,5,6\r\n\r\n08/18/2000,1,2,3,4,5,6\r\n";
const std::string kZbRepaired = "08/18/2000,1,2,3,4,5,6\r\n08/19/2000,1,2,3,4,5,6\r\n";

// The merge of 08202000.txt: ZB.txt grown, US.txt created.
const std::string kMergeVersion2 =
    "Varnick merge journal 2\n"
    "transit 12:08202000.txt\n"
    "last-update 11:lastupd.txt\n"
    "before 14:08192000.txt\r\n\n"
    "after 14:08202000.txt\r\n\n"
    "grown 24 78 15:Datafile/ZB.txt\n"
    "created 53 15:Datafile/US.txt\n"
    "end 2\n";
const std::string kMergeVersion3 =
    "Varnick merge journal 3\n"
    "transit 12:08202000.txt\n"
    "last-update 11:lastupd.txt\n"
    "before 14:08192000.txt\r\n\n"
    "after 14:08202000.txt\r\n\n"
    "grown 24 78 cef479db25278bbb 15:Datafile/ZB.txt\n"
    "created 53 daa95b5dbcfd5428 15:Datafile/US.txt\n"
    "end 2\n";
const std::string kMergeVersion5 =
    "Varnick merge journal 5\n"
    "merge 12:08202000.txt\n"
    "last-update 11:lastupd.txt\n"
    "before 14:08192000.txt\r\n\n"
    "after 14:08202000.txt\r\n\n"
    "append 24 78 1 cef479db25278bbb 15:Datafile/ZB.txt\n"
    "create 53 1 daa95b5dbcfd5428 15:Datafile/US.txt\n"
    "end 2\n";
// The repair of ZB.txt: its blank line removed, its days put in order.
const std::string kRepairVersion4 =
    "Varnick merge journal 4\n"
    "repair 6:ZB.txt\n"
    "replaced 50 24794e41e8d8d1a4 48 3f716272d4b4ff55 15:Datafile/ZB.txt 50:" + kZbToRepair + "\n"
    "end 1\n";
const std::string kRepairVersion5 =
    "Varnick merge journal 5\n"
    "repair 6:ZB.txt\n"
    "rewrite 50 24794e41e8d8d1a4 48 3f716272d4b4ff55 15:Datafile/ZB.txt 50:" + kZbToRepair + "\n"
    "end 1\n";

struct Version {
  const char* name;
  std::string journal;
  Files before, after;  // the Dorvane folder's files, less the symbol file
  bool undone;          // whether an undo acts on it (version 2 kept no checksums)
};

std::vector<Version> Versions() {
  const Files repairedFrom = {{"lastupd.txt", "08202000.txt\r\n"}, {"Datafile/ZB.txt", kZbToRepair}};
  const Files repairedTo = {{"lastupd.txt", "08202000.txt\r\n"}, {"Datafile/ZB.txt", kZbRepaired}};
  const Files mergedFrom = {{"lastupd.txt", "08192000.txt\r\n"}, {"Datafile/ZB.txt", kZbBefore}};
  const Files mergedTo = {
      {"lastupd.txt", "08202000.txt\r\n"}, {"Datafile/ZB.txt", kZbMerged}, {"Datafile/US.txt", kUsMerged}};
  return {
      {"version 2, a merge", kMergeVersion2, mergedFrom, mergedTo, false},
      {"version 3, a merge", kMergeVersion3, mergedFrom, mergedTo, true},
      {"version 4, a repair", kRepairVersion4, repairedFrom, repairedTo, true},
      {"version 5, a merge", kMergeVersion5, mergedFrom, mergedTo, true},
      {"version 5, a repair", kRepairVersion5, repairedFrom, repairedTo, true},
  };
}

class JournalVersionsTest : public ::testing::Test {
 protected:
  // The folder as `files` say, with the symbol file and the data folder.
  void Lay(const Files& files) {
    fs::remove_all(where_.DorvaneFolder());
    fs::create_directories(where_.DataFolder());
    WriteFile(where_.SymbolFile(), "ZB\r\nUS\r\n");
    for (const auto& [name, bytes] : files) WriteFile(where_.DorvaneFolder() / name, bytes);
  }
  Files Now() const {
    Files files = Snapshot(where_.DorvaneFolder());
    files.erase("DVSYMBOL.TXT");
    files.erase("Datafile");
    return files;
  }

  TempFolder temp_;
  Locations where_{temp_.path()};
};

// Cut off with every edit made, or only some of them (the first file
// written, the rest not yet): the next session puts the folder back.
TEST_F(JournalVersionsTest, AnInterruptedChangeIsRolledBack) {
  for (const Version& version : Versions()) {
    for (const bool whole : {true, false}) {
      SCOPED_TRACE(std::string(version.name) + (whole ? ", cut off at its end" : ", cut off partway"));
      Files cutOff = version.after;
      if (!whole) {
        cutOff["lastupd.txt"] = version.before.at("lastupd.txt");
        cutOff.erase("Datafile/US.txt");
      }
      Lay(cutOff);
      WriteFile(where_.DorvaneFolder() / "lastupd.jnl", version.journal);
      ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
      EXPECT_EQ(Now(), version.before);
    }
  }
}

TEST_F(JournalVersionsTest, TheRecordedChangeIsUndone) {
  for (const Version& version : Versions()) {
    SCOPED_TRACE(version.name);
    Files recorded = version.after;
    recorded["lastupd.und"] = version.journal;
    Lay(recorded);
    const UndoResult result = UndoLastMerge(EngineContext{where_});
    if (!version.undone) {
      EXPECT_EQ(result.outcome, UndoOutcome::Changed);
      EXPECT_NE(result.cause.find("earlier version of Varnick"), std::string::npos) << result.cause;
      EXPECT_EQ(Now(), recorded);
      continue;
    }
    ASSERT_EQ(result.outcome, UndoOutcome::Completed) << result.cause;
    EXPECT_EQ(Now(), version.before);
  }
}

}  // namespace
}  // namespace varnick
