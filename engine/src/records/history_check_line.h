// One line of a data file read back as the record the merge wrote:
// mm/dd/yyyy and six numbers, joined by commas.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "text_lines.h"
#include "varnick/transit_date.h"

namespace varnick {

struct HistoryRecord {
  enum Field { kOpen, kHigh, kLow, kClose, kVolume, kOpenInterest, kFieldCount };

  std::string_view dateText;
  TransitDate date;
  std::array<std::string_view, kFieldCount> texts;
  std::array<double, kFieldCount> values{};
};

// The name of a value field as the findings call it ("open interest").
std::string_view FieldName(HistoryRecord::Field field);

// Reads the line from `at` when it has the form the merge writes (up to a
// CR, an LF or `end`), in one pass and without allocating; returns where it
// ends (its CR or LF, or `end`), or nullptr for a line of any other form,
// which ParseHistoryLine decides. The values are those ParseHistoryLine
// gives the line.
const char* ReadPlainLine(const char* at, const char* end, HistoryRecord& out);

// The parts of a plain line on their own: a date mm/dd/yyyy of a day that
// exists, and a whole text that is one plain number; what ReadPlainLine
// takes for them.
bool ReadPlainDate(std::string_view text, TransitDate& date);
bool ReadPlainNumber(std::string_view text, double& value);

// Nearly every record: four positive prices, open and close within
// low..high; and counts not below zero. A record that passes both has
// nothing to report on its own.
inline bool PricesInOrder(const std::array<double, HistoryRecord::kFieldCount>& values) {
  const double low = values[HistoryRecord::kLow], high = values[HistoryRecord::kHigh];
  const double open = values[HistoryRecord::kOpen], close = values[HistoryRecord::kClose];
  return low > 0 && high >= low && open >= low && open <= high && close >= low && close <= high;
}
inline bool CountsNotNegative(const std::array<double, HistoryRecord::kFieldCount>& values) {
  return values[HistoryRecord::kVolume] >= 0 && values[HistoryRecord::kOpenInterest] >= 0;
}

// Fills `out` from `line` (without its line end); otherwise says in `why`
// what keeps it from being a record. Allocates nothing for a record.
bool ParseHistoryLine(std::string_view line, HistoryRecord& out, std::string& why);

// A piece of a line for a finding's detail, cut short when long.
std::string Excerpt(std::string_view text, std::size_t most = 40);

// A line of a data file as it stands: its text and its line end (empty for
// a last line without one).
using HistoryLine = TextLine;
// The lines of a data file, numbered (from 1, by place) as the checker
// numbers them.
std::vector<HistoryLine> SplitHistoryLines(std::string_view bytes);

// mm/dd/yyyy.
std::string DateText(const TransitDate& date);

}  // namespace varnick
