// varnick-merge meeting files and folders whose modes refuse it: read-only
// files and folders, files it may not read, folders it may not enter or
// list. Each command fails with the cause, naming the file, and leaves
// every file as it was.
//
// Root ignores the modes, so these tests mean something only as an ordinary
// user: ctest runs them as one (tests/as_ordinary_user.sh), and run as root
// they fail rather than pass without testing anything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "command_outcome.h"
#include "repair_fixture.h"
#include "test_files.h"
#include "transit_rows.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::TransitRow;
using testing::WriteFile;
using Outcome = testing::CommandOutcome;

struct Case {
  std::string name;
  std::function<void()> plant;
  int status;
  std::string out;
  std::string cause;  // found in what the command says on standard error
};

class PermissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(::geteuid(), 0u) << "root ignores file modes: run this test as an ordinary user "
                                  "(ctest does, through tests/as_ordinary_user.sh)";
  }
  void TearDown() override {
    for (const auto& [path, mode] : changed_) ::chmod(path.c_str(), mode);
  }

  Outcome Run(std::vector<std::string> arguments) {
    return testing::RunCommandIn(temp_.path(), std::move(arguments), world_);
  }
  // Gives `path` the `mode` until Restore (or the end of the test).
  void Mode(const fs::path& path, mode_t mode) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
    changed_.emplace_back(path, info.st_mode & 07777);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  }
  void Restore() {
    TearDown();
    changed_.clear();
  }
  // A history of ZB and CL, US listed with no data file yet, and a transit
  // file for the next day with rows of all three.
  void MakeHistory() {
    WriteFile(where_.SymbolFile(), "ZB\r\nCL\r\nUS\r\n");
    WriteFile(where_.LastUpdateFile(), "08202000.txt\r\n");
    WriteFile(Data("ZB.txt"), "history\r\n");
    WriteFile(Data("CL.txt"), "history\r\n");
    WriteFile(Transit(), TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211") + "\r\n" +
                             TransitRow("CL", "23.45", "24.00", "23.00", "23.50", "10000", "5") + "\r\n" +
                             TransitRow("US", "110-02", "110-03", "110-01", "110-02", "99", "1") + "\r\n");
  }
  // Each case in turn on the same files: `run` fails, says why, and
  // changes nothing at all.
  void ExpectEachRefused(const std::vector<Case>& cases, const std::function<Outcome()>& run) {
    const auto before = Snapshot(temp_.path());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      c.plant();
      const Outcome result = run();
      Restore();
      EXPECT_EQ(result.status, c.status) << result.err;
      EXPECT_EQ(result.out, c.out);
      EXPECT_NE(result.err.find(c.cause), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << result.err;
      EXPECT_EQ(Snapshot(temp_.path()), before);
    }
  }
  fs::path Data(const std::string& name) const { return where_.DataFolder() / name; }
  fs::path Own(const std::string& name) const { return where_.DorvaneFolder() / name; }
  fs::path Transit() const { return temp_.path() / "08212000.txt"; }

  TempFolder temp_;
  Locations where_{temp_.path()};
  MergeCommandWorld world_{.home = [this] { return Result<fs::path>(temp_.path()); }};
  std::vector<std::pair<fs::path, mode_t>> changed_;
};

TEST_F(PermissionTest, AMergeRefusedByAModeChangesNothing) {
  MakeHistory();
  const std::string transit = Transit().string();
  const std::vector<Case> cases = {
      {"a read-only data file", [&] { Mode(Data("CL.txt"), 0444); }, 2, "Update file not found!\n",
       "cannot open " + Data("CL.txt").string()},
      {"a data file it may not read", [&] { Mode(Data("ZB.txt"), 0200); }, 2, "Update file not found!\n",
       Data("ZB.txt").string()},
      {"a read-only last-update file", [&] { Mode(where_.LastUpdateFile(), 0444); }, 2, "Update file not found!\n",
       where_.LastUpdateFile().string()},
      {"a read-only data folder, US.txt to make", [&] { Mode(where_.DataFolder(), 0555); }, 2,
       "Update file not found!\n", Data("US.txt").string()},
      {"a data folder it may not enter", [&] { Mode(where_.DataFolder(), 0600); }, 2, "Update file not found!\n",
       where_.DataFolder().string()},
      {"a data folder it may not list", [&] { Mode(where_.DataFolder(), 0300); }, 2, "Update file not found!\n",
       where_.DataFolder().string()},
      {"a read-only Dorvane folder", [&] { Mode(where_.DorvaneFolder(), 0555); }, 2, "Update file not found!\n",
       Own("lastupd.jnl").string()},
      {"a symbol file it may not read", [&] { Mode(where_.SymbolFile(), 0200); }, 1, "Symbol file not found!\n",
       where_.SymbolFile().string()},
      {"a transit file it may not read", [&] { Mode(Transit(), 0200); }, 2, "Update file not found!\n", transit},
  };
  ExpectEachRefused(cases, [&] { return Run({transit}); });
}

// With no data folder, a Dorvane folder it may not write to: the data folder
// it would make is named.
TEST_F(PermissionTest, ADataFolderThatCannotBeMadeIsNamed) {
  WriteFile(where_.SymbolFile(), "ZB\r\n");
  WriteFile(Transit(), TransitRow("ZB", "1", "2", "3", "4", "5", "6") + "\r\n");
  const std::vector<Case> cases = {
      {"a read-only Dorvane folder", [&] { Mode(where_.DorvaneFolder(), 0555); }, 2, "Update file not found!\n",
       ": cannot create " + where_.DataFolder().string()},
  };
  ExpectEachRefused(cases, [&] { return Run({Transit().string()}); });
}

TEST_F(PermissionTest, AnUndoRefusedByAModeChangesNothing) {
  MakeHistory();
  ASSERT_EQ(Run({Transit().string()}).status, 0);
  const std::vector<Case> cases = {
      {"a read-only data file", [&] { Mode(Data("CL.txt"), 0444); }, 2, "Undo failed\n",
       "cannot open " + Data("CL.txt").string()},
      {"a data file it may not read", [&] { Mode(Data("ZB.txt"), 0200); }, 3, "Not undone\n",
       "cannot read " + Data("ZB.txt").string()},
      {"a read-only Dorvane folder", [&] { Mode(where_.DorvaneFolder(), 0555); }, 2, "Undo failed\n",
       Own("lastupd.und").string()},
      {"a data folder it may not enter", [&] { Mode(where_.DataFolder(), 0600); }, 3, "Not undone\n",
       "cannot open " + Data("ZB.txt").string()},
      {"a read-only data folder, US.txt to remove", [&] { Mode(where_.DataFolder(), 0555); }, 2, "Undo failed\n",
       Data("US.txt").string()},
  };
  ExpectEachRefused(cases, [&] { return Run({"--undo"}); });
  // The record is still there: once the modes allow it, the undo is done.
  const Outcome undone = Run({"--undo"});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(ReadFile(Data("ZB.txt")), "history\r\n");
  EXPECT_EQ(ReadFile(Data("CL.txt")), "history\r\n");
  EXPECT_FALSE(fs::exists(Data("US.txt")));
}

TEST_F(PermissionTest, ARepairRefusedByAModeChangesNothing) {
  testing::WriteRepairFixture(where_);
  const std::vector<Case> cases = {
      {"a read-only data file", [&] { Mode(DataFilePath(where_, "ZB"), 0444); }, 2, "",
       DataFilePath(where_, "ZB").string()},
      {"a data file it may not read", [&] { Mode(Data("cl.txt"), 0200); }, 2, "", Data("cl.txt").string()},
      {"a read-only Dorvane folder", [&] { Mode(where_.DorvaneFolder(), 0555); }, 2, "",
       Own("lastupd.jnl").string()},
      {"a data folder it may not list", [&] { Mode(where_.DataFolder(), 0300); }, 2, "",
       where_.DataFolder().string()},
  };
  ExpectEachRefused(cases, [&] { return Run({"--repair"}); });
  EXPECT_EQ(Run({"--repair"}).status, 0);
  EXPECT_EQ(ReadFile(DataFilePath(where_, "ZB")), testing::RepairedZb());
}

}  // namespace
}  // namespace varnick
