// Every command is one session under the merge lock: what was interrupted
// is finished first, then the command decides (the day check, the catch-up
// plan, the undo check) and acts, so that no day is lost or merged twice,
// whatever was cut off and whoever merged at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "faulty_file_system.h"
#include "test_files.h"
#include "transit_rows.h"
#include "varnick/engine.h"
#include "varnick/file_system_wrapper.h"
#include "varnick/lock_wait.h"
#include "varnick/day_order.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFileSystem;
using testing::Op;
using testing::ProcessStopped;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::TransitRow;
using testing::WriteFile;

std::string Record(const std::string& date) { return date + ",105.5,106.0312,104.25,105.9688,1520,30211\r\n"; }

class LockedSessionTest : public ::testing::Test {
 protected:
  LockedSessionTest() {
    WriteFile(where_.SymbolFile(), "ZB\r\nCL\r\n");
    WriteFile(where_.LastUpdateFile(), "08182000.txt\r\n");
    WriteFile(DataFilePath(where_, "ZB"), "history\r\n");
    for (const char* day : {"08212000.txt", "08222000.txt", "08232000.txt", "08242000.txt"}) {
      WriteFile(quotes_ / day, TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211") + "\r\n" +
                                   TransitRow("CL", "1", "2", "3", "4", "5", "6") + "\r\n");
    }
  }

  CatchUpResult CatchUp(FileSystem& fs = RealFileSystem()) {
    return varnick::CatchUp(EngineContext{where_, fs}, quotes_, {});
  }
  UpdateResult Merge(const std::string& day, const UpdateOptions& options, FileSystem& fs = RealFileSystem()) {
    const std::string path = (quotes_ / day).string();
    return RunUpdate(EngineContext{where_, fs}, path, DeriveDateStamp(path), nullptr, options);
  }
  std::string History() const { return ReadFile(DataFilePath(where_, "ZB")); }
  std::string LastMerged() const { return ReadFile(where_.LastUpdateFile()); }

  TempFolder temp_;
  Locations where_{temp_.path()};
  fs::path quotes_ = temp_.path() / "quotes";
};

// Cut off anywhere in a catch-up of four days and run again, every day is
// in the history once and in order, and the last-update file names the
// last: the plan is made after the cut-off merge was rolled back.
TEST_F(LockedSessionTest, ACatchUpCutOffAnywhereAndRunAgainMergesEveryDayOnce) {
  const auto before = Snapshot(temp_.path());
  FaultyFileSystem counting = FaultyFileSystem::Counting();
  const CatchUpResult whole = CatchUp(counting);
  ASSERT_FALSE(whole.failure) << whole.failure->cause;
  ASSERT_EQ(whole.merged, 4u);
  const auto after = Snapshot(temp_.path());
  EXPECT_EQ(History(), "history\r\n" + Record("08/21/2000") + Record("08/22/2000") + Record("08/23/2000") +
                           Record("08/24/2000"));

  for (int k = 1; k <= counting.calls(); ++k) {
    SCOPED_TRACE("stopped at operation " + std::to_string(k));
    testing::RestoreSnapshot(temp_.path(), before);
    FaultyFileSystem stopping = FaultyFileSystem::StopAt(k);
    try {
      CatchUp(stopping);
    } catch (const ProcessStopped&) {
    }
    const CatchUpResult again = CatchUp();
    ASSERT_FALSE(again.failure) << again.failure->cause;
    EXPECT_EQ(Snapshot(temp_.path()), after);
  }
}

// A merge from the command line and a catch-up make a missing data folder,
// after the lock is taken and before anything is recovered or read; the
// window's merge, its start and an undo make none.
TEST_F(LockedSessionTest, AMissingDataFolderIsMadeUnderTheLock) {
  UpdateOptions making = UpdateOptions::Unchecked();
  making.makeDataFolder = true;
  const struct {
    const char* name;
    std::function<bool(FileSystem&)> command;
    bool makes;
  } commands[] = {
      // Each tells whether it did what needs the folder.
      {"an undo",
       [&](FileSystem& fs) { return UndoLastMerge(EngineContext{where_, fs}).outcome != UndoOutcome::NothingToUndo; },
       false},
      {"the window's start", [&](FileSystem& fs) { return !RecoverInterruptedRun(EngineContext{where_, fs}).ok(); },
       false},
      {"the window's merge",
       [&](FileSystem& fs) { return Merge("08212000.txt", UpdateOptions::Unchecked(), fs).ok(); }, false},
      {"a merge that makes it", [&](FileSystem& fs) { return Merge("08212000.txt", making, fs).ok(); }, true},
      {"a catch-up", [&](FileSystem& fs) { return !CatchUp(fs).failure; }, true},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    fs::remove_all(where_.DataFolder());
    FaultyFileSystem counting = FaultyFileSystem::Counting();
    EXPECT_EQ(c.command(counting), c.makes);
    EXPECT_EQ(fs::is_directory(where_.DataFolder()), c.makes);
    const auto& log = counting.log();
    const auto at = [&](Op op) {
      return std::find_if(log.begin(), log.end(), [&](const auto& entry) { return entry.first == op; }) - log.begin();
    };
    const auto made = at(Op::CreateFolder);
    ASSERT_EQ(made < static_cast<std::ptrdiff_t>(log.size()), c.makes);
    if (!c.makes) continue;
    EXPECT_EQ(log[made].second, where_.DataFolder());
    EXPECT_LT(at(Op::Lock), made);
    EXPECT_GT(at(Op::OpenRead), made);  // nothing is read before
  }
}

// A data folder that can't be made fails the merge, naming it and why, and
// changes nothing (the command line shows that cause; a test run as root
// can't make a folder that refuses it).
TEST_F(LockedSessionTest, ADataFolderThatCannotBeMadeFailsTheMerge) {
  fs::remove_all(where_.DataFolder());
  const auto before = Snapshot(temp_.path());
  UpdateOptions making = UpdateOptions::Unchecked();
  making.makeDataFolder = true;
  FaultyFileSystem refusing({Op::CreateFolder, where_.DataFolder(), std::errc::permission_denied});
  const UpdateResult result = Merge("08212000.txt", making, refusing);
  EXPECT_EQ(result.outcome, Outcome::Failed);
  EXPECT_EQ(result.cause, "cannot create " + where_.DataFolder().string() + ": " +
                              std::make_error_code(std::errc::permission_denied).message());
  EXPECT_EQ(Snapshot(temp_.path()), before);
}

// An undo that failed partway (here: no room for the restored last-update
// file) is finished by the next command before it plans, so the undone day
// is merged again rather than taken for merged.
TEST_F(LockedSessionTest, AnUndoCutShortIsFinishedBeforeACatchUpPlans) {
  ASSERT_FALSE(CatchUp().failure);
  const std::string merged = History();
  FaultyFileSystem full(testing::Fault{Op::OpenNew, ".lastupd.new"});
  const UndoResult undo = UndoLastMerge(EngineContext{where_, full});
  EXPECT_EQ(undo.outcome, UndoOutcome::Failed);
  const fs::path dorvane = where_.DorvaneFolder();
  EXPECT_EQ(undo.cause, "cannot roll back the interrupted merge recorded in " + (dorvane / "lastupd.unj").string() +
                            ": cannot restore " + (dorvane / "lastupd.txt").string() + ": cannot write " +
                            (dorvane / ".lastupd.new").string() + ": No space left on device");
  EXPECT_EQ(LastMerged(), "08242000.txt\r\n");  // the undo stands half done

  const CatchUpResult again = CatchUp();
  ASSERT_FALSE(again.failure) << again.failure->cause;
  EXPECT_EQ(again.notice, "completed an interrupted undo of the merge of 08242000.txt");
  EXPECT_EQ(again.merged, 1u);
  EXPECT_EQ(History(), merged);
  EXPECT_EQ(LastMerged(), "08242000.txt\r\n");
}

// The window asks from the last-update file as it read it; when another
// merge has changed it since, the answer no longer holds, and the merge
// refuses rather than merge on it.
TEST_F(LockedSessionTest, AnAnswerGivenForAnotherLastMergeIsNotActedOn) {
  ASSERT_TRUE(Merge("08212000.txt", {}).ok());
  // Asked about 08212000.txt as merged last, but 08222000.txt was merged meanwhile.
  ASSERT_TRUE(Merge("08222000.txt", {}).ok());
  const auto merged = Snapshot(temp_.path());
  const UpdateResult stale = Merge("08212000.txt", UpdateOptions{true, "08212000.txt"});
  EXPECT_EQ(stale.outcome, Outcome::OlderThanLast);
  EXPECT_EQ(stale.lastMerged, "08222000.txt");
  EXPECT_EQ(Snapshot(temp_.path()), merged);

  // Asked again, and answered for what stands now, it merges.
  const UpdateResult agreed = Merge("08212000.txt", UpdateOptions{true, "08222000.txt"});
  ASSERT_TRUE(agreed.ok()) << agreed.cause;
  EXPECT_EQ(History(), "history\r\n" + Record("08/21/2000") + Record("08/22/2000") + Record("08/21/2000"));
}

// Two merges of one day that start together: the one that takes the lock
// second finds the day merged and refuses, where a check made before the
// lock would have let both merge.
TEST_F(LockedSessionTest, TwoMergesOfOneDayStartedTogetherMergeItOnce) {
  class OtherMergeFirst final : public FileSystemWrapper {
   public:
    explicit OtherMergeFirst(std::function<void()> other) : FileSystemWrapper(RealFileSystem()), other_(other) {}
    std::error_code LockIn(FileHandle folder, FileHandle& out) override {
      if (other_) std::exchange(other_, nullptr)();
      return FileSystemWrapper::LockIn(folder, out);
    }

   private:
    std::function<void()> other_;
  };
  OtherMergeFirst race([&] { ASSERT_TRUE(Merge("08212000.txt", {}).ok()); });
  const UpdateResult second = Merge("08212000.txt", {}, race);
  EXPECT_EQ(second.outcome, Outcome::AlreadyMerged);
  EXPECT_EQ(second.lastMerged, "08212000.txt");
  EXPECT_EQ(History(), "history\r\n" + Record("08/21/2000"));
}

// A merge that waits for the lock tries it again after each pause, and
// stops waiting as soon as its pause says so (its window was closed): it
// then fails as one that did not wait, having changed nothing, and says
// that it gave up because the lock was held.
TEST_F(LockedSessionTest, AWaitForTheLockEndsWhenItsPauseSaysSo) {
  FileHandle folder = kNoFile;
  FileHandle held = kNoFile;
  ASSERT_FALSE(RealFileSystem().OpenFolder(where_.DorvaneFolder(), folder));
  ASSERT_FALSE(RealFileSystem().LockIn(folder, held));
  const auto before = Snapshot(temp_.path());
  int waiting = 0;
  int pauses = 0;
  LockWait wait;
  wait.bound = std::chrono::hours(1);
  wait.now = [] { return LockWait::Clock::time_point{}; };  // no time passes: only the pause ends it
  wait.pause = [&](std::chrono::milliseconds pause) {
    EXPECT_EQ(pause, std::chrono::milliseconds(100));
    return ++pauses < 3;
  };
  wait.waiting = [&] { ++waiting; };
  LockWaitingFileSystem waitingFs(RealFileSystem(), wait);
  const UpdateResult result = Merge("08212000.txt", {}, waitingFs);
  EXPECT_EQ(result.outcome, Outcome::Failed);
  EXPECT_EQ(result.cause, "another merge into " + where_.DorvaneFolder().string() + " is running");
  EXPECT_TRUE(waitingFs.gaveUp());
  EXPECT_EQ(waiting, 1);
  EXPECT_EQ(pauses, 3);
  EXPECT_EQ(Snapshot(temp_.path()), before);

  // Free, the lock is taken at once: no wait, nothing told.
  RealFileSystem().Close(held);
  RealFileSystem().Close(folder);
  EXPECT_TRUE(Merge("08212000.txt", {}, waitingFs).ok());
  EXPECT_FALSE(waitingFs.gaveUp());
  EXPECT_EQ(waiting, 1);
  EXPECT_EQ(History(), "history\r\n" + Record("08/21/2000"));
}

}  // namespace
}  // namespace varnick
