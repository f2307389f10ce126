#include "history_check_line.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "convert_record.h"
#include "text_lines.h"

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

constexpr bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// mm/dd/yyyy at `at` (ten bytes there), a day that exists, read in place:
// the same days DateOfStamp takes.
bool PlainDate(const char* at, TransitDate& date) {
  static constexpr int kDigitAt[] = {0, 1, 3, 4, 6, 7, 8, 9};
  bool digits = at[2] == '/' && at[5] == '/';
  for (const int i : kDigitAt) digits &= IsDigit(at[i]);
  if (!digits) return false;
  const auto two = [at](int i) { return (at[i] - '0') * 10 + (at[i + 1] - '0'); };
  date = {two(6) * 100 + two(8), two(0), two(3)};
  return IsRealDay(date);
}

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

// The value of a plain number: its digits as a whole number, divided by the
// power of ten of its decimals. The same for every line, whichever way its
// digits were read.
double PlainValue(std::uint64_t digits, std::size_t decimals, bool negative) {
  double value = static_cast<double>(digits);
  if (decimals != 0) value /= kPowersOfTen[decimals];
  return negative ? -value : value;
}

// A number of the plain form the merge writes, from `at`: an optional
// minus, digits, an optional point and digits, 1 to 18 digits in all. Moves
// `at` past it; false for anything else (a blank, more digits), which the
// general reading decides.
bool PlainNumber(const char*& at, const char* end, double& value) {
  const bool negative = at != end && *at == '-';
  if (negative) ++at;
  std::uint64_t digits = 0;  // wraps past 18 digits, which are refused below
  const char* const first = at;
  for (; at != end && IsDigit(*at); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
  std::size_t decimals = 0;
  std::size_t count = static_cast<std::size_t>(at - first);
  if (at != end && *at == '.') {
    const char* const point = ++at;
    for (; at != end && IsDigit(*at); ++at) digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
    decimals = static_cast<std::size_t>(at - point);
    count += decimals;
  }
  if (count == 0 || count > 18) return false;
  value = PlainValue(digits, decimals, negative);
  return true;
}

// Eight bytes at `at`, the first in the lowest byte.
std::uint64_t EightBytes(const char* at) {
  char ordered[8];
  std::memcpy(ordered, at, sizeof ordered);
  if constexpr (std::endian::native == std::endian::big) std::reverse(ordered, ordered + sizeof ordered);
  std::uint64_t bytes;
  std::memcpy(&bytes, ordered, sizeof bytes);
  return bytes;
}

// How many of the eight bytes (first in the lowest) are digits before the
// first that is none, and (for 1 to 7) the number they write, all eight at
// once. A byte that is no digit gets its top bit set; a carry only runs from
// such a byte into the bytes after it, so the first of them is always found.
struct DigitRun {
  std::size_t count;
  std::uint64_t value;
};
DigitRun DigitsOf(std::uint64_t bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  const std::uint64_t values = bytes ^ (kOnes * '0');  // a digit's byte is now 0 to 9
  const std::uint64_t others = ((values + kOnes * 0x76) | values) & (kOnes * 0x80);
  const auto count = static_cast<std::size_t>(std::countr_zero(others) / 8);
  if (count == 0 || count == 8) return {count, 0};
  // The digits moved to the top, so that the bytes before them are leading
  // zeros; then pairs, fours and the eight added up at once.
  std::uint64_t v = values << (64 - 8 * count);
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >> 32;
  return {count, v};
}

constexpr std::uint64_t kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// The byte after a number: a byte's value, or kNoByte at the end of the bytes.
constexpr int kNoByte = -1;

bool NarrowNumber(const char*& at, const char* end, double& value, int& next) {
  if (!PlainNumber(at, end, value)) return false;
  next = at == end ? kNoByte : static_cast<unsigned char>(*at);
  return true;
}

// PlainNumber from sixteen bytes read at once, where they can be read: the
// point, the decimals and the byte after the number are found in them, so
// that no read waits for the one before. A minus, or a whole or decimal
// part of eight digits or more, is left to PlainNumber.
constexpr std::ptrdiff_t kWideRoom = 16;
bool WideNumber(const char*& at, const char* end, double& value, int& next) {
  const std::uint64_t low = EightBytes(at);
  const std::uint64_t high = EightBytes(at + 8);
  if ((low & 0xFF) == '-') return NarrowNumber(at, end, value, next);
  const DigitRun whole = DigitsOf(low);
  if (whole.count == 8) return NarrowNumber(at, end, value, next);
  const auto shift = static_cast<unsigned>(8 * whole.count);
  int after = static_cast<int>((low >> shift) & 0xFF);
  DigitRun fraction{0, 0};
  std::size_t size = whole.count;
  if (after == '.') {
    const std::uint64_t rest = ((low >> shift) >> 8) | (high << (56 - shift));  // the eight bytes after the point
    fraction = DigitsOf(rest);
    if (fraction.count == 8) return NarrowNumber(at, end, value, next);
    after = static_cast<int>((rest >> (8 * fraction.count)) & 0xFF);
    size += 1 + fraction.count;
  }
  if (whole.count + fraction.count == 0) return false;
  value = PlainValue(whole.value * kTens[fraction.count] + fraction.value, fraction.count, false);
  at += size;
  next = after;
  return true;
}

}  // namespace

const char* ReadPlainLine(const char* at, const char* end, HistoryRecord& out) {
  if (end - at < 11 || at[10] != ',' || !PlainDate(at, out.date)) return nullptr;
  out.dateText = std::string_view(at, 10);
  at += 11;
  for (std::size_t field = 0; field < HistoryRecord::kFieldCount; ++field) {
    const char* const start = at;
    int next = kNoByte;
    const bool read = end - at >= kWideRoom ? WideNumber(at, end, out.values[field], next)
                                            : NarrowNumber(at, end, out.values[field], next);
    if (!read) return nullptr;
    out.texts[field] = std::string_view(start, static_cast<std::size_t>(at - start));
    if (next != ',') {
      const bool lineEnd = next == '\r' || next == '\n' || next == kNoByte;
      return field + 1 == HistoryRecord::kFieldCount && lineEnd ? at : nullptr;
    }
    ++at;
  }
  return nullptr;  // an eighth field
}

bool ReadPlainDate(std::string_view text, TransitDate& date) {
  return text.size() == 10 && PlainDate(text.data(), date);
}

bool ReadPlainNumber(std::string_view text, double& value) {
  const char* at = text.data();
  const char* const end = at + text.size();
  return PlainNumber(at, end, value) && at == end;
}

std::string_view FieldName(HistoryRecord::Field field) {
  constexpr std::string_view kNames[] = {"open", "high", "low", "close", "volume", "open interest"};
  return kNames[field];
}

std::string Excerpt(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  return std::string(text.substr(0, most)) + "...";
}

std::vector<HistoryLine> SplitHistoryLines(std::string_view bytes) {
  std::vector<HistoryLine> lines;
  LineSplitter splitter(bytes);
  for (HistoryLine line; splitter.Next(line);) lines.push_back(line);
  return lines;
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
  const char* const end = line.data() + line.size();
  if (ReadPlainLine(line.data(), end, out) == end) return true;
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
