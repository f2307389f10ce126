// The day a transit file's name carries, the order of merges, and which
// files of a folder a catch-up merges.
#include "varnick/day_order.h"

#include <gtest/gtest.h>

#include "test_files.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WriteFile;

// DateOfStamp accepts exactly eight digits in mmddyyyy order and checks the calendar. For example,
// 04312000 fails because April has 30 days, and 08200000 fails because its year is 0000. A
// non-digit, a missing digit or a leading space gives no date either.
TEST(DateOfStamp, OnlyRealCalendarDays) {
  const std::pair<std::string_view, std::optional<TransitDate>> cases[] = {
      {"08202000", TransitDate{2000, 8, 20}},
      {"12311999", TransitDate{1999, 12, 31}},
      {"02292000", TransitDate{2000, 2, 29}},  // a leap year by the 400-year rule
      {"02292004", TransitDate{2004, 2, 29}},
      {"02291900", std::nullopt},  // not one by the 100-year rule
      {"02292001", std::nullopt},
      {"04312000", std::nullopt},
      {"08322000", std::nullopt},
      {"08002000", std::nullopt},
      {"00202000", std::nullopt},
      {"13202000", std::nullopt},
      {"08200000", std::nullopt},
      {"0820200a", std::nullopt},
      {"0820.txt", std::nullopt},
      {" 8202000", std::nullopt},
      {"0820200", std::nullopt},
      {"", std::nullopt},
  };
  // The stamp is streamed on failure, so a failing case names itself.
  for (const auto& [stamp, date] : cases) EXPECT_EQ(DateOfStamp(stamp), date) << stamp;
}

TEST(DateOfTransitName, TwelveCharactersEndingInTxtOfAnyCase) {
  EXPECT_EQ(DateOfTransitName("08202000.txt"), (TransitDate{2000, 8, 20}));
  EXPECT_EQ(DateOfTransitName("08202000.TxT"), (TransitDate{2000, 8, 20}));
  // Each of these is refused: another extension, a trailing suffix, a prefix, seven digits, month
  // 13, a missing dot, and the empty name.
  for (const std::string_view name : {"08202000.csv", "08202000.txt.bak", "x08202000.txt", "8202000.txt",
                                      "13202000.txt", "08202000txt", ""}) {
    EXPECT_EQ(DateOfTransitName(name), std::nullopt) << name;
  }
}

// Only the date in the name orders the files, whatever folder or separator comes before it. Year
// decides first, so 12311999 leads 08202000. The two 08212000 files keep their given order, q/
// before b/.
TEST(OrderByDate, OldestFirstByYearThenMonthThenDay) {
  const Result<std::vector<std::string>> ordered = OrderByDate(
      {"q/08212000.txt", "01022001.txt", "C:\\quotes\\12311999.txt", "08202000.txt", "b/08212000.TXT"});
  ASSERT_TRUE(ordered);
  EXPECT_EQ(*ordered, (std::vector<std::string>{"C:\\quotes\\12311999.txt", "08202000.txt", "q/08212000.txt",
                                                "b/08212000.TXT", "01022001.txt"}));
}

TEST(OrderByDate, ANameWithoutARealDateOrdersNothing) {
  // Both 02302000.txt and missing.txt lack a real date, and the cause names 02302000.txt, the
  // earlier of the two in the list.
  const Result<std::vector<std::string>> ordered = OrderByDate({"08202000.txt", "02302000.txt", "missing.txt"});
  ASSERT_FALSE(ordered.ok());
  EXPECT_EQ(ordered.error().cause, "02302000.txt: the name does not end in a real date (mmddyyyy.txt)");
}

class DayOrderTest : public ::testing::Test {
 protected:
  // The bytes are written as given, so cases can give CRLF, other case or nothing at all.
  void LastUpdate(const std::string& bytes) { WriteFile(where_.LastUpdateFile(), bytes); }
  fs::path Quotes() const { return temp_.path() / "quotes"; }
  // Transit files are left empty, since only their names are read here.
  void Transits(std::initializer_list<const char*> names) {
    for (const char* name : names) WriteFile(Quotes() / name, "");
  }
  std::vector<std::string> Planned(const CatchUpPlan& plan) const {
    std::vector<std::string> names;
    // Only file names are kept, so expectations don't depend on the temporary path.
    for (const fs::path& file : plan.files) names.push_back(file.filename().string());
    return names;
  }

  TempFolder temp_;
  // This is built from temp_, so it must stay declared after temp_: members are initialised in
  // declaration order.
  Locations where_{temp_.path()};
};

TEST_F(DayOrderTest, SequenceAgainstTheLastMergedFile) {
  // CheckSequence compares the stamp with the day the last-update file names. When either side
  // holds no real date, the answer is Next.
  const std::tuple<std::string, std::string_view, Sequence> cases[] = {
      {"08212000.txt\r\n", "08222000", Sequence::Next},
      {"08212000.txt\r\n", "08212000", Sequence::SameDay},
      {"08212000.TXT\r\n", "08212000", Sequence::SameDay},
      {"08212000.txt\r\n", "08202000", Sequence::Older},
      {"08212000.txt\r\n", "07312001", Sequence::Next},   // a later year, an earlier month
      {"01012001.txt\r\n", "12312000", Sequence::Older},  // an earlier year, a later month
      {"08212000.txt\r\n", "0821.txt", Sequence::Next},   // no date to compare
      {"0821.txt\r\n", "08202000", Sequence::Next},
      {"", "08202000", Sequence::Next},
  };
  for (const auto& [lastUpdate, stamp, sequence] : cases) {
    LastUpdate(lastUpdate);
    EXPECT_EQ(CheckSequence(EngineContext{where_}, stamp).sequence, sequence) << lastUpdate << " " << stamp;
  }
  // A missing last-update file is treated like an empty one: Next.
  fs::remove(where_.LastUpdateFile());
  EXPECT_EQ(CheckSequence(EngineContext{where_}, "08202000").sequence, Sequence::Next);
}

TEST_F(DayOrderTest, CatchUpTakesTheDaysAfterTheLastMergedOneOldestFirst) {
  // After 08212000, 08182000 and 08212000 itself are left out. junk.txt, 8242000.txt and
  // 02302000.txt carry no real day. The rest run by date, so 01022001 comes last despite its
  // smaller month.
  Transits({"08182000.txt", "08212000.txt", "08232000.TXT", "01022001.txt", "08302000.Txt", "junk.txt",
            "8242000.txt", "02302000.txt"});
#ifndef _WIN32
  Transits({"08232000.txt"});  // the same day in other case: only the first by byte order
#endif
  // A day that can't be read is planned all the same: its merge fails, and
  // the catch-up stops there rather than leave a hole behind it.
  fs::create_directories(Quotes() / "08252000.txt");
  LastUpdate("08212000.txt\r\n");
  const CatchUpPlan plan = PlanCatchUp(EngineContext{where_}, Quotes());
  EXPECT_EQ(plan.status, CatchUpPlan::Status::Ready);
  // 08232000.TXT wins because uppercase letters sort before lowercase in byte order.
  EXPECT_EQ(Planned(plan), (std::vector<std::string>{"08232000.TXT", "08252000.txt", "08302000.Txt", "01022001.txt"}));

  // When the newest day has already been merged, nothing is left to plan.
  LastUpdate("01022001.txt\r\n");
  EXPECT_EQ(Planned(PlanCatchUp(EngineContext{where_}, Quotes())), std::vector<std::string>{});
}

TEST_F(DayOrderTest, CatchUpWithoutALastUpdateLoadsEverythingIntoAnEmptyHistoryOnly) {
  Transits({"08212000.txt", "08202000.txt"});
  const std::vector<std::string> everything{"08202000.txt", "08212000.txt"};
  // With no readable last update, every dated file is planned, oldest first.
  EXPECT_EQ(Planned(PlanCatchUp(EngineContext{where_}, Quotes())), everything);  // no data folder yet
  // A subfolder alone is not history.
  fs::create_directories(where_.DataFolder() / "sub");
  LastUpdate("");  // empty: nothing can be read from it, as from a missing one
  EXPECT_EQ(Planned(PlanCatchUp(EngineContext{where_}, Quotes())), everything);

  // One data file counts as history, so loading everything is refused and no files are planned.
  WriteFile(where_.DataFolder() / "ZB.txt", "08182000,1,2,3,4,5,6\r\n");
  const CatchUpPlan refused = PlanCatchUp(EngineContext{where_}, Quotes());
  EXPECT_EQ(refused.status, CatchUpPlan::Status::NoStartingPoint);
  EXPECT_TRUE(refused.files.empty());
  EXPECT_NE(refused.cause.find("already holds history"), std::string::npos) << refused.cause;
}

TEST_F(DayOrderTest, CatchUpRefusesALastUpdateThatIsNotADayAndAFolderItCannotList) {
  Transits({"08212000.txt"});
  // A last-update file naming something that isn't a day is refused, unlike an empty one.
  LastUpdate("0821.txt\r\n");
  const CatchUpPlan refused = PlanCatchUp(EngineContext{where_}, Quotes());
  EXPECT_EQ(refused.status, CatchUpPlan::Status::NoStartingPoint);
  EXPECT_NE(refused.cause.find("\"0821.txt\" is not named mmddyyyy.txt"), std::string::npos) << refused.cause;

  // A folder that can't be listed gives FolderUnreadable, and the cause names its path.
  const CatchUpPlan missing = PlanCatchUp(EngineContext{where_}, temp_.path() / "nowhere");
  EXPECT_EQ(missing.status, CatchUpPlan::Status::FolderUnreadable);
  EXPECT_NE(missing.cause.find("nowhere"), std::string::npos) << missing.cause;
}


}  // namespace
}  // namespace varnick
