// Repairing the histories of a Dorvane folder: all of it or nothing, cut
// off at any operation before or after, undone byte for byte, and a dry
// run that changes nothing at all.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <map>
#include <string>

#include "faulty_file_system.h"
#include "merge_fixture.h"
#include "repair_fixture.h"
#include "test_files.h"
#include "transit_rows.h"
#include "varnick/engine.h"
#include "varnick/history_repair.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFileSystem;
using testing::Op;
using testing::ProcessStopped;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::WriteFile;

using Files = std::map<std::string, std::string>;

class RepairTest : public ::testing::Test {
 protected:
  RepairTest() {
    testing::WriteRepairFixture(where_);
    before_ = Snapshot(where_.DorvaneFolder());
  }

  RepairResult Repair(FileSystem& fs, bool dryRun = false, std::string transit = {}) {
    return RepairHistory(EngineContext{where_, fs}, {{}, std::move(transit), dryRun});
  }
  RepairResult Repair() { return Repair(RealFileSystem()); }
  Files Now() const { return Snapshot(where_.DorvaneFolder()); }
  void Restore(const Files& files) { testing::RestoreSnapshot(where_.DorvaneFolder(), files); }
  // The folder after a whole repair; the folder is put back as before.
  Files After() {
    EXPECT_EQ(Repair().outcome, RepairOutcome::Done);
    Files after = Now();
    Restore(before_);
    return after;
  }

  TempFolder temp_;
  Locations where_{temp_.path()};
  Files before_;
};

TEST_F(RepairTest, RewritesOnlyTheFilesThatNeedItAndKeepsTheirUndo) {
  FaultyFileSystem counting = FaultyFileSystem::Counting();
  const RepairResult result = Repair(counting);
  ASSERT_EQ(result.outcome, RepairOutcome::Done) << result.cause;
  EXPECT_EQ(result.files, 3u);
  EXPECT_EQ(result.changed, 2u);
  EXPECT_TRUE(result.left.empty());
  Files expected = before_;
  expected["Datafile/ZB.txt"] = testing::RepairedZb();
  expected["Datafile/cl.txt"] = testing::RepairedCl();
  Files now = Now();
  ASSERT_EQ(now.count("lastupd.und"), 1u);
  now.erase("lastupd.und");
  EXPECT_EQ(now, expected);  // lastupd.txt and US.txt as they were
  // US.txt, which needs nothing, is read and nothing else.
  for (const auto& [op, path] : counting.log()) {
    if (path.filename() != "US.txt") continue;
    EXPECT_TRUE(op == Op::OpenRead || op == Op::Read || op == Op::Size || op == Op::Close || op == Op::Stat)
        << static_cast<int>(op);
  }
  // Repaired, the folder needs nothing more: the next repair writes nothing.
  const Files repaired = Now();
  const RepairResult again = Repair();
  EXPECT_EQ(again.changed, 0u);
  EXPECT_TRUE(again.changes.empty());
  EXPECT_EQ(Now(), repaired);
}

TEST_F(RepairTest, ADryRunChangesNothingAndWritesNothing) {
  FaultyFileSystem counting = FaultyFileSystem::Counting();
  const RepairResult dry = Repair(counting, true);
  ASSERT_EQ(dry.outcome, RepairOutcome::Done) << dry.cause;
  EXPECT_EQ(dry.changed, 2u);
  EXPECT_EQ(Now(), before_);  // no journal, no temporary file, every file byte for byte
  for (const auto& [op, path] : counting.log()) {
    EXPECT_TRUE(op != Op::Write && op != Op::OpenNew && op != Op::OpenAppend && op != Op::OpenReplace &&
                op != Op::Truncate && op != Op::Rename && op != Op::Remove && op != Op::SyncFolder && op != Op::Sync)
        << static_cast<int>(op) << " " << path;
  }
  // It tells the changes the repair makes.
  const RepairResult made = Repair();
  ASSERT_EQ(made.changes.size(), dry.changes.size());
  for (std::size_t i = 0; i < made.changes.size(); ++i) {
    EXPECT_EQ(RepairChangeText(made.changes[i]), RepairChangeText(dry.changes[i]));
  }
}

// The repair takes the place of the last merge's undo record: an undo then
// takes back the repair, byte for byte, and the merge stands.
TEST_F(RepairTest, UndoTakesBackTheRepairAndOnlyIt) {
  const fs::path transit = temp_.path() / "quotes" / "08242000.txt";
  WriteFile(transit, testing::TransitRow("US", "105-16", "106-01", "104-8", "105-31", "1520", "30211") + "\r\n");
  ASSERT_TRUE(RunUpdate(EngineContext{where_}, transit.string(), "08242000", nullptr).ok());
  Files merged = Now();
  ASSERT_EQ(Repair().outcome, RepairOutcome::Done);
  const UndoResult undone = UndoLastMerge(EngineContext{where_});
  ASSERT_EQ(undone.outcome, UndoOutcome::Completed) << undone.cause;
  EXPECT_EQ(undone.transit, "");
  EXPECT_EQ(undone.repaired, "ZB.txt, cl.txt");
  merged.erase("lastupd.und");
  EXPECT_EQ(Now(), merged);
  EXPECT_EQ(UndoLastMerge(EngineContext{where_}).outcome, UndoOutcome::NothingToUndo);
}

TEST_F(RepairTest, UndoIsRefusedWhenARepairedFileChangedSince) {
  const fs::path zb = DataFilePath(where_, "ZB");
  const struct {
    const char* name;
    std::function<void()> change;
    std::string cause;
  } cases[] = {
      {"appended", [&] { WriteFile(zb, ReadFile(zb) + "x\r\n"); }, zb.string() + " has changed since the repair: it holds"},
      {"a price edited, same size",
       [&] {
         std::string bytes = ReadFile(zb);
         bytes[11] = '7';
         WriteFile(zb, bytes);
       },
       zb.string() + " has changed since the repair: its lines differ"},
      {"removed", [&] { fs::remove(zb); }, zb.string() + " is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restore(before_);
    ASSERT_EQ(Repair().outcome, RepairOutcome::Done);
    c.change();
    const Files changed = Now();
    const UndoResult undone = UndoLastMerge(EngineContext{where_});
    EXPECT_EQ(undone.outcome, UndoOutcome::Changed);
    EXPECT_TRUE(undone.cause.starts_with(c.cause)) << undone.cause;
    EXPECT_EQ(Now(), changed);
  }
}

TEST_F(RepairTest, StoppedAtEveryOperationThenRecoveredIsBeforeOrAfter) {
  const Files after = After();
  FaultyFileSystem counting = FaultyFileSystem::Counting();
  ASSERT_EQ(Repair(counting).outcome, RepairOutcome::Done);
  const auto operations = counting.log();
  Restore(before_);
  int commit = 0;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    if (operations[i] == std::pair{Op::Rename, where_.DorvaneFolder() / "lastupd.und"}) commit = static_cast<int>(i) + 1;
  }
  ASSERT_GT(commit, 0);
  for (int k = 1; k <= static_cast<int>(operations.size()); ++k) {
    SCOPED_TRACE("stopped at operation " + std::to_string(k));
    FaultyFileSystem stopping = FaultyFileSystem::StopAt(k);
    try {
      Repair(stopping);
    } catch (const ProcessStopped&) {
    }
    const Result<std::string> recovered = RecoverInterruptedRun(EngineContext{where_});
    ASSERT_TRUE(testing::Succeeds(recovered));
    EXPECT_EQ(Now(), k <= commit ? before_ : after);
    if (k <= commit && Now() == before_) {
      // Rolled back, it says so when it had begun, and repairs once again.
      ASSERT_EQ(Repair().outcome, RepairOutcome::Done);
      EXPECT_EQ(Now(), after);
    }
    Restore(before_);
  }
}

TEST_F(RepairTest, AnInterruptedRepairIsRolledBackAndSaysSo) {
  FaultyFileSystem stopping = FaultyFileSystem::StopAt(Op::SyncFolder, where_.DataFolder());
  EXPECT_THROW(Repair(stopping), ProcessStopped);
  EXPECT_NE(Now(), before_);
  const Result<std::string> notice = RecoverInterruptedRun(EngineContext{where_});
  ASSERT_TRUE(testing::Succeeds(notice));
  EXPECT_EQ(*notice, "rolled back an interrupted repair of ZB.txt, cl.txt: repair it again");
  EXPECT_EQ(Now(), before_);
}

TEST_F(RepairTest, FailureOfAnyOperationLeavesBeforeOrAfter) {
  const Files after = After();
  FaultyFileSystem counting = FaultyFileSystem::Counting();
  ASSERT_EQ(Repair(counting).outcome, RepairOutcome::Done);
  const auto operations = counting.log();
  Restore(before_);
  for (const std::errc error : {std::errc::no_space_on_device, std::errc::io_error}) {
    for (int k = 1; k <= static_cast<int>(operations.size()); ++k) {
      SCOPED_TRACE("operation " + std::to_string(k) + " " + operations[static_cast<std::size_t>(k) - 1].second.string() +
                   " fails with " + std::make_error_code(error).message());
      FaultyFileSystem failing(Op::Any, k, error);
      const RepairResult result = Repair(failing);
      if (result.outcome == RepairOutcome::Done) {
        EXPECT_EQ(Now(), after);
        // Only a close of a file only read passes unseen, and a read of
        // lastupd.txt, which tells only which errors are left.
        const auto& [op, path] = operations[static_cast<std::size_t>(k) - 1];
        EXPECT_TRUE(op == Op::Close || path.filename() == "lastupd.txt") << static_cast<int>(op);
      } else {
        EXPECT_FALSE(result.cause.empty());
        EXPECT_EQ(Now(), before_) << result.cause;
      }
      Restore(before_);
    }
  }
}

#ifndef _WIN32
// A FIFO or a link out of the data folder in place of a history: the repair
// stops with the cause, and nothing is changed, inside the folder or out.
TEST_F(RepairTest, AHostileDataFileStopsTheRepairBeforeAnythingChanges) {
  const fs::path zb = DataFilePath(where_, "ZB");
  const fs::path outside = temp_.path() / "outside.txt";
  WriteFile(outside, "08/19/2000,1,1,1,1,1,1\r\n\r\n");
  const struct {
    const char* name;
    std::function<void()> plant;
    std::string cause;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(zb.c_str(), 0600), 0); }, "not a regular file"},
      {"a link out of the data folder", [&] { fs::create_symlink(outside, zb); }, "leads out of its folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restore(before_);
    fs::remove(zb);
    c.plant();
    const Files planted = Now();
    const RepairResult result = Repair();
    EXPECT_EQ(result.outcome, RepairOutcome::Failed);
    EXPECT_NE(result.cause.find(c.cause), std::string::npos) << result.cause;
    EXPECT_NE(result.cause.find("ZB.txt"), std::string::npos) << result.cause;
    EXPECT_EQ(Now(), planted);
    EXPECT_EQ(ReadFile(outside), "08/19/2000,1,1,1,1,1,1\r\n\r\n");
  }
}

// A history linked to a file inside the data folder is repaired through the
// link, which stays a link; undone the same way.
TEST_F(RepairTest, ALinkInsideTheDataFolderStaysALink) {
  const fs::path zb = DataFilePath(where_, "ZB");
  const fs::path kept = where_.DataFolder() / "old" / "zb-history";
  fs::create_directories(kept.parent_path());
  fs::rename(zb, kept);
  fs::create_symlink("old/zb-history", zb);
  const Files planted = Now();
  ASSERT_EQ(Repair().outcome, RepairOutcome::Done);
  EXPECT_TRUE(fs::is_symlink(zb));
  EXPECT_EQ(ReadFile(kept), testing::RepairedZb());
  ASSERT_EQ(UndoLastMerge(EngineContext{where_}).outcome, UndoOutcome::Completed);
  EXPECT_EQ(Now(), planted);
}
#endif

// The old content a journal keeps has a bound: a larger repair is refused
// before anything changes.
TEST_F(RepairTest, ARepairTooLargeToUndoIsRefused) {
  std::string big;
  while (big.size() <= 8 * 1024 * 1024) big += testing::RepairFixtureLine("08/17/2000") + "\r\n";
  WriteFile(DataFilePath(where_, "US"), big + "\r\n");
  const Files planted = Now();
  const RepairResult result = Repair();
  EXPECT_EQ(result.outcome, RepairOutcome::Failed);
  EXPECT_NE(result.cause.find("repair fewer symbols at a time"), std::string::npos) << result.cause;
  EXPECT_EQ(Now(), planted);
  const RepairResult some = RepairHistory(EngineContext{where_, RealFileSystem()}, {{"ZB"}, {}, false});
  EXPECT_EQ(some.outcome, RepairOutcome::Done) << some.cause;
}

// With the transit folder, a missed day's lines are put in at their place.
TEST_F(RepairTest, AMissedDayIsInsertedFromItsTransitFile) {
  const fs::path quotes = temp_.path() / "quotes";
  WriteFile(quotes / "08182000.txt", testing::TransitRow("US", "105-16", "105-16", "105-16", "105-16", "1520", "30211") + "\r\n");
  WriteFile(DataFilePath(where_, "US"), testing::RepairFixtureLine("08/17/2000") + "\r\n" +
                                            testing::RepairFixtureLine("08/21/2000") + "\r\n");
  const RepairResult result = Repair(RealFileSystem(), false, quotes.string());
  ASSERT_EQ(result.outcome, RepairOutcome::Done) << result.cause;
  EXPECT_EQ(ReadFile(DataFilePath(where_, "US")), testing::RepairFixtureLine("08/17/2000") + "\r\n" +
                                                      testing::RepairFixtureLine("08/18/2000") + "\r\n" +
                                                      testing::RepairFixtureLine("08/21/2000") + "\r\n");
}

}  // namespace
}  // namespace varnick
