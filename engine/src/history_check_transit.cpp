// What a transit file gives each symbol's data file, found and converted
// as the merge does, for comparing a history with the days it came from.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "byte_order_mark.h"
#include "convert_record.h"
#include "format_record.h"
#include "merge_plan.h"
#include "row_key.h"
#include "text_lines.h"
#include "varnick/history_check.h"

namespace varnick {

// Returns one list of formatted lines per symbol, in the order of `symbols`, each list in
// transit-file order; a symbol for which CanMatchRows is false gets an empty list.
Result<std::vector<std::vector<std::string>>> TransitLinesOf(std::string_view transitBytes,
                                                             std::string_view dateStamp,
                                                             std::span<const std::string> symbols) {
  std::vector<std::pair<std::uint32_t, std::size_t>> keys;  // key, symbol, sorted by key
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (CanMatchRows(symbols[i])) keys.emplace_back(RowKeyOf(symbols[i]), i);
  }
  // The keys are sorted by key first, so equal_range below, which compares keys alone, finds every
  // symbol that shares a row's key; two symbols with the same key each get a copy of the row.
  std::sort(keys.begin(), keys.end());
  std::vector<std::vector<std::string>> lines(symbols.size());
  const DateParts date = SplitDateStamp(dateStamp);
  LineReader reader(MemorySource(transitBytes));
  TransitValues values;
  std::string_view row;
  int count = 0;
  while (reader.Next(row)) {
    // This is checked before the row is counted, so a file of exactly kMostTransitRows rows passes
    // and one more row fails.
    if (count == kMostTransitRows) return Failure{"the transit file has more than 32767 rows"};
    if (++count == 1) {
      const Result<std::size_t> mark = ByteOrderMarkLength(row);
      if (!mark) return mark.error();
      row.remove_prefix(*mark);
    }
    const std::uint32_t key = RowKeyOf(row);
    auto [from, to] = std::equal_range(keys.begin(), keys.end(), std::pair{key, std::size_t{0}},
                                       [](const auto& a, const auto& b) { return a.first < b.first; });
    // Rows of no checked symbol are skipped before conversion, so a row that would not convert
    // fails the call only when some symbol wants it.
    if (from == to) continue;
    if (const auto converted = ConvertRecord(row, values); !converted) {
      return Failure{"row " + std::to_string(count) + ": " + converted.error().Describe()};
    }
    std::string line = FormatRecord(date, values);
    line.resize(line.size() - 2);  // its CR LF
    for (; from != to; ++from) lines[from->second].push_back(line);
  }
  if (reader.lineTooLong()) {
    // The overlong line is the one after the last row read, hence count + 1.
    return Failure{"row " + std::to_string(count + 1) + " is longer than " + std::to_string(kMaxLineLength) +
                   " characters"};
  }
  return lines;
}

}  // namespace varnick
