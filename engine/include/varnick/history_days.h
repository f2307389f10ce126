// The days of a data file as a chart draws them: each record's date, high,
// low and close, and its line. Plain C++20, no Qt.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "varnick/transit_date.h"

namespace varnick {

struct HistoryDay {
  TransitDate date;
  double high = 0;
  double low = 0;
  double close = 0;
  std::size_t line = 0;  // from 1, counted as the history checker counts
};

// The records of a data file's bytes, in file order; lines that are no
// record are left out.
std::vector<HistoryDay> HistoryDaysOf(std::string_view bytes);

}  // namespace varnick
