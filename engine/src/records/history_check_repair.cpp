// What a repair of a data file's structure would give: lines are dropped or
// put back in date order, a line end is added, but no line is changed, so
// no price is ever touched. Lines that are not records and bad prints stay
// as they are, for the user to mend.
#include <algorithm>

#include "history_check_line.h"
#include "text_lines.h"
#include "varnick/history_check.h"

namespace varnick {
namespace {

constexpr std::string_view kLineEnd = "\r\n";


// The kept lines in date order, stable: a line that is no record keeps its
// place after the record before it.
void PutInDateOrder(std::vector<std::pair<TransitDate, std::size_t>>& order,
                    const std::vector<HistoryLine>& lines) {
  HistoryRecord record;
  std::string why;
  TransitDate current{};
  for (auto& [date, index] : order) {
    if (ParseHistoryLine(lines[index].text, record, why)) current = record.date;
    date = current;
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace

std::vector<bool> RemovedLines(std::span<const Finding> findings) {
  std::vector<bool> removed;
  for (const Finding& finding : findings) {
    if (finding.kind != FindingKind::BlankLine && finding.kind != FindingKind::DuplicateDay) continue;
    if (removed.size() <= finding.line) removed.resize(finding.line + 1);
    for (std::size_t line = finding.firstLine != 0 ? finding.firstLine : finding.line; line <= finding.line; ++line) {
      removed[line] = true;
    }
  }
  return removed;
}

RepairPlan PlanRepair(std::string_view bytes, std::span<const Finding> findings) {
  RepairPlan plan;
  const std::vector<HistoryLine> lines = SplitHistoryLines(bytes);
  const std::vector<bool> removed = RemovedLines(findings);
  std::vector<std::pair<TransitDate, std::size_t>> order;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 < removed.size() && removed[i + 1]) {
      ++plan.linesRemoved;
    } else {
      order.emplace_back(TransitDate{}, i);
    }
  }
  const auto any = [&](FindingKind kind) {
    return std::any_of(findings.begin(), findings.end(), [kind](const Finding& f) { return f.kind == kind; });
  };
  if (any(FindingKind::OutOfOrder)) {
    PutInDateOrder(order, lines);
    plan.reordered = !std::is_sorted(order.begin(), order.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  }
  plan.bytes.reserve(bytes.size() + kLineEnd.size());
  const bool endLast = any(FindingKind::NoFinalLineEnd);
  for (std::size_t at = 0; at < order.size(); ++at) {
    const HistoryLine& line = lines[order[at].second];
    plan.bytes += line.text;
    plan.bytes += line.end;
    if (line.end.empty() && (at + 1 < order.size() || endLast)) {  // the last line, moved or to be ended
      plan.bytes += kLineEnd;
      plan.lineEndAdded = true;
    }
  }
  return plan;
}

}  // namespace varnick
