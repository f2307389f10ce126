// varnick-merge from the outside: output, causes and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "test_files.h"
#include "transit_rows.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RestoreSnapshot;
using testing::Snapshot;
using testing::TempFolder;
using testing::TransitRow;
using testing::WriteFile;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

#ifdef _WIN32
// The program is built beside the tests; its text output ends lines with
// CR LF, as Windows text does.
std::string Quote(const std::string& text) { return '"' + text + '"'; }
std::string ChangeFolder(const fs::path& folder) { return "cd /d " + Quote(folder.string()); }
std::string MergeProgram() {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return (fs::path(self).parent_path() / "varnick-merge.exe").string();
}
int ExitStatus(int status) { return status; }
std::string Text(std::string output) {
  output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
  return output;
}
#else
std::string Quote(const std::string& text) { return "'" + text + "'"; }
std::string ChangeFolder(const fs::path& folder) { return "cd " + Quote(folder.string()); }
std::string MergeProgram() { return VARNICK_MERGE_PATH; }
int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
std::string Text(std::string output) { return output; }

// Runs `command` with sh in a child that first does `prepare`; its exit
// status, or -1 when a signal ended it.
int RunInChild(const std::string& command, const std::function<void()>& prepare) {
  const pid_t child = ::fork();
  if (child == 0) {
    // As a shell starts a program: a write that fails raises its signal.
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    prepare();
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -2;
  return ExitStatus(status);
}
#endif

class MergeCommandTest : public ::testing::Test {
 protected:
  // Runs varnick-merge with `arguments` in the temporary folder; with
  // `program` false, `arguments` is the whole command.
  Outcome Merge(const std::string& arguments, bool program = true) {
    const fs::path out = temp_.path() / "stdout";
    const fs::path err = temp_.path() / "stderr";
    const std::string command = ChangeFolder(temp_.path()) + " && " + (program ? Quote(MergeProgram()) + " " : "") +
                                arguments + " >" + Quote(out.string()) + " 2>" + Quote(err.string());
    const int status = std::system(command.c_str());
    return {ExitStatus(status), Text(ReadFile(out)), Text(ReadFile(err))};
  }
  std::string Root() { return "--root " + Quote(temp_.path().string()) + " "; }
  fs::path DataFile() const { return temp_.path() / "Dorvane" / "Datafile" / "ZB.txt"; }
  fs::path LastUpdate() const { return temp_.path() / "Dorvane" / "lastupd.txt"; }
  static std::string Record(const std::string& date) {
    return date + ",105.5,106.0312,104.25,105.9688,1520,30211\r\n";
  }
  // A history of ZB without a last-update file, and transit files of ZB
  // for several days in the temporary folder.
  void MakeHistory() {
    WriteFile(temp_.path() / "Dorvane" / "DVSYMBOL.TXT", "ZB\r\n");
    WriteFile(DataFile(), "history\r\n");
    for (const char* day : {"12311999.txt", "08182000.TXT", "08202000.txt", "08212000.txt", "08222000.txt",
                            "08232000.txt", "08252000.txt"}) {
      WriteFile(temp_.path() / day, TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211"));
    }
  }

  TempFolder temp_;
};

TEST_F(MergeCommandTest, MergesAndPrintsTheOutcome) {
  WriteFile(temp_.path() / "Dorvane" / "DVSYMBOL.TXT", "ZB\r\n");
  fs::create_directories(temp_.path() / "Dorvane" / "Datafile");
  WriteFile(temp_.path() / "08202000.txt", TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211"));

  const Outcome done = Merge(Root() + "08202000.txt");
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, "Update completed\n");
  EXPECT_EQ(done.err, "varnick-merge: 08202000.txt: 1 of 1 symbol merged, 1 line\n");
  EXPECT_EQ(ReadFile(temp_.path() / "Dorvane" / "Datafile" / "ZB.txt"),
            "08/20/2000,105.5,106.0312,104.25,105.9688,1520,30211\r\n");
  EXPECT_EQ(ReadFile(temp_.path() / "Dorvane" / "lastupd.txt"), "08202000.txt\r\n");

#ifndef _WIN32
  // Windows form on drive C: means a path under --root.
  EXPECT_EQ(Merge(Root() + "--again 'C:\\08202000.txt'").status, 0);
#endif

  const Outcome missing = Merge(Root() + "08212000.txt");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "Update file not found!\n");
  EXPECT_NE(missing.err.find("08212000.txt: No such file or directory"), std::string::npos) << missing.err;
}

// Names from files reach a terminal or a log: their control bytes are shown
// escaped, so that no escape sequence reaches the terminal and no line break
// forges an outcome line.
TEST_F(MergeCommandTest, ControlBytesInNamesAreShownEscaped) {
  WriteFile(temp_.path() / "Dorvane" / "DVSYMBOL.TXT", "ZB\r\n\"\x1b[31mQ\x07\nUpdate completed\"\r\n");
  fs::create_directories(temp_.path() / "Dorvane" / "Datafile");
  WriteFile(temp_.path() / "08202000.txt", TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211"));

  const Outcome done = Merge(Root() + "08202000.txt");
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, "Update completed\n");
  EXPECT_EQ(done.err,
            "varnick-merge: 08202000.txt: 1 of 2 symbols merged, 1 line; no rows for \\x1b[31mQ\\x07\\x0aUpdate "
            "completed\n");

#ifndef _WIN32  // no Windows file name holds a control character
  const Outcome missing = Merge(Root() + Quote("q\x1b]0;x\x07/08212000.txt"));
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
  const auto before = Snapshot(temp_.path() / "Dorvane");
  ASSERT_EQ(Merge(Root() + "08202000.txt").status, 0);
  const auto merged = Snapshot(temp_.path() / "Dorvane");

  WriteFile(DataFile(), ReadFile(DataFile()) + "by hand\r\n");
  const Outcome changed = Merge(Root() + "--undo");
  EXPECT_EQ(changed.status, 3);
  EXPECT_EQ(changed.out, "Not undone\n");
  EXPECT_NE(changed.err.find(DataFile().string() + " has changed since the merge"), std::string::npos) << changed.err;

  WriteFile(DataFile(), "history\r\n" + Record("08/20/2000"));
  const Outcome undone = Merge(Root() + "--undo");
  EXPECT_EQ(undone.status, 0);
  EXPECT_EQ(undone.out, "Undo completed: 08202000.txt\n");
  EXPECT_EQ(Snapshot(temp_.path() / "Dorvane"), before);
  const Outcome again = Merge(Root() + "--undo");
  EXPECT_EQ(again.status, 3);
  EXPECT_EQ(again.out, "Nothing to undo\n");
  EXPECT_EQ(Merge(Root() + "--undo 08202000.txt").status, 64);

  // A merge cut off before it committed, as its journal shows.
  testing::RestoreSnapshot(temp_.path() / "Dorvane", merged);
  fs::rename(temp_.path() / "Dorvane" / "lastupd.und", temp_.path() / "Dorvane" / "lastupd.jnl");
  const Outcome recovered = Merge(Root() + "--quiet 08202000.txt");
  EXPECT_EQ(recovered.status, 0);
  EXPECT_EQ(recovered.err, "varnick-merge: rolled back an interrupted merge of 08202000.txt: merge it again\n");
  EXPECT_EQ(ReadFile(DataFile()), "history\r\n" + Record("08/20/2000"));
}

TEST_F(MergeCommandTest, MissingSymbolFile) {
  const Outcome result = Merge(Root() + "08202000.txt");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Symbol file not found!\n");
  EXPECT_NE(result.err.find("DVSYMBOL.TXT"), std::string::npos) << result.err;
}

TEST_F(MergeCommandTest, Arguments) {
  MakeHistory();
  const auto before = Snapshot(temp_.path() / "Dorvane");
  const std::pair<std::string, int> cases[] = {
      {"", 64}, {"a.txt b.txt", 64}, {"--bogus a.txt", 64}, {"--root", 64}, {"--help", 0}, {"--version", 0},
      {"--root= 08202000.txt 08212000.txt", 64}, {"--root " + Quote("") + " 08202000.txt", 64},
      {Root() + "08202000.txt 02302000.txt", 64}, {Root() + "08202000.txt missing.txt", 64},
      {Root() + "--catch-up quotes 08202000.txt", 64}, {Root() + "--catch-up quotes --again", 64},
      {Root() + "--catch-up", 64},
  };
  for (const auto& [arguments, status] : cases) EXPECT_EQ(Merge(arguments).status, status) << arguments;
  EXPECT_EQ(Snapshot(temp_.path() / "Dorvane"), before);
  const std::string help = Merge("--help").out;
  for (const char* part : {"Usage: varnick-merge", "--catch-up", "--again", "--quiet", "64  wrong arguments"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(Merge("--version").out, "varnick-merge " VARNICK_VERSION "\n");
}

TEST_F(MergeCommandTest, SeveralFilesMergeOldestFirstAndStopAtTheFirstFailure) {
  MakeHistory();
  const Outcome done = Merge(Root() + "08222000.txt 12311999.txt 08212000.txt --quiet");
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, "Update completed\nUpdate completed\nUpdate completed\n");
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(ReadFile(DataFile()), "history\r\n" + Record("12/31/1999") + Record("08/21/2000") + Record("08/22/2000"));
  EXPECT_EQ(ReadFile(LastUpdate()), "08222000.txt\r\n");

  WriteFile(temp_.path() / "08242000.txt", TransitRow("ZB", "105-AB", "1", "2", "3", "4", "5"));
  const Outcome failed = Merge(Root() + "08252000.txt 08242000.txt 08232000.txt");
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failed.out, "Update completed\nUpdate file not found!\n");
  EXPECT_EQ(ReadFile(LastUpdate()), "08232000.txt\r\n");
}

TEST_F(MergeCommandTest, TheSameDayOrAnOlderOneIsRefusedUnlessAgain) {
  MakeHistory();
  WriteFile(LastUpdate(), "08212000.txt\r\n");
  const auto before = Snapshot(temp_.path() / "Dorvane");
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"08212000.txt", "Already merged\n", "08212000.txt was merged last"},
      {"08202000.txt", "Older than the last merged file\n", "08202000.txt is older than 08212000.txt"},
      {"08222000.txt 08222000.txt", "Update completed\nAlready merged\n", "08222000.txt was merged last"},
  };
  for (const auto& [arguments, out, cause] : cases) {
    const Outcome refused = Merge(Root() + arguments);
    EXPECT_EQ(refused.status, 3) << arguments;
    EXPECT_EQ(refused.out, out) << arguments;
    EXPECT_NE(refused.err.find(cause), std::string::npos) << refused.err;
    RestoreSnapshot(temp_.path() / "Dorvane", before);
  }
  EXPECT_EQ(Merge(Root() + "08222000.txt 08212000.txt --again").status, 0);
  EXPECT_EQ(ReadFile(DataFile()), "history\r\n" + Record("08/21/2000") + Record("08/22/2000"));
  EXPECT_EQ(ReadFile(LastUpdate()), "08222000.txt\r\n");
}

TEST_F(MergeCommandTest, CatchUp) {
  MakeHistory();
  fs::create_directories(temp_.path() / "quotes");
  for (const char* day : {"08212000.txt", "08182000.TXT", "12311999.txt"}) {
    fs::rename(temp_.path() / day, temp_.path() / "quotes" / day);
  }
  const Outcome refused = Merge(Root() + "--catch-up quotes");
  EXPECT_EQ(refused.status, 3);
  EXPECT_NE(refused.err.find("already holds history"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(DataFile()), "history\r\n");

  fs::remove(DataFile());
  const Outcome firstLoad = Merge(Root() + "--catch-up quotes");
  EXPECT_EQ(firstLoad.status, 0) << firstLoad.err;
  EXPECT_EQ(firstLoad.out, "Update completed\nUpdate completed\nUpdate completed\n");
  EXPECT_EQ(ReadFile(DataFile()), Record("12/31/1999") + Record("08/18/2000") + Record("08/21/2000"));

  const Outcome nothing = Merge(Root() + "--catch-up quotes");
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.out, "Nothing to merge\n");
  EXPECT_EQ(ReadFile(LastUpdate()), "08212000.txt\r\n");
  // Each file of a catch-up is a merge of its own: an undo takes back the last.
  EXPECT_EQ(Merge(Root() + "--undo").out, "Undo completed: 08212000.txt\n");
  EXPECT_EQ(ReadFile(DataFile()), Record("12/31/1999") + Record("08/18/2000"));
  EXPECT_EQ(ReadFile(LastUpdate()), "08182000.txt\r\n");
}

TEST_F(MergeCommandTest, EndOfOptions) {
  MakeHistory();
  WriteFile(temp_.path() / "--08232000.txt", TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211"));
  EXPECT_EQ(Merge(Root() + "--08232000.txt").status, 64);
  EXPECT_EQ(Merge(Root() + "-- --08232000.txt").status, 0);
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
  const auto before = Snapshot(temp_.path() / "Dorvane");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(quotes);
    fs::create_directories(quotes);
    for (const char* name : {"08212000.txt", "08232000.txt"}) fs::copy_file(temp_.path() / name, quotes / name);
    c.plant();
    const Outcome stopped = Merge(Root() + "--quiet --catch-up quotes");
    EXPECT_EQ(stopped.status, 2);
    EXPECT_EQ(stopped.out, "Update completed\nUpdate file not found!\n");
    EXPECT_NE(stopped.err.find("08222000.txt"), std::string::npos) << stopped.err;
    EXPECT_NE(stopped.err.find(c.cause), std::string::npos) << stopped.err;
    EXPECT_EQ(ReadFile(DataFile()), "history\r\n" + Record("08/21/2000"));
    EXPECT_EQ(ReadFile(LastUpdate()), "08212000.txt\r\n");
    RestoreSnapshot(temp_.path() / "Dorvane", before);
  }
}

// An undo cut off after its first step is finished by the next --undo,
// which says so.
TEST_F(MergeCommandTest, AnInterruptedUndoIsCompleted) {
  MakeHistory();
  ASSERT_EQ(Merge(Root() + "08212000.txt").status, 0);
  fs::rename(temp_.path() / "Dorvane" / "lastupd.und", temp_.path() / "Dorvane" / "lastupd.unj");
  const Outcome undone = Merge(Root() + "--undo");
  EXPECT_EQ(undone.status, 0);
  EXPECT_EQ(undone.out, "Undo completed: 08212000.txt\n");
  EXPECT_EQ(undone.err, "varnick-merge: completed an interrupted undo of the merge of 08212000.txt\n");
  EXPECT_EQ(ReadFile(DataFile()), "history\r\n");
}

#ifndef _WIN32
// Files too large to be what they stand for, and a run short of memory or
// of file handles: a clean failure with its cause, or a merge, never a
// crash, and nothing changed by a failure.
TEST_F(MergeCommandTest, LimitsEndInACleanFailureOrAMerge) {
  MakeHistory();
  WriteFile(LastUpdate(), "08202000.txt\r\n");
  const fs::path dorvane = temp_.path() / "Dorvane";
  const auto sparse = [](const fs::path& path, std::uintmax_t size) {
    WriteFile(path, "ZB\r\n");
    fs::resize_file(path, size);
  };
  const auto before = Snapshot(dorvane);
  const struct {
    const char* name;
    std::function<void()> plant;
    std::string limits;
    int status;
    std::string cause;
  } cases[] = {
      {"a symbol file over 64 MiB", [&] { sparse(dorvane / "DVSYMBOL.TXT", (64 << 20) + 1); }, "ulimit -v 409600", 2,
       "it is larger than 64 MiB, more than any list of symbols"},
      {"a symbol file that needs more memory than there is",
       [&] { WriteFile(dorvane / "DVSYMBOL.TXT", std::string(32 << 20, '\r')); }, "ulimit -v 131072", 2,
       "there is not enough memory for this merge"},
      {"a last-update file over 64 KiB", [&] { sparse(dorvane / "lastupd.txt", (64 << 10) + 1); }, "", 2,
       "it is larger than such a file can be"},
      {"a journal over 8 MiB", [&] { sparse(dorvane / "lastupd.jnl", (8 << 20) + 1); }, "ulimit -v 409600", 2,
       "cannot read it: it is larger than such a file can be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef __SANITIZE_ADDRESS__
    // The address sanitizer reserves more address space than these limits allow.
    if (c.limits.starts_with("ulimit -v")) continue;
#endif
    c.plant();
    const auto planted = Snapshot(dorvane);
    const Outcome result =
        Merge("sh -c " + Quote(c.limits + (c.limits.empty() ? "" : "; ") + "exec \"$0\" \"$@\"") + " " +
                  Quote(MergeProgram()) + " " + Root() + "08212000.txt",
              false);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.cause), std::string::npos) << result.err;
    EXPECT_EQ(Snapshot(dorvane), planted);
    RestoreSnapshot(dorvane, before);
  }

  // A hundred histories and a limit of 16 open files: the merge goes on.
  std::string symbols;
  std::string rows;
  for (int i = 0; i < 100; ++i) {
    const std::string symbol = "S" + std::to_string(i);
    symbols += symbol + "\r\n";
    rows += TransitRow(symbol, "1", "2", "3", "4", "5", "6") + "\r\n";
    WriteFile(dorvane / "Datafile" / (symbol + ".txt"), "history\r\n");
  }
  WriteFile(dorvane / "DVSYMBOL.TXT", symbols);
  WriteFile(temp_.path() / "08212000.txt", rows);
  const Outcome few = Merge("sh -c " + Quote("ulimit -n 16; exec \"$0\" \"$@\"") + " " + Quote(MergeProgram()) +
                                " " + Root() + "08212000.txt",
                            false);
  EXPECT_EQ(few.status, 0) << few.err;
  EXPECT_EQ(ReadFile(dorvane / "Datafile" / "S99.txt"), "history\r\n08/21/2000,1,2,3,4,5,6\r\n");
}

// HOME naming a file: there is no Dorvane folder there, so no symbol file.
TEST_F(MergeCommandTest, AHomeThatIsAFileHasNoSymbolFile) {
  WriteFile(temp_.path() / "home", "a file\n");
  WriteFile(temp_.path() / "08212000.txt", TransitRow("ZB", "1", "2", "3", "4", "5", "6"));
  for (const std::string& run : {"HOME=" + Quote((temp_.path() / "home").string()) + " " + Quote(MergeProgram()) + " 08212000.txt",
                                 Quote(MergeProgram()) + " --root home 08212000.txt"}) {
    const Outcome result = Merge(run, false);
    EXPECT_EQ(result.status, 1) << run;
    EXPECT_EQ(result.out, "Symbol file not found!\n");
  }
}
#endif

#ifndef _WIN32
TEST_F(MergeCommandTest, AnOutputThatCannotBeWrittenEndsWith74AndTheMergeStands) {
  MakeHistory();
  const fs::path err = temp_.path() / "err";
  auto toFullDisk = [&](const std::string& arguments) {
    const std::string command = ChangeFolder(temp_.path()) + " && " + Quote(MergeProgram()) + " " + arguments +
                                " >/dev/full 2>" + Quote(err.string());
    return ExitStatus(std::system(command.c_str()));
  };
  EXPECT_EQ(toFullDisk(Root() + "08212000.txt 08222000.txt"), 74);
  EXPECT_NE(ReadFile(err).find("No space left on device"), std::string::npos) << ReadFile(err);
  EXPECT_EQ(ReadFile(LastUpdate()), "08212000.txt\r\n");  // the first merge stands; the second was not run
  EXPECT_EQ(toFullDisk("--help"), 74);
  EXPECT_EQ(toFullDisk(Root() + "08212000.txt"), 74);  // refused: 3, but its outcome was lost
}

// A reader that has gone (a log pipe that broke, "| head -1"): the write
// fails instead of killing the program, which ends with 74 after the merge
// it had done, as on a full disk.
TEST_F(MergeCommandTest, OutputIntoAClosedPipeEndsWith74AndTheMergeStands) {
  MakeHistory();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const fs::path err = temp_.path() / "err";
  const std::string command = ChangeFolder(temp_.path()) + " && exec " + Quote(MergeProgram()) + " " + Root() +
                              "08212000.txt 08222000.txt 2>" + Quote(err.string());
  const int status = RunInChild(command, [&] { ::dup2(ends[1], STDOUT_FILENO); });
  ::close(ends[1]);
  EXPECT_EQ(status, 74);
  EXPECT_NE(ReadFile(err).find("cannot write the output: Broken pipe"), std::string::npos) << ReadFile(err);
  EXPECT_EQ(ReadFile(LastUpdate()), "08212000.txt\r\n");  // the first merge stands; the second was not run
  EXPECT_EQ(ReadFile(DataFile()), "history\r\n" + Record("08/21/2000"));
}

// Under a file-size limit (ulimit -f) a data file that would grow past it
// can't be written: the merge fails and is rolled back, instead of being
// killed halfway with its journal left.
TEST_F(MergeCommandTest, AFileSizeLimitFailsTheMergeAndChangesNothing) {
  constexpr rlim_t kLimit = 2048;
  MakeHistory();
  WriteFile(DataFile(), std::string(kLimit - 20, 'h') + "\r\n");  // one record takes it past the limit
  const auto before = Snapshot(temp_.path() / "Dorvane");
  const fs::path out = temp_.path() / "out";
  const fs::path err = temp_.path() / "err";
  const std::string command = ChangeFolder(temp_.path()) + " && exec " + Quote(MergeProgram()) + " " + Root() +
                              "08212000.txt >" + Quote(out.string()) + " 2>" + Quote(err.string());
  const int status = RunInChild(command, [] {
    const rlimit limit{kLimit, kLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(status, 2);
  EXPECT_EQ(ReadFile(out), "Update file not found!\n");
  EXPECT_NE(ReadFile(err).find("cannot write " + DataFile().string() + ": File too large"), std::string::npos)
      << ReadFile(err);
  EXPECT_EQ(Snapshot(temp_.path() / "Dorvane"), before);  // no journal left either
}

TEST_F(MergeCommandTest, DriveCIsTheHomeVariable) {
  MakeHistory();
  EXPECT_EQ(Merge("HOME=" + Quote(temp_.path().string()) + " " + Quote(MergeProgram()) + " 08212000.txt", false)
                .status,
            0);
  EXPECT_EQ(ReadFile(LastUpdate()), "08212000.txt\r\n");
  EXPECT_EQ(Merge("HOME= " + Quote(MergeProgram()) + " --root '' 08212000.txt", false).status, 64);
}
#endif

}  // namespace
}  // namespace varnick
