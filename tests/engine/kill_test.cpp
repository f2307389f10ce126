// Real processes killed with SIGKILL in the middle of a merge: the next
// start finds the data files exactly as before the merge, or as after it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "faulty_file_system.h"
#include "merge_fixture.h"
#include "repair_fixture.h"
#include "test_files.h"
#include "varnick/engine.h"
#include "varnick/history_repair.h"

extern char** environ;

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFileSystem;
using testing::Op;
using testing::Snapshot;
using testing::TempFolder;
using Files = std::map<std::string, std::string>;

pid_t Start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0) << argv[0];
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return status;
}

class KilledMergeTest : public ::testing::Test {
 protected:
  void Restore(const Files& files) { testing::RestoreSnapshot(where_.DorvaneFolder(), files); }

  TempFolder temp_;
  Locations where_{temp_.path()};
};

TEST_F(KilledMergeTest, KilledAtChosenOperations) {
  const std::string transit = testing::WriteMergeFixture(where_);
  const Files before = Snapshot(where_.DorvaneFolder());
  FaultyFileSystem counting = FaultyFileSystem::Counting();
  ASSERT_TRUE(RunUpdate(EngineContext{where_, counting}, transit, DeriveDateStamp(transit), nullptr).ok());
  const Files after = Snapshot(where_.DorvaneFolder());
  const auto& log = counting.log();
  const auto commit = std::find(log.begin(), log.end(), std::pair{Op::Rename, where_.DorvaneFolder() / "lastupd.und"});
  ASSERT_NE(commit, log.end());
  const int commitAt = static_cast<int>(commit - log.begin()) + 1;

  for (const Op op : {Op::OpenAppend, Op::Write, Op::SyncFolder, Op::Rename, Op::Remove}) {
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].first != op) continue;
      const int k = static_cast<int>(i) + 1;
      SCOPED_TRACE("killed at operation " + std::to_string(k) + " " + log[i].second.string());
      Restore(before);
      const int status = Wait(Start({MERGE_UNTIL_KILLED_PATH, temp_.path().string(), transit, std::to_string(k)}));
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      // The next run of the real program rolls back first, then merges once.
      if (k <= commitAt) {
        EXPECT_EQ(Wait(Start({VARNICK_MERGE_PATH, "--root", temp_.path().string(), transit})), 0);
        EXPECT_EQ(Snapshot(where_.DorvaneFolder()), after);
      } else {
        ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
        EXPECT_EQ(Snapshot(where_.DorvaneFolder()), after);
      }
    }
  }
}

// The real program, killed from outside at whatever point it has reached.
TEST_F(KilledMergeTest, KilledFromOutsideAtAnyMoment) {
  std::string symbols;
  std::string rows;
  for (int s = 0; s < 2000; ++s) {
    const std::string symbol = "S" + std::to_string(s);
    symbols += symbol + "\r\n";
    for (int r = 0; r < 16; ++r) rows += testing::TransitRow(symbol, "105-16", "106-01", "104-8", "99", "1", "2") + "\r\n";
  }
  testing::WriteFile(where_.SymbolFile(), symbols);
  testing::WriteFile(where_.LastUpdateFile(), "08192000.txt\r\n");
  for (int s = 0; s < 2000; s += 2) testing::WriteFile(DataFilePath(where_, "S" + std::to_string(s)), "old\r\n");
  const std::string transit = (temp_.path() / "08202000.txt").string();
  testing::WriteFile(transit, rows);
  const Files before = Snapshot(where_.DorvaneFolder());
  ASSERT_TRUE(RunUpdate(EngineContext{where_}, transit, "08202000", nullptr).ok());
  const Files after = Snapshot(where_.DorvaneFolder());

  for (const int micros : {0, 2000, 5000, 10000, 20000, 40000, 80000}) {
    SCOPED_TRACE("killed after " + std::to_string(micros) + " microseconds");
    Restore(before);
    const pid_t pid = Start({VARNICK_MERGE_PATH, "--root", temp_.path().string(), transit});
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
    kill(pid, SIGKILL);
    Wait(pid);
    std::string cause;
    ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
    const Files now = Snapshot(where_.DorvaneFolder());
    EXPECT_TRUE(now == before || now == after);
  }
}


// A repair killed at each operation that changes something: the real
// varnick-merge then rolls it back and repairs once, or finds it standing.
TEST_F(KilledMergeTest, RepairKilledAtChosenOperations) {
  testing::WriteRepairFixture(where_);
  const Files before = Snapshot(where_.DorvaneFolder());
  FaultyFileSystem counting = FaultyFileSystem::Counting();
  ASSERT_EQ(RepairHistory(EngineContext{where_, counting}, {}).outcome, RepairOutcome::Done);
  const Files after = Snapshot(where_.DorvaneFolder());
  const auto& log = counting.log();
  const auto commit = std::find(log.begin(), log.end(), std::pair{Op::Rename, where_.DorvaneFolder() / "lastupd.und"});
  ASSERT_NE(commit, log.end());
  const int commitAt = static_cast<int>(commit - log.begin()) + 1;

  for (const Op op : {Op::OpenNew, Op::Truncate, Op::OpenAppend, Op::Write, Op::SyncFolder, Op::Rename}) {
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].first != op) continue;
      const int k = static_cast<int>(i) + 1;
      SCOPED_TRACE("killed at operation " + std::to_string(k) + " " + log[i].second.string());
      Restore(before);
      const int status = Wait(Start({MERGE_UNTIL_KILLED_PATH, temp_.path().string(), "--repair", std::to_string(k)}));
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      if (k <= commitAt) {
        EXPECT_EQ(Wait(Start({VARNICK_MERGE_PATH, "--root", temp_.path().string(), "--repair"})), 0);
      } else {
        ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(EngineContext{where_})));
      }
      EXPECT_EQ(Snapshot(where_.DorvaneFolder()), after);
    }
  }
}

}  // namespace
}  // namespace varnick
