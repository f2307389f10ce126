// The history check as one web page that needs nothing else: the findings
// as a table, and for each data file with findings a chart of its prices
// with the flagged days marked. A pure writer: it reads and writes no file.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "varnick/finding.h"
#include "varnick/history_days.h"

namespace varnick {

// A data file to chart: its name as the findings give it, and its days.
struct ChartedFile {
  std::string file;
  std::vector<HistoryDay> days;
};

// The page: `summary` (the check's summary line) over the table of
// `findings` (in the order given), then one chart per entry of `charts`.
// Everything from the files is escaped; the page loads nothing from
// anywhere else and runs no script.
std::string HistoryReportPage(std::span<const Finding> findings, std::span<const ChartedFile> charts,
                              std::string_view summary);

// Text for HTML: markup characters as entities, control bytes as \xNN,
// bytes that are not UTF-8 read as Latin-1.
std::string HtmlText(std::string_view text);

}  // namespace varnick
