// varnick-merge from the outside: output, causes and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include "test_files.h"
#include "transit_rows.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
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
#endif

class MergeCommandTest : public ::testing::Test {
 protected:
  Outcome Merge(const std::string& arguments) {
    const fs::path out = temp_.path() / "stdout";
    const fs::path err = temp_.path() / "stderr";
    const std::string command = ChangeFolder(temp_.path()) + " && " + Quote(MergeProgram()) + " " + arguments +
                                " >" + Quote(out.string()) + " 2>" + Quote(err.string());
    const int status = std::system(command.c_str());
    return {ExitStatus(status), Text(ReadFile(out)), Text(ReadFile(err))};
  }
  std::string Root() { return "--root " + Quote(temp_.path().string()) + " "; }

  TempFolder temp_;
};

TEST_F(MergeCommandTest, MergesAndPrintsTheOutcome) {
  WriteFile(temp_.path() / "Dorvane" / "DVSYMBOL.TXT", "ZB\r\n");
  fs::create_directories(temp_.path() / "Dorvane" / "Datafile");
  WriteFile(temp_.path() / "08202000.txt", TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211"));

  const Outcome done = Merge(Root() + "08202000.txt");
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, "Update completed\n");
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(ReadFile(temp_.path() / "Dorvane" / "Datafile" / "ZB.txt"),
            "08/20/2000,105.5,106.0312,104.25,105.9688,1520,30211\r\n");
  EXPECT_EQ(ReadFile(temp_.path() / "Dorvane" / "lastupd.txt"), "08202000.txt\r\n");

#ifndef _WIN32
  // Windows form on drive C: means a path under --root.
  EXPECT_EQ(Merge(Root() + "'C:\\08202000.txt'").status, 0);
#endif

  const Outcome missing = Merge(Root() + "08212000.txt");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "Update file not found!\n");
  EXPECT_NE(missing.err.find("08212000.txt: No such file or directory"), std::string::npos) << missing.err;
}

TEST_F(MergeCommandTest, MissingSymbolFile) {
  const Outcome result = Merge(Root() + "08202000.txt");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Symbol file not found!\n");
  EXPECT_NE(result.err.find("DVSYMBOL.TXT"), std::string::npos) << result.err;
}

TEST_F(MergeCommandTest, Arguments) {
  const std::pair<std::string, int> cases[] = {
      {"", 64}, {"a.txt b.txt", 64}, {"--bogus a.txt", 64}, {"--root", 64}, {"--help", 0}, {"--version", 0},
  };
  for (const auto& [arguments, status] : cases) EXPECT_EQ(Merge(arguments).status, status) << arguments;
  EXPECT_NE(Merge("--help").out.find("Usage: varnick-merge"), std::string::npos);
  EXPECT_EQ(Merge("--version").out, "varnick-merge " VARNICK_VERSION "\n");
}

}  // namespace
}  // namespace varnick
