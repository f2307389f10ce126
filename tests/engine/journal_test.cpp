#include "journal.h"

#include <gtest/gtest.h>

#include "merge_fixture.h"
#include "test_files.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::WriteFile;

TEST(Journal, EncodesAnyPathAndContentAndDecodesThemBack) {
  Journal journal;
  journal.lastUpdate = "/home/u/Dorvane/lastupd.txt";
  journal.lastUpdateBefore = std::string("0819\n2000.txt\r\n\0end", 19);
  journal.files = {{"/home/u/a b\nc/ZB.txt", false, 1234567890123}, {"/home/u/d:e/CL.txt", true, 0}};
  const std::string text = EncodeJournal(journal);
  EXPECT_EQ(text.substr(0, text.find('\n', 24) + 1),
            "Varnick merge journal 1\nlast-update 27:/home/u/Dorvane/lastupd.txt\n");
  EXPECT_TRUE(text.ends_with("grown 1234567890123 20:/home/u/a b\nc/ZB.txt\ncreated 18:/home/u/d:e/CL.txt\nend 2\n"));

  std::string problem;
  const auto decoded = DecodeJournal(text, problem);
  ASSERT_TRUE(decoded) << problem;
  EXPECT_EQ(decoded->lastUpdate, journal.lastUpdate);
  EXPECT_EQ(decoded->lastUpdateBefore, journal.lastUpdateBefore);
  ASSERT_EQ(decoded->files.size(), 2u);
  EXPECT_EQ(decoded->files[0].path, journal.files[0].path);
  EXPECT_EQ(decoded->files[0].size, 1234567890123u);
  EXPECT_FALSE(decoded->files[0].created);
  EXPECT_TRUE(decoded->files[1].created);
}

TEST(Journal, AnythingButAWholeJournalIsRejected) {
  const std::string whole = "Varnick merge journal 1\nlast-update 3:/lu\nbefore none\ncreated 2:/a\nend 1\n";
  std::string problem;
  ASSERT_TRUE(DecodeJournal(whole, problem));
  const std::string damaged[] = {
      "",
      whole.substr(0, whole.size() - 1),                  // cut short
      whole.substr(0, whole.find("end")),                 // no end line
      whole + "x",                                        // trailing bytes
      "Varnick merge journal 2\n" + whole.substr(24),     // another version
      "Varnick merge journal 1\nlast-update 9:/lu\nbefore none\nend 0\n",  // length past the end
      "Varnick merge journal 1\nlast-update 3:/lu\nbefore none\ncreated 2:/a\nend 2\n",  // wrong count
      "Varnick merge journal 1\nlast-update 3:/lu\nbefore none\ngrown -1 2:/a\nend 1\n",
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(DecodeJournal(text, problem));
    EXPECT_EQ(problem, text.starts_with("Varnick merge journal 1\n") ? "it is damaged or incomplete"
                                                                     : "it is not a merge journal of this version");
  }
}

class RecoveryTest : public ::testing::Test {
 protected:
  RecoveryTest() { transit_ = testing::WriteMergeFixture(where_); }

  TempFolder temp_;
  Locations where_{temp_.path()};
  std::string transit_;
  fs::path journal_ = where_.DorvaneFolder() / "lastupd.jnl";
};

TEST_F(RecoveryTest, RollsBackWhatTheJournalNamesAndRestoresTheLastUpdateFile) {
  const auto before = Snapshot(where_.DorvaneFolder());
  Journal journal;
  journal.lastUpdate = where_.LastUpdateFile();
  journal.lastUpdateBefore = ReadFile(where_.LastUpdateFile());
  journal.files = {{PathText(DataFilePath(where_, "ZB")), false, fs::file_size(DataFilePath(where_, "ZB"))},
                   {PathText(DataFilePath(where_, "US")), true, 0},
                   {PathText(DataFilePath(where_, "ED")), true, 0}};  // never created
  WriteFile(journal_, EncodeJournal(journal));
  WriteFile(DataFilePath(where_, "ZB"), ReadFile(DataFilePath(where_, "ZB")) + "08/20/2000,1,2,3,4,5");  // torn
  WriteFile(DataFilePath(where_, "US"), "08/20/2000,1,2,3,4,5,6\r\n");
  WriteFile(where_.LastUpdateFile(), "08202000.txt\r\n");
  WriteFile(where_.DorvaneFolder() / ".lastupd.new", "0820");

  std::string cause;
  ASSERT_TRUE(RecoverInterruptedRun(where_, &cause)) << cause;
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
}

TEST_F(RecoveryTest, ALastUpdateFileThatDidNotExistIsRemoved) {
  fs::remove(where_.LastUpdateFile());
  const auto before = Snapshot(where_.DorvaneFolder());
  Journal journal;
  journal.lastUpdate = where_.LastUpdateFile();
  WriteFile(journal_, EncodeJournal(journal));
  WriteFile(where_.LastUpdateFile(), "08202000.txt\r\n");
  ASSERT_TRUE(RecoverInterruptedRun(where_, nullptr));
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
}

// A journal that can't be read or applied stops every run, and changes
// nothing, until someone looks at it.
TEST_F(RecoveryTest, AJournalThatCannotBeAppliedFailsTheRunAndChangesNothing) {
  Journal shorter;
  shorter.lastUpdate = where_.LastUpdateFile();
  shorter.files = {{PathText(DataFilePath(where_, "ZB")), false, 1000000}};
  Journal missing;
  missing.lastUpdate = where_.LastUpdateFile();
  missing.files = {{PathText(DataFilePath(where_, "GONE")), false, 0}, {PathText(DataFilePath(where_, "ZB")), false, 0}};
  const struct {
    std::string journal;
    std::string problem;
  } cases[] = {
      {"Varnick merge", "it is not a merge journal of this version"},
      {EncodeJournal(shorter).substr(0, 40), "it is damaged or incomplete"},
      {EncodeJournal(shorter), DataFilePath(where_, "ZB").string() + " is shorter than before the merge"},
      {EncodeJournal(missing), DataFilePath(where_, "GONE").string() + " is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    WriteFile(journal_, c.journal);
    const auto before = Snapshot(where_.DorvaneFolder());
    const UpdateResult result = RunUpdate(where_, transit_, "08202000", nullptr);
    EXPECT_EQ(result.Message(), "Update file not found!");
    EXPECT_EQ(result.cause,
              "cannot roll back the interrupted merge recorded in " + journal_.string() + ": " + c.problem);
    EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
  }
}

TEST_F(RecoveryTest, AJournalThatIsAFolderCannotBeRead) {
  fs::create_directory(journal_);
  std::string cause;
  EXPECT_FALSE(RecoverInterruptedRun(where_, &cause));
  EXPECT_EQ(cause, "cannot roll back the interrupted merge recorded in " + journal_.string() +
                       ": cannot read it: Is a directory");
}

TEST_F(RecoveryTest, NothingToDoWithoutAJournalOrEvenADorvaneFolder) {
  EXPECT_TRUE(RecoverInterruptedRun(where_, nullptr));
  EXPECT_TRUE(RecoverInterruptedRun(Locations{temp_.path() / "nowhere"}, nullptr));
}

}  // namespace
}  // namespace varnick

namespace varnick {
namespace {

// One merge at a time: while another holds the lock, its journal is a live
// one, not one left behind, and a second merge must not start.
TEST_F(RecoveryTest, WhileAnotherMergeRunsNothingIsRolledBackOrMerged) {
  Journal live;
  live.lastUpdate = where_.LastUpdateFile();
  live.files = {{PathText(DataFilePath(where_, "ZB")), false, 0}};
  WriteFile(journal_, EncodeJournal(live));
  const auto before = testing::Snapshot(where_.DorvaneFolder());

  FileHandle lock = kNoFile;
  ASSERT_FALSE(RealFileSystem().Lock(where_.DorvaneFolder(), lock));
  std::string cause;
  EXPECT_TRUE(RecoverInterruptedRun(where_, &cause)) << cause;
  const UpdateResult result = RunUpdate(where_, transit_, "08202000", nullptr);
  EXPECT_EQ(result.Message(), "Update file not found!");
  EXPECT_EQ(result.cause, "another merge into " + where_.DorvaneFolder().string() + " is running");
  RealFileSystem().Close(lock);  // on Windows the lock is a file, gone once closed
  EXPECT_EQ(testing::Snapshot(where_.DorvaneFolder()), before);

  // Once it has ended (here: cut off), its journal is rolled back.
  ASSERT_TRUE(RecoverInterruptedRun(where_, &cause)) << cause;
  EXPECT_FALSE(fs::exists(journal_));
  EXPECT_EQ(ReadFile(DataFilePath(where_, "ZB")), "");
}

}  // namespace
}  // namespace varnick
