/*
 * Collects a data file's days: each line that parses as a record gives its date, high, low, close
 * and place.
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
  LineSplitter lines(bytes);
  for (TextLine line; lines.Next(line);) {
    // Counted for every line, record or not, so numbers match places.
    ++number;
    if (ParseHistoryLine(line.text, record, why)) {
      days.push_back({record.date, record.values[HistoryRecord::kHigh], record.values[HistoryRecord::kLow],
                      record.values[HistoryRecord::kClose], number});
    }
  }
  return days;
}

}  // namespace varnick
