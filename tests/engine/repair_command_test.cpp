// varnick-merge --repair, run in this process: the change lines and the
// errors left on standard output to the byte, the summary and causes on
// standard error, and the exit status.
#include <gtest/gtest.h>

#include <sstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "command_outcome.h"
#include "repair_fixture.h"
#include "test_files.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::WriteFile;

using Outcome = testing::CommandOutcome;

// The exact standard output of a repair of the fixture, the same for a dry run and a real one:
// four ZB.txt changes and one cl.txt change, each as path:line. That gives the summaries below
// their "2 of 3 files: 5 changes".
constexpr std::string_view kChanges =
    "Datafile/ZB.txt:2: note: repair: removes the blank line\n"
    "Datafile/ZB.txt:4: note: repair: removes line 4 (08/18/2000 repeated)\n"
    "Datafile/ZB.txt:6: note: repair: moves 08/21/2000 to its place in date order\n"
    "Datafile/ZB.txt:7: note: repair: ends the last line with CR LF\n"
    "Datafile/cl.txt:2: note: repair: removes the blank line\n";

// Each test gets a fresh temporary folder holding the repair fixture; every command runs against
// that folder, and its status and both streams come back as one Outcome.
class RepairCommandTest : public ::testing::Test {
 protected:
  RepairCommandTest() { testing::WriteRepairFixture(where_); }

  Outcome Run(std::vector<std::string> arguments) {
    return testing::RunCommandIn(temp_.path(), std::move(arguments), world_);
  }
  fs::path Dorvane() const { return where_.DorvaneFolder(); }

  // temp_ must stay declared first: where_ and world_ are built from temp_.path(), and members are
  // constructed in declaration order.
  TempFolder temp_;
  Locations where_{temp_.path()};
  // The home that world_ reports is the temporary folder, so the command finds the fixture there.
  MergeCommandWorld world_{.home = [this] { return Result<fs::path>(temp_.path()); }};
};

// Dry run, real run, a rerun and an undo in turn; each step starts from the state the one before
// left.
TEST_F(RepairCommandTest, ChangesThenUndo) {
  const auto before = Snapshot(Dorvane());
  const Outcome dry = Run({"--repair", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, kChanges);
  EXPECT_EQ(dry.err, "varnick-merge: would repair 2 of 3 files: 5 changes\n");
  EXPECT_EQ(Snapshot(Dorvane()), before);

  const Outcome done = Run({"--repair"});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out, kChanges);
  EXPECT_EQ(done.err, "varnick-merge: repaired 2 of 3 files: 5 changes\n");
  EXPECT_EQ(ReadFile(DataFilePath(where_, "ZB")), testing::RepairedZb());

  // The lowercase "zb" still selects ZB. It is already repaired, so nothing is printed and the
  // summary counts 0 changes in 1 file, with the singular "file".
  const Outcome again = Run({"--repair", "zb"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "varnick-merge: repaired 0 of 1 file: 0 changes\n");

  // The undo names both repaired files and brings back the snapshot taken before the dry run.
  const Outcome undone = Run({"--undo"});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(undone.out, "Undo completed: repair of ZB.txt, cl.txt\n");
  EXPECT_EQ(Snapshot(Dorvane()), before);
}

// What no repair mends for certain is left, told in the --check form, and
// the status says errors are left.
TEST_F(RepairCommandTest, ErrorsLeftEndWith4) {
  WriteFile(DataFilePath(where_, "US"), testing::RepairFixtureLine("08/17/2000") + "\r\n\r\nZB,1\r\n");
  const Outcome result = Run({"--repair", "US"});
  EXPECT_EQ(result.status, 4) << result.err;
  EXPECT_EQ(result.out,
            "Datafile/US.txt:2: note: repair: removes the blank line\n"
            "Datafile/US.txt:2: error: not-a-record: 7 fields expected, found 2\n");
  EXPECT_EQ(result.err, "varnick-merge: repaired 1 of 1 file: 1 change; 1 error left\n");
  EXPECT_EQ(ReadFile(DataFilePath(where_, "US")), testing::RepairFixtureLine("08/17/2000") + "\r\nZB,1\r\n");
}

// Every argument mistake ends with status 64, prints nothing on standard output and changes
// nothing. A missing symbol file instead ends with status 1.
TEST_F(RepairCommandTest, StatusesOfWhatStopsIt) {
  const std::string tryHelp = "\nTry 'varnick-merge --help' for more information.\n";
  const auto before = Snapshot(Dorvane());
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  } cases[] = {
      {{"--repair", "XX"}, 64, "varnick-merge: XX is not in the symbol file\n"},
      {{"--dry-run"}, 64, "varnick-merge: --dry-run goes with --repair" + tryHelp},
      {{"--repair", "--again"}, 64, "varnick-merge: --again excludes --repair" + tryHelp},
      {{"--repair", "--undo"}, 64, "varnick-merge: --undo excludes --repair" + tryHelp},
      {{"--repair", "--check"}, 64, "varnick-merge: --check excludes --repair" + tryHelp},
      {{"--repair", "--format", "json"}, 64, "varnick-merge: --format excludes --repair" + tryHelp},
      {{"--repair", "--transit"}, 64, "varnick-merge: --transit: 1 required FOLDER missing" + tryHelp},
  };
  for (const auto& c : cases) {
    // For a single argument such as --dry-run, front and back are the same word.
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    const Outcome result = Run(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(Snapshot(Dorvane()), before);
  }
  // This runs after the loop, so the missing symbol file cannot affect the usage cases.
  fs::remove(where_.SymbolFile());
  const Outcome missing = Run({"--repair"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("DVSYMBOL.TXT"), std::string::npos) << missing.err;
}

#ifndef _WIN32
// A FIFO named like ZB.txt is refused with status 2 before any file changes; mkfifo exists only
// off Windows.
TEST_F(RepairCommandTest, AFifoAsAHistoryFailsWith2AndChangesNothing) {
  const fs::path zb = DataFilePath(where_, "ZB");
  fs::remove(zb);
  ASSERT_EQ(mkfifo(zb.c_str(), 0600), 0);
  const auto before = Snapshot(Dorvane());
  const Outcome result = Run({"--repair"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "varnick-merge: cannot read " + zb.string() + ": not a regular file; nothing was changed\n");
  EXPECT_EQ(Snapshot(Dorvane()), before);
}
#endif

// Output that can't be written ends with 74; the repair done stands.
TEST_F(RepairCommandTest, OutputThatCannotBeWrittenEndsWith74) {
  // A std::ostream with no buffer fails every write. RunMergeCommand is called directly with
  // --root, so the repair runs and only printing its changes fails.
  std::ostream unwritable(nullptr);
  std::ostringstream err;
  const std::vector<std::string> arguments{"--root", temp_.path().string(), "--repair"};
  EXPECT_EQ(RunMergeCommand(arguments, unwritable, err, world_), 74);
  EXPECT_TRUE(err.str().ends_with("varnick-merge: cannot write the output: Input/output error\n")) << err.str();
  // The failed output does not undo the repair, so ZB.txt holds the repaired bytes.
  EXPECT_EQ(ReadFile(DataFilePath(where_, "ZB")), testing::RepairedZb());
}

}  // namespace
}  // namespace varnick
