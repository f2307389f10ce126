// The update run: merges one transit file into the per-symbol data files,
// completely or not at all. It reads the symbol file, checks the day, plans
// the merge from the transit file's rows (merge_plan.h), and hands the plan
// to a transaction that writes it (merge_transaction.h). Every row is
// converted and every file name checked before the first byte is appended,
// and a write that fails midway is undone, so that a failed run leaves the
// data files and the last-update file as they were.
#include "update_run.h"

#include <new>
#include <optional>
#include <string>

#include "day_check.h"
#include "history_files.h"
#include "merge_plan.h"
#include "merge_transaction.h"
#include "open_file.h"
#include "text_lines.h"
#include "varnick/day_order.h"

namespace fs = std::filesystem;

namespace varnick {

std::string_view UpdateResult::Message() const {
  switch (outcome) {
    case Outcome::Completed: return kUpdateCompleted;
    case Outcome::SymbolFileNotFound: return kSymbolFileNotFound;
    case Outcome::Failed: return kUpdateFileNotFound;
    case Outcome::AlreadyMerged: return kAlreadyMerged;
    case Outcome::OlderThanLast: return kOlderThanLast;
  }
  return kUpdateFileNotFound;
}

namespace {

// Why a run failed: the phase's outcome and the cause (for a refusal by
// the day check, the last merged file's item).
struct RunFailure {
  Outcome outcome = Outcome::Failed;
  std::string cause;
};
using Step = Result<void, RunFailure>;

RunFailure UpdateFailed(std::string cause) { return {Outcome::Failed, std::move(cause)}; }
Step UpdateStep(Status status) {
  if (status) return {};
  return UpdateFailed(status.error().cause);
}

class UpdateRun {
 public:
  UpdateRun(Session& session, const Locations& where, const Progress& progress, const UpdateOptions& options,
            std::string_view dateStamp)
      : session_(session), where_(where), fs_(session.fs), progress_(progress), options_(options),
        dateStamp_(dateStamp) {}

  UpdateResult Run(std::string_view transitPath);

 private:
  Step Steps(std::string_view transitPath);
  Step ReadSymbolFile(std::string& text);
  Step CheckDay();
  Step ScanTransit(std::string_view transitPath, MergePlan& plan);
  Step Write(MergeTransaction& transaction);
  void Report(std::string_view text) {
    if (progress_) progress_(text);
  }

  Session& session_;
  const Locations& where_;
  FileSystem& fs_;
  const Progress& progress_;
  const UpdateOptions& options_;
  std::string dateStamp_;
  std::string transit_;  // the transit file's name, once it was found
  std::optional<MergePlan> plan_;
  std::optional<MergeTransaction> transaction_;
  UpdateResult result_;
};

UpdateResult UpdateRun::Run(std::string_view transitPath) {
  result_.notice = session_.notice;
  Step done;
  try {
    done = Steps(transitPath);
  } catch (const std::bad_alloc&) {
    // Whatever was being built, nothing was changed unless the journal was
    // written; then the appends so far are taken back.
    std::string cause = "there is not enough memory for this merge";
    done = UpdateFailed(transaction_ && transaction_->begun() ? transaction_->RollBack(cause).cause : cause);
  }
  if (done) {
    result_.summary = plan_->Summary();
    if (transaction_) result_.appendedFindings = transaction_->AppendedFindings();
    Report(kUpdateCompleted);
    return result_;
  }
  result_.outcome = done.error().outcome;
  if (result_.outcome == Outcome::AlreadyMerged || result_.outcome == Outcome::OlderThanLast) {
    result_.lastMerged = done.error().cause;
  } else {
    result_.cause = done.error().cause;
  }
  Report(result_.Message());
  return result_;
}

Step UpdateRun::Steps(std::string_view transitPath) {
  std::string symbols;
  if (Step read = ReadSymbolFile(symbols); !read) return read;
  if (Step day = CheckDay(); !day) return day;
  MergePlan& plan = plan_.emplace(std::move(symbols), dateStamp_, options_.checkAppended);
  if (Step scanned = ScanTransit(transitPath, plan); !scanned) return scanned;
  if (Status checked = plan.Check(); !checked) return UpdateStep(checked);
  return Write(transaction_.emplace(session_, plan, transit_, dateStamp_, options_.checkAppended));
}

Step UpdateRun::ReadSymbolFile(std::string& text) {
  Result<std::string, SymbolFileFailure> read = ReadSymbolText(session_);
  if (!read) {
    return RunFailure{read.error().missing ? Outcome::SymbolFileNotFound : Outcome::Failed, read.error().cause};
  }
  text = std::move(*read);
  return {};
}

// Decided under the merge lock, after whatever was interrupted was rolled
// back: the last merged file is the one that stands. The refusal carries
// the last merged file's item as its cause.
Step UpdateRun::CheckDay() {
  if (options_.again && !options_.agreedLastMerged) return {};
  const SequenceCheck check = CheckDayIn(fs_, session_.dorvane, session_.places, dateStamp_);
  if (check.sequence == Sequence::Next) return {};
  if (options_.again && check.lastMerged == *options_.agreedLastMerged) return {};
  if (check.sequence == Sequence::SameDay) return RunFailure{Outcome::AlreadyMerged, check.lastMerged};
  return RunFailure{Outcome::OlderThanLast, check.lastMerged};
}

Step UpdateRun::ScanTransit(std::string_view transitPath, MergePlan& plan) {
  const std::optional<fs::path> mapped = MapUserPath(transitPath, where_);
  if (!mapped) return UpdateFailed(Cannot("open", PathFromText(transitPath), "no such drive on this system").cause);
  std::error_code ignored;  // a relative path that can't be made absolute is named as it is
  const Result<fs::path> found =
      FindCaseBlind(fs_, mapped->is_absolute() ? *mapped : fs::absolute(*mapped, ignored));
  if (!found) return UpdateFailed(found.error().cause);
  const fs::path& path = *found;
  OpenFile file(fs_);
  if (std::error_code error = fs_.OpenRead(path, file.handle)) return UpdateFailed(Cannot("open", path, error).cause);
  transit_ = JournalText(path.filename());
  Report(dateStamp_);
  LineReader rows([&](char* buffer, std::size_t size, std::size_t& got) {
    return fs_.Read(file.handle, buffer, size, got);
  });
  if (Status scanned = plan.Scan(rows, path); !scanned) return UpdateStep(scanned);
  if (std::error_code error = file.Close()) return UpdateFailed(Cannot("close", path, error).cause);
  return {};
}

Step UpdateRun::Write(MergeTransaction& transaction) {
  if (Status found = transaction.FindDataFiles(); !found) return UpdateStep(found);
  if (Status begun = transaction.Begin(); !begun) return UpdateStep(begun);
  if (Status appended = transaction.Append(progress_); !appended) return UpdateStep(appended);
  return UpdateStep(transaction.Commit());
}

}  // namespace

UpdateResult RunUpdateIn(Session& session, const Locations& where, std::string_view transitPath,
                         std::string_view dateStamp, const Progress& progress, const UpdateOptions& options) {
  return UpdateRun(session, where, progress, options, dateStamp).Run(transitPath);
}
UpdateResult RunUpdate(const EngineContext& context, std::string_view transitPath, std::string_view dateStamp,
                       const Progress& progress, const UpdateOptions& options) {
  Session session(context.fs);
  const Session::DataFolder dataFolder =
      options.makeDataFolder ? Session::DataFolder::MakeWhenMissing : Session::DataFolder::Leave;
  if (Status opened = session.Open(context.where, Session::WhenBusy::Fail, dataFolder); !opened) {
    UpdateResult result;
    result.outcome = Outcome::Failed;
    result.cause = opened.error().cause;
    if (progress) progress(result.Message());
    return result;
  }
  return RunUpdateIn(session, context.where, transitPath, dateStamp, progress, options);
}

}  // namespace varnick
