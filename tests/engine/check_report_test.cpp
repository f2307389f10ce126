// varnick-merge --check --report FILE: the page is written in one step
// beside the findings on standard output, or the check ends with 74 and
// the cause.
#include <gtest/gtest.h>

#include <sstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "faulty_file_system.h"
#include "command_outcome.h"
#include "report_file.h"
#include "test_files.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempFolder;
using testing::WriteFile;

using Outcome = testing::CommandOutcome;

std::string Line(const std::string& date, const std::string& prices = "105.5,106.0312,104.25,105.9688") {
  return date + "," + prices + ",1520,30211\r\n";
}

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class CheckReportTest : public ::testing::Test {
 protected:
  CheckReportTest() {
    WriteFile(Dorvane() / "DVSYMBOL.TXT", "ZB\r\nCL\r\n");
    WriteFile(Dorvane() / "lastupd.txt", "08232000.txt\r\n");
    // ZB: a day merged twice and a close put ten times too high; CL clean.
    WriteFile(Dorvane() / "Datafile" / "ZB.txt", Line("08/17/2000") + Line("08/18/2000") + Line("08/18/2000") +
                                                     Line("08/21/2000") +
                                                     Line("08/22/2000", "1055,1060.312,1042.5,1059.688") +
                                                     Line("08/23/2000"));
    WriteFile(Dorvane() / "Datafile" / "CL.txt", Line("08/18/2000", "31.5,32,31,31.75"));
    fs::create_directories(Out());
  }

  Outcome Check(std::vector<std::string> arguments) {
    return testing::RunCommandIn(temp_.path(), std::move(arguments), world_);
  }
  fs::path Dorvane() const { return temp_.path() / "Dorvane"; }
  fs::path Out() const { return temp_.path() / "out"; }

  TempFolder temp_;
  MergeCommandWorld world_{.home = [this] { return Result<fs::path>(temp_.path()); }};
};

TEST_F(CheckReportTest, ThePageBesideTheFindings) {
  const Outcome plain = Check({"--check"});
  WriteFile(Out() / "check.html", "an older page");
  const Outcome reported = Check({"--check", "--report", (Out() / "check.html").string()});
  EXPECT_EQ(reported.status, plain.status);
  EXPECT_EQ(reported.status, 4);
  EXPECT_EQ(reported.out, plain.out);
  EXPECT_EQ(reported.err, plain.err);
  EXPECT_EQ(Snapshot(Out()).size(), 1u);  // no temporary file left
  const std::string page = ReadFile(Out() / "check.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  EXPECT_EQ(Count(page, "<tr class="), Count(plain.out, "\n"));
  EXPECT_EQ(Count(page, "<svg"), 1u);  // ZB's; CL has nothing to show
  EXPECT_NE(page.find("<h2>Datafile/ZB.txt</h2>"), std::string::npos);
  EXPECT_EQ(Count(page, "<g class=\"mark\""), 2u);
}

TEST_F(CheckReportTest, APlaceThatTakesNoPageEndsWith74) {
  fs::create_directories(Out() / "folder");
#ifndef _WIN32
  fs::create_symlink("elsewhere.html", Out() / "link.html");
  ASSERT_EQ(mkfifo((Out() / "fifo").c_str(), 0600), 0);
#endif
  const auto before = Snapshot(Out());
  const struct {
    fs::path path;
    std::string cause;
  } cases[] = {
      {Out() / "folder", "it is not a plain file"},
#ifndef _WIN32
      {Out() / "link.html", "it is a link"},
      {Out() / "missing" / "check.html", "No such file or directory"},
      {Out() / "fifo", "it is not a plain file"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const Outcome outcome = Check({"--check", "--report", c.path.string()});
    EXPECT_EQ(outcome.status, 74);
    EXPECT_TRUE(outcome.err.ends_with("varnick-merge: cannot write the report " + c.path.string() + ": " + c.cause +
                                      "\n"))
        << outcome.err;
    EXPECT_EQ(Snapshot(Out()), before);
  }
}

// A write or a rename that fails leaves the page that was there, and no
// temporary file.
TEST_F(CheckReportTest, AFailedWriteLeavesThePageBefore) {
  const fs::path page = Out() / "check.html";
  WriteFile(page, "the page before");
  for (const testing::Op op : {testing::Op::Write, testing::Op::Sync, testing::Op::Rename}) {
    testing::FaultyFileSystem faulty({op, op == testing::Op::Rename ? "out/check.html" : "out/check.html.part"});
    const Status written = WriteReportFile(faulty, page, "the new page");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().cause, "cannot write the report " + page.string() + ": No space left on device");
    EXPECT_EQ(Snapshot(Out()), (std::map<std::string, std::string>{{"check.html", "the page before"}}));
  }
  ASSERT_TRUE(WriteReportFile(RealFileSystem(), page, "the new page"));
  EXPECT_EQ(ReadFile(page), "the new page");
}

TEST_F(CheckReportTest, ReportGoesWithCheckAndAFile) {
  const std::string tryHelp = "\nTry 'varnick-merge --help' for more information.\n";
  EXPECT_EQ(Check({"--report", "x.html", "08212000.txt"}).err, "varnick-merge: --report goes with --check" + tryHelp);
  EXPECT_EQ(Check({"--check", "--report", ""}).err, "varnick-merge: --report needs a file" + tryHelp);
  EXPECT_EQ(Check({"--check", "--report="}).status, 64);
}

}  // namespace
}  // namespace varnick
