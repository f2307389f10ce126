// varnick-merge --check, run in this process: the findings on standard
// output to the byte, the summary and causes on standard error, and the
// exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#ifndef _WIN32
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "check_command.h"
#include "faulty_file_system.h"
#include "command_outcome.h"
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

std::string Line(const std::string& date, const std::string& prices = "105.5,106.0312,104.25,105.9688") {
  return date + "," + prices + ",1520,30211\r\n";
}
std::string ZbRow() { return TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211"); }

class CheckCommandTest : public ::testing::Test {
 protected:
  CheckCommandTest() {
    WriteFile(Dorvane() / "DVSYMBOL.TXT", "ZB\r\nCL\r\n");
    WriteFile(Dorvane() / "lastupd.txt", "08232000.txt\r\n");
    WriteFile(Data("ZB.txt"), Line("08/17/2000") + Line("08/18/2000") + Line("08/21/2000") + Line("08/22/2000") +
                                  Line("08/23/2000"));
    WriteFile(Data("cl.txt"), Line("08/18/2000", "31.5,32,31,31.75"));
  }

  Outcome Check(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "--check");
    return testing::RunCommandIn(temp_.path(), std::move(arguments), world_);
  }
  fs::path Dorvane() const { return temp_.path() / "Dorvane"; }
  fs::path Data(const std::string& name) const { return Dorvane() / "Datafile" / name; }
  // ZB's history with a day merged twice and a close put ten times too high.
  void SpoilHistory() {
    WriteFile(Data("ZB.txt"), Line("08/17/2000") + Line("08/18/2000") + Line("08/18/2000") + Line("08/21/2000") +
                                  Line("08/22/2000", "1055,1060.312,1042.5,1059.688") + Line("08/23/2000"));
  }

  TempFolder temp_;
  MergeCommandWorld world_{.home = [this] { return Result<fs::path>(temp_.path()); }};
};

TEST_F(CheckCommandTest, ExitStatuses) {
  const Outcome clean = Check({});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.err, "varnick-merge: checked 2 files, 6 lines: 0 errors, 0 warnings\n");

  SpoilHistory();
  EXPECT_EQ(Check({}).status, 4);
  WriteFile(Data("XX.txt"), "");  // a note alone is no error
  EXPECT_EQ(Check({"CL"}).status, 0);

  fs::remove(Dorvane() / "DVSYMBOL.TXT");
  const Outcome missing = Check({});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "varnick-merge: cannot open " + (Dorvane() / "DVSYMBOL.TXT").string() + ": No such file or directory\n");
}

// Standard output that takes no byte (a full disk, say): with nothing to
// write the check ends as usual, with findings to write it ends with 74.
TEST_F(CheckCommandTest, OutputThatCannotBeWrittenEndsWith74) {
  struct Full : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
  };
  const std::vector<std::string> arguments{"--root", temp_.path().string(), "--check"};
  for (const bool spoiled : {false, true}) {
    if (spoiled) SpoilHistory();
    Full full;
    std::ostream out(&full);
    std::ostringstream err;
    const int status = RunMergeCommand(arguments, out, err, world_);
    EXPECT_EQ(status, spoiled ? 74 : 0) << err.str();
    EXPECT_EQ(err.str().ends_with("varnick-merge: cannot write the output: Input/output error\n"), spoiled) << err.str();
  }
}

TEST_F(CheckCommandTest, WrongArgumentsEndWith64AndChangeNothing) {
  const auto before = Snapshot(temp_.path());
  const std::string tryHelp = "\nTry 'varnick-merge --help' for more information.\n";
  const struct {
    std::vector<std::string> arguments;
    std::string err;  // without "varnick-merge: " and the hint
  } cases[] = {
      {{"--root", temp_.path().string(), "--transit", "q", "08212000.txt"}, "--transit and --format go with --check"},
      {{"--root", temp_.path().string(), "--format", "json", "08212000.txt"}, "--transit and --format go with --check"},
      {{"--check", "--format", "xml"}, "--format is text or json"},
      {{"--check", "--transit="}, ""},
      {{"--check", "--again"}, ""},
      {{"--check", "--undo"}, ""},
      {{"--check", "--quiet"}, ""},
      {{"--check", "--catch-up", "q"}, ""},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(RunMergeCommand(c.arguments, out, err, world_), 64) << err.str();
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(err.str().ends_with(tryHelp)) << err.str();
    if (!c.err.empty()) {
      EXPECT_EQ(err.str(), "varnick-merge: " + c.err + tryHelp);
    }
  }
  const Outcome unlisted = Check({"ZB", "ES"});
  EXPECT_EQ(unlisted.status, 64);
  EXPECT_EQ(unlisted.out, "");
  EXPECT_EQ(unlisted.err, "varnick-merge: ES is not in the symbol file\n");
  EXPECT_EQ(Snapshot(temp_.path()), before);
}

TEST_F(CheckCommandTest, FindingsInTextAndJsonToTheByte) {
  SpoilHistory();
  WriteFile(Dorvane() / "DVSYMBOL.TXT", "ZB\r\nCL\r\nES\r\n");
  WriteFile(Data("XX.txt"), Line("08/18/2000"));
  const Outcome text = Check({});
  EXPECT_EQ(text.status, 4);
  EXPECT_EQ(text.out,
            "Datafile/ZB.txt:3: error: duplicate-day: 08/18/2000 (line 3) repeats line 2\n"
            "Datafile/ZB.txt:5: warning: jump: close 1059.688 between 105.9688 and 105.9688 (x10?)\n"
            "Datafile/ES.txt: note: no-history: ES is listed but has no data file\n"
            "Datafile/XX.txt: note: not-listed: no listed symbol has this data file (XX)\n");
  EXPECT_EQ(text.err, "varnick-merge: checked 2 files, 7 lines: 1 error, 1 warning, 2 notes\n");

  const Outcome json = Check({"--format", "json", "zb"});
  EXPECT_EQ(json.status, 4);
  EXPECT_EQ(json.out,
            "{\"file\":\"Datafile/ZB.txt\",\"line\":3,\"date\":\"08/18/2000\",\"severity\":\"error\","
            "\"kind\":\"duplicate-day\",\"detail\":\"08/18/2000 (line 3) repeats line 2\"}\n"
            "{\"file\":\"Datafile/ZB.txt\",\"line\":5,\"date\":\"08/22/2000\",\"severity\":\"warning\","
            "\"kind\":\"jump\",\"detail\":\"close 1059.688 between 105.9688 and 105.9688 (x10?)\"}\n");
  EXPECT_EQ(json.err, "varnick-merge: checked 1 file, 6 lines: 1 error, 1 warning\n");
}

// The symbols asked for, in any case, and only theirs: no note on files of
// other symbols.
TEST_F(CheckCommandTest, SymbolsLimitTheCheck) {
  SpoilHistory();
  WriteFile(Data("XX.txt"), "");
  const Outcome cl = Check({"cl"});
  EXPECT_EQ(cl.status, 0);
  EXPECT_EQ(cl.out, "");
  EXPECT_EQ(cl.err, "varnick-merge: checked 1 file, 1 line: 0 errors, 0 warnings\n");
  const Outcome both = Check({"Cl", "zB"});
  EXPECT_EQ(both.status, 4);
  EXPECT_EQ(both.err, "varnick-merge: checked 2 files, 7 lines: 1 error, 1 warning\n");
}

// Each day against its transit file: a day with rows but no line is
// missed, a line that is not what the row converts to differs, and a day
// whose file a merge would refuse is left out with the reason.
TEST_F(CheckCommandTest, ComparesWithTheTransitFolder) {
  const fs::path quotes = temp_.path() / "quotes";
  for (const char* day : {"08172000.txt", "08182000.txt", "08212000.txt", "08222000.txt"}) {
    WriteFile(quotes / day, ZbRow() + "\r\n");
  }
  WriteFile(quotes / "08232000.txt", TransitRow("ZB", "105-16", "106-01", "104-8", "105-30", "1520", "30211") + "\r\n");
  WriteFile(quotes / "08242000.txt", TransitRow("ZB", "105-AB", "1", "1", "1", "1", "1") + "\r\n");
  WriteFile(Data("ZB.txt"), Line("08/17/2000") + Line("08/18/2000") + Line("08/22/2000") + Line("08/23/2000"));
  const Outcome result = Check({"--transit", quotes.string(), "ZB"});
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.out,
            "Datafile/ZB.txt:3: error: missed-day: no line of 08/21/2000, though 08212000.txt has 1 row for it\n"
            "Datafile/ZB.txt:4: error: differs-from-transit: 08232000.txt gives "
            "08/23/2000,105.5,106.0312,104.25,105.9375,1520,30211\n");
  EXPECT_EQ(result.err,
            "varnick-merge: 08242000.txt: left out: row 1: price 1 \"105-AB\" has thirty-seconds that are not a "
            "number\n"
            "varnick-merge: checked 1 file, 4 lines: 2 errors, 0 warnings\n");
  const Outcome none = Check({"--transit", (temp_.path() / "none").string()});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "varnick-merge: cannot list the transit folder " + (temp_.path() / "none").string() +
                          ": No such file or directory\n");
}

// A symbol matches rows in exact case, as in the merge: a day whose file
// has rows only of another case says so, the first row's key read after
// the file's byte-order mark.
TEST_F(CheckCommandTest, RowsOfAnotherCaseAreNamed) {
  WriteFile(Dorvane() / "DVSYMBOL.TXT", "zb\r\nCL\r\n");
  const fs::path quotes = temp_.path() / "quotes";
  WriteFile(quotes / "08212000.txt", "\xEF\xBB\xBF" + ZbRow() + "\r\n");
  const Outcome result = Check({"--transit", quotes.string(), "ZB"});
  EXPECT_EQ(result.status, 4) << result.err;
  EXPECT_EQ(result.out,
            "Datafile/ZB.txt:3: error: differs-from-transit: 08212000.txt has no row for this day, only rows of "
            "\"ZB\": symbols match rows in exact case\n");
}

#ifndef _WIN32
// A FIFO would make a reader wait for a writer that never comes, and a link
// could lead the check to any file of the system: each is an error finding
// with its cause, and the other files are still checked.
TEST_F(CheckCommandTest, AFifoOrALinkOutOfTheDataFolderIsAnErrorNotAHang) {
  WriteFile(temp_.path() / "secret.txt", Line("08/18/2000"));
  fs::remove(Data("cl.txt"));
  fs::create_symlink(temp_.path() / "secret.txt", Data("CL.txt"));
  ASSERT_EQ(::mkfifo(Data("ES.txt").c_str(), 0600), 0);
  WriteFile(Dorvane() / "DVSYMBOL.TXT", "ZB\r\nCL\r\nES\r\n");
  const Outcome result = Check({});
  EXPECT_EQ(result.status, 4);
  EXPECT_EQ(result.out, "Datafile/CL.txt: error: unreadable: cannot read " + Data("CL.txt").string() +
                            ": it is a link that leads out of its folder\n"
                            "Datafile/ES.txt: error: unreadable: cannot read " + Data("ES.txt").string() +
                            ": not a regular file\n");
  EXPECT_EQ(result.err, "varnick-merge: checked 1 file, 5 lines: 2 errors, 0 warnings\n");
}
#endif

// The check runs in a session of its own: a merge cut off halfway is
// rolled back first, so its half-written day is never taken for history.
TEST_F(CheckCommandTest, AnInterruptedMergeIsRolledBackFirst) {
  const fs::path transit = temp_.path() / "08232000.txt";
  WriteFile(transit, ZbRow() + "\r\n");
  const std::string history = ReadFile(Data("ZB.txt"));
  testing::FaultyFileSystem stopping = testing::FaultyFileSystem::StopAt(testing::Op::OpenReplace, "lastupd.txt");
  try {
    RunUpdate(EngineContext{Locations{temp_.path()}, stopping}, transit.string(), "08232000", nullptr);
  } catch (const testing::ProcessStopped&) {
  }
  ASSERT_EQ(ReadFile(Data("ZB.txt")), history + Line("08/23/2000"));  // the day twice, for now
  const Outcome result = Check({});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "varnick-merge: rolled back an interrupted merge of 08232000.txt: merge it again\n"
            "varnick-merge: checked 2 files, 6 lines: 0 errors, 0 warnings\n");
  EXPECT_EQ(ReadFile(Data("ZB.txt")), history);
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)  // the sanitizer reserves more address space than a limit allows
// Standard error that, once the summary has been said (the histories are
// checked, the page is about to be built), limits the process's address
// space to what it uses now and `room` more.
class LimitAfterSummary : public std::stringbuf {
 public:
  explicit LimitAfterSummary(rlim_t room) : room_(room) {}

 protected:
  int sync() override {
    if (!limited_ && str().find(": checked ") != std::string::npos) {
      limited_ = true;
      long pages = 0;
      std::ifstream("/proc/self/statm") >> pages;
      const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
      const rlimit limit{used + room_, RLIM_INFINITY};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    return 0;
  }

 private:
  rlim_t room_;
  bool limited_ = false;
};

// The check with a report, in a process of its own whose address space is
// limited, once the histories are checked, to what it uses and `room`
// more. Ends with the check's exit status, after telling on standard error
// what it said, and what the report's folder and the Dorvane folder hold.
[[noreturn]] void CheckWithRoomForThePage(const fs::path& root, const fs::path& report, rlim_t room) {
  // One heap for every thread (a block the main heap can't give would
  // come from another's reserve), and large blocks each mapped on their
  // own and given back when freed: the room is what the page can have.
  ::mallopt(M_ARENA_MAX, 1);
  ::mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  const auto before = Snapshot(root / "Dorvane");
  LimitAfterSummary buffer(room);
  std::ostream err(&buffer);
  std::ostringstream out;
  CheckCommandOptions options;
  options.report = report.string();
  const int status = RunCheckCommand(EngineContext{Locations{root}}, options, out, err, "varnick-merge: ");
  const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
  ::setrlimit(RLIMIT_AS, &none);
  const bool whole = fs::exists(report) && ReadFile(report).ends_with("</html>\n");
  const auto files = std::distance(fs::directory_iterator(report.parent_path()), fs::directory_iterator());
  std::fprintf(stderr, "%s[report %s, %d file(s) beside it, Dorvane %s]\n", buffer.str().c_str(),
               whole ? "written" : "not written", static_cast<int>(files),
               Snapshot(root / "Dorvane") == before ? "unchanged" : "changed");
  std::_Exit(status);
}

// Building the report page short of memory is a failure with its cause,
// never an abort, and leaves no page behind; with room, the page is written.
TEST_F(CheckCommandTest, AReportPageThatNeedsMoreMemoryThanThereIsFailsCleanly) {
  // A process of its own, started afresh: no heap left by the tests before.
  const std::string style = ::testing::FLAGS_gtest_death_test_style;
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  std::string history;  // 335,664 days before the last merged one, the first with a zero close: a page of some MiB
  for (int year = 1001; year < 2000; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 28; ++day) {
        char line[48];
        std::snprintf(line, sizeof line, "%02d/%02d/%04d,1,2,0.5,%s,1,1\r\n", month, day, year,
                      history.empty() ? "0" : "1.5");
        history += line;
      }
    }
  }
  WriteFile(Data("ZB.txt"), history);
  const fs::path report = temp_.path() / "out" / "report.html";
  fs::create_directories(report.parent_path());
  const std::string summary = "varnick-merge: checked 2 files, 335,665 lines: 1 error, 0 warnings\n";
  EXPECT_EXIT(CheckWithRoomForThePage(temp_.path(), report, rlim_t{1} << 30), ::testing::ExitedWithCode(4),
              "^" + summary + "\\[report written, 1 file\\(s\\) beside it, Dorvane unchanged\\]\n$");
  EXPECT_EXIT(CheckWithRoomForThePage(temp_.path(), report, rlim_t{1} << 20), ::testing::ExitedWithCode(74),
              "^" + summary +
                  "varnick-merge: cannot write [^\n]*/out/report\\.html: there is not enough memory to build the "
                  "report page\n\\[report not written, 0 file\\(s\\) beside it, Dorvane unchanged\\]\n$");
  ::testing::FLAGS_gtest_death_test_style = style;
}
#endif

}  // namespace
}  // namespace varnick
