#include "check_command.h"

#include <optional>

#include "history_report.h"
#include "report_file.h"
#include "varnick/history_check.h"

namespace varnick {
namespace {

constexpr int kExitErrorsFound = 4;
constexpr int kExitReportNotWritten = 74;  // EX_IOERR

class CheckCommand {
 public:
  CheckCommand(const CheckCommandOptions& options, std::ostream& out, std::ostream& err, std::string_view prefix)
      : options_(options), out_(out), err_(err), prefix_(prefix) {
    if (!options.report.empty()) report_.emplace();
  }

  int Run(const EngineContext& context);

 private:
  bool Show(const Finding& finding) {
    out_ << (options_.json ? FindingJson(finding) : FindingText(finding)) << '\n';
    return out_.good();
  }
  bool ShowFile(const CheckedFile& file) {
    totals_.Count(file.check);
    if (report_) report_->AddFile(file.name, file.bytes, file.check.findings);
    for (const Finding& finding : file.check.findings) {
      if (!Show(finding)) return false;
    }
    return true;
  }
  bool ShowFinding(const Finding& finding) {
    totals_.Count(std::span(&finding, 1));
    if (report_) report_->AddFinding(finding);
    return Show(finding);
  }
  void Say(std::string_view text) { err_ << prefix_ << PrintableText(text) << std::endl; }

  const CheckCommandOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  std::string_view prefix_;
  CheckTotals totals_;
  std::optional<HistoryReportBuilder> report_;
};

int CheckCommand::Run(const EngineContext& context) {
  if (report_) {
    report_->SetCommands({TextOfPath(context.where.driveC), options_.transitFolder, options_.symbols});
  }
  HistoryCheckRequest request;
  request.symbols = options_.symbols;
  request.transitFolder = options_.transitFolder;
  HistoryCheckSink sink;
  sink.file = [this](const CheckedFile& file) { return ShowFile(file); };
  sink.finding = [this](const Finding& finding) { return ShowFinding(finding); };
  sink.notice = [this](std::string_view text) { Say(text); };
  const HistoryCheckRunResult result = CheckHistories(context, request, sink);
  switch (result.outcome) {
    case HistoryCheckOutcome::Checked: break;
    case HistoryCheckOutcome::SymbolFileNotFound: Say(result.cause); return 1;
    case HistoryCheckOutcome::SymbolNotListed: Say(result.cause); return 64;
    case HistoryCheckOutcome::Failed: Say(result.cause); return 2;
  }
  out_.flush();
  Say(SummaryText(totals_));
  if (report_) {
    const Status written = WriteReportFile(context.fs, PathFromText(options_.report), report_->Page(SummaryText(totals_)));
    if (!written) {
      Say(written.error().cause);
      return kExitReportNotWritten;
    }
  }
  return totals_.errors > 0 ? kExitErrorsFound : 0;
}

}  // namespace

int RunCheckCommand(const EngineContext& context, const CheckCommandOptions& options, std::ostream& out,
                    std::ostream& err, std::string_view prefix) {
  return CheckCommand(options, out, err, prefix).Run(context);
}

}  // namespace varnick
