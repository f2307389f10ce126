#include "history_check_line.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "convert_record.h"

namespace varnick {
namespace {

constexpr std::size_t kFieldsPerLine = 1 + HistoryRecord::kFieldCount;

// The date as the merge writes it from a transit file name: two digits of
// month, two of day, four of year, and a day that exists.
std::optional<TransitDate> ParseDate(std::string_view text) {
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return std::nullopt;
  char stamp[8];
  std::memcpy(stamp, text.data(), 2);
  std::memcpy(stamp + 2, text.data() + 3, 2);
  std::memcpy(stamp + 4, text.data() + 6, 4);
  return DateOfStamp({stamp, sizeof stamp});
}

std::size_t CountFields(std::string_view line) {
  std::size_t fields = 1;
  for (const char* at = line.data(), *end = at + line.size();
       (at = static_cast<const char*>(std::memchr(at, ',', static_cast<std::size_t>(end - at)))) != nullptr; ++at)
    ++fields;
  return fields;
}

// A number of the plain form the merge writes: an optional minus, digits,
// an optional point and digits, ending at `end` or a comma. Moves `at`
// past it. False for anything else (blanks, very long numbers), which the
// general reading decides.
bool PlainNumber(const char*& at, const char* end, double& value) {
  constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                     1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  const auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  const bool negative = at != end && *at == '-';
  if (negative) ++at;
  std::uint64_t digits = 0;  // wraps past 18 digits, which are refused below
  const char* const first = at;
  for (; at != end && digit(*at); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
  std::size_t decimals = 0;
  std::size_t count = static_cast<std::size_t>(at - first);
  if (at != end && *at == '.') {
    const char* const point = ++at;
    for (; at != end && digit(*at); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
    decimals = static_cast<std::size_t>(at - point);
    count += decimals;
  }
  if (count == 0 || count > 18 || (at != end && *at != ',')) return false;
  value = static_cast<double>(digits) / kPowersOfTen[decimals];
  if (negative) value = -value;
  return true;
}

// The line as the merge writes it, read in one pass; false for anything
// else, which the general reading decides (and says why).
bool ParsePlainLine(std::string_view line, HistoryRecord& out) {
  if (line.size() < 11 || line[10] != ',') return false;
  out.dateText = line.substr(0, 10);
  const std::optional<TransitDate> date = ParseDate(out.dateText);
  if (!date) return false;
  out.date = *date;
  const char* at = line.data() + 11;
  const char* const end = line.data() + line.size();
  for (std::size_t field = 0; field < HistoryRecord::kFieldCount; ++field) {
    if (field != 0) {
      if (at == end || *at != ',') return false;
      ++at;
    }
    const char* start = at;
    if (!PlainNumber(at, end, out.values[field])) return false;
    out.texts[field] = std::string_view(start, static_cast<std::size_t>(at - start));
  }
  return at == end;
}

}  // namespace

std::string_view FieldName(HistoryRecord::Field field) {
  constexpr std::string_view kNames[] = {"open", "high", "low", "close", "volume", "open interest"};
  return kNames[field];
}

std::string Excerpt(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  return std::string(text.substr(0, most)) + "...";
}

std::size_t LineEndSize(std::string_view bytes, std::size_t at) {
  if (at >= bytes.size()) return 0;
  if (bytes[at] == '\r') return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
  return bytes[at] == '\n' ? 1 : 0;
}

std::string DateText(const TransitDate& date) {
  char text[16];
  const auto two = [](char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
  };
  two(text, date.month);
  text[2] = '/';
  two(text + 3, date.day);
  text[5] = '/';
  two(text + 6, date.year / 100);
  two(text + 8, date.year);
  return std::string(text, 10);
}

bool ParseHistoryLine(std::string_view line, HistoryRecord& out, std::string& why) {
  if (ParsePlainLine(line, out)) return true;
  const std::size_t count = CountFields(line);
  if (count != kFieldsPerLine) {
    why = std::to_string(kFieldsPerLine) + " fields expected, found " + std::to_string(count);
    return false;
  }
  std::size_t comma = line.find(',');
  out.dateText = line.substr(0, comma);
  const std::optional<TransitDate> date = ParseDate(out.dateText);
  if (!date) {
    why = "date \"" + Excerpt(out.dateText) + "\" is not a day (mm/dd/yyyy)";
    return false;
  }
  out.date = *date;
  for (int field = 0; field < HistoryRecord::kFieldCount; ++field) {
    const std::size_t start = comma + 1;
    comma = line.find(',', start);
    const std::string_view text = line.substr(start, comma == std::string_view::npos ? line.npos : comma - start);
    const std::optional<double> value = NumericValue(text);
    if (!value) {
      why = std::string(FieldName(static_cast<HistoryRecord::Field>(field))) + " \"" + Excerpt(text) +
            "\" is not a number";
      return false;
    }
    out.texts[static_cast<std::size_t>(field)] = text;
    out.values[static_cast<std::size_t>(field)] = *value;
  }
  return true;
}

}  // namespace varnick
