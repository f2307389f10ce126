#include "parallel_checks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace varnick {
namespace {

// A history of `lines` days, the last one with a zero price so that each
// file's check has a finding that names it.
std::string History(int lines) {
  std::string bytes;
  for (int i = 0; i < lines; ++i) bytes += "01/02/1990,100,101,99,100," + std::to_string(i) + ",1\r\n";
  return bytes + "01/03/1990,100,101,99,0,1,1\r\n";
}

std::unique_ptr<ParallelChecks::File> FileOf(ParallelChecks& checks, int number, int lines) {
  std::unique_ptr<ParallelChecks::File> file = checks.Blank();
  file->name = "file" + std::to_string(number);
  file->bytes = History(lines);
  return file;
}

// A large file first, so that the small ones after it are checked sooner;
// they still come back in the order they went in, as checked, and none
// before the ones before it.
TEST(ParallelChecksTest, ChecksComeBackInTheOrderTheFilesWentIn) {
  for (const std::size_t workers : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(workers);
    ParallelChecks checks(workers);
    constexpr int kFiles = 12;
    for (int i = 0; i < kFiles; ++i) checks.Add(FileOf(checks, i, i == 0 ? 20000 : 10));
    std::vector<std::string> told;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (told.size() < kFiles && std::chrono::steady_clock::now() < giveUp) {
      std::unique_ptr<ParallelChecks::File> file = checks.Next(false);
      if (!file) {
        std::this_thread::yield();
        continue;
      }
      ASSERT_EQ(file->check.findings.size(), 1u) << file->name;
      EXPECT_EQ(file->check.findings[0].file, file->name);
      EXPECT_EQ(file->check.lines, file->name == "file0" ? 20001u : 11u);
      told.push_back(file->name);
      checks.GiveBack(std::move(file));
    }
    std::vector<std::string> expected;
    for (int i = 0; i < kFiles; ++i) expected.push_back("file" + std::to_string(i));
    EXPECT_EQ(told, expected);
    EXPECT_EQ(checks.InFlight(), 0u);
    EXPECT_EQ(checks.Next(true), nullptr);
  }
}

TEST(ParallelChecksTest, AFileThatCouldNotBeReadIsToldAsSuchUnchecked) {
  ParallelChecks checks(2);
  std::unique_ptr<ParallelChecks::File> file = checks.Blank();
  file->name = "gone";
  file->bytes = "not a record\r\n";
  file->unreadable = "cannot read gone";
  checks.Add(std::move(file));
  const std::unique_ptr<ParallelChecks::File> back = checks.Next(true);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->unreadable, "cannot read gone");
  EXPECT_TRUE(back->check.findings.empty());
  EXPECT_EQ(checks.Next(true), nullptr);
}

// A caller that stops early leaves files in flight: they are dropped, and
// the workers end.
TEST(ParallelChecksTest, StoppingWithFilesInFlightEndsTheWorkers) {
  auto checks = std::make_unique<ParallelChecks>(2);
  for (int i = 0; i < 6; ++i) checks->Add(FileOf(*checks, i, 5000));
  ASSERT_NE(checks->Next(true), nullptr);
  checks.reset();
}

// A buffer given back is handed out again with what it held cleared.
TEST(ParallelChecksTest, AFileGivenBackComesBackEmpty) {
  ParallelChecks checks(1);
  checks.Add(FileOf(checks, 1, 10));
  std::unique_ptr<ParallelChecks::File> file = checks.Next(true);
  ASSERT_NE(file, nullptr);
  const char* const buffer = file->bytes.data();
  checks.GiveBack(std::move(file));
  const std::unique_ptr<ParallelChecks::File> again = checks.Blank();
  EXPECT_EQ(again->bytes.data(), buffer);
  EXPECT_TRUE(again->bytes.empty() && again->name.empty() && again->check.findings.empty());
}

}  // namespace
}  // namespace varnick
