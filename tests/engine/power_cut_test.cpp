// A power cut at any file operation of a merge, of the rollback of a merge
// that was cut off, or of an undo: what was flushed is kept, the rest is
// lost (and the last write not yet flushed may be garbled), and the next
// start must find every file exactly as before the merge or as after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "journal.h"
#include "merge_fixture.h"
#include "power_cut_file_system.h"
#include "test_files.h"
#include "varnick/engine.h"

namespace varnick {
namespace {

using testing::Garble;
using testing::PowerCutFileSystem;
using testing::ProcessStopped;
using testing::Snapshot;
using testing::TempFolder;

using Files = std::map<std::string, std::string>;

constexpr Garble kGarbles[] = {Garble::None, Garble::Junk, Garble::Torn};

class PowerCutTest : public ::testing::Test {
 protected:
  PowerCutTest() {
    transit_ = testing::WriteMergeFixture(where_);
    before_ = Snapshot(where_.DorvaneFolder());
    // A complete merge: its operations, and the folder it leaves.
    PowerCutFileSystem disk(where_.DorvaneFolder());
    EXPECT_TRUE(Merge(disk).ok());
    mergeLog_ = disk.log();
    after_ = Snapshot(where_.DorvaneFolder());
    Restore(before_);
  }

  UpdateResult Merge(FileSystem& fs) { return RunUpdate(where_, transit_, DeriveDateStamp(transit_), nullptr, fs); }
  void Restore(const Files& files) { testing::RestoreSnapshot(where_.DorvaneFolder(), files); }
  Files Now() const { return Snapshot(where_.DorvaneFolder()); }
  // The number (from 1) of the merge's operation that `what` describes.
  int MergeOperation(const std::string& what) const {
    const auto found = std::find(mergeLog_.begin(), mergeLog_.end(), what);
    EXPECT_NE(found, mergeLog_.end()) << what;
    return static_cast<int>(found - mergeLog_.begin()) + 1;
  }
  // Where a trace names the operation the power went at.
  static std::string At(const PowerCutFileSystem& disk, int k, Garble garble) {
    const std::string what = k <= static_cast<int>(disk.log().size()) ? disk.log()[k - 1] : "the end";
    return "power cut at operation " + std::to_string(k) + " (" + what + "), last write " +
           testing::GarbleName(garble);
  }

  TempFolder temp_;
  Locations where_{temp_.path()};
  std::string transit_;
  Files before_;
  Files after_;
  std::vector<std::string> mergeLog_;
};

// Up to the journal's rename to the undo record the merge is rolled back;
// from then on it stands. A folder rolled back then merges exactly once.
TEST_F(PowerCutTest, MergeCutAtEveryOperationIsBeforeOrAfter) {
  const int commit = MergeOperation("Rename lastupd.jnl to lastupd.und");
  for (const Garble garble : kGarbles) {
    for (int k = 1;; ++k) {
      PowerCutFileSystem disk(where_.DorvaneFolder());
      disk.StopAt(k);
      try {
        Merge(disk);
      } catch (const ProcessStopped&) {
      }
      SCOPED_TRACE(At(disk, k, garble));
      disk.CutPower(garble);
      ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(where_)));
      EXPECT_EQ(Now(), k <= commit ? before_ : after_);
      if (k <= commit) {
        ASSERT_TRUE(Merge(RealFileSystem()).ok());
        EXPECT_EQ(Now(), after_);
      }
      Restore(before_);
      if (disk.operations() < k) break;  // the power went after the whole merge
    }
  }
}

// A merge killed after its appends, the system still running, is rolled
// back by the next start; a power cut anywhere in that rollback leaves the
// rest to the start after it. The merge is killed once before its flush
// (its appends not yet durable) and once after it, before its commit.
TEST_F(PowerCutTest, RollbackCutAtEveryOperationIsBefore) {
  const int kills[] = {MergeOperation("SyncFolders Datafile/"), MergeOperation("Rename lastupd.jnl to lastupd.und")};
  for (const int kill : kills) {
    for (const Garble garble : kGarbles) {
      for (int k = 1;; ++k) {
        PowerCutFileSystem disk(where_.DorvaneFolder());
        disk.StopAt(kill);
        EXPECT_THROW(Merge(disk), ProcessStopped);
        disk.StopAt(k);
        std::string cause;
        try {
          cause = testing::CauseOf(RecoverInterruptedRun(disk, where_));
        } catch (const ProcessStopped&) {
        }
        SCOPED_TRACE("merge killed at " + mergeLog_[kill - 1] + ", " + At(disk, k, garble));
        EXPECT_EQ(cause, "");
        disk.CutPower(garble);
        ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(where_)));
        EXPECT_EQ(Now(), before_);
        Restore(before_);
        if (disk.operations() < k) break;
      }
    }
  }
}

// Until the undo record has become the undo journal the merge stands;
// from then on the undo is finished by the next start. An undo that
// reported success stays done.
TEST_F(PowerCutTest, UndoCutAtEveryOperationIsAfterTheMergeOrBefore) {
  ASSERT_TRUE(Merge(RealFileSystem()).ok());
  ASSERT_EQ(Now(), after_);
  for (const Garble garble : kGarbles) {
    for (int k = 1;; ++k) {
      PowerCutFileSystem disk(where_.DorvaneFolder());
      disk.StopAt(k);
      bool undone = false;
      try {
        undone = UndoLastMerge(where_, disk).outcome == UndoOutcome::Completed;
      } catch (const ProcessStopped&) {
      }
      SCOPED_TRACE(At(disk, k, garble));
      disk.CutPower(garble);
      ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(where_)));
      const Files now = Now();
      if (undone) {
        EXPECT_EQ(now, before_);
      } else {
        EXPECT_TRUE(now == after_ || now == before_);
      }
      Restore(after_);
      if (disk.operations() < k) break;
    }
  }
}

}  // namespace
}  // namespace varnick
