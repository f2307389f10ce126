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

// What the page's command lines name: they repair the folder checked.
struct ReportCommands {
  std::string root;                  // the folder that stands for drive C: (--root); empty: no command lines
  std::string transitFolder;         // --transit, when the check compared with transit files
  std::vector<std::string> symbols;  // the symbols checked, when only some were
};

// The page: `summary` (the check's summary line) over the table of
// `findings` (in the order given), what to do about each kind of finding
// with the command lines of `commands`, then one chart per entry of
// `charts`. Everything from the files is escaped; the page loads nothing
// from anywhere else and runs no script.
std::string HistoryReportPage(std::span<const Finding> findings, std::span<const ChartedFile> charts,
                              std::string_view summary, const ReportCommands& commands = {});

// Gathers what the page needs while a check runs: every finding, and the
// days of each file with a finding on one of its lines; of the other files
// nothing is kept.
class HistoryReportBuilder {
 public:
  void AddFile(std::string_view name, std::string_view bytes, std::span<const Finding> findings);
  void AddFinding(const Finding& finding) { findings_.push_back(finding); }
  void SetCommands(ReportCommands commands) { commands_ = std::move(commands); }
  std::string Page(std::string_view summary) const {
    return HistoryReportPage(findings_, charts_, summary, commands_);
  }
  std::size_t charts() const { return charts_.size(); }

 private:
  std::vector<Finding> findings_;
  std::vector<ChartedFile> charts_;
  ReportCommands commands_;
};

// Text for HTML: markup characters as entities, control bytes as \xNN,
// bytes that are not UTF-8 read as Latin-1.
std::string HtmlText(std::string_view text);

}  // namespace varnick
