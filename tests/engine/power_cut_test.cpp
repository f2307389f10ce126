// A power cut at any file operation of a merge, of the rollback of a merge
// that was cut off, or of an undo: what was flushed is kept, the rest is
// lost (and the last write not yet flushed may be garbled), and the next
// start must find every file exactly as before the merge or as after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "recovery.h"
#include "merge_fixture.h"
#include "power_cut_file_system.h"
#include "repair_fixture.h"
#include "test_files.h"
#include "varnick/engine.h"
#include "varnick/history_repair.h"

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
  void SetUp() override {
#ifdef _WIN32
    // A cut puts files back under the names the operations used; where the
    // file system matches names whatever their case, "CL.txt" would come
    // back for "cl.txt", and the folder would differ by that alone.
    GTEST_SKIP() << "names are restored only where they are matched exactly";
#endif
  }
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

  UpdateResult Merge(FileSystem& fs) {
    return RunUpdate(EngineContext{where_, fs}, transit_, DeriveDateStamp(transit_), nullptr);
  }
  // After the power is back: the next start, and a merge. They work on the
  // real files through a power cut file system that never cuts, so that
  // their flushes are recorded, not done: a real flush of the disk costs
  // more than the whole rest of a case.
  ::testing::AssertionResult Recover() {
    PowerCutFileSystem disk(where_.DorvaneFolder());
    return testing::Succeeds(RecoverInterruptedRun(EngineContext{where_, disk}));
  }
  bool MergeAgain() {
    PowerCutFileSystem disk(where_.DorvaneFolder());
    return Merge(disk).ok();
  }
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
    return "power cut at operation " + std::to_string(k) + " (" + what + "), last write " + testing::GarbleName(garble);
  }

  // Runs `run` with the power cut at each of its operations in turn, and
  // once after it, for each way of garbling the last write not yet
  // durable: from the folder `start`, once `first` has done what it does
  // (a process killed, say). After each cut the next start must succeed;
  // `check` then looks at the folder, told the operation the power went at
  // and whether `run` had reported success. A whole run must succeed, or
  // with `wholeFails`, fail. Gives how many cuts garbled a write.
  int CutAtEveryOperation(const Files& start, const std::function<void(PowerCutFileSystem&)>& first,
                          const std::function<bool(PowerCutFileSystem&)>& run,
                          const std::function<void(int, bool)>& check, bool wholeFails = false) {
    int garbled = 0;
    for (const Garble garble : kGarbles) {
      for (int k = 1;; ++k) {
        Restore(start);
        PowerCutFileSystem disk(where_.DorvaneFolder());
        if (first) first(disk);
        disk.StopAt(k);
        bool succeeded = false;
        try {
          succeeded = run(disk);
        } catch (const ProcessStopped&) {
        }
        const bool whole = disk.operations() < k;  // the power went after the whole run
        SCOPED_TRACE(At(disk, k, garble));
        // With no write to garble, a garbling cut is the clean one.
        if (garble == Garble::None || disk.CanGarble()) {
          garbled += garble != Garble::None;
          disk.CutPower(garble);
          EXPECT_TRUE(Recover());
          check(k, succeeded);
        }
        if (whole) {
          EXPECT_EQ(succeeded, !wholeFails);
          break;
        }
      }
    }
    return garbled;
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
  const int garbled = CutAtEveryOperation(
      before_, nullptr, [&](PowerCutFileSystem& disk) { return Merge(disk).ok(); },
      [&](int k, bool) {
        EXPECT_EQ(Now(), k <= commit ? before_ : after_);
        if (k <= commit) {
          ASSERT_TRUE(MergeAgain());
          EXPECT_EQ(Now(), after_);
        }
      });
  EXPECT_GT(garbled, 0);
}

// A merge that makes the missing data folder first (as varnick-merge's
// does): up to its commit the folder is as before, the new data folder
// there (empty) or not; from then on the merge stands. A folder rolled
// back then merges exactly once.
TEST_F(PowerCutTest, AMergeThatMakesTheDataFolderCutAtEveryOperationIsBeforeOrAfter) {
  Files start = before_;
  std::erase_if(start, [](const auto& entry) { return entry.first.starts_with("Datafile"); });
  Files made = start;
  made["Datafile"] = "<folder>";
  UpdateOptions making = UpdateOptions::Unchecked();
  making.makeDataFolder = true;
  const auto merge = [&](FileSystem& fs) {
    return RunUpdate(EngineContext{where_, fs}, transit_, DeriveDateStamp(transit_), nullptr, making).ok();
  };
  Restore(start);
  PowerCutFileSystem whole(where_.DorvaneFolder());
  ASSERT_TRUE(merge(whole));
  const Files merged = Now();
  ASSERT_TRUE(merged.contains("Datafile"));
  const auto commit = std::find(whole.log().begin(), whole.log().end(), "Rename lastupd.jnl to lastupd.und");
  ASSERT_NE(commit, whole.log().end());
  const int committed = static_cast<int>(commit - whole.log().begin()) + 1;
  CutAtEveryOperation(
      start, nullptr, [&](PowerCutFileSystem& disk) { return merge(disk); },
      [&](int k, bool) {
        const Files now = Now();
        if (k > committed) {
          EXPECT_EQ(now, merged);
          return;
        }
        EXPECT_TRUE(now == start || now == made) << ::testing::PrintToString(now);
        PowerCutFileSystem disk(where_.DorvaneFolder());
        ASSERT_TRUE(merge(disk));
        EXPECT_EQ(Now(), merged);
      });
}

// A merge killed after its appends, the system still running, is rolled
// back by the next start; a power cut anywhere in that rollback leaves the
// rest to the start after it. The merge is killed once before its flush
// (its appends not yet durable) and once after it, before its commit.
TEST_F(PowerCutTest, RollbackCutAtEveryOperationIsBefore) {
  for (const char* killedAt : {"SyncFolders Datafile/", "Rename lastupd.jnl to lastupd.und"}) {
    SCOPED_TRACE(std::string("merge killed at ") + killedAt);
    const int kill = MergeOperation(killedAt);
    const int garbled = CutAtEveryOperation(
        before_,
        [&](PowerCutFileSystem& disk) {
          disk.StopAt(kill);
          EXPECT_THROW(Merge(disk), ProcessStopped);
        },
        [&](PowerCutFileSystem& disk) { return RecoverInterruptedRun(EngineContext{where_, disk}).ok(); },
        [&](int, bool) { EXPECT_EQ(Now(), before_); });
    // Killed before its flush, the merge leaves its writes to be garbled.
    EXPECT_EQ(garbled > 0, kill < MergeOperation("Rename lastupd.jnl to lastupd.und"));
  }
}

// A merge that fails in the middle takes back what it wrote and flushes
// that before its journal goes: a power cut anywhere, in the merge or in
// the taking back, leaves the folder as before the merge.
TEST_F(PowerCutTest, AFailedMergeTakenBackCutAtEveryOperationIsBefore) {
  for (const char* failed : {"Write Datafile/US.txt", "Write lastupd.txt"}) {
    SCOPED_TRACE(std::string("failed: ") + failed);
    MergeOperation(failed);
    CutAtEveryOperation(
        before_, [&](PowerCutFileSystem& disk) { disk.FailWrite(failed); },
        [&](PowerCutFileSystem& disk) { return Merge(disk).ok(); },
        [&](int, bool succeeded) {
          EXPECT_FALSE(succeeded);
          EXPECT_EQ(Now(), before_);
        },
        true);
  }
}

// Until the undo record has become the undo journal the merge stands;
// from then on the undo is finished by the next start. An undo that
// reported success stays done. (An undo writes only a file that it flushes
// before the file has a name on disk: no cut finds a write to garble.)
TEST_F(PowerCutTest, UndoCutAtEveryOperationIsAfterTheMergeOrBefore) {
  CutAtEveryOperation(
      after_, nullptr,
      [&](PowerCutFileSystem& disk) {
        return UndoLastMerge(EngineContext{where_, disk}).outcome == UndoOutcome::Completed;
      },
      [&](int, bool undone) {
        const Files now = Now();
        if (undone) {
          EXPECT_EQ(now, before_);
        } else {
          EXPECT_TRUE(now == after_ || now == before_);
        }
      });
}


// A repair rewrites data files in place: up to the journal's rename to the
// undo record it is rolled back (every file gets its old content back
// whole, whatever a cut left of the rewrite), from then on it stands; an
// undo of it is as an undo of a merge.
class PowerCutRepairTest : public PowerCutTest {
 protected:
  PowerCutRepairTest() {
    Restore({});
    testing::WriteRepairFixture(where_);
    repairBefore_ = Now();
    PowerCutFileSystem disk(where_.DorvaneFolder());
    EXPECT_TRUE(Repair(disk));
    repairLog_ = disk.log();
    repairAfter_ = Now();
    Restore(repairBefore_);
  }
  bool Repair(FileSystem& fs) { return RepairHistory(EngineContext{where_, fs}, {}).outcome == RepairOutcome::Done; }

  Files repairBefore_;
  Files repairAfter_;
  std::vector<std::string> repairLog_;
};

TEST_F(PowerCutRepairTest, RepairCutAtEveryOperationIsBeforeOrAfter) {
  const auto commit = std::find(repairLog_.begin(), repairLog_.end(), "Rename lastupd.jnl to lastupd.und");
  ASSERT_NE(commit, repairLog_.end());
  const int commitAt = static_cast<int>(commit - repairLog_.begin()) + 1;
  const int garbled = CutAtEveryOperation(
      repairBefore_, nullptr, [&](PowerCutFileSystem& disk) { return Repair(disk); },
      [&](int k, bool) {
        EXPECT_EQ(Now(), k <= commitAt ? repairBefore_ : repairAfter_);
        if (k <= commitAt) {
          PowerCutFileSystem disk(where_.DorvaneFolder());
          ASSERT_TRUE(Repair(disk));
          EXPECT_EQ(Now(), repairAfter_);
        }
      });
  EXPECT_GT(garbled, 0);
}

TEST_F(PowerCutRepairTest, UndoOfARepairCutAtEveryOperationIsAfterItOrBefore) {
  CutAtEveryOperation(
      repairAfter_, nullptr,
      [&](PowerCutFileSystem& disk) { return UndoLastMerge(EngineContext{where_, disk}).outcome == UndoOutcome::Completed; },
      [&](int, bool undone) {
        const Files now = Now();
        if (undone) {
          EXPECT_EQ(now, repairBefore_);
        } else {
          EXPECT_TRUE(now == repairAfter_ || now == repairBefore_);
        }
      });
}

}  // namespace
}  // namespace varnick
