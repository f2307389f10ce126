#include <gtest/gtest.h>

#include "faulty_file_system.h"
#include "test_files.h"
#include "varnick/engine.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFileSystem;
using testing::Op;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::WriteFile;

class ProvisioningTest : public ::testing::Test {
 protected:
  Status Provision() { return ProvisionDorvaneFolder(EngineContext{where_}, "help", "about"); }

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

// Each operation of a first start failing in turn: the start fails naming
// the cause, or (when the failure changed nothing, as closing a folder only
// looked at) succeeds with the whole set. Either way a document is there
// whole or not at all, and the next start completes the set.
TEST_F(ProvisioningTest, EveryOperationFailingInTurnIsToldAndLeavesNoPartOfADocument) {
  const std::map<std::string, std::string> whole = {
      {"Aboutfil.rtf", "about"}, {"Ahelpfil.rtf", "help"}, {"DVSYMBOL.TXT", ""}, {"Datafile", "<folder>"}};
  FaultyFileSystem counting = FaultyFileSystem::Counting();
  ASSERT_TRUE(ProvisionDorvaneFolder(EngineContext{where_, counting}, "help", "about").ok());
  ASSERT_EQ(Snapshot(where_.DorvaneFolder()), whole);
  const std::string noSpace = std::make_error_code(std::errc::no_space_on_device).message();
  int failed = 0;
  for (int nth = 1; nth <= counting.calls(); ++nth) {
    SCOPED_TRACE("operation " + std::to_string(nth) + " on " + counting.log()[nth - 1].second.string());
    fs::remove_all(where_.DorvaneFolder());
    FaultyFileSystem faulty(Op::Any, nth);
    const Status provisioned = ProvisionDorvaneFolder(EngineContext{where_, faulty}, "help", "about");
    const auto after =
        fs::exists(where_.DorvaneFolder()) ? Snapshot(where_.DorvaneFolder()) : std::map<std::string, std::string>{};
    for (const auto& [name, bytes] : after) {
      ASSERT_TRUE(whole.contains(name)) << name;
      EXPECT_EQ(bytes, whole.at(name)) << name;
    }
    if (provisioned.ok()) {
      EXPECT_EQ(after, whole);
    } else {
      ++failed;
      EXPECT_NE(provisioned.error().cause.find(noSpace), std::string::npos) << provisioned.error().cause;
    }
    ASSERT_TRUE(Provision().ok());
    EXPECT_EQ(Snapshot(where_.DorvaneFolder()), whole);
  }
  EXPECT_GT(failed, counting.calls() / 2);
}

}  // namespace
}  // namespace varnick
