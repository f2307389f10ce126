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
#include "traced_process.h"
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

// Starts `args`, its standard output (and error, given `output`) into
// `output`.
pid_t Start(const std::vector<std::string>& args, const std::string& output = "/dev/null") {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (output != "/dev/null") posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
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

// The operations (counted from 1) of the kinds `ops` in `log`.
std::vector<int> KillPoints(const std::vector<std::pair<Op, fs::path>>& log, std::initializer_list<Op> ops) {
  std::vector<int> points;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (std::find(ops.begin(), ops.end(), log[i].first) != ops.end()) points.push_back(static_cast<int>(i) + 1);
  }
  return points;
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

  // Nothing but closing follows the commit: every kill lands up to it.
  ASSERT_TRUE(std::all_of(commit + 1, log.end(), [](const auto& entry) { return entry.first == Op::Close; }));
  const std::vector<int> points = KillPoints(log, {Op::OpenAppend, Op::Write, Op::SyncFolder, Op::Rename, Op::Remove});
  ASSERT_FALSE(points.empty());
  for (const int k : points) {
    SCOPED_TRACE("killed at operation " + std::to_string(k) + " " + log[k - 1].second.string());
    Restore(before);
    const int status = Wait(Start({MERGE_UNTIL_KILLED_PATH, temp_.path().string(), transit, std::to_string(k)}));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    // The next run of the real program rolls back first, then merges once.
    EXPECT_EQ(Wait(Start({VARNICK_MERGE_PATH, "--root", temp_.path().string(), transit})), 0);
    EXPECT_EQ(Snapshot(where_.DorvaneFolder()), after);
  }
}

// What the next command says about a merge cut off, and whether the
// data files are then as before the merge or as after it.
struct AfterKill {
  bool rolledBack = false;  // it told of rolling the merge back
  bool before = false;
  bool after = false;
};

// The real program killed from outside, at points of what it does to its
// files and at moments: the next command finds the data files exactly as
// before the merge or as after it, and tells when it rolled a merge back.
// Some kills must land between the journal on disk and the commit.
class KilledFromOutsideTest : public KilledMergeTest {
 protected:
  // A history of `symbols` symbols, half of them with a data file, and a
  // day of 16 rows for each.
  void MakeHistory(int symbols) {
    std::string listed;
    std::string rows;
    for (int s = 0; s < symbols; ++s) {
      const std::string symbol = "S" + std::to_string(s);
      listed += symbol + "\r\n";
      for (int r = 0; r < 16; ++r) {
        rows += testing::TransitRow(symbol, "105-16", "106-01", "104-8", "99", "1", "2") + "\r\n";
      }
    }
    testing::WriteFile(where_.SymbolFile(), listed);
    testing::WriteFile(where_.LastUpdateFile(), "08192000.txt\r\n");
    for (int s = 0; s < symbols; s += 2) testing::WriteFile(DataFilePath(where_, "S" + std::to_string(s)), "old\r\n");
    testing::WriteFile(transit_, rows);
    before_ = Snapshot(where_.DorvaneFolder());
    EXPECT_TRUE(RunUpdate(EngineContext{where_}, transit_, "08202000", nullptr).ok());
    after_ = Snapshot(where_.DorvaneFolder());
    Restore(before_);
  }

  std::vector<std::string> MergeCommand() const { return {VARNICK_MERGE_PATH, "--root", temp_.path().string(), transit_}; }

  // Runs the next command, a check of the histories, which finishes what
  // was cut off first and tells of it.
  AfterKill NextCommand() {
    const fs::path output = temp_.path() / "check.out";
    Wait(Start({VARNICK_MERGE_PATH, "--root", temp_.path().string(), "--check"}, output.string()));
    const std::string said = testing::ReadFile(output);
    AfterKill seen;
    seen.rolledBack = said.find("rolled back an interrupted merge of 08202000.txt") != std::string::npos;
    const Files now = Snapshot(where_.DorvaneFolder());
    seen.before = now == before_;
    seen.after = now == after_;
    EXPECT_TRUE(seen.before || seen.after) << said;
    if (seen.rolledBack) {
      EXPECT_TRUE(seen.before) << "rolled back, yet the data files are not as before";
    }
    return seen;
  }

  const std::string transit_ = (temp_.path() / "08202000.txt").string();
  Files before_;
  Files after_;
};

TEST_F(KilledFromOutsideTest, KilledAtPointsOfTheMerge) {
  MakeHistory(200);
  // The merge's file calls, traced up to the one after its commit; then it
  // runs to its end untraced.
  const auto commits = [](const testing::FileCall& c) {
    return c.Renames() && c.Name() == "lastupd.jnl" && fs::path(c.to).filename() == "lastupd.und";
  };
  std::vector<testing::FileCall> calls;
  {
    testing::TracedProcess merge(MergeCommand(), temp_.path() / "merge.out");
    testing::FileCall call;
    while (merge.Next(call)) {
      calls.push_back(call);
      if (calls.size() > 1 && commits(calls[calls.size() - 2])) break;
    }
    ASSERT_EQ(merge.failure(), "");
    const int status = merge.Finish();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(Snapshot(where_.DorvaneFolder()), after_);
  }
  const auto find = [&](std::size_t from, auto is) {
    return static_cast<std::size_t>(std::find_if(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(), is) -
                                    calls.begin());
  };
  const std::size_t journal = find(0, [](const testing::FileCall& c) { return c.Opens() && c.Name() == "lastupd.jnl"; });
  const std::size_t durable = find(journal, [](const testing::FileCall& c) { return c.Flushes(); }) + 1;
  const std::size_t commit = find(durable, commits);
  ASSERT_LT(commit + 1, calls.size()) << "no commit found among " << calls.size() << " file calls";
  ASSERT_LT(durable + 2, commit) << "nothing between the journal on disk and the commit";

  const struct {
    std::string name;
    std::size_t at;  // killed as it enters this call
    bool rollsBack;
  } points[] = {
      {"opening the journal", journal, false},
      {"right after the journal is on disk", durable, true},
      {"halfway through the data files", (durable + commit) / 2, true},
      {"committing", commit, true},
      {"right after the commit", commit + 1, false},
  };
  int rolledBack = 0;
  for (const auto& point : points) {
    SCOPED_TRACE("killed " + point.name + ", at " + calls[point.at].Text());
    Restore(before_);
    testing::TracedProcess merge(MergeCommand(), temp_.path() / "merge.out");
    testing::FileCall call;
    for (std::size_t i = 0; i <= point.at; ++i) {
      ASSERT_TRUE(merge.Next(call)) << "the merge ended after " << i << " file calls; " << merge.failure();
      ASSERT_EQ(call, calls[i]) << "the merge took another way at file call " << i;
    }
    merge.Kill();
    const AfterKill seen = NextCommand();
    EXPECT_EQ(seen.rolledBack, point.rollsBack);
    rolledBack += seen.rolledBack ? 1 : 0;
  }
  EXPECT_GE(rolledBack, 1) << "no kill landed between the journal on disk and the commit";
}

// At moments, wherever the merge has got to.
TEST_F(KilledFromOutsideTest, KilledAtMoments) {
  MakeHistory(2000);
  for (const int micros : {0, 2000, 5000, 10000, 20000, 40000, 80000}) {
    SCOPED_TRACE("killed after " + std::to_string(micros) + " microseconds");
    Restore(before_);
    const pid_t pid = Start(MergeCommand());
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
    kill(pid, SIGKILL);
    Wait(pid);
    NextCommand();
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
  // Nothing but closing follows the commit: every kill lands up to it.
  ASSERT_TRUE(std::all_of(commit + 1, log.end(), [](const auto& entry) { return entry.first == Op::Close; }));
  const std::vector<int> points =
      KillPoints(log, {Op::OpenNew, Op::Truncate, Op::OpenAppend, Op::Write, Op::SyncFolder, Op::Rename});
  ASSERT_FALSE(points.empty());
  for (const int k : points) {
    SCOPED_TRACE("killed at operation " + std::to_string(k) + " " + log[k - 1].second.string());
    Restore(before);
    const int status = Wait(Start({MERGE_UNTIL_KILLED_PATH, temp_.path().string(), "--repair", std::to_string(k)}));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(Wait(Start({VARNICK_MERGE_PATH, "--root", temp_.path().string(), "--repair"})), 0);
    EXPECT_EQ(Snapshot(where_.DorvaneFolder()), after);
  }
}

// An undo of a merge killed at each operation that changes something: the
// next --undo of the real varnick-merge finishes it, or makes it whole,
// and the folder is as before the merge.
TEST_F(KilledMergeTest, UndoKilledAtChosenOperations) {
  const std::string transit = testing::WriteMergeFixture(where_);
  const Files before = Snapshot(where_.DorvaneFolder());
  ASSERT_TRUE(RunUpdate(EngineContext{where_}, transit, DeriveDateStamp(transit), nullptr).ok());
  const Files merged = Snapshot(where_.DorvaneFolder());
  FaultyFileSystem counting = FaultyFileSystem::Counting();
  ASSERT_EQ(UndoLastMerge(EngineContext{where_, counting}).outcome, UndoOutcome::Completed);
  ASSERT_EQ(Snapshot(where_.DorvaneFolder()), before);
  const auto& log = counting.log();
  const std::vector<int> points =
      KillPoints(log, {Op::OpenAppend, Op::Truncate, Op::OpenNew, Op::Write, Op::SyncFolder, Op::Rename, Op::Remove});
  ASSERT_FALSE(points.empty());
  for (const int k : points) {
    SCOPED_TRACE("killed at operation " + std::to_string(k) + " " + log[k - 1].second.string());
    Restore(merged);
    const int status = Wait(Start({MERGE_UNTIL_KILLED_PATH, temp_.path().string(), "--undo", std::to_string(k)}));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(Wait(Start({VARNICK_MERGE_PATH, "--root", temp_.path().string(), "--undo"})), 0);
    EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
  }
}

}  // namespace
}  // namespace varnick
