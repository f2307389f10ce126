// The journal's text form: encoded and decoded back, anything but a whole
// journal of a version this build reads refused, and names outside its
// folder refused.
#include "journal.h"

#include <gtest/gtest.h>

#include "ascii_case.h"
#include "test_files.h"

namespace varnick {
namespace {

TEST(Journal, EncodesAnyNameAndContentAndDecodesThemBack) {
  Journal journal;
  journal.transit = "08202000.txt";
  journal.lastUpdate = "lastupd.txt";
  journal.lastUpdateBefore = std::string("0819\n2000.txt\r\n\0end", 19);
  journal.lastUpdateAfter = "08202000.txt\r\n";
  journal.files = {{"Datafile/a b\nc.txt", false, 1234567890123, 1234567890200, 0x0123456789abcdef},
                   {"Datafile/ZB.txt", true, 0, 55, 7}};
  journal.files[0].lines = 3;
  journal.files[1].lines = 1;
  const std::string text = EncodeJournal(journal);
  EXPECT_EQ(text.substr(0, text.find('\n', 48) + 1),
            "Varnick merge journal 5\nmerge 12:08202000.txt\nlast-update 11:lastupd.txt\n");
  EXPECT_TRUE(text.ends_with("after 14:08202000.txt\r\n\nappend 1234567890123 1234567890200 3 0123456789abcdef "
                             "18:Datafile/a b\nc.txt\ncreate 55 1 0000000000000007 15:Datafile/ZB.txt\nend 2\n"))
      << text;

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
  EXPECT_EQ(decoded->files[0].lines, 3u);
  EXPECT_EQ(decoded->files[1].lines, 1u);
  EXPECT_FALSE(decoded->files[0].created);
  EXPECT_TRUE(decoded->files[1].created);
  EXPECT_FALSE(AddedNoLine(*decoded));
  // Every start of it is an unfinished journal, never a damaged one.
  for (std::size_t size = 0; size < text.size(); ++size) EXPECT_TRUE(IsUnfinishedJournal(text.substr(0, size)));
  EXPECT_FALSE(IsUnfinishedJournal(text));
}

TEST(Journal, AnythingButAWholeJournalIsRejected) {
  const std::string head = "Varnick merge journal 3\ntransit 0:\n";
  const std::string lastUpdate = "last-update 11:lastupd.txt\nbefore none\nafter 0:\n";
  const std::string created = "created 0 0123456789abcdef 11:Datafile/ZB\n";
  const std::string whole = head + lastUpdate + created + "end 1\n";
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
      {head + "last-update 90:lastupd.txt\nbefore none\nafter 0:\n", true},  // length past the end
      // Damaged: the end line is there, so the writing was done.
      {head + "last-update 90:lastupd.txt\nbefore none\nafter 0:\nend 0\n", false},  // length past the end
      {head + "last-update 90:lastupd.txt\nbefore none\nafter 0:\nend 0\n" + std::string(9, '\0'), false},
      {whole + std::string(9, '\0'), false},
      {whole + "x", false},                                                         // trailing bytes
      {"Varnick merge journal 6\n" + whole.substr(24), false},                      // another version
      {"Varnick merge journal 1\nlast-update 11:lastupd.txt\nbefore none\nend 0\n", false},  // never released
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
    const std::string problem = testing::CauseOf(DecodeJournal(text, "/d"));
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


// A repair's journal keeps each file's old content whole, and is refused
// when that content is not what its size and checksum say.
TEST(Journal, ARepairKeepsTheOldContentOfEachFile) {
  Journal journal;
  journal.repair = true;
  journal.repaired = "ZB.txt";
  Journal::File file;
  file.path = "Datafile/ZB.txt";
  file.replaced = true;
  file.bytesBefore = std::string("a\r\n\r\nb\0", 7);
  file.size = 7;
  file.checksumBefore = 0xb4aba7dd3e97b8f5;  // XXH3 of those bytes
  file.sizeAfter = 5;
  file.gained = 0x0123456789abcdef;
  journal.files = {file};
  const std::string text = EncodeJournal(journal);
  EXPECT_EQ(text, std::string("Varnick merge journal 5\nrepair 6:ZB.txt\nrewrite 7 b4aba7dd3e97b8f5 5 "
                              "0123456789abcdef 15:Datafile/ZB.txt 7:a\r\n\r\nb\0\nend 1\n", 121));
  const auto decoded = DecodeJournal(text, "/d");
  ASSERT_TRUE(testing::Succeeds(decoded));
  EXPECT_TRUE(decoded->repair);
  EXPECT_EQ(decoded->repaired, "ZB.txt");
  EXPECT_EQ(decoded->transit, "");
  EXPECT_EQ(decoded->lastUpdate, "");
  ASSERT_EQ(decoded->files.size(), 1u);
  const Journal::File& back = decoded->files[0];
  EXPECT_TRUE(back.replaced);
  EXPECT_EQ(back.path, file.path);
  EXPECT_EQ(back.bytesBefore, file.bytesBefore);
  EXPECT_EQ(back.size, 7u);
  EXPECT_EQ(back.sizeAfter, 5u);
  EXPECT_EQ(back.checksumBefore, file.checksumBefore);
  EXPECT_EQ(back.gained, file.gained);

  const struct {
    std::string text;
    std::string cause;  // empty: an unfinished one
  } damaged[] = {
      {text.substr(0, text.size() - 4), ""},
      {text.substr(0, 40), ""},
      {text.substr(0, 60) + std::string(30, '\0'), ""},
      {std::string(text).replace(text.find("b4ab"), 1, "c"), "it is damaged or incomplete"},     // old content differs
      {std::string(text).replace(text.find(" 7:"), 3, " 6:"), "it is damaged or incomplete"},    // shorter than its size
      {std::string(text).replace(text.find(" 7:"), 3, " 99:"), "it is damaged or incomplete"},   // past the end line
      {std::string(text).replace(text.find("rewrite"), 7, "append "), "it is damaged or incomplete"},  // a merge's edit
      {std::string(text).replace(text.find("Datafile/ZB.txt"), 15, "../victims/.txt"),
       "it names ../victims/.txt, which is not the last-update file or a data file of /d"},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.text);
    const auto result = DecodeJournal(c.text, "/d");
    EXPECT_FALSE(result);
    if (!c.cause.empty()) {
      EXPECT_EQ(testing::CauseOf(result), c.cause);
    }
    EXPECT_EQ(IsUnfinishedJournal(c.text), c.cause.empty());
    EXPECT_TRUE(IsRepairJournalStart(c.text));
  }
}

}  // namespace
}  // namespace varnick
