// A merge cut off at any file operation, or failing at any file operation,
// must leave every data file and the last-update file exactly as before it
// or (once it has committed) exactly as after it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "faulty_file_system.h"
#include "recovery.h"
#include "merge_fixture.h"
#include "test_files.h"
#include "varnick/engine.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFileSystem;
using testing::Op;
using testing::ProcessStopped;
using testing::Snapshot;
using testing::TempFolder;

using Files = std::map<std::string, std::string>;

class CutOffMergeTest : public ::testing::Test {
 protected:
  CutOffMergeTest() {
    transit_ = testing::WriteMergeFixture(where_);
    before_ = Snapshot(where_.DorvaneFolder());
  }

  UpdateResult Merge(FileSystem& fs) {
    return RunUpdate(EngineContext{where_, fs}, transit_, DeriveDateStamp(transit_), nullptr);
  }
  // The merge's operations, and the folder after a complete merge.
  std::vector<std::pair<Op, fs::path>> CompleteMerge(Files& after) {
    FaultyFileSystem counting = FaultyFileSystem::Counting();
    EXPECT_TRUE(Merge(counting).ok());
    after = Snapshot(where_.DorvaneFolder());
    Restore(before_);
    return counting.log();
  }
  void Restore(const Files& files) { testing::RestoreSnapshot(where_.DorvaneFolder(), files); }

  TempFolder temp_;
  Locations where_{temp_.path()};
  std::string transit_;
  Files before_;
};

TEST_F(CutOffMergeTest, StoppedAtEveryOperationThenRecoveredIsBeforeOrAfter) {
  Files after;
  const auto operations = CompleteMerge(after);
  const fs::path undoRecord = where_.DorvaneFolder() / "lastupd.und";
  int commit = 0;  // the operation that turns the journal into the undo record
  for (std::size_t i = 0; i < operations.size(); ++i) {
    if (operations[i] == std::pair{Op::Rename, undoRecord}) commit = static_cast<int>(i) + 1;
  }
  ASSERT_GT(commit, 0);
  // The session ends by closing its lock and its folders: a stop at one of
  // those closes takes effect at the next operation, and there is none.
  int lastClosing = static_cast<int>(operations.size());
  while (lastClosing > 1 && operations[static_cast<std::size_t>(lastClosing) - 2].first == Op::Close) --lastClosing;

  for (int k = 1; k <= static_cast<int>(operations.size()); ++k) {
    SCOPED_TRACE("stopped at operation " + std::to_string(k));
    FaultyFileSystem stopping = FaultyFileSystem::StopAt(k);
    bool stopped = false;
    try {
      Merge(stopping);
    } catch (const ProcessStopped&) {
      stopped = true;
    }
    EXPECT_EQ(stopped, k < lastClosing);
    ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
    EXPECT_EQ(Snapshot(where_.DorvaneFolder()), k <= commit ? before_ : after);

    // The next merge starts from there and merges the file exactly once.
    ASSERT_TRUE(Merge(RealFileSystem()).ok());
    if (k <= commit) {
      EXPECT_EQ(Snapshot(where_.DorvaneFolder()), after);
    }
    Restore(before_);
  }
}

TEST_F(CutOffMergeTest, StoppedRecoveryIsFinishedByTheNextOne) {
  for (int k = 1;; ++k) {
    SCOPED_TRACE("recovery stopped at operation " + std::to_string(k));
    // Cut off after the appends, before they are flushed.
    FaultyFileSystem cutOff = FaultyFileSystem::StopAt(Op::SyncFolder, where_.DataFolder());
    EXPECT_THROW(Merge(cutOff), ProcessStopped);
    FaultyFileSystem stopping = FaultyFileSystem::StopAt(k);
    bool finished = false;
    try {
      finished = RecoverInterruptedRun(EngineContext{where_, stopping}).ok();
    } catch (const ProcessStopped&) {
    }
    ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
    EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before_);
    Restore(before_);
    if (finished) break;
  }
}

// Every kind of failure at every operation: a failed run changes nothing,
// a run that reports success has merged completely.
TEST_F(CutOffMergeTest, FailureOfAnyOperationLeavesBeforeOrAfter) {
  Files after;
  const auto operations = CompleteMerge(after);
  const std::errc errors[] = {std::errc::no_space_on_device, std::errc::io_error, std::errc::permission_denied};
  for (const std::errc error : errors) {
    for (int k = 1; k <= static_cast<int>(operations.size()); ++k) {
      const Op op = operations[static_cast<std::size_t>(k) - 1].first;
      SCOPED_TRACE("operation " + std::to_string(k) + " of kind " + std::to_string(static_cast<int>(op)) +
                   " fails with " + std::make_error_code(error).message());
      FaultyFileSystem failing(Op::Any, k, error);
      const UpdateResult result = Merge(failing);
      if (result.ok()) {
        EXPECT_EQ(Snapshot(where_.DorvaneFolder()), after);
        // Only a failure to close a file that was only read can pass unseen.
        EXPECT_TRUE(op == Op::Close) << result.cause;
      } else {
        const bool symbolFile = operations[static_cast<std::size_t>(k) - 1] == std::pair{Op::OpenRead, where_.SymbolFile()};
        EXPECT_EQ(result.Message(), symbolFile ? "Symbol file not found!" : "Update file not found!") << result.cause;
        EXPECT_FALSE(result.cause.empty());
        EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before_) << result.cause;
      }
      Restore(before_);
    }
  }
}

}  // namespace
}  // namespace varnick
