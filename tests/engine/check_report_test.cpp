// varnick-merge --check --report FILE: the page is written in one step
// beside the findings on standard output, or the check ends with 74 and
// the cause.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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
    testing::FaultyFileSystem faulty(
        {op, op == testing::Op::Rename ? "out/check.html" : "out/check.html.000000000000002a.part"});
    const Status written = WriteReportFile(faulty, page, "the new page", [] { return std::uint64_t{42}; });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().cause, "cannot write the report " + page.string() + ": No space left on device");
    EXPECT_EQ(Snapshot(Out()), (std::map<std::string, std::string>{{"check.html", "the page before"}}));
  }
  ASSERT_TRUE(WriteReportFile(RealFileSystem(), page, "the new page"));
  EXPECT_EQ(ReadFile(page), "the new page");
}

#ifndef _WIN32
// The report may go to a folder others write to. Whatever stands at a name
// the temporary file tries (planted beforehand: here the names are known
// to the test) is passed over and left as it is, and nothing it leads to is
// written; when every name tried is taken, the failure names the temporary
// file and nothing changes.
TEST_F(CheckReportTest, WhatStandsAtATemporaryNameIsLeftAsItIs) {
  const fs::path page = Out() / "check.html";
  const fs::path victim = temp_.path() / "victims" / "secret";
  const auto numbers = [] { return [n = std::uint64_t{0}]() mutable { return ++n; }; };
  const auto tried = [&](int n) {
    return Out() / ("check.html." + std::string(15, '0') + static_cast<char>('0' + n) + ".part");
  };
  using Plant = std::function<void(const fs::path&)>;
  const Plant hardLink = [&](const fs::path& at) { fs::create_hard_link(victim, at); };
  const Plant link = [&](const fs::path& at) { fs::create_symlink(victim, at); };
  const Plant dangling = [&](const fs::path& at) { fs::create_symlink(temp_.path() / "victims" / "none", at); };
  const Plant fifo = [&](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); };
  const Plant folder = [&](const fs::path& at) { fs::create_directory(at); };
  const struct {
    const char* name;
    Plant plant;
    int planted;  // at the first names tried
  } cases[] = {
      {"a hard link to a file outside", hardLink, 1}, {"a link to a file outside", link, 1},
      {"a link to nothing", dangling, 1},            {"a FIFO", fifo, 1},
      {"a folder", folder, 1},                       {"hard links at every name tried", hardLink, 8},
      {"links at every name tried", link, 8},        {"FIFOs at every name tried", fifo, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Out());
    fs::remove_all(victim.parent_path());
    fs::create_directories(Out());
    WriteFile(victim, "another user's file");
    WriteFile(page, "the page before");
    for (int n = 1; n <= c.planted; ++n) c.plant(tried(n));
    auto expected = Snapshot(temp_.path());
    const Status written = WriteReportFile(RealFileSystem(), page, "the new page", numbers());
    if (c.planted < 8) {
      ASSERT_TRUE(written) << written.error().cause;
      expected["out/check.html"] = "the new page";
    } else {
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().cause, "cannot write the report " + page.string() + ": cannot create " +
                                           tried(8).string() + ": File exists");
    }
    EXPECT_EQ(Snapshot(temp_.path()), expected);
    EXPECT_EQ(ReadFile(victim), "another user's file");
  }
}

// A page that is a hard link to a file elsewhere is replaced by the new
// page: the rename replaces the name, and the other file keeps its bytes.
TEST_F(CheckReportTest, APageThatIsAHardLinkIsReplacedNotWrittenThrough) {
  const fs::path victim = temp_.path() / "victims" / "secret";
  WriteFile(victim, "another user's file");
  fs::create_hard_link(victim, Out() / "check.html");
  auto expected = Snapshot(temp_.path());
  ASSERT_TRUE(WriteReportFile(RealFileSystem(), Out() / "check.html", "the new page"));
  expected["out/check.html"] = "the new page";
  EXPECT_EQ(Snapshot(temp_.path()), expected);
}

// The name the temporary file had before it was random (the page's name
// and ".part") is nothing special: a hard link planted there is left alone.
TEST_F(CheckReportTest, AHardLinkAtAPredictableNameIsLeftAlone) {
  const fs::path victim = temp_.path() / "victims" / "secret";
  WriteFile(victim, "another user's file");
  fs::create_hard_link(victim, Out() / "check.html.part");
  const auto before = Snapshot(temp_.path());
  const Outcome reported = Check({"--check", "--report", (Out() / "check.html").string()});
  EXPECT_EQ(reported.status, 4) << reported.err;
  auto after = Snapshot(temp_.path());
  EXPECT_TRUE(after.at("out/check.html").starts_with("<!DOCTYPE html>"));
  after.erase("out/check.html");
  EXPECT_EQ(after, before);
}
#endif

TEST_F(CheckReportTest, ReportGoesWithCheckAndAFile) {
  const std::string tryHelp = "\nTry 'varnick-merge --help' for more information.\n";
  EXPECT_EQ(Check({"--report", "x.html", "08212000.txt"}).err, "varnick-merge: --report goes with --check" + tryHelp);
  EXPECT_EQ(Check({"--check", "--report", ""}).err, "varnick-merge: --report needs a file" + tryHelp);
  EXPECT_EQ(Check({"--check", "--report="}).status, 64);
}

}  // namespace
}  // namespace varnick
