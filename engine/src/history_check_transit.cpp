// What a transit file gives each symbol's data file, found and converted
// as the merge does, for comparing a history with the days it came from.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "byte_order_mark.h"
#include "convert_record.h"
#include "format_record.h"
#include "text_lines.h"
#include "varnick/history_check.h"

namespace varnick {
namespace {

constexpr int kMaxRows = 32767;  // the merge's row counter is a 16-bit signed integer
constexpr std::size_t kKeyWidth = 4;

// A row's first four characters, blanks put in where it has fewer: a
// symbol matches the rows of its key when it is at most four characters
// with no trailing blank.
std::uint32_t KeyOf(std::string_view text) {
  char key[kKeyWidth] = {' ', ' ', ' ', ' '};
  if (!text.empty()) std::memcpy(key, text.data(), std::min(text.size(), kKeyWidth));
  std::uint32_t packed = 0;
  std::memcpy(&packed, key, kKeyWidth);
  return packed;
}

bool CanMatch(std::string_view symbol) {
  return symbol.size() <= kKeyWidth && (symbol.empty() || symbol.back() != ' ');
}

}  // namespace

Result<std::vector<std::vector<std::string>>> TransitLinesOf(std::string_view transitBytes,
                                                             std::string_view dateStamp,
                                                             std::span<const std::string> symbols) {
  std::vector<std::pair<std::uint32_t, std::size_t>> keys;  // key, symbol, sorted by key
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (CanMatch(symbols[i])) keys.emplace_back(KeyOf(symbols[i]), i);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::vector<std::string>> lines(symbols.size());
  const DateParts date = SplitDateStamp(dateStamp);
  LineReader reader(MemorySource(transitBytes));
  TransitValues values;
  std::string_view row;
  int count = 0;
  while (reader.Next(row)) {
    if (count == kMaxRows) return Failure{"the transit file has more than 32767 rows"};
    if (++count == 1) {
      const Result<std::size_t> mark = ByteOrderMarkLength(row);
      if (!mark) return mark.error();
      row.remove_prefix(*mark);
    }
    const std::uint32_t key = KeyOf(row);
    auto [from, to] = std::equal_range(keys.begin(), keys.end(), std::pair{key, std::size_t{0}},
                                       [](const auto& a, const auto& b) { return a.first < b.first; });
    if (from == to) continue;
    if (const auto converted = ConvertRecord(row, values); !converted) {
      return Failure{"row " + std::to_string(count) + ": " + converted.error().Describe()};
    }
    std::string line = FormatRecord(date, values);
    line.resize(line.size() - 2);  // its CR LF
    for (; from != to; ++from) lines[from->second].push_back(line);
  }
  if (reader.lineTooLong()) {
    return Failure{"row " + std::to_string(count + 1) + " is longer than " + std::to_string(kMaxLineLength) +
                   " characters"};
  }
  return lines;
}

}  // namespace varnick
