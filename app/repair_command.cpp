/*
 * Runs the history repair behind varnick-merge --repair and turns its result into lines of output
 * and an exit status. RepairHistory does all the work; this code only reports it. The notice and
 * remarks go to err first; on success each change and each error left go to out, and a one-line
 * summary to err last.
 */
#include "repair_command.h"

#include "varnick/history_repair.h"

namespace varnick {
namespace {

constexpr int kExitErrorsLeft = 4;
constexpr int kExitUsage = 64;

// Count(1, "file") gives "1 file"; Count(38, "file") gives "38 files".
std::string Count(std::size_t count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

// "repaired 2 of 38 files: 5 changes; 1 error left", or for a dry run "would repair ...".
std::string Summary(const RepairResult& result, bool dryRun) {
  std::string text = dryRun ? "would repair " : "repaired ";
  text += std::to_string(result.changed) + " of " + Count(result.files, "file") + ": " +
          Count(result.changes.size(), "change");
  if (!result.left.empty()) text += "; " + Count(result.left.size(), "error") + " left";
  return text;
}

}  // namespace

int RunRepairCommand(const EngineContext& context, const RepairCommandOptions& options, std::ostream& out,
                     std::ostream& err, std::string_view prefix) {
  // Each line on err goes through PrintableText and is flushed at once.
  const auto say = [&](std::string_view text) { err << prefix << PrintableText(text) << std::endl; };
  const RepairResult result = RepairHistory(context, {options.symbols, options.transitFolder, options.dryRun});
  if (!result.notice.empty()) say(result.notice);
  for (const std::string& remark : result.remarks) say(remark);
  switch (result.outcome) {
    case RepairOutcome::Done: break;
    case RepairOutcome::SymbolFileNotFound: say(result.cause); return 1;
    case RepairOutcome::SymbolNotListed: say(result.cause); return kExitUsage;
    // The cause adds "nothing was changed" only when the result says nothing was left changed.
    case RepairOutcome::Failed: say(result.leftChanged ? result.cause : result.cause + "; nothing was changed"); return 2;
  }
  for (const RepairChange& change : result.changes) out << RepairChangeText(change) << '\n';
  for (const Finding& finding : result.left) out << FindingText(finding) << '\n';
  // out is flushed before the summary goes to err, so on a shared terminal the summary follows the
  // lines it counts.
  out.flush();
  say(Summary(result, options.dryRun));
  // Errors left give 4 even when some changes were made.
  return result.left.empty() ? 0 : kExitErrorsLeft;
}

}  // namespace varnick
