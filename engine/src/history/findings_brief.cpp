/*
 * Builds short readable summaries of checker findings. Each finding becomes a headline of its
 * symbol, its date when it has one, and a plain phrase for its kind. FindingsBrief puts the counts
 * per severity first, then up to mostLines headlines sorted by severity, then how many were left
 * out.
 */
#include "varnick/findings_brief.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "ascii_case.h"
#include "varnick/engine.h"
#include "varnick/history_check.h"

namespace varnick {
namespace {

// Drops the folder and a case-blind ".txt", so "C:/data/ES.TXT" gives "ES"; a name that is exactly
// ".txt" is kept whole.
std::string_view SymbolOf(std::string_view file) {
  const std::size_t slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  constexpr std::string_view kExtension = ".txt";
  if (file.size() > kExtension.size() &&
      EqualsIgnoringCase(file.substr(file.size() - kExtension.size()), kExtension)) {
    file.remove_suffix(kExtension.size());
  }
  return file;
}

// The price a finding's detail begins with ("close 0 is zero").
std::string_view PriceOf(const Finding& finding) {
  // With no space in the detail, find gives npos and the whole detail is returned.
  return std::string_view(finding.detail).substr(0, finding.detail.find(' '));
}

std::string WhatIsWrong(const Finding& finding) {
  switch (finding.kind) {
    case FindingKind::NotARecord: return "not a record";
    case FindingKind::BlankLine: return "blank line";
    case FindingKind::NoFinalLineEnd: return "no line end";
    case FindingKind::OutOfOrder: return "out of order";
    case FindingKind::DuplicateDay: return "merged twice";
    case FindingKind::HighBelowLow: return "high below low";
    case FindingKind::ZeroPrice: return std::string(PriceOf(finding)) + " at zero";
    case FindingKind::NegativeVolume: return "negative volume";
    case FindingKind::NegativeOpenInterest: return "negative open interest";
    case FindingKind::AfterLastMerged: return "after the last merged day";
    case FindingKind::MissedDay: return "missed day";
    case FindingKind::DiffersFromTransit: return "differs from its transit file";
    case FindingKind::Unreadable: return "can't be read";
    case FindingKind::CheckStopped: return "not checked to its end";
    case FindingKind::OutsideRange: return std::string(PriceOf(finding)) + " outside high..low";
    case FindingKind::NegativePrice: return "negative price";
    case FindingKind::Jump: return "close jump";
    case FindingKind::NoHistory: return "no history";
    case FindingKind::NotListed: return "not listed";
  }
  // Only kind values that no case above covers reach this line.
  return std::string(KindName(finding.kind));
}

// Here "1 error" and "2 errors", with no thousands separators.
std::string Counted(std::size_t count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

std::string CountsText(std::span<const Finding> findings) {
  CheckTotals totals;
  totals.Count(findings);
  std::string text;
  const std::pair<std::size_t, std::string_view> counts[] = {
      {totals.errors, "error"}, {totals.warnings, "warning"}, {totals.notes, "note"}};
  for (const auto& [count, what] : counts) {
    // Zero counts are left out: 2 errors, 0 warnings and 1 note give "2 errors, 1 note". All zero
    // gives empty text.
    if (count == 0) continue;
    if (!text.empty()) text += ", ";
    text += Counted(count, what);
  }
  return text;
}

}  // namespace

std::string FindingHeadline(const Finding& finding) {
  std::string text = PrintableText(SymbolOf(finding.file));
  if (!finding.date.empty()) {
    text += ' ';
    text += PrintableText(finding.date);
  }
  text += ' ';
  text += WhatIsWrong(finding);
  return text;
}

std::string FindingsBrief(std::span<const Finding> findings, std::size_t mostLines) {
  if (findings.empty()) return {};
  const std::string counts = CountsText(findings);
  // A single finding is shown on one line whatever mostLines is.
  if (findings.size() == 1) return counts + ": " + FindingHeadline(findings.front());
  // Errors first: they are what the few lines are for.
  std::vector<const Finding*> ordered;
  for (const Finding& finding : findings) ordered.push_back(&finding);
  // Stable, so findings of equal severity keep their input order.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Finding* a, const Finding* b) { return a->severity < b->severity; });
  std::string text = counts;
  const std::size_t shown = findings.size() <= mostLines ? findings.size() : mostLines;
  for (std::size_t i = 0; i < shown; ++i) {
    text += '\n';
    text += FindingHeadline(*ordered[i]);
  }
  // For example, 5 findings with mostLines 3 give the counts, three headlines and "and 2 more";
  // with mostLines 0 only the counts and "and 5 more" remain.
  if (shown < findings.size()) {
    text += "\nand ";
    text += std::to_string(findings.size() - shown);
    text += " more";
  }
  return text;
}

}  // namespace varnick
