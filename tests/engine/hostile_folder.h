// A Dorvane folder for the tests that plant things in it, with files
// outside it (the victims) that no run may ever change.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "test_files.h"
#include "transit_rows.h"
#include "varnick/engine.h"

namespace varnick::testing {

// TransitRow formats one row of the transit file for each symbol; kZbRecord and kClRecord are the
// lines a merge of those rows is expected to write into the ZB and CL data files.
inline const std::string kZbRow = TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211");
inline const std::string kClRow = TransitRow("CL", "23.45", "24.00", "23.00", "23.50", "10000", "5");
inline const std::string kZbRecord = "08/20/2000,105.5,106.0312,104.25,105.9688,1520,30211\r\n";
inline const std::string kClRecord = "08/20/2000,23.45,24.00,23.00,23.50,10000,5\r\n";

// Length-prefixed text as the journal writes names and contents, e.g. Field("ZB") gives "2:ZB".
inline std::string Field(std::string_view text) { return std::to_string(text.size()) + ":" + std::string(text); }

class HostileFolderTest : public ::testing::Test {
 public:
  // ZB has a data file and CL has none, so one merge both appends and creates; victims a, b and c
  // lie outside the home folder.
  HostileFolderTest() {
    WriteFile(where_.SymbolFile(), "ZB\r\nCL\r\n");
    WriteFile(where_.LastUpdateFile(), "08192000.txt\r\n");
    WriteFile(DataFilePath(where_, "ZB"), "history\r\n");
    WriteFile(transit_, kZbRow + "\r\n" + kClRow + "\r\n");
    for (const char* name : {"a", "b", "c"}) WriteFile(victims_ / name, std::string("victim ") + name + "\n");
  }

  UpdateResult Merge() { return RunUpdate(EngineContext{where_}, transit_.string(), "08202000", nullptr); }

  // The run fails with `outcome` and `cause`, and nothing anywhere under
  // the temporary folder changes.
  void ExpectRefused(std::string_view outcome, const std::string& cause) {
    // The snapshot covers the whole temporary folder, so victims, quotes and any planted journal
    // must all stay unchanged.
    const auto before = Snapshot(temp_.path());
    const UpdateResult result = Merge();
    EXPECT_EQ(result.Message(), outcome);
    EXPECT_EQ(result.cause, cause);
    EXPECT_EQ(Snapshot(temp_.path()), before);
  }

  void ExpectMergedOnce() { ExpectMergedOnce(Merge()); }
  void ExpectMergedOnce(const UpdateResult& result) {
    ASSERT_TRUE(result.ok()) << result.cause;
    EXPECT_EQ(ReadFile(DataFilePath(where_, "ZB")), "history\r\n" + kZbRecord);
    EXPECT_EQ(ReadFile(DataFilePath(where_, "CL")), kClRecord);
    EXPECT_EQ(ReadFile(where_.LastUpdateFile()), "08202000.txt\r\n");
  }

  TempFolder temp_;
  // The home folder sits beside quotes and victims, so a name like "../victims/a" inside it leads
  // to a victim.
  Locations where_{temp_.path() / "home"};
  std::filesystem::path transit_ = temp_.path() / "quotes" / "08202000.txt";
  std::filesystem::path victims_ = temp_.path() / "victims";
  std::filesystem::path journal_ = where_.DorvaneFolder() / "lastupd.jnl";
};

}  // namespace varnick::testing
