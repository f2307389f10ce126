/*
 * Reads calendar dates from eight-digit stamps laid out as month, day, then four-digit year. It
 * also reads them from transit file names that are such a stamp followed by ".txt" in any case.
 * Anything that is not a real day is refused.
 */
#include "varnick/transit_date.h"

#include "ascii_case.h"

namespace varnick {
namespace {

std::optional<int> Digits(std::string_view text) {
  int value = 0;
  for (const char c : text) {
    // A sign or a blank fails too, so " 1" is not a number here.
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<TransitDate> DateOfStamp(std::string_view stamp) {
  if (stamp.size() != 8) return std::nullopt;
  const std::optional<int> month = Digits(stamp.substr(0, 2));
  const std::optional<int> day = Digits(stamp.substr(2, 2));
  const std::optional<int> year = Digits(stamp.substr(4, 4));
  if (!month || !day || !year) return std::nullopt;
  const TransitDate date{*year, *month, *day};
  if (!IsRealDay(date)) return std::nullopt;
  return date;
}

std::optional<TransitDate> DateOfTransitName(std::string_view fileName) {
  if (fileName.size() != 12 || !EqualsIgnoringCase(fileName.substr(8), ".txt")) return std::nullopt;
  return DateOfStamp(fileName.substr(0, 8));
}

}  // namespace varnick
