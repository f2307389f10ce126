#include "history_check_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "convert_record.h"
#include "varnick/transit_date.h"

namespace varnick {
namespace {

// Room after a line, so that it is read the wide way when it can be.
const std::string kRoom(96, ' ');

struct Read {
  bool record = false;
  double value = 0;
};

// `number` as the line's open, with room after the line (read eight digits
// at a time where it can be), and as its open interest at the very end of
// the bytes, with no line end (read digit by digit).
Read AsOpen(std::string_view number) {
  const std::string bytes = "08/21/2000," + std::string(number) + ",1,1,1,1,1\r\n" + kRoom;
  HistoryRecord record;
  const char* end = ReadPlainLine(bytes.data(), bytes.data() + bytes.size(), record);
  if (end == nullptr) return {};
  EXPECT_EQ(end - bytes.data(), static_cast<std::ptrdiff_t>(bytes.size() - kRoom.size() - 2)) << number;
  EXPECT_EQ(record.texts[HistoryRecord::kOpen], number);
  return {true, record.values[HistoryRecord::kOpen]};
}

Read AsLastField(std::string_view number) {
  const std::string bytes = "08/21/2000,1,1,1,1,1," + std::string(number);
  HistoryRecord record;
  const char* end = ReadPlainLine(bytes.data(), bytes.data() + bytes.size(), record);
  if (end == nullptr) return {};
  EXPECT_EQ(end, bytes.data() + bytes.size()) << number;
  return {true, record.values[HistoryRecord::kOpenInterest]};
}

bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Both ways of reading a number agree to the bit; what they take is a
// number to the general reading too, and its value the nearest double to
// the decimal whenever its digits fit a double exactly.
void ExpectOneReading(std::string_view number) {
  const Read wide = AsOpen(number);
  const Read narrow = AsLastField(number);
  ASSERT_EQ(wide.record, narrow.record) << number;
  if (!wide.record) return;
  EXPECT_TRUE(SameDouble(wide.value, narrow.value)) << number << ": " << wide.value << " " << narrow.value;
  const std::optional<double> general = NumericValue(number);
  ASSERT_TRUE(general.has_value()) << number;
  EXPECT_NEAR(wide.value, *general, 1e-15 * std::abs(*general)) << number;
  std::size_t digits = 0;
  for (const char c : number) digits += c >= '0' && c <= '9';
  if (digits <= 15) {
    EXPECT_TRUE(SameDouble(wide.value, std::strtod(std::string(number).c_str(), nullptr))) << number;
  }
}

TEST(ReadPlainLine, NumbersAtTheEdgesOfThePlainForm) {
  const struct {
    std::string_view number;
    bool plain;
  } cases[] = {
      {"0", true}, {"5", true}, {"105.5", true}, {"1234", true}, {"-1234", true}, {"-0", true},
      {"0.5", true}, {".5", true}, {"5.", true}, {"-.5", true}, {"-5.", true}, {"00012.50", true},
      {"0.3", true}, {"106.0312", true}, {"1234567", true}, {"12345678", true}, {"123456789", true},
      {"1.1234567", true}, {"1.12345678", true}, {"1.123456789", true}, {"12345678.12345678", true},
      {"123456789.123456789", true}, {"123456789012345678", true}, {".123456789012345678", true},
      {"9007199254740993", true}, {"99999999.99", true}, {"-99999999.99999999", true},
      {"1234567890123456789", false}, {"0.123456789012345678", false}, {"18446744073709551617", false},
      {".", false}, {"-", false}, {"-.", false}, {"", false}, {"1e5", false}, {"1E5", false},
      {"+5", false}, {" 5", false}, {"5 ", false}, {"1.2.3", false}, {"--5", false}, {"5-", false},
      {"0x10", false}, {"\xd9\xa1", false}, {"1\t", false}, {"inf", false}, {"nan", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsOpen(c.number).record, c.plain) << c.number;
    ExpectOneReading(c.number);
  }
  EXPECT_TRUE(SameDouble(AsOpen("-0").value, -0.0));
  EXPECT_EQ(AsOpen("105.5").value, 105.5);
  EXPECT_EQ(AsOpen("00012.50").value, 12.5);
}

// Numbers of the characters of numbers, at random but the same every run.
TEST(ReadPlainLine, BothWaysOfReadingANumberAgree) {
  std::mt19937 random(20001);
  const std::string_view alphabet = "0123456789999.-";
  for (int i = 0; i < 20000; ++i) {
    std::string number(random() % 21, '0');
    for (char& c : number) c = alphabet[random() % alphabet.size()];
    ExpectOneReading(number);
  }
}

TEST(ReadPlainLine, TakesTheDaysDateOfStampTakes) {
  for (const std::string_view year : {"0000", "0001", "1900", "1996", "1999", "2000", "2100", "2400", "9999"}) {
    for (int month = 0; month <= 13; ++month) {
      for (int day = 0; day <= 32; ++day) {
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "%02d%02d%.4s", month, day, year.data());
        const std::string line = std::string(stamp, 2) + "/" + std::string(stamp + 2, 2) + "/" + std::string(year) +
                                 ",1,1,1,1,1,1\n" + kRoom;
        HistoryRecord record;
        const bool read = ReadPlainLine(line.data(), line.data() + line.size(), record) != nullptr;
        const std::optional<TransitDate> date = DateOfStamp({stamp, 8});
        ASSERT_EQ(read, date.has_value()) << line.substr(0, 10);
        if (read) {
          EXPECT_EQ(record.date, *date) << line.substr(0, 10);
        }
      }
    }
  }
}

// Where the line ends, or nullptr: the same with room after the line and
// without (a line without a line end only at the end of the bytes).
TEST(ReadPlainLine, EndsTheLineAtItsCrOrLfOrTheEnd) {
  const struct {
    std::string_view line;
    std::ptrdiff_t end;  // -1: not of the plain form
  } cases[] = {
      {"08/21/2000,105.5,106.0312,104.25,105.9688,1520,30211\r\n", 52},
      {"08/21/2000,1,2,1,2,3,4\n", 22},
      {"08/21/2000,1,2,1,2,3,4\r", 22},
      {"08/21/2000,1,2,1,2,3,4\n\r", 22},
      {"08/21/2000,1,2,1,2,3,4", 22},
      {"08/21/2000,1,2,1,2,3\r\n", -1},
      {"08/21/2000,1,2,1,2,3,4,\r\n", -1},
      {"08/21/2000,1,2,1,2,3,4,5\r\n", -1},
      {"08/21/2000,1,2,1,2,3,4 \r\n", -1},
      {"08/21/2000,1,2,1,,3,4\r\n", -1},
      {"08/21/2000,1,2\r\n1,2,3,4\r\n", -1},
      {"08/21/2000 1,2,1,2,3,4,5\r\n", -1},
      {"8/21/2000,1,2,1,2,3,4\r\n", -1},
      {"08/21/2000", -1},
      {"08/21/2000,", -1},
      {"08/21/2000,1,2,1,2,3,1234567890123456789012345678901234567890123456789012345678\r\n", -1},
      {"08/21/2000,1,2,1,2,3,12345678901234567890123456789012345678901234567890\r\n", -1},
      {"08/21/2000,1.5,2.25,1.125,2.0625,123456789012345678,123456789012345678\r\n", 70},
  };
  for (const auto& c : cases) {
    for (const std::string& bytes : {std::string(c.line), std::string(c.line) + kRoom}) {
      if (bytes.size() > c.line.size() && c.line.find_first_of("\r\n") == std::string_view::npos) continue;
      HistoryRecord record;
      const char* end = ReadPlainLine(bytes.data(), bytes.data() + bytes.size(), record);
      EXPECT_EQ(end ? end - bytes.data() : -1, c.end) << c.line << (bytes.size() > c.line.size() ? " with room" : "");
    }
  }
}

}  // namespace
}  // namespace varnick
