// Rolling back what a journal left behind: every file it names put back,
// a journal cut off while it was written removed, and a journal that can't
// be applied refused with nothing changed.
#include <gtest/gtest.h>

#include "journal.h"
#include "merge_fixture.h"
#include "test_files.h"
#include "varnick/engine.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::WriteFile;

class RecoveryTest : public ::testing::Test {
 protected:
  RecoveryTest() { transit_ = testing::WriteMergeFixture(where_); }

  TempFolder temp_;
  Locations where_{temp_.path()};
  std::string transit_;
  fs::path journal_ = where_.DorvaneFolder() / "lastupd.jnl";
};

TEST_F(RecoveryTest, RollsBackWhatTheJournalNamesAndRestoresTheLastUpdateFile) {
  const auto before = Snapshot(where_.DorvaneFolder());
  Journal journal;
  journal.lastUpdate = "lastupd.txt";
  journal.lastUpdateBefore = ReadFile(where_.LastUpdateFile());
  journal.files = {{"Datafile/ZB.txt", false, fs::file_size(DataFilePath(where_, "ZB")), 0, {}},
                   {"Datafile/US.txt", true, 0, 0, {}},
                   {"Datafile/ED.txt", true, 0, 0, {}}};  // never created
  WriteFile(journal_, EncodeJournal(journal));
  WriteFile(DataFilePath(where_, "ZB"), ReadFile(DataFilePath(where_, "ZB")) + "08/20/2000,1,2,3,4,5");  // torn
  WriteFile(DataFilePath(where_, "US"), "08/20/2000,1,2,3,4,5,6\r\n");
  WriteFile(where_.LastUpdateFile(), "08202000.txt\r\n");
  WriteFile(where_.DorvaneFolder() / ".lastupd.new", "0820");

  ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
}

TEST_F(RecoveryTest, ALastUpdateFileThatDidNotExistIsRemoved) {
  fs::remove(where_.LastUpdateFile());
  const auto before = Snapshot(where_.DorvaneFolder());
  Journal journal;
  journal.lastUpdate = "lastupd.txt";
  WriteFile(journal_, EncodeJournal(journal));
  WriteFile(where_.LastUpdateFile(), "08202000.txt\r\n");
  ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
}

// A journal cut off while it was written, before any file was touched, is
// removed, and nothing else changes.
TEST_F(RecoveryTest, AnUnfinishedJournalIsRemoved) {
  const auto before = Snapshot(where_.DorvaneFolder());
  Journal journal;
  journal.transit = "08202000.txt";
  journal.lastUpdate = "lastupd.txt";
  journal.lastUpdateBefore = ReadFile(where_.LastUpdateFile());
  journal.files = {{"Datafile/ZB.txt", false, 0, 0, {}}};  // applied, it would empty ZB.txt
  const std::string text = EncodeJournal(journal);
  for (const std::string& unfinished : {text.substr(0, text.size() - 2), text.substr(0, 9) + std::string(9, '\0')}) {
    WriteFile(journal_, unfinished);
    const auto notice = RecoverInterruptedRun(EngineContext{where_});
    ASSERT_TRUE(testing::Succeeds(notice));
    EXPECT_EQ(*notice, "an interrupted merge had changed nothing: merge it again");
    EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
  }
}

// A journal that can't be read or applied stops every run, and changes
// nothing, until someone looks at it.
TEST_F(RecoveryTest, AJournalThatCannotBeAppliedFailsTheRunAndChangesNothing) {
  Journal shorter;
  shorter.lastUpdate = "lastupd.txt";
  shorter.files = {{"Datafile/ZB.txt", false, 1000000, 0, {}}};
  Journal missing;
  missing.lastUpdate = "lastupd.txt";
  missing.files = {{"Datafile/GONE.txt", false, 0, 0, {}}, {"Datafile/ZB.txt", false, 0, 0, {}}};
  const struct {
    std::string journal;
    std::string problem;
  } cases[] = {
      {"Not a merge journal\n", "it is not a merge journal of this version"},
      {EncodeJournal(shorter) + "x", "it is damaged or incomplete"},
      {EncodeJournal(shorter), DataFilePath(where_, "ZB").string() + " is shorter than before the merge"},
      {EncodeJournal(missing), DataFilePath(where_, "GONE").string() + " is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    WriteFile(journal_, c.journal);
    const auto before = Snapshot(where_.DorvaneFolder());
    const UpdateResult result = RunUpdate(EngineContext{where_}, transit_, "08202000", nullptr);
    EXPECT_EQ(result.Message(), "Update file not found!");
    EXPECT_EQ(result.cause,
              "cannot roll back the interrupted merge recorded in " + journal_.string() + ": " + c.problem);
    EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
  }
}

TEST_F(RecoveryTest, AJournalThatIsAFolderCannotBeRead) {
  fs::create_directory(journal_);
  EXPECT_EQ(testing::CauseOf(RecoverInterruptedRun(EngineContext{where_})),
            "cannot roll back the interrupted merge recorded in " + journal_.string() +
                ": cannot read it: Is a directory");
}

TEST_F(RecoveryTest, NothingToDoWithoutAJournalOrEvenADorvaneFolder) {
  EXPECT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
  EXPECT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{Locations{temp_.path() / "nowhere"}})));
}

// One merge at a time: while another holds the lock, its journal is a live
// one, not one left behind, and a second merge must not start.
TEST_F(RecoveryTest, WhileAnotherMergeRunsNothingIsRolledBackOrMerged) {
  Journal live;
  live.lastUpdate = "lastupd.txt";
  live.files = {{"Datafile/ZB.txt", false, 0, 0, {}}};
  WriteFile(journal_, EncodeJournal(live));
  const auto before = testing::Snapshot(where_.DorvaneFolder());

  FileHandle lock = kNoFile;
  FileHandle folder = kNoFile;
  ASSERT_FALSE(RealFileSystem().OpenFolder(where_.DorvaneFolder(), folder));
  ASSERT_FALSE(RealFileSystem().LockIn(folder, lock));
  RealFileSystem().Close(folder);
  EXPECT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
  const UpdateResult result = RunUpdate(EngineContext{where_}, transit_, "08202000", nullptr);
  EXPECT_EQ(result.Message(), "Update file not found!");
  EXPECT_EQ(result.cause, "another merge into " + where_.DorvaneFolder().string() + " is running");
  RealFileSystem().Close(lock);  // on Windows the lock is a file, gone once closed
  EXPECT_EQ(testing::Snapshot(where_.DorvaneFolder()), before);

  // Once it has ended (here: cut off), its journal is rolled back.
  ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
  EXPECT_FALSE(fs::exists(journal_));
  EXPECT_EQ(ReadFile(DataFilePath(where_, "ZB")), "");
}

}  // namespace
}  // namespace varnick
