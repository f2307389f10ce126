// The day a transit file carries: in its name (mmddyyyy.txt) and in the
// date stamp cut from it, and in every record merged from it.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace varnick {

struct TransitDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend auto operator<=>(const TransitDate&, const TransitDate&) = default;
};

constexpr bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Whether the date names a day of the calendar (year 0 does not exist).
constexpr bool IsRealDay(const TransitDate& date) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date.year == 0 || date.month < 1 || date.month > 12 || date.day < 1) return false;
  return date.day <= kDays[date.month - 1] || (date.month == 2 && date.day == 29 && IsLeapYear(date.year));
}

// The day a date stamp (mmddyyyy) names; nullopt unless it is eight digits
// of a real calendar day.
std::optional<TransitDate> DateOfStamp(std::string_view stamp);

// The day of a file name of the form mmddyyyy.txt (".txt" in any case);
// nullopt for any other name.
std::optional<TransitDate> DateOfTransitName(std::string_view fileName);

// Eight characters cut from the transit file name: of the last 12
// characters, the first 8. "C:\quotes\08202000.txt" gives "08202000".
std::string DeriveDateStamp(std::string_view transitPath);

struct DateParts {
  std::string month;  // characters 1-2
  std::string day;    // characters 3-4
  std::string year;   // characters 5-8
};
DateParts SplitDateStamp(std::string_view stamp);

}  // namespace varnick
