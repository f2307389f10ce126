#include "journal.h"

#include <gtest/gtest.h>

#include "ascii_case.h"
#include "merge_fixture.h"
#include "test_files.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::WriteFile;

TEST(Journal, EncodesAnyNameAndContentAndDecodesThemBack) {
  Journal journal;
  journal.transit = "08202000.txt";
  journal.lastUpdate = "lastupd.txt";
  journal.lastUpdateBefore = std::string("0819\n2000.txt\r\n\0end", 19);
  journal.lastUpdateAfter = "08202000.txt\r\n";
  journal.files = {{"Datafile/a b\nc.txt", false, 1234567890123, 1234567890200, 0x0123456789abcdef},
                   {"Datafile/ZB.txt", true, 0, 55, 7}};
  const std::string text = EncodeJournal(journal);
  EXPECT_EQ(text.substr(0, text.find('\n', 48) + 1),
            "Varnick merge journal 3\ntransit 12:08202000.txt\nlast-update 11:lastupd.txt\n");
  EXPECT_TRUE(text.ends_with("after 14:08202000.txt\r\n\ngrown 1234567890123 1234567890200 0123456789abcdef "
                             "18:Datafile/a b\nc.txt\ncreated 55 0000000000000007 15:Datafile/ZB.txt\nend 2\n"));

  std::string problem;
  const auto decoded = DecodeJournal(text, "/home/u/Dorvane");
  ASSERT_TRUE(testing::Succeeds(decoded));
  EXPECT_EQ(decoded->transit, journal.transit);
  EXPECT_EQ(decoded->lastUpdate, journal.lastUpdate);
  EXPECT_EQ(decoded->lastUpdateBefore, journal.lastUpdateBefore);
  EXPECT_EQ(decoded->lastUpdateAfter, journal.lastUpdateAfter);
  ASSERT_EQ(decoded->files.size(), 2u);
  EXPECT_EQ(decoded->files[0].path, journal.files[0].path);
  EXPECT_EQ(decoded->files[0].size, 1234567890123u);
  EXPECT_EQ(decoded->files[0].sizeAfter, 1234567890200u);
  EXPECT_EQ(decoded->files[1].sizeAfter, 55u);
  EXPECT_EQ(decoded->files[0].gained, 0x0123456789abcdefu);
  EXPECT_EQ(decoded->files[1].gained, 7u);
  EXPECT_FALSE(decoded->files[0].created);
  EXPECT_TRUE(decoded->files[1].created);
}

TEST(Journal, AnythingButAWholeJournalIsRejected) {
  const std::string head = "Varnick merge journal 3\ntransit 0:\n";
  const std::string lastUpdate = "last-update 11:lastupd.txt\nbefore none\nafter 0:\n";
  const std::string created = "created 0 0123456789abcdef 11:Datafile/ZB\n";
  const std::string whole = head + lastUpdate + created + "end 1\n";
  std::string problem;
  ASSERT_TRUE(testing::Succeeds(DecodeJournal(whole, "/d")));
  // Unfinished: the start of a journal, as a write cut off leaves it.
  const struct {
    std::string text;
    bool unfinished;
  } damaged[] = {
      {"", true},
      {whole.substr(0, whole.size() - 1), true},            // cut short
      {whole.substr(0, whole.find("end")), true},           // no end line
      {whole.substr(0, 30) + std::string(40, '\0'), true},  // zeros where the rest was never written
      {head + "last-update 90:lastupd.txt\nbefore none\nafter 0:\nend 0\n", true},  // length past the end
      {whole + "x", false},                                                         // trailing bytes
      {"Varnick merge journal 4\n" + whole.substr(24), false},                      // another version
      {head + lastUpdate + created + "end 2\n", false},                             // wrong count
      {head + lastUpdate + "grown -1 0 0123456789abcdef 11:Datafile/ZB\nend 1\n", false},
      {head + lastUpdate + "created 0123456789abcdef 11:Datafile/ZB\nend 1\n", false},  // no size after
      {head + lastUpdate + "created 0 11:Datafile/ZB\nend 1\n", false},                 // no checksum
      {head + lastUpdate + "created 0 0123456789abcdeg 11:Datafile/ZB\nend 1\n", false},
      {head + "last-update 11:lastupd.txt\nbefore none\nend 0\n", false},  // no after line
      {"Varnick merge journal 3\n" + lastUpdate + "end 0\n", false},       // no transit line
      {whole.substr(0, 30) + "x" + std::string(40, '\0'), false},
  };
  for (const auto& [text, unfinished] : damaged) {
    SCOPED_TRACE(text);
    problem = testing::CauseOf(DecodeJournal(text, "/d"));
    EXPECT_EQ(problem, text.starts_with("Varnick merge journal 3\n") ? "it is damaged or incomplete"
                                                                     : "it is not a merge journal of this version");
    EXPECT_EQ(IsUnfinishedJournal(text), unfinished);
  }
  EXPECT_FALSE(IsUnfinishedJournal(whole));
  // The version before checksums is still read, and has none.
  const auto version2 = DecodeJournal("Varnick merge journal 2\ntransit 0:\n" + lastUpdate +
                                          "created 0 11:Datafile/ZB\nend 1\n",
                                      "/d");
  ASSERT_TRUE(testing::Succeeds(version2));
  EXPECT_FALSE(version2->files[0].gained);
  for (std::size_t size = 0; size < whole.size(); ++size) EXPECT_TRUE(IsUnfinishedJournal(whole.substr(0, size)));
}

// A journal can name only the last-update file and the data files of the
// folder it lies in: anything else, planted or left by a run elsewhere, is
// refused before anything is changed.
TEST(Journal, NamesOutsideItsFolderAreRefused) {
#ifdef _WIN32
  const std::string kHome = "C:/home/u";
#else
  const std::string kHome = "/home/u";
#endif
  const auto version2 = [](std::string_view lastUpdate, std::string_view file) {
    Journal journal;
    journal.lastUpdate = lastUpdate;
    journal.files = {{std::string(file), false, 3, 0, {}}};
    return EncodeJournal(journal);
  };
  const auto version1 = [](std::string_view lastUpdate, std::string_view file) {
    const auto field = [](std::string_view text) { return std::to_string(text.size()) + ":" + std::string(text); };
    return "Varnick merge journal 1\nlast-update " + field(lastUpdate) + "\nbefore none\ngrown 3 " + field(file) +
           "\nend 1\n";
  };
  const struct {
    std::string journal;
    std::string refused;  // empty: taken
  } cases[] = {
      {version2("lastupd.txt", "Datafile/ZB.txt"), ""},
      {version2("LASTUPD.TXT", "datafile/ZB.txt"), ""},
      {version2("../victims/c", "Datafile/ZB.txt"), "../victims/c"},
      {version2("lastupd.txt", "../victims/a"), "../victims/a"},
      {version2("lastupd.txt", "Datafile/../../victims/a"), "Datafile/../../victims/a"},
      {version2("lastupd.txt", "Datafile/./ZB.txt"), "Datafile/./ZB.txt"},
      {version2("lastupd.txt", "/etc/passwd"), "/etc/passwd"},
      {version2("lastupd.txt", "C:\\victims\\a"), "C:\\victims\\a"},
      {version2("lastupd.txt", "C:a"), "C:a"},
      {version2("lastupd.txt", "Datafile\\..\\x"), "Datafile\\..\\x"},
      {version2("lastupd.txt", "Datafile/sub/ZB.txt"), "Datafile/sub/ZB.txt"},
      {version2("lastupd.txt", "Datafile//ZB.txt"), "Datafile//ZB.txt"},
      {version2("lastupd.txt", "Datafile"), "Datafile"},
      {version2("lastupd.txt", "DVSYMBOL.TXT"), "DVSYMBOL.TXT"},
      {version2("Datafile/ZB.txt", "Datafile/ZB.txt"), "Datafile/ZB.txt"},
      {version2("lastupd.txt", std::string("Datafile/ZB\0", 12)), std::string("Datafile/ZB\0", 12)},
      // Version 1 named files by absolute path: taken only inside the folder.
      {version1(kHome + "/Dorvane/lastupd.txt", kHome + "/Dorvane/Datafile/ZB.txt"), ""},
      {version1(kHome + "/Dorvane/lastupd.txt", kHome + "/old/Datafile/ZB.txt"), kHome + "/old/Datafile/ZB.txt"},
      {version1(kHome + "/Dorvane/lastupd.txt", kHome + "/Dorvane/../victims/a"), kHome + "/Dorvane/../victims/a"},
      {version1("Dorvane/lastupd.txt", "Dorvane/Datafile/ZB.txt"), "Dorvane/lastupd.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal);
    const auto decoded = DecodeJournal(c.journal, kHome + "/Dorvane");
    const std::string problem = testing::CauseOf(decoded);
    if (c.refused.empty()) {
      ASSERT_TRUE(decoded) << problem;
      EXPECT_TRUE(EqualsIgnoringCase(decoded->lastUpdate, "lastupd.txt"));
      EXPECT_EQ(decoded->files.at(0).path.substr(decoded->files.at(0).path.find('/')), "/ZB.txt");
    } else {
      EXPECT_FALSE(decoded);
      EXPECT_EQ(problem, "it names " + c.refused +
                             ", which is not the last-update file or a data file of " + kHome + "/Dorvane");
    }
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
  journal.lastUpdate = "lastupd.txt";
  journal.lastUpdateBefore = ReadFile(where_.LastUpdateFile());
  journal.files = {{"Datafile/ZB.txt", false, fs::file_size(DataFilePath(where_, "ZB")), 0, {}},
                   {"Datafile/US.txt", true, 0, 0, {}},
                   {"Datafile/ED.txt", true, 0, 0, {}}};  // never created
  WriteFile(journal_, EncodeJournal(journal));
  WriteFile(DataFilePath(where_, "ZB"), ReadFile(DataFilePath(where_, "ZB")) + "08/20/2000,1,2,3,4,5");  // torn
  WriteFile(DataFilePath(where_, "US"), "08/20/2000,1,2,3,4,5,6\r\n");
  WriteFile(where_.LastUpdateFile(), "08202000.txt\r\n");
  WriteFile(where_.DorvaneFolder() / ".lastupd.new", "0820");

  std::string cause;
  ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(where_)));
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
}

TEST_F(RecoveryTest, ALastUpdateFileThatDidNotExistIsRemoved) {
  fs::remove(where_.LastUpdateFile());
  const auto before = Snapshot(where_.DorvaneFolder());
  Journal journal;
  journal.lastUpdate = "lastupd.txt";
  WriteFile(journal_, EncodeJournal(journal));
  WriteFile(where_.LastUpdateFile(), "08202000.txt\r\n");
  ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(where_)));
  EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
}

// A journal cut off while it was written, before any file was touched, is
// removed, and nothing else changes.
TEST_F(RecoveryTest, AnUnfinishedJournalIsRemoved) {
  const auto before = Snapshot(where_.DorvaneFolder());
  Journal journal;
  journal.transit = "08202000.txt";
  journal.lastUpdate = "lastupd.txt";
  journal.lastUpdateBefore = ReadFile(where_.LastUpdateFile());
  journal.files = {{"Datafile/ZB.txt", false, 0, 0, {}}};  // applied, it would empty ZB.txt
  const std::string text = EncodeJournal(journal);
  for (const std::string& unfinished : {text.substr(0, text.size() - 2), text.substr(0, 9) + std::string(9, '\0')}) {
    WriteFile(journal_, unfinished);
    const auto notice = RecoverInterruptedRun(where_);
    ASSERT_TRUE(testing::Succeeds(notice));
    EXPECT_EQ(*notice, "an interrupted merge had changed nothing: merge it again");
    EXPECT_EQ(Snapshot(where_.DorvaneFolder()), before);
  }
}

// A journal that can't be read or applied stops every run, and changes
// nothing, until someone looks at it.
TEST_F(RecoveryTest, AJournalThatCannotBeAppliedFailsTheRunAndChangesNothing) {
  Journal shorter;
  shorter.lastUpdate = "lastupd.txt";
  shorter.files = {{"Datafile/ZB.txt", false, 1000000, 0, {}}};
  Journal missing;
  missing.lastUpdate = "lastupd.txt";
  missing.files = {{"Datafile/GONE.txt", false, 0, 0, {}}, {"Datafile/ZB.txt", false, 0, 0, {}}};
  const struct {
    std::string journal;
    std::string problem;
  } cases[] = {
      {"Not a merge journal\n", "it is not a merge journal of this version"},
      {EncodeJournal(shorter) + "x", "it is damaged or incomplete"},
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
  EXPECT_EQ(testing::CauseOf(RecoverInterruptedRun(where_)), "cannot roll back the interrupted merge recorded in " + journal_.string() +
                       ": cannot read it: Is a directory");
}

TEST_F(RecoveryTest, NothingToDoWithoutAJournalOrEvenADorvaneFolder) {
  EXPECT_TRUE(testing::Succeeds(RecoverInterruptedRun(where_)));
  EXPECT_TRUE(testing::Succeeds(RecoverInterruptedRun(Locations{temp_.path() / "nowhere"})));
}

}  // namespace
}  // namespace varnick

namespace varnick {
namespace {

// One merge at a time: while another holds the lock, its journal is a live
// one, not one left behind, and a second merge must not start.
TEST_F(RecoveryTest, WhileAnotherMergeRunsNothingIsRolledBackOrMerged) {
  Journal live;
  live.lastUpdate = "lastupd.txt";
  live.files = {{"Datafile/ZB.txt", false, 0, 0, {}}};
  WriteFile(journal_, EncodeJournal(live));
  const auto before = testing::Snapshot(where_.DorvaneFolder());

  FileHandle lock = kNoFile;
  FileHandle folder = kNoFile;
  ASSERT_FALSE(RealFileSystem().OpenFolder(where_.DorvaneFolder(), folder));
  ASSERT_FALSE(RealFileSystem().LockIn(folder, lock));
  RealFileSystem().Close(folder);
  std::string cause;
  EXPECT_TRUE(testing::Succeeds(RecoverInterruptedRun(where_)));
  const UpdateResult result = RunUpdate(where_, transit_, "08202000", nullptr);
  EXPECT_EQ(result.Message(), "Update file not found!");
  EXPECT_EQ(result.cause, "another merge into " + where_.DorvaneFolder().string() + " is running");
  RealFileSystem().Close(lock);  // on Windows the lock is a file, gone once closed
  EXPECT_EQ(testing::Snapshot(where_.DorvaneFolder()), before);

  // Once it has ended (here: cut off), its journal is rolled back.
  ASSERT_TRUE(testing::Succeeds(RecoverInterruptedRun(where_)));
  EXPECT_FALSE(fs::exists(journal_));
  EXPECT_EQ(ReadFile(DataFilePath(where_, "ZB")), "");
}

}  // namespace
}  // namespace varnick
