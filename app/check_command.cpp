/*
 * Runs the history check for the command line and turns its outcome into an exit status.
 * CheckCommand hands CheckHistories a sink whose callbacks lead back to its own members. Each
 * checked file or loose finding is first counted into the totals, then added to the report builder
 * when there is one, then printed to out as JSON or text. After a check that ran, the summary goes
 * to err, and the report page is built and written last. An out-of-memory error anywhere in this
 * path becomes status 2.
 */
#include "check_command.h"

#include <filesystem>
#include <new>
#include <optional>

#include "history_report.h"
#include "report_file.h"
#include "varnick/history_check.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;

// Returned only when the check ran and the report, if any, was written; a failed report write
// returns 74 before this is looked at.
constexpr int kExitErrorsFound = 4;
constexpr int kExitReportNotWritten = 74;  // EX_IOERR

class CheckCommand {
 public:
  CheckCommand(const CheckCommandOptions& options, std::ostream& out, std::ostream& err, std::string_view prefix)
      : options_(options), out_(out), err_(err), prefix_(prefix) {
    // The builder exists only when a report file was named; every report step tests it, so without
    // one no finding is kept in memory.
    if (!options.report.empty()) report_.emplace();
  }

  int Run(const EngineContext& context);

 private:
  int Check(const EngineContext& context);
  Status WriteReport(const EngineContext& context);
  // The result travels back through the sink callbacks: false once a write to out_ has failed.
  bool Show(const Finding& finding) {
    out_ << (options_.json ? FindingJson(finding) : FindingText(finding)) << '\n';
    return out_.good();
  }
  bool ShowFile(const CheckedFile& file) {
    // Counting and recording come before printing, so a file whose findings cannot all be printed
    // is still in the totals and the report.
    totals_.Count(file.check);
    if (report_) report_->AddFile(file.name, file.bytes, file.check.findings);
    for (const Finding& finding : file.check.findings) {
      if (!Show(finding)) return false;
    }
    return true;
  }
  bool ShowFinding(const Finding& finding) {
    // A lone finding is counted as a span of one, so it goes through the same counting as a file's
    // findings.
    totals_.Count(std::span(&finding, 1));
    if (report_) report_->AddFinding(finding);
    return Show(finding);
  }
  // std::endl flushes each line, so notices reach err as they happen.
  void Say(std::string_view text) { err_ << prefix_ << PrintableText(text) << std::endl; }

  // Held by reference, as is prefix_: both must outlive the command, which RunCheckCommand ensures
  // by using it only within the call.
  const CheckCommandOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  std::string_view prefix_;
  CheckTotals totals_;
  std::optional<HistoryReportBuilder> report_;
};

// Out of memory anywhere, the report page included, is a failure with its
// cause like any other.
int CheckCommand::Run(const EngineContext& context) {
  try {
    return Check(context);
  } catch (const std::bad_alloc&) {
    // The findings printed so far are flushed first, so they come out before the message.
    out_.flush();
    Say("there is not enough memory to check the histories");
    return 2;
  }
}

int CheckCommand::Check(const EngineContext& context) {
  if (report_) {
    // Set before the check, so the page's command lines name drive C's folder, the transit folder
    // and the symbols.
    report_->SetCommands({TextOfPath(context.where.driveC), options_.transitFolder, options_.symbols});
  }
  HistoryCheckRequest request;
  request.symbols = options_.symbols;
  request.transitFolder = options_.transitFolder;
  HistoryCheckSink sink;
  // The callbacks capture this and are used only within CheckHistories, while the command lives.
  sink.file = [this](const CheckedFile& file) { return ShowFile(file); };
  sink.finding = [this](const Finding& finding) { return ShowFinding(finding); };
  sink.notice = [this](std::string_view text) { Say(text); };
  const HistoryCheckRunResult result = CheckHistories(context, request, sink);
  switch (result.outcome) {
    case HistoryCheckOutcome::Checked: break;
    // Each of these returns before the summary, so a check that did not run prints no summary and
    // writes no report.
    case HistoryCheckOutcome::SymbolFileNotFound: Say(result.cause); return 1;
    case HistoryCheckOutcome::SymbolNotListed: Say(result.cause); return 64;
    case HistoryCheckOutcome::Failed: Say(result.cause); return 2;
  }
  // Out is flushed so that every finding is out before the summary line goes to err.
  out_.flush();
  Say(SummaryText(totals_));
  if (report_) {
    const Status written = WriteReport(context);
    if (!written) {
      Say(written.error().cause);
      return kExitReportNotWritten;
    }
  }
  return totals_.errors > 0 ? kExitErrorsFound : 0;
}

// The page is built whole before its file is made, so that a page that
// needs more memory than there is leaves no file behind.
Status CheckCommand::WriteReport(const EngineContext& context) {
  // The path is made first so that the out-of-memory failure can name it.
  const fs::path path = PathFromText(options_.report);
  std::string page;
  try {
    page = report_->Page(SummaryText(totals_));
  } catch (const std::bad_alloc&) {
    return Failure{CannotText("write", path, "there is not enough memory to build the report page")};
  }
  // Only a page that was built whole reaches the file writer.
  return WriteReportFile(context.fs, path, page);
}

}  // namespace

int RunCheckCommand(const EngineContext& context, const CheckCommandOptions& options, std::ostream& out,
                    std::ostream& err, std::string_view prefix) {
  // The command is a temporary, so its totals and report last for this one call.
  return CheckCommand(options, out, err, prefix).Run(context);
}

}  // namespace varnick
