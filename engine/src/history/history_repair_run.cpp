// The repair of a whole data folder: one session under the merge lock; the
// check of every data file asked for (the check's own run, reading each
// file once), each planned as it comes; then every file that changes
// rewritten in one journaled step, or none.
#include <new>

#include "history_check_run.h"
#include "last_update.h"
#include "repair_transaction.h"
#include "session.h"
#include "varnick/history_repair.h"

namespace varnick {
namespace {

RepairResult Failed(RepairOutcome outcome, std::string cause) {
  RepairResult result;
  result.outcome = outcome;
  result.cause = std::move(cause);
  return result;
}

class HistoryRepairRun {
 public:
  HistoryRepairRun(const EngineContext& context, const RepairOptions& options)
      : context_(context), options_(options), session_(context.fs) {}

  RepairResult Run();

 private:
  bool Take(const CheckedFile& file);
  bool Refuse(const Finding& finding);
  void LeaveErrors(std::span<const Finding> findings);
  RepairResult Check();

  const EngineContext& context_;
  const RepairOptions& options_;
  Session session_;
  HistoryCheckOptions recheck_;  // for the files as repaired
  std::vector<DataFileRewrite> rewrites_;
  std::uint64_t kept_ = 0;       // the old bytes of the files to rewrite
  std::optional<Failure> failure_;
  RepairResult result_;
};

RepairResult HistoryRepairRun::Run() {
  if (Status opened = session_.Open(context_.where); !opened) return Failed(RepairOutcome::Failed, opened.error().cause);
  result_.notice = session_.notice;
  if (const Result<std::string> item = ReadLastUpdate(session_)) recheck_.lastMerged = DateOfTransitName(*item);
  if (RepairResult checked = Check(); checked.outcome != RepairOutcome::Done) return checked;
  if (!options_.dryRun) {
    if (Status rewritten = RewriteDataFiles(session_, rewrites_); !rewritten) {
      RepairResult failed = Failed(RepairOutcome::Failed, rewritten.error().cause);
      failed.leftChanged = rewritten.error().leftChanged;
      return failed;
    }
  }
  return std::move(result_);
}

// The check's run, which hands over each data file as it reads it.
RepairResult HistoryRepairRun::Check() {
  HistoryCheckRequest request;
  request.symbols = options_.symbols;
  request.transitFolder = options_.transitFolder;
  HistoryCheckSink sink;
  sink.file = [this](const CheckedFile& file) { return Take(file); };
  sink.finding = [this](const Finding& finding) { return Refuse(finding); };
  sink.notice = [this](std::string_view text) { result_.remarks.emplace_back(text); };
  const HistoryCheckRunResult checked = CheckHistoriesIn(session_, context_, request, sink);
  switch (checked.outcome) {
    case HistoryCheckOutcome::Checked: break;
    case HistoryCheckOutcome::SymbolFileNotFound: return Failed(RepairOutcome::SymbolFileNotFound, checked.cause);
    case HistoryCheckOutcome::SymbolNotListed: return Failed(RepairOutcome::SymbolNotListed, checked.cause);
    case HistoryCheckOutcome::Failed: return Failed(RepairOutcome::Failed, checked.cause);
  }
  if (failure_) return Failed(RepairOutcome::Failed, failure_->cause);
  return {};
}

// A data file that can't be read stops the repair before anything changes:
// a repair of the rest would leave it out unseen. Notes on the folder are
// no business of a repair.
bool HistoryRepairRun::Refuse(const Finding& finding) {
  if (finding.severity != Severity::Error) return true;
  failure_ = Failure{finding.detail};
  return false;
}

bool HistoryRepairRun::Take(const CheckedFile& file) {
  ++result_.files;
  FileRepair repair = PlanFileRepair(file.name, file.bytes, file.check.findings, file.transitDays);
  if (repair.changes.empty()) {
    LeaveErrors(file.check.findings);
    return true;
  }
  ++result_.changed;
  kept_ += file.bytes.size();
  if ((failure_ = RefuseOverLargeRepair(kept_))) return false;
  recheck_.transitDays = file.transitDays;
  LeaveErrors(CheckHistory(file.name, repair.bytes, recheck_).findings);
  for (RepairChange& change : repair.changes) result_.changes.push_back(std::move(change));
  if (!options_.dryRun) rewrites_.push_back({std::string(file.entry), std::string(file.bytes), std::move(repair.bytes)});
  return true;
}

void HistoryRepairRun::LeaveErrors(std::span<const Finding> findings) {
  for (const Finding& finding : findings) {
    if (finding.severity == Severity::Error) result_.left.push_back(finding);
  }
}

}  // namespace

RepairResult RepairHistory(const EngineContext& context, const RepairOptions& options) {
  try {
    return HistoryRepairRun(context, options).Run();
  } catch (const std::bad_alloc&) {
    return Failed(RepairOutcome::Failed, "there is not enough memory to repair the histories; nothing was changed");
  }
}

}  // namespace varnick
