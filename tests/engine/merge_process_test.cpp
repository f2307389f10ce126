// varnick-merge as a process: what only a whole program shows (limits set
// by the shell, output that can't be written, signals, the home folder
// taken from the environment).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>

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

std::string Quote(const std::string& text) { return "'" + text + "'"; }
std::string ChangeFolder(const fs::path& folder) { return "cd " + Quote(folder.string()); }
std::string MergeProgram() { return VARNICK_MERGE_PATH; }
int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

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

class MergeProcessTest : public ::testing::Test {
 protected:
  // Runs varnick-merge with `arguments` in the temporary folder; with
  // `program` false, `arguments` is the whole command.
  Outcome Merge(const std::string& arguments, bool program = true) {
    const fs::path out = temp_.path() / "stdout";
    const fs::path err = temp_.path() / "stderr";
    const std::string command = ChangeFolder(temp_.path()) + " && " + (program ? Quote(MergeProgram()) + " " : "") +
                                arguments + " >" + Quote(out.string()) + " 2>" + Quote(err.string());
    const int status = std::system(command.c_str());
    return {ExitStatus(status), ReadFile(out), ReadFile(err)};
  }
  std::string Root() { return "--root " + Quote(temp_.path().string()) + " "; }
  fs::path DataFile() const { return temp_.path() / "Dorvane" / "Datafile" / "ZB.txt"; }
  fs::path LastUpdate() const { return temp_.path() / "Dorvane" / "lastupd.txt"; }
  static std::string Record(const std::string& date) {
    return date + ",105.5,106.0312,104.25,105.9688,1520,30211\r\n";
  }
  // A history of ZB without a last-update file, and transit files of ZB
  // for two days in the temporary folder.
  void MakeHistory() {
    WriteFile(temp_.path() / "Dorvane" / "DVSYMBOL.TXT", "ZB\r\n");
    WriteFile(DataFile(), "history\r\n");
    for (const char* day : {"08212000.txt", "08222000.txt"}) {
      WriteFile(temp_.path() / day, TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211"));
    }
  }

  TempFolder temp_;
};

// Files too large to be what they stand for, and a run short of memory or
// of file handles: a clean failure with its cause, or a merge, never a
// crash, and nothing changed by a failure.
TEST_F(MergeProcessTest, LimitsEndInACleanFailureOrAMerge) {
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

TEST_F(MergeProcessTest, AnOutputThatCannotBeWrittenEndsWith74AndTheMergeStands) {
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
TEST_F(MergeProcessTest, OutputIntoAClosedPipeEndsWith74AndTheMergeStands) {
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
TEST_F(MergeProcessTest, AFileSizeLimitFailsTheMergeAndChangesNothing) {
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

TEST_F(MergeProcessTest, DriveCIsTheHomeVariable) {
  MakeHistory();
  EXPECT_EQ(Merge("HOME=" + Quote(temp_.path().string()) + " " + Quote(MergeProgram()) + " 08212000.txt", false)
                .status,
            0);
  EXPECT_EQ(ReadFile(LastUpdate()), "08212000.txt\r\n");
  EXPECT_EQ(Merge("HOME= " + Quote(MergeProgram()) + " --root '' 08212000.txt", false).status, 64);
}

}  // namespace
}  // namespace varnick
