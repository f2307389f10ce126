// The check of a whole data folder: one session under the merge lock, the
// symbol list, the last merged day, the transit days when asked for, then
// each data file read in turn and checked on the machine's cores, the
// checks told in file order.
#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>

#include "ascii_case.h"
#include "history_check_run.h"
#include "history_files.h"
#include "last_update.h"
#include "parallel_checks.h"
#include "same_file.h"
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
  HistoryCheckRun(Session& session, const EngineContext& context, const HistoryCheckRequest& request,
                  const HistoryCheckSink& sink)
      : context_(context), request_(request), sink_(sink), session_(session) {}

  HistoryCheckRunResult Run();

 private:
  HistoryCheckRunResult Select(std::vector<std::string> listed);
  std::optional<Failure> ReadCalendar(const std::string& symbolText, std::span<const std::string> allListed,
                                      std::span<const std::string> listing);
  std::vector<std::vector<std::string>> NamesOfOneFile(std::span<const std::string> allListed,
                                                       std::span<const std::string> listing);
  void ReadLastMerged();
  std::unique_ptr<ParallelChecks::File> Read(const HistoryFile& file, std::unique_ptr<ParallelChecks::File> into,
                                             FileId& id);
  bool Tell(ParallelChecks& checks, std::size_t most);
  bool Tell(const ParallelChecks::File& file);
  bool TellListing(const std::vector<std::string>& listing);
  void Notice(std::string_view text) {
    if (sink_.notice) sink_.notice(text);
  }
  std::string FindingName(std::string_view file) const { return folder_ + "/" + std::string(file); }

  const EngineContext& context_;
  const HistoryCheckRequest& request_;
  const HistoryCheckSink& sink_;
  Session& session_;
  std::vector<std::string> symbols_;  // the symbols checked, in symbol file order
  std::string folder_;                // the data folder's name, for the findings
  HistoryCheckOptions options_;
  std::optional<TransitCalendar> calendar_;
};

HistoryCheckRunResult HistoryCheckRun::Run() {
  const Result<std::string, SymbolFileFailure> text = ReadSymbolText(session_);
  if (!text) {
    return Stopped(text.error().missing ? HistoryCheckOutcome::SymbolFileNotFound : HistoryCheckOutcome::Failed,
                   text.error().cause);
  }
  Result<std::vector<std::string>> listed = SymbolsOf(*text);
  if (!listed) return Failed(listed.error());
  // The transit days need every listed symbol's file; kept apart only when
  // some symbols are asked for, since otherwise they are all checked.
  std::vector<std::string> allListed;
  if (!request_.transitFolder.empty() && !request_.symbols.empty()) allListed = *listed;
  if (HistoryCheckRunResult selected = Select(std::move(*listed)); selected.outcome != HistoryCheckOutcome::Checked) {
    return selected;
  }
  const Result<std::vector<std::string>> listing = ListDataFolder(session_);
  if (!listing) return Failed(listing.error());
  folder_ = NameOf(session_.places.dataFolder);
  ReadLastMerged();
  if (const std::optional<Failure> failure = ReadCalendar(*text, request_.symbols.empty() ? symbols_ : allListed, *listing)) return Failed(*failure);
  options_.mostFindings = request_.mostFindingsPerFile;
  ParallelChecks checks(ParallelChecks::WorkersForThisMachine());
  const std::vector<HistoryFile> files = HistoryFilesOf(symbols_, *listing);
  SameFiles same(files.size());
  std::vector<FileId> ids(files.size());
  const auto idOf = [&ids](std::size_t i) -> const FileId& { return ids[i]; };
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i].exists) continue;
    std::unique_ptr<ParallelChecks::File> read = Read(files[i], checks.Blank(), ids[i]);
    // A name of a file checked already (a link to it) is not checked again.
    if (same.FirstOf(ids[i], i, idOf) != i) {
      checks.GiveBack(std::move(read));
      continue;
    }
    checks.Add(std::move(read));
    if (!Tell(checks, checks.MostInFlight())) return {};
  }
  if (!Tell(checks, 1)) return {};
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

// Data files of the listed symbols that reach one file (a link inside the
// data folder): the merge appends the lines of all of them to it. Each
// group in lower case, in symbol file order.
std::vector<std::vector<std::string>> HistoryCheckRun::NamesOfOneFile(std::span<const std::string> allListed,
                                                                      std::span<const std::string> listing) {
  std::vector<std::vector<std::string>> groups;
  if (session_.data == kNoFile) return groups;
  const std::vector<HistoryFile> files = HistoryFilesOf(allListed, listing);
  SameFiles same(files.size());
  std::vector<FileId> ids(files.size());
  std::vector<std::size_t> groupOf(files.size(), SIZE_MAX);  // of a first name
  const auto idOf = [&ids](std::size_t i) -> const FileId& { return ids[i]; };
  for (std::size_t i = 0; i < files.size(); ++i) {
    FileInfo info;
    if (!files[i].exists || context_.fs.StatIn(session_.data, files[i].name, info) || !info.exists) continue;
    ids[i] = info.id;
    const std::size_t first = same.FirstOf(ids[i], i, idOf);
    if (first == i) continue;
    if (groupOf[first] == SIZE_MAX) {
      groupOf[first] = groups.size();
      groups.push_back({AsciiLower(files[first].name)});
    }
    groups[groupOf[first]].push_back(AsciiLower(files[i].name));
  }
  return groups;
}

// The days are read for the whole symbol file, as the merge reads them,
// whichever symbols are checked.
std::optional<Failure> HistoryCheckRun::ReadCalendar(const std::string& symbolText,
                                                     std::span<const std::string> allListed,
                                                     std::span<const std::string> listing) {
  if (request_.transitFolder.empty()) return std::nullopt;
  const std::optional<fs::path> mapped = MapUserPath(request_.transitFolder, context_.where);
  if (!mapped) return Failure{request_.transitFolder + ": there is no such drive here"};
  std::error_code ignored;  // a relative path that can't be made absolute is named as it is
  const Result<fs::path> found =
      FindCaseBlind(context_.fs, mapped->is_absolute() ? *mapped : fs::absolute(*mapped, ignored));
  if (!found) return found.error();
  const std::vector<std::vector<std::string>> oneFile = NamesOfOneFile(allListed, listing);
  Result<TransitCalendar> calendar = TransitCalendar::Read(context_.fs, *found, symbolText, symbols_, oneFile,
                                                           [this](std::string_view text) { Notice(text); });
  if (!calendar) return calendar.error();
  calendar_.emplace(std::move(*calendar));
  return std::nullopt;
}

std::unique_ptr<ParallelChecks::File> HistoryCheckRun::Read(const HistoryFile& file,
                                                          std::unique_ptr<ParallelChecks::File> into, FileId& id) {
  into->name = FindingName(file.name);
  into->entry = file.name;
  if (calendar_) into->days = calendar_->TakeDaysOf(file.name);
  into->options = options_;
  if (const Status read = ReadDataFile(session_, file.name, into->bytes, &id); !read) {
    into->unreadable = read.error().cause;
  }
  return into;
}

// Tells the checks in file order: those done already, and while `most` or
// more files are in flight, the first of them once it is done. False when
// the caller stopped the check.
bool HistoryCheckRun::Tell(ParallelChecks& checks, std::size_t most) {
  while (std::unique_ptr<ParallelChecks::File> file = checks.Next(checks.InFlight() >= most)) {
    const bool goOn = Tell(*file);
    checks.GiveBack(std::move(file));
    if (!goOn) return false;
  }
  return true;
}

bool HistoryCheckRun::Tell(const ParallelChecks::File& file) {
  if (file.failure) std::rethrow_exception(file.failure);
  if (file.unreadable) {
    const FindingKind kind = FindingKind::Unreadable;
    return !sink_.finding || sink_.finding({file.name, 0, {}, SeverityOf(kind), kind, *file.unreadable});
  }
  return !sink_.file || sink_.file({file.name, file.bytes, file.check, file.entry, file.days});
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

HistoryCheckRunResult CheckHistoriesIn(Session& session, const EngineContext& context,
                                       const HistoryCheckRequest& request, const HistoryCheckSink& sink) {
  return HistoryCheckRun(session, context, request, sink).Run();
}

HistoryCheckRunResult CheckHistories(const EngineContext& context, const HistoryCheckRequest& request,
                                     const HistoryCheckSink& sink) {
  try {
    Session session(context.fs);
    if (Status opened = session.Open(context.where); !opened) return Failed(opened.error());
    if (!session.notice.empty() && sink.notice) sink.notice(session.notice);
    return CheckHistoriesIn(session, context, request, sink);
  } catch (const std::bad_alloc&) {
    return {HistoryCheckOutcome::Failed, "there is not enough memory to check the histories"};
  }
}

}  // namespace varnick
