// Undoing the last merge: only while every file is as that merge left it,
// only the last one, and safe to cut off at any point.
#include <gtest/gtest.h>

#include "faulty_file_system.h"
#include "journal.h"
#include "merge_fixture.h"
#include "test_files.h"
#include "varnick/engine.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFileSystem;
using testing::ProcessStopped;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::WriteFile;

using Files = std::map<std::string, std::string>;

class UndoTest : public ::testing::Test {
 protected:
  UndoTest() {
    transit_ = testing::WriteMergeFixture(where_);
    before_ = Snapshot(where_.DorvaneFolder());
  }
  void Merge(const std::string& transit) {
    const UpdateResult result = RunUpdate(EngineContext{where_}, transit, DeriveDateStamp(transit), nullptr);
    ASSERT_TRUE(result.ok()) << result.cause;
  }

  TempFolder temp_;
  Locations where_{temp_.path()};
  std::string transit_;
  Files before_;
};

TEST_F(UndoTest, PutsBackWhatTheLastMergeChangedThenHasNothingLeft) {
  Merge(transit_);
  UndoResult undone = UndoLastMerge(EngineContext{where_});
  ASSERT_EQ(undone.outcome, UndoOutcome::Completed) << undone.cause;
  EXPECT_EQ(undone.transit, "08202000.txt");
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before_);  // created files gone, lengths and lastupd.txt back

  undone = UndoLastMerge(EngineContext{where_});
  EXPECT_EQ(undone.outcome, UndoOutcome::NothingToUndo);
  EXPECT_EQ(undone.cause, "there is no merge to undo");
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before_);
}

// After two merges only the second is undone; the first stands, and can
// no longer be undone.
TEST_F(UndoTest, OnlyTheLastMergeIsUndone) {
  Merge(transit_);
  Files afterFirst = Snapshot(where_.DorvaneFolder());
  afterFirst.erase("lastupd.und");
  const fs::path next = where_.driveC / "quotes" / "08212000.txt";
  WriteFile(next, testing::MergeFixtureTransit());
  Merge(next.string());
  const UndoResult undone = UndoLastMerge(EngineContext{where_});
  ASSERT_EQ(undone.outcome, UndoOutcome::Completed) << undone.cause;
  EXPECT_EQ(undone.transit, "08212000.txt");
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), afterFirst);
  EXPECT_EQ(UndoLastMerge(EngineContext{where_}).outcome, UndoOutcome::NothingToUndo);
}

// A file edited by hand, or appended to by another program, since the
// merge: undoing would cut someone else's lines, so nothing is undone.
TEST_F(UndoTest, RefusedWhenAFileChangedSinceTheMerge) {
  const fs::path zb = DataFilePath(where_, "ZB");
  const fs::path lastUpdate = where_.LastUpdateFile();
  const struct {
    std::string name;
    std::function<void()> change;
    std::string cause;
  } cases[] = {
      {"appended", [&] { WriteFile(zb, ReadFile(zb) + "x\r\n"); }, zb.string() + " has changed since the merge"},
      {"removed", [&] { fs::remove(zb); }, zb.string() + " is missing"},
      {"last update", [&] { WriteFile(lastUpdate, "08212000.txt\r\n"); }, lastUpdate.string() + " has changed since the merge"},
      // The same size, other bytes: the merged line is no longer the last.
      {"re-sorted newest first",
       [&] {
         const std::string text = ReadFile(zb);
         const std::size_t first = text.find("\r\n") + 2;
         WriteFile(zb, text.substr(first) + text.substr(0, first));
       },
       zb.string() + " has changed since the merge: the lines it added differ"},
      {"a merged price edited", [&] { WriteFile(zb, ReadFile(zb).replace(ReadFile(zb).size() - 4, 1, "9")); },
       zb.string() + " has changed since the merge: the lines it added differ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RestoreSnapshot(where_.DorvaneFolder(), before_);
    Merge(transit_);
    c.change();
    const Files changed = Snapshot(where_.DorvaneFolder());
    const UndoResult undone = UndoLastMerge(EngineContext{where_});
    EXPECT_EQ(undone.outcome, UndoOutcome::Changed);
    EXPECT_TRUE(undone.cause.starts_with(c.cause)) << undone.cause;
    EXPECT_EQ(Snapshot(where_.DorvaneFolder()), changed);
  }
}

// An undo record of the version before checksums can't show that the lines
// are still those the merge added: it is not acted on.
TEST_F(UndoTest, ARecordWithoutChecksumsIsNotActedOn) {
  Merge(transit_);
  const fs::path record = where_.DorvaneFolder() / "lastupd.und";
  const auto journal = DecodeJournal(ReadFile(record), where_.DorvaneFolder());
  ASSERT_TRUE(testing::Succeeds(journal));
  // The same record as version 2 wrote it.
  const auto field = [](const std::string& bytes) { return std::to_string(bytes.size()) + ":" + bytes; };
  std::string text = "Varnick merge journal 2\ntransit " + field(journal->transit) + "\nlast-update " +
                     field(journal->lastUpdate) + "\nbefore " + field(*journal->lastUpdateBefore) + "\nafter " +
                     field(journal->lastUpdateAfter) + "\n";
  for (const Journal::File& file : journal->files) {
    text += file.created ? "created " : "grown " + std::to_string(file.size) + " ";
    text += std::to_string(file.sizeAfter) + " " + field(file.path) + "\n";
  }
  text += "end " + std::to_string(journal->files.size()) + "\n";
  WriteFile(record, text);
  const Files merged = Snapshot(where_.DorvaneFolder());
  const UndoResult undone = UndoLastMerge(EngineContext{where_});
  EXPECT_EQ(undone.outcome, UndoOutcome::Changed);
  EXPECT_NE(undone.cause.find("kept no checksums"), std::string::npos) << undone.cause;
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), merged);
}

// An undo cut off once it has begun is finished by the next command, and
// an undo asked for again says that it is complete, not that there is
// nothing to undo; the merge after it does not ask for the undone day.
TEST_F(UndoTest, AnInterruptedUndoIsFinishedAndToldAsOne) {
  Merge(transit_);
  fs::rename(where_.DorvaneFolder() / "lastupd.und", where_.DorvaneFolder() / "lastupd.unj");  // as cut off
  const UndoResult undone = UndoLastMerge(EngineContext{where_});
  ASSERT_EQ(undone.outcome, UndoOutcome::Completed) << undone.cause;
  EXPECT_EQ(undone.transit, "08202000.txt");
  EXPECT_EQ(undone.notice, "completed an interrupted undo of the merge of 08202000.txt");
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before_);

  Merge(transit_);
  fs::rename(where_.DorvaneFolder() / "lastupd.und", where_.DorvaneFolder() / "lastupd.unj");
  const UpdateResult next = RunUpdate(EngineContext{where_}, transit_, "08202000", nullptr);
  ASSERT_TRUE(next.ok()) << next.cause;
  EXPECT_EQ(next.notice, "completed an interrupted undo of the merge of 08202000.txt");
}

// Cut off at any file operation, an undo leaves the folder as after the
// merge or, once it has handed over to the rollback, as before it: the
// next start finishes what it began.
TEST_F(UndoTest, CutOffAtEveryOperationIsBeforeOrAfterTheUndo) {
  Merge(transit_);
  const Files merged = Snapshot(where_.DorvaneFolder());
  FaultyFileSystem counting = FaultyFileSystem::Counting();
  ASSERT_EQ(UndoLastMerge(EngineContext{where_, counting}).outcome, UndoOutcome::Completed);
  const int operations = counting.calls();
  for (int k = 1; k <= operations; ++k) {
    SCOPED_TRACE("stopped at operation " + std::to_string(k));
    testing::RestoreSnapshot(where_.DorvaneFolder(), merged);
    FaultyFileSystem stopping = FaultyFileSystem::StopAt(k);
    try {
      UndoLastMerge(EngineContext{where_, stopping});
    } catch (const ProcessStopped&) {
    }
    std::string cause;
    ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
    const Files now = Snapshot(where_.DorvaneFolder());
    EXPECT_TRUE(now == merged || now == before_) << k;
  }
}

}  // namespace
}  // namespace varnick
