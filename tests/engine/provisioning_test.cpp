#include <gtest/gtest.h>

#include "test_files.h"
#include "varnick/engine.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::WriteFile;

class ProvisioningTest : public ::testing::Test {
 protected:
  Status Provision() { return ProvisionDorvaneFolder(where_, "help", "about"); }

  TempFolder temp_;
  Locations where_{temp_.path()};
};

TEST_F(ProvisioningTest, AFirstStartCreatesTheWholeSet) {
  ASSERT_TRUE(Provision().ok());
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), (std::map<std::string, std::string>{{"Aboutfil.rtf", "about"},
                                                                                   {"Ahelpfil.rtf", "help"},
                                                                                   {"DVSYMBOL.TXT", ""},
                                                                                   {"Datafile", "<folder>"}}));
}

// A user who made the folder and the symbol file before the first start
// gets the rest; nothing that is there changes, in whatever case it is named.
TEST_F(ProvisioningTest, OnlyWhatIsMissingIsCreated) {
  WriteFile(where_.DorvaneFolder() / "dvsymbol.txt", "ZB\r\nCL\r\n");
  WriteFile(where_.DorvaneFolder() / "AHELPFIL.RTF", "my help");
  ASSERT_TRUE(Provision().ok());
  ASSERT_TRUE(Provision().ok());  // and again: nothing to do
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), (std::map<std::string, std::string>{{"AHELPFIL.RTF", "my help"},
                                                                                   {"Aboutfil.rtf", "about"},
                                                                                   {"Datafile", "<folder>"},
                                                                                   {"dvsymbol.txt", "ZB\r\nCL\r\n"}}));
}

#ifndef _WIN32
// A name taken by a link, even to nothing, is left alone: writing the
// document through it would create a file elsewhere.
TEST_F(ProvisioningTest, ALinkInTheWayIsNotFollowed) {
  fs::create_directories(where_.DorvaneFolder());
  fs::create_symlink(temp_.path() / "nowhere", where_.AboutDocument());
  ASSERT_TRUE(Provision().ok());
  EXPECT_TRUE(fs::is_symlink(where_.AboutDocument()));
  EXPECT_FALSE(fs::exists(temp_.path() / "nowhere"));
}
#endif

TEST_F(ProvisioningTest, WhatCannotBeCreatedIsNamed) {
  WriteFile(where_.DataFolder(), "a file where the folder belongs");
  const Status provisioned = Provision();
  ASSERT_FALSE(provisioned.ok());
  EXPECT_EQ(provisioned.error().cause, "cannot create " + where_.DataFolder().string() + ": it is not a folder");
}

}  // namespace
}  // namespace varnick
