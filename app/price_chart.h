// One data file's prices as an inline SVG chart for the history check's
// page: a high-low bar and a close tick per day where the days have room,
// otherwise a line of the closes; the days of findings marked, with the
// findings as their tooltips; dates and prices on the axes.
#pragma once

#include <span>
#include <string>

#include "history_report.h"

namespace varnick {

void AppendPriceChart(std::string& page, const ChartedFile& chart, std::span<const Finding> findings);

}  // namespace varnick
