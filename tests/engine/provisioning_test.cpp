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
  bool Provision(std::string* cause = nullptr) { return ProvisionDorvaneFolder(where_, "help", "about", cause); }

  TempFolder temp_;
  Locations where_{temp_.path()};
};

TEST_F(ProvisioningTest, AFirstStartCreatesTheWholeSet) {
  ASSERT_TRUE(Provision());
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
  fs::create_symlink(temp_.path() / "nowhere", where_.AboutDocument());
  ASSERT_TRUE(Provision());
  ASSERT_TRUE(Provision());  // and again: nothing to do
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()),
            (std::map<std::string, std::string>{{"AHELPFIL.RTF", "my help"},
                                                {"Aboutfil.rtf", "<link to " + (temp_.path() / "nowhere").generic_string() + ">"},
                                                {"Datafile", "<folder>"},
                                                {"dvsymbol.txt", "ZB\r\nCL\r\n"}}));
  EXPECT_FALSE(fs::exists(temp_.path() / "nowhere"));
}

TEST_F(ProvisioningTest, WhatCannotBeCreatedIsNamed) {
  WriteFile(where_.DataFolder(), "a file where the folder belongs");
  std::string cause;
  EXPECT_FALSE(Provision(&cause));
  EXPECT_EQ(cause, "cannot create " + where_.DataFolder().string() + ": it is not a folder");
}

}  // namespace
}  // namespace varnick
