// The files a look at the history reads: the symbol list, and each data
// file in the held data folder, bounded, hostile ones refused.
#include "history_files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "test_files.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WriteFile;

// Each case goes through SymbolTextOf and back through SymbolsOf and must come back equal. So the
// text must keep commas, edge spaces, CR LF, tabs and quotes inside a symbol, empty symbols, and
// repeated symbols in their order.
TEST(SymbolTextOf, ReadsBackAsTheSameSymbols) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"ZB", "CL"},
      {"", "ZB", ""},
      {"A,B", " lead", "trail ", "line\r\nend", "ta\tb"},
      {"A\"B", "x\"", "ZB", "ZB"},
  };
  for (const std::vector<std::string>& symbols : cases) {
    const Result<std::vector<std::string>> read = SymbolsOf(SymbolTextOf(symbols));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, symbols);
  }
  // An opening quote with no closing one fails, and the message names the symbol by its 1-based
  // place: "ZB" is symbol 1, so the open quote starts symbol 2.
  EXPECT_EQ(SymbolsOf("ZB\r\n\"CL").error().cause, "symbol 2 of the symbol file has no closing quote");
}

// Symbols that differ only in case collapse to the first, so "zb" yields no entry. A listing name
// whose stem matches the symbol's own case wins ("CL" takes CL.TXT over cl.txt), and otherwise any
// case matches ("US" takes us.TXT). A symbol with no entry gets the name symbol + ".txt" marked
// missing, and "../x" does not match the bare x.txt.
TEST(HistoryFilesOf, MatchesNamesAsTheMergeDoes) {
  const std::vector<std::string> symbols{"ZB", "zb", "CL", "es", "NQ", "../x", "US"};
  const std::vector<std::string> listing{"cl.txt", "CL.TXT", "ES.txt", "es.txt", "zb.txt", "ZB.txt", "x.txt",
                                         "us.TXT"};
  const std::vector<HistoryFile> files = HistoryFilesOf(symbols, listing);
  std::vector<std::string> seen;
  for (const HistoryFile& file : files) seen.push_back(file.symbol + ">" + file.name + (file.exists ? "" : " (missing)"));
  EXPECT_EQ(seen, (std::vector<std::string>{"ZB>ZB.txt", "CL>CL.TXT", "es>es.txt", "NQ>NQ.txt (missing)",
                                            "../x>../x.txt (missing)", "US>us.TXT"}));
}

// Fixture: the symbol file holds one symbol so that Session::Open succeeds. Each Read opens a new
// session on the real file system and returns the open error if there is one, or else the result
// of ReadDataFile.
class DataFileTest : public ::testing::Test {
 protected:
  DataFileTest() { WriteFile(where_.SymbolFile(), "ZB\r\n"); }
  Result<std::string> Read(std::string_view name) {
    Session session(RealFileSystem());
    if (Status opened = session.Open(where_); !opened) return opened.error();
    return ReadDataFile(session, name);
  }
  // The full path here is the one the error messages quote.
  std::string Data(const std::string& name) const { return (where_.DataFolder() / name).string(); }

  TempFolder temp_;
  // where_ is declared after temp_, so it is built from a folder that already exists; members
  // initialise in declaration order.
  Locations where_{temp_.path()};
};

TEST_F(DataFileTest, ReadsAFileOrSaysWhyNot) {
  WriteFile(where_.DataFolder() / "ZB.txt", "08/21/2000,1,2,1,2,3,4\r\n");
  EXPECT_EQ(testing::ValueOf(Read("ZB.txt")), "08/21/2000,1,2,1,2,3,4\r\n");
  // A missing file's cause is its path followed by the system's own message.
  EXPECT_EQ(testing::CauseOf(Read("CL.txt")), "cannot read " + Data("CL.txt") + ": No such file or directory");
}

TEST_F(DataFileTest, RefusesAFileLargerThanAnyHistory) {
  WriteFile(where_.DataFolder() / "ZB.txt", "");
  // Growing the file with resize_file writes no bytes yet gives a size one past
  // kMostDataFileBytes, so the size check alone must refuse it.
  fs::resize_file(where_.DataFolder() / "ZB.txt", kMostDataFileBytes + 1);  // sparse: nothing written
  EXPECT_EQ(testing::CauseOf(Read("ZB.txt")),
            "cannot read " + Data("ZB.txt") + ": it is larger than 64 MiB, more than any history");
}

#ifndef _WIN32
// A FIFO is refused as not regular, and a directory gets the system's message. A link is followed
// only when its target stays in the data folder: OUT.txt leads to the temp folder and IN.txt to
// ZB.txt beside it.
TEST_F(DataFileTest, RefusesAFifoALinkOutOfTheFolderAndAFolder) {
  WriteFile(temp_.path() / "elsewhere.txt", "secret\r\n");
  fs::create_directories(where_.DataFolder() / "DIR.txt");
  // ASSERT stops the test if the FIFO cannot be made, since the checks after it would mean
  // nothing.
  ASSERT_EQ(::mkfifo((where_.DataFolder() / "FIFO.txt").c_str(), 0600), 0);
  fs::create_symlink(temp_.path() / "elsewhere.txt", where_.DataFolder() / "OUT.txt");
  WriteFile(where_.DataFolder() / "ZB.txt", "inside\r\n");
  // The relative target resolves against the link's own folder, so IN.txt stays inside.
  fs::create_symlink("ZB.txt", where_.DataFolder() / "IN.txt");
  EXPECT_EQ(testing::CauseOf(Read("FIFO.txt")), "cannot read " + Data("FIFO.txt") + ": not a regular file");
  EXPECT_EQ(testing::CauseOf(Read("OUT.txt")),
            "cannot read " + Data("OUT.txt") + ": it is a link that leads out of its folder");
  EXPECT_EQ(testing::CauseOf(Read("DIR.txt")), "cannot read " + Data("DIR.txt") + ": Is a directory");
  EXPECT_EQ(testing::ValueOf(Read("IN.txt")), "inside\r\n");
}
#endif

}  // namespace
}  // namespace varnick
