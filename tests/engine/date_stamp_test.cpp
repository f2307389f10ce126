/*
 * Checks DeriveDateStamp, which drops any folder, whether the path uses slashes or backslashes.
 * Going by the cases, it also drops text around eight characters before a .txt ending of either
 * case. SplitDateStamp then cuts two characters for the month, two for the day and the rest for
 * the year.
 */
#include <gtest/gtest.h>

#include "varnick/engine.h"

namespace varnick {
namespace {

TEST(DateStamp, DerivedFromTheNameAndSplit) {
  struct Case {
    const char* text;
    const char* stamp;
    const char* month;
    const char* day;
    const char* year;
  };
  const Case cases[] = {
      {"C:\\quotes\\08202000.txt", "08202000", "08", "20", "2000"},
      {"08202000.txt", "08202000", "08", "20", "2000"},
      {"/home/u/q/08212000.txt", "08212000", "08", "21", "2000"},
      {"0820.txt", "0820.txt", "08", "20", ".txt"},
      {"", "", "", "", ""},
      {"abc", "abc", "ab", "c", ""},
      {"x08202000.TXT", "08202000", "08", "20", "2000"},
      {"08202000", "08202000", "08", "20", "2000"},
  };
  for (const Case& c : cases) {
    const std::string stamp = DeriveDateStamp(c.text);
    EXPECT_EQ(stamp, c.stamp) << c.text;
    // Short stamps split without failing: "abc" gives "ab", "c" and an empty year.
    const DateParts parts = SplitDateStamp(stamp);
    EXPECT_EQ(parts.month, c.month) << c.text;
    EXPECT_EQ(parts.day, c.day) << c.text;
    EXPECT_EQ(parts.year, c.year) << c.text;
  }
}

}  // namespace
}  // namespace varnick
