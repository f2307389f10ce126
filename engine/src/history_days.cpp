/*
 * Collects the date, high, low and close of each history line that parses, with its line number
 * counted from 1; lines that fail to parse are skipped, though they still count toward later
 * numbers.
 */
#include "varnick/history_days.h"

#include <string>

#include "history_check_line.h"

namespace varnick {

std::vector<HistoryDay> HistoryDaysOf(std::string_view bytes) {
  std::vector<HistoryDay> days;
  HistoryRecord record;
  std::string why;
  std::size_t number = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    ++number;
    if (ParseHistoryLine(bytes.substr(at, end - at), record, why)) {
      days.push_back({record.date, record.values[HistoryRecord::kHigh], record.values[HistoryRecord::kLow],
                      record.values[HistoryRecord::kClose], number});
    }
    at = end + LineEndSize(bytes, end);
  }
  return days;
}

}  // namespace varnick
