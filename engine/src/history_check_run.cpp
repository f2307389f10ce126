// The check of a whole data folder: one session under the merge lock, the
// symbol list, the last merged day, the transit days when asked for, then
// each data file read and checked in turn.
#include <algorithm>
#include <new>
#include <optional>

#include "ascii_case.h"
#include "history_files.h"
#include "last_update.h"
#include "session.h"
#include "transit_calendar.h"
#include "varnick/history_check.h"

namespace fs = std::filesystem;

namespace varnick {
namespace {

HistoryCheckRunResult Stopped(HistoryCheckOutcome outcome, std::string cause) { return {outcome, std::move(cause)}; }
HistoryCheckRunResult Failed(const Failure& failure) { return {HistoryCheckOutcome::Failed, failure.cause}; }

class HistoryCheckRun {
 public:
  HistoryCheckRun(const EngineContext& context, const HistoryCheckRequest& request, const HistoryCheckSink& sink)
      : context_(context), request_(request), sink_(sink), session_(context.fs) {}

  HistoryCheckRunResult Run();

 private:
  HistoryCheckRunResult Select(std::vector<std::string> listed);
  std::optional<Failure> ReadCalendar();
  void ReadLastMerged();
  bool CheckFile(const HistoryFile& file);
  bool TellListing(const std::vector<std::string>& listing);
  void Notice(std::string_view text) {
    if (sink_.notice) sink_.notice(text);
  }
  std::string FindingName(std::string_view file) const { return folder_ + "/" + std::string(file); }

  const EngineContext& context_;
  const HistoryCheckRequest& request_;
  const HistoryCheckSink& sink_;
  Session session_;
  std::vector<std::string> symbols_;  // the symbols checked, in symbol file order
  std::string folder_;                // the data folder's name, for the findings
  HistoryCheckOptions options_;
  std::optional<TransitCalendar> calendar_;
  std::string bytes_;  // of the file being checked
};

HistoryCheckRunResult HistoryCheckRun::Run() {
  if (Status opened = session_.Open(context_.where); !opened) return Failed(opened.error());
  if (!session_.notice.empty()) Notice(session_.notice);
  const Result<std::string, SymbolFileFailure> text = ReadSymbolText(session_);
  if (!text) {
    return Stopped(text.error().missing ? HistoryCheckOutcome::SymbolFileNotFound : HistoryCheckOutcome::Failed,
                   text.error().cause);
  }
  Result<std::vector<std::string>> listed = SymbolsOf(*text);
  if (!listed) return Failed(listed.error());
  if (HistoryCheckRunResult selected = Select(std::move(*listed)); selected.outcome != HistoryCheckOutcome::Checked) {
    return selected;
  }
  const Result<std::vector<std::string>> listing = ListDataFolder(session_);
  if (!listing) return Failed(listing.error());
  folder_ = NameOf(session_.places.dataFolder);
  ReadLastMerged();
  if (const std::optional<Failure> failure = ReadCalendar()) return Failed(*failure);
  options_.mostFindings = request_.mostFindingsPerFile;
  for (const HistoryFile& file : HistoryFilesOf(symbols_, *listing)) {
    if (file.exists && !CheckFile(file)) return {};
  }
  TellListing(*listing);
  return {};
}

// The listed symbols asked for, in symbol file order; each one asked for
// must be listed.
HistoryCheckRunResult HistoryCheckRun::Select(std::vector<std::string> listed) {
  if (request_.symbols.empty()) {
    symbols_ = std::move(listed);
    return {};
  }
  for (const std::string& wanted : request_.symbols) {
    const bool found = std::any_of(listed.begin(), listed.end(),
                                   [&](const std::string& symbol) { return EqualsIgnoringCase(symbol, wanted); });
    if (!found) return Stopped(HistoryCheckOutcome::SymbolNotListed, wanted + " is not in the symbol file");
  }
  for (std::string& symbol : listed) {
    const bool wanted = std::any_of(request_.symbols.begin(), request_.symbols.end(),
                                    [&](const std::string& asked) { return EqualsIgnoringCase(symbol, asked); });
    if (wanted) symbols_.push_back(std::move(symbol));
  }
  return {};
}

// No line may be later than the last merged day; without a last-update
// file that names one, nothing is known.
void HistoryCheckRun::ReadLastMerged() {
  if (const Result<std::string> item = ReadLastUpdate(session_)) options_.lastMerged = DateOfTransitName(*item);
}

std::optional<Failure> HistoryCheckRun::ReadCalendar() {
  if (request_.transitFolder.empty()) return std::nullopt;
  const std::optional<fs::path> mapped = MapUserPath(request_.transitFolder, context_.where);
  if (!mapped) return Failure{request_.transitFolder + ": there is no such drive here"};
  std::error_code ignored;  // a relative path that can't be made absolute is named as it is
  const Result<fs::path> found =
      ResolveCaseBlind(mapped->is_absolute() ? *mapped : fs::absolute(*mapped, ignored), context_.fs);
  if (!found) return found.error();
  Result<TransitCalendar> calendar =
      TransitCalendar::Read(context_.fs, *found, SymbolTextOf(symbols_), [this](std::string_view text) { Notice(text); });
  if (!calendar) return calendar.error();
  calendar_.emplace(std::move(*calendar));
  return std::nullopt;
}

// False when the caller stopped the check.
bool HistoryCheckRun::CheckFile(const HistoryFile& file) {
  const std::string name = FindingName(file.name);
  std::vector<TransitDay> days;
  if (calendar_) days = calendar_->TakeDaysOf(file.name);
  options_.transitDays = days;
  if (const Status read = ReadDataFile(session_, file.name, bytes_); !read) {
    const FindingKind kind = FindingKind::Unreadable;
    return !sink_.finding || sink_.finding({name, 0, {}, SeverityOf(kind), kind, read.error().cause});
  }
  const HistoryCheck check = CheckHistory(name, bytes_, options_);
  return !sink_.file || sink_.file({name, bytes_, check});
}

// The notes on the folder; of the files of no listed symbol only when the
// whole list was checked.
bool HistoryCheckRun::TellListing(const std::vector<std::string>& listing) {
  for (const Finding& note : CheckListing(folder_, symbols_, listing)) {
    if (note.kind == FindingKind::NotListed && !request_.symbols.empty()) continue;
    if (sink_.finding && !sink_.finding(note)) return false;
  }
  return true;
}

}  // namespace

HistoryCheckRunResult CheckHistories(const EngineContext& context, const HistoryCheckRequest& request,
                                     const HistoryCheckSink& sink) {
  try {
    return HistoryCheckRun(context, request, sink).Run();
  } catch (const std::bad_alloc&) {
    return {HistoryCheckOutcome::Failed, "there is not enough memory to check the histories"};
  }
}

}  // namespace varnick
