/*
 * Tests how a fixed-column row becomes the text of one data-file line. FractionText turns a count
 * of thirty-seconds into decimal text, and NumericValue reads a decimal number with blanks around
 * it. ConvertRecord cuts a row into TransitValues and turns prices such as "105-16" into decimals.
 * FormatRecord joins a split date stamp with those values into a comma-separated line ending in
 * CRLF. ConvertedPrice puts a single field into an otherwise empty TransitRow, so each price case
 * runs alone in both price columns.
 */
#include "convert_record.h"

#include <gtest/gtest.h>

#include "format_record.h"
#include "transit_rows.h"

namespace varnick {
namespace {

using testing::RightAligned;
using testing::TransitRow;

// FractionText writes into the caller's buffer, so its result is copied into a string while the
// buffer is still in scope.
std::string Fraction(double n) {
  char buffer[32];
  return std::string(FractionText(n, buffer));
}

TEST(FractionText, EveryThirtySecondRoundsToFourPlacesHalfToEven) {
  // The table is indexed by n and holds n/32 rounded to four places, with no leading zero and no
  // trailing zeros. 1/32 = 0.03125 is exactly halfway and goes to the even .0312, while 3/32 =
  // 0.09375 goes to .0938.
  const char* expected[] = {"0",     ".0312", ".0625", ".0938", ".125",  ".1562", ".1875", ".2188", ".25",
                            ".2812", ".3125", ".3438", ".375",  ".4062", ".4375", ".4688", ".5",    ".5312",
                            ".5625", ".5938", ".625",  ".6562", ".6875", ".7188", ".75",   ".7812", ".8125",
                            ".8438", ".875",  ".9062", ".9375", ".9688", "1"};
  for (int n = 0; n <= 32; ++n) EXPECT_EQ(Fraction(n), expected[n]) << "n = " << n;
}

TEST(FractionText, NegativeAndLargeAndFractionalCounts) {
  // The sign comes before the dot (-1 gives "-.0312"), and -0.0 prints as "0". Whole units carry,
  // so 99 = 3*32 + 3 gives "3.0938". Half a thirty-second is 0.015625, which rounds down to .0156.
  const std::pair<double, const char*> cases[] = {
      {-1, "-.0312"}, {-3, "-.0938"}, {-16, "-.5"}, {-32, "-1"},  {-0.0, "0"},
      {33, "1.0312"}, {99, "3.0938"}, {64, "2"},    {0.5, ".0156"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(Fraction(n), text) << "n = " << n;
}

TEST(NumericValue, ReadsDecimalNumbersWithBlanksAround) {
  // Accepted text has blanks only at the ends, an optional leading minus, and at most one dot. It
  // needs at least one digit, so "-" and "." fail. A plus sign, a blank after the minus, a
  // trailing minus or a second dot gives no value.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"16", 16},  {"08", 8},  {" 8", 8},   {"8 ", 8},        {"-5", -5},           {".5", 0.5},
      {"5.", 5},   {"AB", {}}, {"1A", {}},  {"", {}},         {"  ", {}},           {"-", {}},
      {".", {}},   {"+5", {}}, {"- 5", {}}, {"1-", {}},       {"1.2.", {}},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(NumericValue(text), value) << '"' << text << '"';
}

// Puts `field` into the columns of price 2 (and price 1) of an otherwise
// empty row, and returns what the conversion makes of it.
std::string ConvertedPrice(std::string_view field, int price) {
  std::string row = TransitRow("ZB", "", "", "", "", "", "");
  // Price 1 spans 11 columns from index 5, and price 2 spans 8 columns from index 17.
  const std::size_t first = price == 1 ? 5 : 17;
  const std::size_t width = price == 1 ? 11 : 8;
  // The field is right-aligned like a real price and capped at the column width by substr.
  row.replace(first, width, RightAligned(field, width).substr(0, width));
  TransitValues values;
  // A failure comes back as its Describe() text after "failure: ", so the tests compare error
  // messages as plain strings.
  if (const auto converted = ConvertRecord(row, values); !converted) return "failure: " + converted.error().Describe();
  // prices is zero-based, so price 1 is read from prices[0].
  return std::string(values.prices[static_cast<std::size_t>(price - 1)].view());
}

TEST(ConvertRecord, WorkedPrices) {
  // "105-8" reads one digit as 8/32 = .25. In "105-32", 32/32 renders as "1" and is appended to
  // 105, giving "1051" with no carry. "105-165" has three digits after the dash and is kept as
  // written. A field with no dash passes unchanged. "-16" leaves the whole part empty, and "1-5"
  // is 1 + 5/32 = 1.15625, which rounds to even as 1.1562.
  const std::pair<const char*, const char*> cases[] = {
      {"105-16", "105.5"}, {"105-00", "105"},       {"99-01", "99.0312"}, {"105-8", "105.25"},
      {"105-0", "105"},    {"105-32", "1051"},      {"1234.5", "1234.5"}, {"105-165", "105-165"},
      {"", ""},            {"105", "105"},          {"-16", ".5"},        {"1-5", "1.1562"},
  };
  for (const auto& [field, result] : cases) {
    EXPECT_EQ(ConvertedPrice(field, 1), result) << "price 1: " << field;
    EXPECT_EQ(ConvertedPrice(field, 2), result) << "price 2: " << field;
  }
}

TEST(ConvertRecord, LeftAlignedPriceKeepsItsTrailingBlanksAndIsNotConverted) {
  std::string row = TransitRow("ZB", "", "", "", "", "", "");
  // The columns are written directly, with no right alignment, so the blanks sit after the digits.
  row.replace(17, 8, "105-16  ");
  TransitValues values;
  ASSERT_TRUE(ConvertRecord(row, values).ok());
  EXPECT_EQ(values.prices[1].view(), "105-16  ");
}

TEST(ConvertRecord, DashAndOneDigitTakesTheOneDigitRuleInPriceOneButFailsInPriceTwo) {
  // Price 1 takes its last three characters from the field as cut (" -5"),
  // price 2 from the field without leading blanks ("-5").
  EXPECT_EQ(ConvertedPrice("-5", 1), ".1562");
  EXPECT_EQ(ConvertedPrice("-5", 2), "failure: price 2 \"-5\" is too short for its thirty-seconds");
}

TEST(ConvertRecord, ThirtySecondsThatAreNotANumberFail) {
  // Every message quotes the field as it was cut, trailing blanks included.
  EXPECT_EQ(ConvertedPrice("105-AB", 2), "failure: price 2 \"105-AB\" has thirty-seconds that are not a number");
  EXPECT_EQ(ConvertedPrice("105-A", 1), "failure: price 1 \"105-A\" has thirty-seconds that are not a number");
  EXPECT_EQ(ConvertedPrice("105-  ", 2), "failure: price 2 \"105-  \" has thirty-seconds that are not a number");
}

TEST(ConvertRecord, FullRow) {
  const std::string row = TransitRow("ZB", "105-16", "106-01", "104-8", "105-31", "1520", "30211");
  TransitValues values;
  ASSERT_TRUE(ConvertRecord(row, values).ok());
  // The stamp "08202000" gives 08/20/2000. The four prices follow converted, then the last two
  // values as they were.
  EXPECT_EQ(FormatRecord(SplitDateStamp("08202000"), values),
            "08/20/2000,105.5,106.0312,104.25,105.9688,1520,30211\r\n");
}

TEST(ConvertRecord, ShortRowsGiveWhatTheirColumnsHold) {
  // 26 characters: prices 3 and 4 and value 5 start after the end.
  const std::string row = TransitRow("ZB", "105-16", "106-01", "", "", "", "").substr(0, 26);
  ASSERT_EQ(row.size(), 26u);
  TransitValues values;
  ASSERT_TRUE(ConvertRecord(row, values).ok());
  EXPECT_EQ(values.prices[0].view(), "105.5");
  EXPECT_EQ(values.prices[1].view(), "106.0312");
  EXPECT_EQ(values.prices[2].view(), "");
  EXPECT_EQ(values.prices[3].view(), "");
  EXPECT_EQ(values.value5, "");
  EXPECT_EQ(values.value6, "106-01 ");  // columns 19-26 without leading blanks

  // An empty row converts to empty fields, and an empty stamp splits into three empty parts, so
  // only the separators remain.
  ASSERT_TRUE(ConvertRecord("", values).ok());
  EXPECT_EQ(FormatRecord(SplitDateStamp(""), values), "//,,,,,,\r\n");

  ASSERT_TRUE(ConvertRecord("ZB 7", values).ok());
  // A four-character row is shorter than every price column, and value6 holds the whole row.
  EXPECT_EQ(values.value6, "ZB 7");
}

TEST(ConvertRecord, ValuesLoseOnlyLeadingBlanks) {
  std::string row = TransitRow("ZB", "1", "2", "3", "4", "", "");
  // Values 5 and 6 occupy 8 columns each, from indices 53 and 61. Dashes in them are not converted
  // the way a price's are.
  row.replace(53, 8, "  12 3  ");
  row.replace(61, 8, " -5-16 x");
  TransitValues values;
  ASSERT_TRUE(ConvertRecord(row, values).ok());
  EXPECT_EQ(values.value5, "12 3  ");
  EXPECT_EQ(values.value6, "-5-16 x");
}

TEST(FormatRecord, DateOfAnyStamp) {
  const std::string row = TransitRow("ZB", "1", "2", "3", "4", "5", "6");
  TransitValues values;  // refers into `row`
  ASSERT_TRUE(ConvertRecord(row, values).ok());
  // SplitDateStamp takes the rest after month and day as the year, so ".txt" becomes the year, and
  // FormatRecord uses the parts without checking them.
  EXPECT_EQ(FormatRecord(SplitDateStamp("0820.txt"), values), "08/20/.txt,1,2,3,4,5,6\r\n");
}

}  // namespace
}  // namespace varnick
