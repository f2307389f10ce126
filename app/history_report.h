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

// Gathers what the page needs while a check runs: every finding, and the
// days of each file with a finding on one of its lines; of the other files
// nothing is kept.
class HistoryReportBuilder {
 public:
  void AddFile(std::string_view name, std::string_view bytes, std::span<const Finding> findings);
  void AddFinding(const Finding& finding) { findings_.push_back(finding); }
  std::string Page(std::string_view summary) const { return HistoryReportPage(findings_, charts_, summary); }
  std::size_t charts() const { return charts_.size(); }

 private:
  std::vector<Finding> findings_;
  std::vector<ChartedFile> charts_;
};

// Text for HTML: markup characters as entities, control bytes as \xNN,
// bytes that are not UTF-8 read as Latin-1.
std::string HtmlText(std::string_view text);

}  // namespace varnick
