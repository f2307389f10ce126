// What a repair does to one data file: the structural mends PlanRepair
// computes, then the missed days put in from their transit files, and one
// change line for each, named after the line of the file as it is.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "history_check_line.h"
#include "text_lines.h"
#include "varnick/history_repair.h"

namespace varnick {
namespace {

constexpr std::string_view kLineEnd = "\r\n";


void AppendDay(std::string& out, const TransitDay& day) {
  for (const std::string& line : day.lines) {
    out += line;
    out += kLineEnd;
  }
}

std::string Lines(std::size_t first, std::size_t last) {
  return first == last ? "line " + std::to_string(last) : "lines " + std::to_string(first) + "-" + std::to_string(last);
}

std::string Count(std::size_t count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

const TransitDay* DayOf(std::span<const TransitDay> days, std::string_view date) {
  for (const TransitDay& day : days) {
    if (!day.lines.empty() && DateText(day.date) == date) return &day;
  }
  return nullptr;
}

// The change a finding asks for, or nullopt when a repair leaves it.
std::optional<std::string> ChangeFor(const Finding& finding, const TransitDay* missed) {
  switch (finding.kind) {
    case FindingKind::BlankLine: return "removes the blank line";
    case FindingKind::DuplicateDay:
      return "removes " + Lines(finding.firstLine != 0 ? finding.firstLine : finding.line, finding.line) + " (" +
             finding.date + " repeated)";
    case FindingKind::OutOfOrder: return "moves " + finding.date + " to its place in date order";
    case FindingKind::NoFinalLineEnd: return std::string("ends the last line with CR LF");
    case FindingKind::MissedDay:
      if (!missed) return std::nullopt;
      return "inserts " + Count(missed->lines.size(), "line") + " of " + finding.date + " from " + missed->name;
    default: return std::nullopt;
  }
}

}  // namespace

std::string RepairChangeText(const RepairChange& change) {
  return PrintableText(change.file + ":" + std::to_string(change.line) + ": note: repair: " + change.detail);
}

std::string InsertDays(std::string_view bytes, std::span<const TransitDay* const> days) {
  std::vector<const TransitDay*> sorted(days.begin(), days.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->date < b->date; });
  std::string out;
  out.reserve(bytes.size() + 64 * sorted.size());
  auto next = sorted.begin();
  HistoryRecord record;
  std::string why;
  const std::vector<HistoryLine> lines = SplitHistoryLines(bytes);
  for (const HistoryLine& line : lines) {
    if (ParseHistoryLine(line.text, record, why)) {
      for (; next != sorted.end() && (*next)->date < record.date; ++next) AppendDay(out, **next);
    }
    out += line.text;
    out += line.end;
  }
  if (next == sorted.end()) return out;
  if (!lines.empty() && lines.back().end.empty()) out += kLineEnd;
  for (; next != sorted.end(); ++next) AppendDay(out, **next);
  return out;
}

namespace {

// One round: the changes the findings ask for, made to `bytes`.
FileRepair PlanRound(std::string_view name, std::string_view bytes, std::span<const Finding> findings,
                     std::span<const TransitDay> transitDays, std::string_view suffix) {
  FileRepair repair;
  std::vector<const TransitDay*> missed;
  const std::vector<bool> removed = RemovedLines(findings);  // neither moved nor ended
  for (const Finding& finding : findings) {
    const bool movesOrEnds = finding.kind == FindingKind::OutOfOrder || finding.kind == FindingKind::NoFinalLineEnd;
    if (movesOrEnds && finding.line < removed.size() && removed[finding.line]) continue;
    const TransitDay* day = finding.kind == FindingKind::MissedDay ? DayOf(transitDays, finding.date) : nullptr;
    const std::optional<std::string> change = ChangeFor(finding, day);
    if (!change) continue;
    if (day) missed.push_back(day);
    repair.changes.push_back({std::string(name), finding.line, *change + std::string(suffix)});
  }
  if (repair.changes.empty()) return repair;
  const RepairPlan plan = PlanRepair(bytes, findings);
  repair.bytes = missed.empty() ? plan.bytes : InsertDays(plan.bytes, missed);
  if (repair.bytes == bytes) repair.changes.clear();  // nothing to write after all
  return repair;
}

}  // namespace

// What one round leaves may give a check of the file as mended something
// new to mend: the file is checked again and mended again, a few rounds at
// most. The changes of a later round count the lines of the file
// as the rounds before left it.
FileRepair PlanFileRepair(std::string_view name, std::string_view bytes, std::span<const Finding> findings,
                          std::span<const TransitDay> transitDays) {
  constexpr int kMostRounds = 4;
  FileRepair repair = PlanRound(name, bytes, findings, transitDays, "");
  HistoryCheckOptions options;
  options.transitDays = transitDays;
  for (int round = 2; round <= kMostRounds && !repair.changes.empty(); ++round) {
    const HistoryCheck check = CheckHistory(name, repair.bytes, options);
    FileRepair next = PlanRound(name, repair.bytes, check.findings, transitDays, ", counted after the changes above");
    if (next.changes.empty()) break;
    repair.bytes = std::move(next.bytes);
    for (RepairChange& change : next.changes) repair.changes.push_back(std::move(change));
  }
  if (repair.bytes == bytes) repair.changes.clear();
  return repair;
}

}  // namespace varnick
