// varnick-merge's command line, run in this process: arguments in; exit
// status, output, causes and the files afterwards out.
#include "command_outcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "test_files.h"
#include "transit_rows.h"
#include "varnick/engine.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RestoreSnapshot;
using testing::Snapshot;
using testing::TempFolder;
using testing::TransitRow;
using testing::WriteFile;

using Outcome = testing::CommandOutcome;

class MergeCommandTest : public ::testing::Test {
 protected:
  // Bare transit names are looked up in the current folder.
  void SetUp() override {
    started_ = fs::current_path();
    fs::current_path(temp_.path());
  }
  void TearDown() override { fs::current_path(started_); }

  // Runs the command with `arguments` as they stand.
  Outcome Run(const std::vector<std::string>& arguments) { return testing::RunCommand(arguments, world_); }
  // The same with --root naming the temporary folder, on every system.
  Outcome Merge(std::vector<std::string> arguments) {
    return testing::RunCommandIn(temp_.path(), std::move(arguments), world_);
  }
  fs::path Dorvane() const { return temp_.path() / "Dorvane"; }
  fs::path DataFile() const { return Dorvane() / "Datafile" / "ZB.txt"; }
  fs::path LastUpdate() const { return Dorvane() / "lastupd.txt"; }
  static std::string Record(const std::string& date) {
    return date + ",105.5,106.0312,104.25,105.9688,1520,30211\r\n";
  }
  static std::string Row() { return TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211"); }
  // A history of ZB without a last-update file, and transit files of ZB
  // for several days in the temporary folder.
  void MakeHistory() {
    WriteFile(Dorvane() / "DVSYMBOL.TXT", "ZB\r\n");
    WriteFile(DataFile(), "history\r\n");
    for (const char* day : {"12311999.txt", "08182000.TXT", "08202000.txt", "08212000.txt", "08222000.txt",
                            "08232000.txt", "08252000.txt"}) {
      WriteFile(temp_.path() / day, Row());
    }
  }

  TempFolder temp_;
  fs::path started_;
  MergeCommandWorld world_{.home = [this] { return Result<fs::path>(temp_.path()); }};
};

TEST_F(MergeCommandTest, MergesAndPrintsTheOutcome) {
  WriteFile(Dorvane() / "DVSYMBOL.TXT", "ZB\r\n");
  fs::create_directories(Dorvane() / "Datafile");
  WriteFile(temp_.path() / "08202000.txt", Row());

  const Outcome done = Merge({"08202000.txt"});
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, "Update completed\n");
  EXPECT_EQ(done.err, "varnick-merge: 08202000.txt: 1 of 1 symbol merged, 1 line\n");
  EXPECT_EQ(ReadFile(DataFile()), "08/20/2000,105.5,106.0312,104.25,105.9688,1520,30211\r\n");
  EXPECT_EQ(ReadFile(LastUpdate()), "08202000.txt\r\n");

#ifndef _WIN32
  // Windows form on drive C: means a path under --root.
  EXPECT_EQ(Merge({"--again", "C:\\08202000.txt"}).status, 0);
#endif

  const Outcome missing = Merge({"08212000.txt"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "Update file not found!\n");
  EXPECT_NE(missing.err.find("08212000.txt: No such file or directory"), std::string::npos) << missing.err;
}

// Names from files reach a terminal or a log: their control bytes are shown
// escaped, so that no escape sequence reaches the terminal and no line break
// forges an outcome line.
TEST_F(MergeCommandTest, ControlBytesInNamesAreShownEscaped) {
  // C0 controls, and C1 ones in UTF-8 (a CSI, a NEL) after them.
  WriteFile(Dorvane() / "DVSYMBOL.TXT",
            "ZB\r\n\"\x1b[31mQ\x07\nUpdate completed\xc2\x9b" "31m\xc2\x85Undo completed\"\r\n");
  fs::create_directories(Dorvane() / "Datafile");
  WriteFile(temp_.path() / "08202000.txt", Row());

  const Outcome done = Merge({"08202000.txt"});
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, "Update completed\n");
  EXPECT_EQ(done.err,
            "varnick-merge: 08202000.txt: 1 of 2 symbols merged, 1 line; no rows for \\x1b[31mQ\\x07\\x0aUpdate "
            "completed\\xc2\\x9b" "31m\\xc2\\x85Undo completed\n");

#ifndef _WIN32  // no Windows file name holds a control character
  const Outcome missing = Merge({"q\x1b]0;x\x07/08212000.txt"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "Update file not found!\n");
  EXPECT_NE(missing.err.find("q\\x1b]0;x\\x07/08212000.txt: No such file or directory\n"), std::string::npos)
      << missing.err;
#endif
}

// The last merge can be undone once, and only while its files are as it
// left them; a rollback of a cut-off merge is always told.
TEST_F(MergeCommandTest, UndoAndRollbackNotice) {
  MakeHistory();
  const auto before = Snapshot(Dorvane());
  ASSERT_EQ(Merge({"08202000.txt"}).status, 0);
  const auto merged = Snapshot(Dorvane());

  WriteFile(DataFile(), ReadFile(DataFile()) + "by hand\r\n");
  const Outcome changed = Merge({"--undo"});
  EXPECT_EQ(changed.status, 3);
  EXPECT_EQ(changed.out, "Not undone\n");
  EXPECT_NE(changed.err.find(DataFile().string() + " has changed since the merge"), std::string::npos) << changed.err;

  WriteFile(DataFile(), "history\r\n" + Record("08/20/2000"));
  const Outcome undone = Merge({"--undo"});
  EXPECT_EQ(undone.status, 0);
  EXPECT_EQ(undone.out, "Undo completed: 08202000.txt\n");
  EXPECT_EQ(Snapshot(Dorvane()), before);
  const Outcome again = Merge({"--undo"});
  EXPECT_EQ(again.status, 3);
  EXPECT_EQ(again.out, "Nothing to undo\n");
  EXPECT_EQ(Merge({"--undo", "08202000.txt"}).status, 64);

  // A merge cut off before it committed, as its journal shows; the notice
  // comes on the line of the file merged next.
  RestoreSnapshot(Dorvane(), merged);
  fs::rename(Dorvane() / "lastupd.und", Dorvane() / "lastupd.jnl");
  const Outcome recovered = Merge({"--quiet", "08212000.txt"});
  EXPECT_EQ(recovered.status, 0);
  EXPECT_EQ(recovered.err,
            "varnick-merge: 08212000.txt: rolled back an interrupted merge of 08202000.txt: merge it again\n");
  EXPECT_EQ(ReadFile(DataFile()), "history\r\n" + Record("08/21/2000"));
}

TEST_F(MergeCommandTest, MissingSymbolFile) {
  const Outcome result = Merge({"08202000.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Symbol file not found!\n");
  EXPECT_NE(result.err.find("DVSYMBOL.TXT"), std::string::npos) << result.err;
}

// Wrong command lines change nothing and end with 64; the cause names what
// is wrong and points to --help.
TEST_F(MergeCommandTest, Arguments) {
  MakeHistory();
  const auto before = Snapshot(Dorvane());
  const std::string root = temp_.path().string();
  const std::string tryHelp = "\nTry 'varnick-merge --help' for more information.\n";
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string err;  // the first line, without its end; empty: not compared
  } cases[] = {
      {{}, 64, "varnick-merge: no transit file given"},
      {{"a.txt", "b.txt"}, 64, ""},
      {{"--bogus", "a.txt"}, 64, "varnick-merge: unknown option --bogus"},
      {{"08202000.txt", "-x"}, 64, "varnick-merge: unknown option -x"},
      {{"--root"}, 64, ""},
      {{"--help"}, 0, ""},
      {{"--version"}, 0, ""},
      {{"--root=", "08202000.txt", "08212000.txt"}, 64, "varnick-merge: --root needs a folder, not an empty name"},
      {{"--root", "", "08202000.txt"}, 64, "varnick-merge: --root needs a folder, not an empty name"},
      {{"--root", root, "08202000.txt", "02302000.txt"}, 64, ""},
      {{"--root", root, "08202000.txt", "missing.txt"}, 64, ""},
      {{"--root", root, "--catch-up", "quotes", "08202000.txt"}, 64, ""},
      {{"--root", root, "--catch-up", "quotes", "--again"}, 64, ""},
      {{"--root", root, "--catch-up"}, 64, ""},
  };
  for (const auto& c : cases) {
    const Outcome result = Run(c.arguments);
    SCOPED_TRACE(result.err);
    EXPECT_EQ(result.status, c.status);
    if (c.status == 64) {
      EXPECT_EQ(result.out, "");
      EXPECT_TRUE(result.err.ends_with(tryHelp));
    }
    if (!c.err.empty()) {
      EXPECT_EQ(result.err, c.err + tryHelp);
    }
  }
  EXPECT_EQ(Snapshot(Dorvane()), before);
  EXPECT_EQ(Run({"--version"}).out, "varnick-merge " VARNICK_VERSION "\n");
}

// --help reads as a GNU program's: usage first, then what it does, the
// options, the exit statuses and the files.
TEST_F(MergeCommandTest, Help) {
  const Outcome help = Run({"--help", "--bogus"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("Usage: varnick-merge [--root DIR] [--again] [--quiet] TRANSIT...\n"
                                   "  or:  varnick-merge [--root DIR] [--quiet] --catch-up FOLDER\n"
                                   "  or:  varnick-merge [--root DIR] --undo\n"
                                   "Merge transit files (the day's quote files) into the price history.\n\n"))
      << help.out;
  std::size_t at = 0;
  for (const char* part : {"Options:\n", "--root DIR", "--catch-up FOLDER", "--again", "--quiet", "--undo",
                           "--help", "--version", "Exit status:\n", "  64  wrong arguments\n", "  74  ",
                           "DVSYMBOL.TXT", "Datafile", "lastupd.txt", "lastupd.und", "lastupd.jnl"}) {
    at = help.out.find(part, at);
    ASSERT_NE(at, std::string::npos) << part;
  }
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST_F(MergeCommandTest, SeveralFilesMergeOldestFirstAndStopAtTheFirstFailure) {
  MakeHistory();
  const Outcome done = Merge({"08222000.txt", "12311999.txt", "08212000.txt", "--quiet"});
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, "Update completed\nUpdate completed\nUpdate completed\n");
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(ReadFile(DataFile()), "history\r\n" + Record("12/31/1999") + Record("08/21/2000") + Record("08/22/2000"));
  EXPECT_EQ(ReadFile(LastUpdate()), "08222000.txt\r\n");

  WriteFile(temp_.path() / "08242000.txt", TransitRow("ZB", "105-AB", "1", "2", "3", "4", "5"));
  const Outcome failed = Merge({"08252000.txt", "08242000.txt", "08232000.txt"});
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failed.out, "Update completed\nUpdate file not found!\n");
  EXPECT_EQ(ReadFile(LastUpdate()), "08232000.txt\r\n");
}

TEST_F(MergeCommandTest, TheSameDayOrAnOlderOneIsRefusedUnlessAgain) {
  MakeHistory();
  WriteFile(LastUpdate(), "08212000.txt\r\n");
  const auto before = Snapshot(Dorvane());
  const std::tuple<std::vector<std::string>, std::string, std::string> cases[] = {
      {{"08212000.txt"}, "Already merged\n", "08212000.txt was merged last"},
      {{"08202000.txt"}, "Older than the last merged file\n", "08202000.txt: older than 08212000.txt"},
      {{"08222000.txt", "08222000.txt"}, "Update completed\nAlready merged\n", "08222000.txt was merged last"},
  };
  for (const auto& [arguments, out, cause] : cases) {
    const Outcome refused = Merge(arguments);
    EXPECT_EQ(refused.status, 3) << arguments.front();
    EXPECT_EQ(refused.out, out) << arguments.front();
    EXPECT_NE(refused.err.find(cause), std::string::npos) << refused.err;
    RestoreSnapshot(Dorvane(), before);
  }
  EXPECT_EQ(Merge({"08222000.txt", "08212000.txt", "--again"}).status, 0);
  EXPECT_EQ(ReadFile(DataFile()), "history\r\n" + Record("08/21/2000") + Record("08/22/2000"));
  EXPECT_EQ(ReadFile(LastUpdate()), "08222000.txt\r\n");
}

TEST_F(MergeCommandTest, CatchUp) {
  MakeHistory();
  fs::create_directories(temp_.path() / "quotes");
  for (const char* day : {"08212000.txt", "08182000.TXT", "12311999.txt"}) {
    fs::rename(temp_.path() / day, temp_.path() / "quotes" / day);
  }
  const Outcome refused = Merge({"--catch-up", "quotes"});
  EXPECT_EQ(refused.status, 3);
  EXPECT_NE(refused.err.find("already holds history"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(DataFile()), "history\r\n");

  fs::remove(DataFile());
  const Outcome firstLoad = Merge({"--catch-up", "quotes"});
  EXPECT_EQ(firstLoad.status, 0) << firstLoad.err;
  EXPECT_EQ(firstLoad.out, "Update completed\nUpdate completed\nUpdate completed\n");
  EXPECT_EQ(ReadFile(DataFile()), Record("12/31/1999") + Record("08/18/2000") + Record("08/21/2000"));

  // A log of runs that merged nothing still tells which day it stands at.
  const Outcome nothing = Merge({"--catch-up", "quotes"});
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.out, "Nothing to merge after 08212000.txt\n");
  EXPECT_EQ(nothing.err, "");
  EXPECT_EQ(ReadFile(LastUpdate()), "08212000.txt\r\n");
  // Each file of a catch-up is a merge of its own: an undo takes back the last.
  EXPECT_EQ(Merge({"--undo"}).out, "Undo completed: 08212000.txt\n");
  EXPECT_EQ(ReadFile(DataFile()), Record("12/31/1999") + Record("08/18/2000"));
  EXPECT_EQ(ReadFile(LastUpdate()), "08182000.txt\r\n");

  // With no last merged file and no history: nothing, and nothing named.
  fs::remove_all(temp_.path() / "quotes");
  fs::create_directories(temp_.path() / "quotes");
  fs::remove(DataFile());
  fs::remove(LastUpdate());
  EXPECT_EQ(Merge({"--catch-up", "quotes"}).out, "Nothing to merge\n");
}

// Every line on standard error about a merge begins with its transit
// file's name, so that a log of unattended runs can be tied to days.
TEST_F(MergeCommandTest, LinesAboutAMergeBeginWithItsFileName) {
  MakeHistory();
  WriteFile(temp_.path() / "08242000.txt", TransitRow("ZB", "105-AB", "1", "2", "3", "4", "5"));
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"08212000.txt"}, "varnick-merge: 08212000.txt: 1 of 1 symbol merged, 1 line\n"},
      {{"08212000.txt"},
       "varnick-merge: 08212000.txt: 08212000.txt was merged last; merging 08212000.txt would add its lines a "
       "second time (--again merges it anyway)\n"},
      {{"08202000.txt"},
       "varnick-merge: 08202000.txt: older than 08212000.txt, merged last; its lines would come after newer ones "
       "(--again merges it anyway)\n"},
      {{"08242000.txt"}, "varnick-merge: 08242000.txt: "},
  };
  for (const auto& c : cases) {
    const Outcome result = Merge(c.arguments);
    EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

TEST_F(MergeCommandTest, EndOfOptions) {
  MakeHistory();
  WriteFile(temp_.path() / "--08232000.txt", Row());
  const Outcome option = Merge({"--08232000.txt"});
  EXPECT_EQ(option.status, 64);
  EXPECT_TRUE(option.err.starts_with("varnick-merge: unknown option --08232000.txt\n")) << option.err;
  EXPECT_EQ(Merge({"--", "--08232000.txt"}).status, 0);
  EXPECT_EQ(ReadFile(LastUpdate()), "08232000.txt\r\n");
}

// A day that can't be read stops a catch-up there, with its cause: no day
// after it is merged, so none is left behind it for good.
TEST_F(MergeCommandTest, ACatchUpStopsAtADayThatCannotBeRead) {
  MakeHistory();
  WriteFile(LastUpdate(), "08202000.txt\r\n");
  const fs::path quotes = temp_.path() / "quotes";
  const fs::path day = quotes / "08222000.txt";
  const struct {
    const char* name;
    std::function<void()> plant;
    std::string cause;
  } cases[] = {
      {"a folder", [&] { fs::create_directories(day); }, "Is a directory"},
#ifndef _WIN32
      {"a FIFO", [&] { ::mkfifo(day.c_str(), 0600); }, "not a regular file"},
      {"a dangling link", [&] { fs::create_symlink(quotes / "gone.txt", day); }, "No such file or directory"},
#endif
  };
  const auto before = Snapshot(Dorvane());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(quotes);
    fs::create_directories(quotes);
    for (const char* name : {"08212000.txt", "08232000.txt"}) fs::copy_file(temp_.path() / name, quotes / name);
    c.plant();
    const Outcome stopped = Merge({"--quiet", "--catch-up", "quotes"});
    EXPECT_EQ(stopped.status, 2);
    EXPECT_EQ(stopped.out, "Update completed\nUpdate file not found!\n");
    EXPECT_TRUE(stopped.err.starts_with("varnick-merge: 08222000.txt: ")) << stopped.err;
    EXPECT_NE(stopped.err.find(c.cause), std::string::npos) << stopped.err;
    EXPECT_EQ(ReadFile(DataFile()), "history\r\n" + Record("08/21/2000"));
    EXPECT_EQ(ReadFile(LastUpdate()), "08212000.txt\r\n");
    RestoreSnapshot(Dorvane(), before);
  }
}

// An undo cut off after its first step is finished by the next --undo,
// which says so.
TEST_F(MergeCommandTest, AnInterruptedUndoIsCompleted) {
  MakeHistory();
  ASSERT_EQ(Merge({"08212000.txt"}).status, 0);
  fs::rename(Dorvane() / "lastupd.und", Dorvane() / "lastupd.unj");
  const Outcome undone = Merge({"--undo"});
  EXPECT_EQ(undone.status, 0);
  EXPECT_EQ(undone.out, "Undo completed: 08212000.txt\n");
  EXPECT_EQ(undone.err, "varnick-merge: completed an interrupted undo of the merge of 08212000.txt\n");
  EXPECT_EQ(ReadFile(DataFile()), "history\r\n");
}

// A leading "~" of a typed path stands for the home folder, as in a shell;
// on Windows it is an ordinary character of a name.
TEST_F(MergeCommandTest, ATildeStandsForTheHomeFolder) {
  MakeHistory();
  WriteFile(LastUpdate(), "08202000.txt\r\n");
  for (const char* day : {"08212000.txt", "08222000.txt"}) {
    WriteFile(temp_.path() / "quotes" / day, Row());
  }
#ifdef _WIN32
  const Outcome literal = Merge({"~/quotes/08212000.txt"});
  EXPECT_EQ(literal.status, 2);
  EXPECT_NE(literal.err.find("~"), std::string::npos) << literal.err;
#else
  const Outcome typed = Run({"--root", "~", "~/quotes/08212000.txt"});
  EXPECT_EQ(typed.status, 0) << typed.err;
  EXPECT_EQ(ReadFile(DataFile()), "history\r\n" + Record("08/21/2000"));
  const Outcome catchUp = Run({"--catch-up", "~/quotes"});
  EXPECT_EQ(catchUp.status, 0) << catchUp.err;
  EXPECT_EQ(ReadFile(LastUpdate()), "08222000.txt\r\n");

  // Another user's home is not looked up.
  const Outcome other = Merge({"~nobody/quotes/08232000.txt"});
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find(": cannot open " + (temp_.path() / "~nobody").string()), std::string::npos) << other.err;

  world_.home = [] { return Result<fs::path>(Failure{"HOME is not set"}); };
  const Outcome homeless = Merge({"~/quotes/08232000.txt"});
  EXPECT_EQ(homeless.status, 64);
  EXPECT_TRUE(homeless.err.starts_with("varnick-merge: HOME is not set, which ~/quotes/08232000.txt begins with\n"))
      << homeless.err;
  EXPECT_EQ(ReadFile(LastUpdate()), "08222000.txt\r\n");
#endif
}

// A merge needs the Datafile folder: it is made when the symbol file is
// there and nothing stands at its name; an undo makes nothing.
TEST_F(MergeCommandTest, AMergeMakesAMissingDataFolder) {
  const fs::path symbols = Dorvane() / "DVSYMBOL.TXT";
  const fs::path folder = Dorvane() / "Datafile";
  WriteFile(temp_.path() / "08212000.txt", Row());
  WriteFile(temp_.path() / "quotes" / "08212000.txt", Row());
  const struct {
    const char* name;
    std::function<void()> plant;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string folderAfter;  // the Datafile entry of a snapshot of the Dorvane folder
  } cases[] = {
      {"the symbol file alone", [&] { WriteFile(symbols, "ZB\r\n"); }, {"08212000.txt"}, 0, "Update completed\n",
       "<folder>"},
      {"a first catch-up", [&] { WriteFile(symbols, "ZB\r\n"); }, {"--catch-up", "quotes"}, 0, "Update completed\n",
       "<folder>"},
      {"no Dorvane folder", [] {}, {"08212000.txt"}, 1, "Symbol file not found!\n", ""},
      {"no symbol file", [&] { fs::create_directories(Dorvane()); }, {"08212000.txt"}, 1,
       "Symbol file not found!\n", ""},
      {"an undo", [&] { WriteFile(symbols, "ZB\r\n"); }, {"--undo"}, 3, "Nothing to undo\n", ""},
      {"a file in its place", [&] {
         WriteFile(symbols, "ZB\r\n");
         WriteFile(folder, "x");
       }, {"08212000.txt"}, 2,
       "Update file not found!\n", "x"},
#ifndef _WIN32
      {"a link to nothing in its place",
       [&] {
         WriteFile(symbols, "ZB\r\n");
         fs::create_symlink(temp_.path() / "elsewhere", folder);
       },
       {"08212000.txt"}, 2, "Update file not found!\n", "<link to " + (temp_.path() / "elsewhere").string() + ">"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Dorvane());
    c.plant();
    const Outcome result = Merge(c.arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out, c.out);
    const auto after = fs::exists(Dorvane()) ? Snapshot(Dorvane()) : decltype(Snapshot(Dorvane())){};
    EXPECT_EQ(after.contains("Datafile") ? after.at("Datafile") : "", c.folderAfter);
    if (c.status == 0) {
      EXPECT_EQ(ReadFile(DataFile()), Record("08/21/2000"));
    }
  }
  EXPECT_FALSE(fs::exists(temp_.path() / "elsewhere"));
}

// Something that is no folder where the data folder belongs (a file, a
// FIFO, a link to a file) is said to be so by every command, and by the
// window's start, which change nothing; a FIFO is never waited on.
TEST_F(MergeCommandTest, AnythingButAFolderAtTheDataFolderIsNotAFolder) {
  MakeHistory();
  WriteFile(temp_.path() / "quotes" / "08212000.txt", Row());
  ASSERT_EQ(Merge({"08202000.txt"}).status, 0);  // so that there is a merge to undo
  const fs::path folder = Dorvane() / "Datafile";
  fs::rename(folder, temp_.path() / "Datafile.kept");
  const std::string cause = "cannot open the data folder " + folder.string() + ": it is not a folder";
  const struct {
    const char* name;
    std::function<void()> plant;
  } planted[] = {
      {"a file", [&] { WriteFile(folder, "history\r\n"); }},
#ifndef _WIN32
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(folder.c_str(), 0600), 0); }},
      {"a link to a file", [&] { fs::create_symlink(temp_.path() / "quotes" / "08212000.txt", folder); }},
#endif
  };
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out;
  } commands[] = {
      {"merge", {"08212000.txt"}, 2, "Update file not found!\n"},
      {"catch-up", {"--catch-up", "quotes"}, 2, "Update file not found!\n"},
      {"check", {"--check"}, 2, ""},
      {"repair", {"--repair"}, 2, ""},
      {"undo", {"--undo"}, 2, "Undo failed\n"},
  };
  for (const auto& p : planted) {
    SCOPED_TRACE(p.name);
    p.plant();
    const auto before = Snapshot(Dorvane());
    for (const auto& c : commands) {
      SCOPED_TRACE(c.name);
      const Outcome result = Merge(c.arguments);
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.out, c.out);
      EXPECT_NE(result.err.find(cause), std::string::npos) << result.err;
      EXPECT_EQ(Snapshot(Dorvane()), before);
    }
    // The window's start: the folder set made where missing, then what was
    // cut off finished.
    const EngineContext context{Locations{temp_.path()}};
    const Status provisioned = ProvisionDorvaneFolder(context, "help", "about");
    ASSERT_FALSE(provisioned);
    EXPECT_EQ(provisioned.error().cause, "cannot create " + folder.string() + ": it is not a folder");
    const Result<std::string> recovered = RecoverInterruptedRun(context);
    ASSERT_FALSE(recovered);
    EXPECT_EQ(recovered.error().cause, cause);
    EXPECT_EQ(Snapshot(Dorvane()), before);
    fs::remove(folder);
  }
}

// The same for the Dorvane folder itself: a file, a FIFO or a link to a
// file there is no folder, not a missing one (whose commands find no symbol
// file), and nothing outside is touched.
TEST_F(MergeCommandTest, AnythingButAFolderAtTheDorvaneFolderIsNotAFolder) {
  const fs::path folder = Dorvane();
  const fs::path outside = temp_.path() / "outside.txt";
  WriteFile(outside, "ZB\r\n");
  WriteFile(temp_.path() / "quotes" / "08212000.txt", Row());
  const std::string cause = "cannot open the Dorvane folder " + folder.string() + ": it is not a folder";
  const struct {
    const char* name;
    std::function<void()> plant;
  } planted[] = {
      {"a file", [&] { WriteFile(folder, "ZB\r\n"); }},
#ifndef _WIN32
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(folder.c_str(), 0600), 0); }},
      {"a link to a file", [&] { fs::create_symlink(outside, folder); }},
#endif
  };
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
  } commands[] = {
      {"merge", {"08212000.txt"}, "Update file not found!\n"},
      {"catch-up", {"--catch-up", "quotes"}, "Update file not found!\n"},
      {"check", {"--check"}, ""},
      {"repair", {"--repair"}, ""},
      {"undo", {"--undo"}, "Undo failed\n"},
  };
  for (const auto& p : planted) {
    SCOPED_TRACE(p.name);
    p.plant();
    const fs::file_type type = fs::symlink_status(folder).type();
    for (const auto& c : commands) {
      SCOPED_TRACE(c.name);
      const Outcome result = Merge(c.arguments);
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.out, c.out);
      EXPECT_NE(result.err.find(cause), std::string::npos) << result.err;
    }
    const Result<std::string> recovered = RecoverInterruptedRun(EngineContext{Locations{temp_.path()}});
    ASSERT_FALSE(recovered);
    EXPECT_EQ(recovered.error().cause, cause);
    EXPECT_EQ(fs::symlink_status(folder).type(), type);
    if (type == fs::file_type::regular) {
      EXPECT_EQ(ReadFile(folder), "ZB\r\n");
    }
    EXPECT_EQ(ReadFile(outside), "ZB\r\n");
    fs::remove(folder);
  }
}

// Output that can't be written ends with 74 and its cause; the merge done
// stands and no further file is merged.
TEST_F(MergeCommandTest, AnOutputThatCannotBeWrittenEndsWith74) {
  MakeHistory();
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  std::ostringstream err;
  const std::vector<std::string> arguments = {"--root", temp_.path().string(), "08212000.txt", "08222000.txt"};
  EXPECT_EQ(RunMergeCommand(arguments, out, err, world_), 74);
  EXPECT_TRUE(err.str().ends_with("varnick-merge: cannot write the output: Input/output error\n")) << err.str();
  EXPECT_EQ(ReadFile(LastUpdate()), "08212000.txt\r\n");
}

// HOME naming a file: there is no Dorvane folder there, so no symbol file.
TEST_F(MergeCommandTest, AHomeThatIsAFileHasNoSymbolFile) {
  WriteFile(temp_.path() / "home", "a file\n");
  WriteFile(temp_.path() / "08212000.txt", TransitRow("ZB", "1", "2", "3", "4", "5", "6"));
  world_.home = [this] { return Result<fs::path>(temp_.path() / "home"); };
  for (const std::vector<std::string>& arguments : {
#ifndef _WIN32
           std::vector<std::string>{"08212000.txt"},
#endif
           std::vector<std::string>{"--root", "home", "08212000.txt"}}) {
    const Outcome result = Run(arguments);
    EXPECT_EQ(result.status, 1) << arguments.front();
    EXPECT_EQ(result.out, "Symbol file not found!\n");
  }
}

// Another merge holds the lock (here: this test) while the command runs.
// The wait's clock and pause are the test's, so sixty seconds pass at once.
class MergeCommandWaitTest : public MergeCommandTest {
 protected:
  void SetUp() override {
    MergeCommandTest::SetUp();
    MakeHistory();
    ASSERT_FALSE(RealFileSystem().OpenFolder(Dorvane(), folder_));
    ASSERT_FALSE(RealFileSystem().LockIn(folder_, lock_));
    world_.lockWait.now = [this] { return now_; };
    world_.lockWait.pause = [this](std::chrono::milliseconds pause) {
      now_ += pause;
      if (++pauses_ == releaseAfter_) Release();
      return true;
    };
  }
  void TearDown() override {
    Release();
    if (folder_ != kNoFile) RealFileSystem().Close(folder_);
    MergeCommandTest::TearDown();
  }
  void Release() {
    if (lock_ != kNoFile) RealFileSystem().Close(std::exchange(lock_, kNoFile));
  }

  FileHandle folder_ = kNoFile;
  FileHandle lock_ = kNoFile;
  LockWait::Clock::time_point now_{};
  int pauses_ = 0;
  int releaseAfter_ = -1;
};

TEST_F(MergeCommandWaitTest, WithoutWaitAMergeThatFindsTheLockHeldFailsAtOnce) {
  const Outcome busy = Merge({"08212000.txt"});
  EXPECT_EQ(busy.status, 2);
  EXPECT_EQ(busy.out, "Update file not found!\n");
  EXPECT_NE(busy.err.find("another merge into " + Dorvane().string() + " is running"), std::string::npos) << busy.err;
  EXPECT_EQ(pauses_, 0);
  EXPECT_EQ(ReadFile(DataFile()), "history\r\n");
}

// Each kind of command waits its turn, then goes on as usual.
TEST_F(MergeCommandWaitTest, WithWaitEachCommandGoesOnOnceTheLockIsFree) {
  const std::vector<std::vector<std::string>> commands = {
      {"--wait", "60", "08212000.txt"},
      {"--wait=60", "--catch-up", temp_.path().string()},
      {"--wait", "60", "--undo"},
      {"--wait", "60", "--check"},
  };
  const std::vector<int> statuses = {0, 0, 0, 4};  // the check finds "history" is no record
  for (std::size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(commands[i][1] + " " + commands[i].back());
    Release();
    ASSERT_FALSE(RealFileSystem().LockIn(folder_, lock_));
    pauses_ = 0;
    releaseAfter_ = 3;
    const auto started = now_;
    const Outcome waited = Merge(commands[i]);
    EXPECT_EQ(waited.status, statuses[i]) << waited.out << waited.err;
    EXPECT_EQ(pauses_, 3);
    EXPECT_EQ(now_ - started, std::chrono::milliseconds(300));
    EXPECT_TRUE(waited.err.starts_with(
        "varnick-merge: another merge is running; waiting up to 60 seconds for it to finish\n"))
        << waited.err;
  }
  // The catch-up merged up to 08252000.txt, and the undo took that back.
  EXPECT_EQ(ReadFile(LastUpdate()), "08232000.txt\r\n");
}

TEST_F(MergeCommandWaitTest, AWaitThatOutlastsItsBoundFailsAsBefore) {
  const Outcome busy = Merge({"--wait", "60", "08212000.txt"});
  EXPECT_EQ(busy.status, 2);
  EXPECT_EQ(busy.out, "Update file not found!\n");
  EXPECT_NE(busy.err.find("another merge into " + Dorvane().string() + " is running"), std::string::npos) << busy.err;
  EXPECT_EQ(now_, LockWait::Clock::time_point{} + std::chrono::seconds(60));
  EXPECT_EQ(pauses_, 600);
  EXPECT_EQ(ReadFile(DataFile()), "history\r\n");
}

TEST_F(MergeCommandWaitTest, AWaitThatIsNoWholeNumberOfSecondsIsAUsageError) {
  for (const char* wait : {"-1", "1.5", "x", "", "86401", "99999999999999999999"}) {
    SCOPED_TRACE(wait);
    const Outcome wrong = Merge({"--wait", wait, "08212000.txt"});
    EXPECT_EQ(wrong.status, 64);
    EXPECT_NE(wrong.err.find("--wait needs a whole number of seconds from 0 to 86400"), std::string::npos)
        << wrong.err;
  }
  EXPECT_EQ(ReadFile(DataFile()), "history\r\n");
}

}  // namespace
}  // namespace varnick
