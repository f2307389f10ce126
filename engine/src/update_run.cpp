// The update run: merges one transit file into the per-symbol data files.
//
// The records and their order are those of a scan of the whole transit file
// for each symbol of the symbol file in turn (for each symbol, in order,
// every matching row, in order), but the transit file is read once, each
// symbol's rows are found through an index by key, and each data file is
// written once. Every row is converted and every file name checked before
// the first byte is appended, and a write that fails midway is undone, so
// that a failed run leaves the data files and the last-update file as they
// were.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ascii_case.h"
#include "case_blind.h"
#include "convert_record.h"
#include "data_items.h"
#include "format_record.h"
#include "journal.h"
#include "last_update.h"
#include "open_file.h"
#include "symbol_name.h"
#include "text_lines.h"
#include "varnick/engine.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace varnick {

std::string_view UpdateResult::Message() const {
  switch (outcome) {
    case Outcome::Completed: return kUpdateCompleted;
    case Outcome::SymbolFileNotFound: return kSymbolFileNotFound;
    case Outcome::UpdateFileNotFound: return kUpdateFileNotFound;
  }
  return kUpdateFileNotFound;
}

namespace {

constexpr int kMaxRows = 32767;  // the row counter is a 16-bit signed integer
constexpr std::size_t kKeyWidth = 4;

// A distinct symbol that can match rows: its data file's new lines.
struct SymbolRows {
  RecordStore::Chain records;
  int firstRow = 0;  // first matching row, counted from 1; 0 when none
  int failedRow = 0;  // first row that can't be converted; 0 when none
  std::size_t rowCount = 0;
  std::string failure;
};

// One item of the symbol file, in file order.
struct SymbolEntry {
  std::string symbol;
  SymbolRows* rows = nullptr;  // null when the symbol can never match
};

// A data file that the run appends to.
struct Target {
  std::string name;  // in the data folder: as on disk when it exists, else as written
  std::vector<const SymbolRows*> pieces;  // appended in this order
  bool existed = false;
  std::uint64_t sizeBefore = 0;
};

// The first four characters of a row without trailing blanks, packed with
// their length into one number.
std::uint64_t PackKey(std::string_view key) {
  std::uint64_t packed = key.size();
  for (const char c : key) packed = (packed << 8) | static_cast<unsigned char>(c);
  return packed;
}

std::string_view RowKey(std::string_view row) {
  std::string_view key = row.substr(0, kKeyWidth);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  return key;
}

bool CanMatch(std::string_view symbol) { return symbol.size() <= kKeyWidth && RowKey(symbol) == symbol; }

// Why a run failed: the phase's outcome and the cause.
struct RunFailure {
  Outcome outcome = Outcome::UpdateFileNotFound;
  std::string cause;
};
using Step = Result<void, RunFailure>;

RunFailure UpdateFailed(std::string cause) { return {Outcome::UpdateFileNotFound, std::move(cause)}; }
RunFailure UpdateFailed(const Failure& failure) { return UpdateFailed(failure.cause); }

class UpdateRun {
 public:
  UpdateRun(const Locations& where, FileSystem& fs, const Progress& progress)
      : where_(where), fs_(fs), progress_(progress) {}

  UpdateResult Run(std::string_view transitPath, std::string_view dateStamp);

 private:
  Step Steps(std::string_view transitPath);
  Step FindPlaces();
  Step Lock(OpenFile& lock);
  Step RecoverLeftovers();
  Step ReadSymbolFile(std::string& text);
  void ReadSymbols(const std::string& text);
  Step ScanTransit(std::string_view transitPath);
  Step CheckSymbols();
  Step CheckLastUpdate();
  Step PlanTargets();
  Step FindDataFiles();
  Step StatTarget(Target& target);
  Step OpenJournal();
  Step WriteTargets();
  Step CommitLastUpdate();
  Step CloseJournal();
  RunFailure RollBackAndFail(std::string cause);
  void Summarize();

  fs::path PathOf(const Target& target) const { return places_.dataFolder / PathFromText(target.name); }
  void Report(std::string_view text) {
    if (progress_) progress_(text);
  }

  const Locations& where_;
  FileSystem& fs_;
  const Progress& progress_;
  UpdateResult result_;
  DateParts date_;
  Places places_;

  std::vector<SymbolEntry> entries_;
  std::unordered_map<std::uint64_t, SymbolRows> rowsByKey_;
  RecordStore records_;
  std::string symbolFileProblem_;
  std::vector<Target> targets_;
  std::string dateStamp_;
  fs::path lastUpdateTarget_;  // the file that recording the merge replaces
  Journal journal_;
};

UpdateResult UpdateRun::Run(std::string_view transitPath, std::string_view dateStamp) {
  date_ = SplitDateStamp(dateStamp);
  dateStamp_ = dateStamp;
  if (const Step done = Steps(transitPath); done) {
    Summarize();
    Report(kUpdateCompleted);
  } else {
    result_.outcome = done.error().outcome;
    result_.cause = done.error().cause;
    Report(result_.Message());
  }
  return result_;
}

Step UpdateRun::Steps(std::string_view transitPath) {
  std::string symbolText;
  OpenFile lock(fs_);
  Step step = FindPlaces();
  if (step) step = Lock(lock);
  if (step) step = RecoverLeftovers();
  if (step) step = ReadSymbolFile(symbolText);
  if (!step) return step;
  ReadSymbols(symbolText);
  step = ScanTransit(transitPath);
  for (Step (UpdateRun::*next)() : {&UpdateRun::CheckSymbols, &UpdateRun::CheckLastUpdate, &UpdateRun::PlanTargets,
                                    &UpdateRun::OpenJournal, &UpdateRun::WriteTargets, &UpdateRun::CommitLastUpdate,
                                    &UpdateRun::CloseJournal}) {
    if (!step) break;
    step = (this->*next)();
  }
  return step;
}

// Every fixed location, resolved once for the whole run. Only a symbol file
// that can't be opened is "Symbol file not found!"; a folder that can't be
// looked into is a failure of the run like any other.
Step UpdateRun::FindPlaces() {
  Result<Places> found = varnick::FindPlaces(fs_, where_);
  if (!found) return UpdateFailed(found.error());
  places_ = std::move(*found);
  return {};
}

// One merge at a time: another one's journal must not be taken for one left
// behind, nor its appends mixed with ours.
Step UpdateRun::Lock(OpenFile& lock) {
  if (Status locked = LockMerges(fs_, places_, lock.handle); !locked) return UpdateFailed(locked.error());
  return {};
}

Step UpdateRun::RecoverLeftovers() {
  Result<std::string> notice = RollBackLeftovers(fs_, places_);
  if (!notice) return UpdateFailed(notice.error());
  result_.notice = std::move(*notice);
  return {};
}

Step UpdateRun::ReadSymbolFile(std::string& text) {
  const fs::path& path = places_.symbolFile;
  OpenFile file(fs_);
  if (std::error_code error = fs_.OpenRead(path, file.handle)) {
    return RunFailure{Outcome::SymbolFileNotFound, Cannot("open", path, error).cause};
  }
  if (std::error_code error = file.ReadAll(text)) return UpdateFailed(Cannot("read", path, error));
  if (HasLineLongerThan(text, kMaxLineLength)) {
    return UpdateFailed(Cannot("read", path, "a line is longer than " + std::to_string(kMaxLineLength) + " characters"));
  }
  return {};
}

void UpdateRun::ReadSymbols(const std::string& text) {
  DataItemReader reader(text);
  // A symbol a line, as a rule, whichever line ends the file has.
  const auto lineEnds = std::max(std::count(text.begin(), text.end(), '\r'), std::count(text.begin(), text.end(), '\n'));
  entries_.reserve(static_cast<std::size_t>(lineEnds) + 1);
  std::string symbol;
  while (!reader.AtEnd()) {
    if (reader.ReadDataItem(symbol) == DataItemReader::Status::UnterminatedQuote) {
      symbolFileProblem_ = "symbol " + std::to_string(entries_.size() + 1) + " of the symbol file has no closing quote";
      break;
    }
    SymbolRows* rows = CanMatch(symbol) ? &rowsByKey_[PackKey(symbol)] : nullptr;
    entries_.push_back({symbol, rows});
  }
}

Step UpdateRun::ScanTransit(std::string_view transitPath) {
  const std::optional<fs::path> mapped = MapUserPath(transitPath, where_);
  if (!mapped) return UpdateFailed(Cannot("open", PathFromText(transitPath), "no such drive on this system"));
  std::error_code ignored;  // a relative path that can't be made absolute is named as it is
  const Result<fs::path> found = ResolveCaseBlind(mapped->is_absolute() ? *mapped : fs::absolute(*mapped, ignored), fs_);
  if (!found) return UpdateFailed(found.error());
  const fs::path& path = *found;
  OpenFile file(fs_);
  if (std::error_code error = fs_.OpenRead(path, file.handle)) return UpdateFailed(Cannot("open", path, error));
  journal_.transit = PathText(path.filename());
  Report(dateStamp_);

  LineReader lines([&](char* buffer, std::size_t size, std::size_t& got) {
    return fs_.Read(file.handle, buffer, size, got);
  });
  TransitValues values;
  std::string_view row;
  int count = 0;
  while (lines.Next(row)) {
    if (count == kMaxRows) return UpdateFailed("transit file has more than 32767 rows");
    ++count;
    const auto found = rowsByKey_.find(PackKey(RowKey(row)));
    if (found == rowsByKey_.end()) continue;
    SymbolRows& rows = found->second;
    if (rows.firstRow == 0) rows.firstRow = count;
    if (rows.failedRow != 0) continue;
    if (const Result<void, ConvertFailure> converted = ConvertRecord(row, values); !converted) {
      rows.failedRow = count;
      rows.failure = "row " + std::to_string(count) + ": " + converted.error().Describe();
      continue;
    }
    records_.Add(rows.records, date_, values);
    ++rows.rowCount;
  }
  if (lines.lineTooLong()) {
    return UpdateFailed(Cannot("read", path, "row " + std::to_string(count + 1) + " is longer than " +
                                                 std::to_string(kMaxLineLength) + " characters"));
  }
  if (lines.error()) return UpdateFailed(Cannot("read", path, lines.error()));
  if (std::error_code error = file.Close()) return UpdateFailed(Cannot("close", path, error));
  return {};
}

// Reports the failure that a symbol-by-symbol scan, appending as it goes,
// would meet first: symbols in file order, and within a symbol its first
// row before its file name.
Step UpdateRun::CheckSymbols() {
  for (const SymbolEntry& entry : entries_) {
    const SymbolRows* rows = entry.rows;
    if (!rows || rows->firstRow == 0) continue;
    if (rows->failedRow == rows->firstRow) return UpdateFailed(rows->failure);
    if (Status name = CheckFileName(entry.symbol); !name) return UpdateFailed(name.error());
    if (rows->failedRow != 0) return UpdateFailed(rows->failure);
  }
  if (!symbolFileProblem_.empty()) return UpdateFailed(symbolFileProblem_);
  return {};
}

Step UpdateRun::PlanTargets() {
  std::unordered_map<std::string, std::size_t> targetOf;  // lower-case name -> target
  const auto hasRows = [](const SymbolEntry& entry) { return entry.rows && entry.rows->firstRow != 0; };
  const auto count = static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), hasRows));
  targets_.reserve(count);
  for (const SymbolEntry& entry : entries_) {
    if (!hasRows(entry)) continue;
    std::string name = DataFileName(entry.symbol);
    auto [slot, isNew] = targetOf.emplace(AsciiLower(name), targets_.size());
    if (isNew) targets_.push_back({std::move(name), {}, false, 0});
    targets_[slot->second].pieces.push_back(entry.rows);
  }

  return FindDataFiles();
}

// A data file that exists keeps its name on disk whatever its case: the
// name as written when it exists, otherwise the first by byte order of
// those that differ from it only in case. The folder is listed only when some name is not found as
// written, and only those names are looked up in the listing.
Step UpdateRun::FindDataFiles() {
  std::vector<std::size_t> missing;
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    if (Step found = StatTarget(targets_[i]); !found) return found;
    if (!targets_[i].existed) missing.push_back(i);
  }
  if (missing.empty()) return {};

  std::vector<std::string> listed;
  if (std::error_code error = fs_.List(places_.dataFolder, listed)) {
    return UpdateFailed(Cannot("open the data folder", places_.dataFolder, error));
  }
  const CaseBlindIndex onDisk(std::move(listed));
  for (const std::size_t i : missing) {
    const std::string* match = onDisk.Find(targets_[i].name);
    if (!match) continue;
    targets_[i].name = *match;
    if (Step found = StatTarget(targets_[i]); !found) return found;
  }
  return {};
}

Step UpdateRun::StatTarget(Target& target) {
  const fs::path path = PathOf(target);
  FileInfo info;
  if (std::error_code error = fs_.Stat(path, info)) return UpdateFailed(Cannot("open", path, error));
  if (info.exists && !info.regular) return UpdateFailed(Cannot("open", path, "it is not a file"));
  if (info.danglingLink) return UpdateFailed(Cannot("open", path, "it is a link to a missing file"));
  target.existed = info.exists;
  target.sizeBefore = info.size;
  return {};
}

Step UpdateRun::WriteTargets() {
  std::string bytes;  // one data file's new bytes, written at once
  for (const Target& target : targets_) {
    bytes.clear();
    for (const SymbolRows* rows : target.pieces) RecordStore::AppendChain(rows->records, bytes);
    const fs::path path = PathOf(target);
    Report(path.string());
    // A file the run creates is created anew: never through a name that
    // appeared since it looked (a link, say), which a rollback could not undo.
    const OpenForWriting open = target.existed ? &FileSystem::OpenAppend : &FileSystem::OpenNew;
    if (std::error_code error = PutBytes(fs_, open, path, bytes)) {
      return RollBackAndFail(Cannot("write", path, error).cause);
    }
  }
  if (!targets_.empty()) {
    // The data files must be on disk before the last-update file names
    // this merge.
    if (std::error_code error = fs_.SyncFolder(places_.dataFolder)) {
      return RollBackAndFail("cannot flush the data files to disk: " + error.message());
    }
  }
  return {};
}

Step UpdateRun::CommitLastUpdate() {
  if (Status written = WriteLastUpdate(fs_, lastUpdateTarget_, dateStamp_); !written) {
    return RollBackAndFail(written.error().cause);
  }
  return {};
}

// Whatever the last-update file is, the run must be able to replace it
// before it appends a byte.
Step UpdateRun::CheckLastUpdate() {
  Result<fs::path> writable = WritableLastUpdate(fs_, places_);
  if (!writable) return UpdateFailed(writable.error());
  lastUpdateTarget_ = std::move(*writable);
  return {};
}

// Records, durably and before the first append, how to undo this run:
// until it commits, for a rollback after a crash, and then as the undo
// record of the last merge. A run that appends nothing writes one too,
// since it still changes the last-update file and is the last merge.
Step UpdateRun::OpenJournal() {
  const fs::path& lastUpdate = places_.lastUpdate;
  journal_.lastUpdate = JournalEntry(lastUpdate.filename());
  std::string before;
  if (std::error_code error = ReadWholeFile(fs_, lastUpdate, before)) {
    if (error != std::errc::no_such_file_or_directory) return UpdateFailed(Cannot("read", lastUpdate, error));
  } else {
    journal_.lastUpdateBefore = std::move(before);
  }
  journal_.lastUpdateAfter = LastUpdateLine(dateStamp_);
  journal_.files.reserve(targets_.size());
  const std::string dataFolder = JournalEntry(places_.dataFolder.filename()) + '/';
  for (const Target& target : targets_) {
    std::uint64_t added = 0;
    for (const SymbolRows* rows : target.pieces) added += rows->records.bytes;
    journal_.files.push_back({dataFolder + JournalEntry(PathFromText(target.name)), !target.existed,
                              target.sizeBefore, target.sizeBefore + added});
  }
  if (Status written = WriteJournal(fs_, places_, journal_); !written) return UpdateFailed(written.error());
  return {};
}

// The commit point: once the journal has become the undo record, in one
// step that replaces the record of the merge before, the merge stands.
Step UpdateRun::CloseJournal() {
  if (std::error_code error = fs_.Rename(places_.journal, places_.undoRecord)) {
    return RollBackAndFail(Cannot("commit the merge journal", places_.journal, error).cause);
  }
  return {};
}

RunFailure UpdateRun::RollBackAndFail(std::string cause) {
  if (Status undone = RollBack(fs_, places_.dorvane, journal_); !undone) {
    return UpdateFailed(cause + "; " + undone.error().cause + "; the merge will be rolled back when Varnick next starts");
  }
  if (std::error_code error = fs_.Remove(places_.journal)) {
    return UpdateFailed(cause + "; the merge was rolled back, but " + places_.journal.string() +
                        " cannot be removed: " + error.message());
  }
  return UpdateFailed(std::move(cause));
}

// 1520 -> "1,520"
std::string WithThousands(std::size_t number) {
  std::string digits = std::to_string(number);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return WithThousands(count) + ' ' + std::string(count == 1 ? one : many);
}

// What a completed run did, in one line: "3 of 4 symbols merged, 1,520
// lines; no rows for XX".
void UpdateRun::Summarize() {
  if (entries_.empty()) {
    result_.summary = "the symbol file lists no symbols";
    return;
  }
  constexpr std::size_t kNamedAtMost = 10;
  std::size_t merged = 0;
  std::size_t lines = 0;
  std::vector<std::string_view> without;
  for (const SymbolEntry& entry : entries_) {
    if (entry.rows && entry.rows->firstRow != 0) {
      ++merged;
      lines += entry.rows->rowCount;
    } else {
      without.push_back(entry.symbol);
    }
  }
  std::string& out = result_.summary;
  out = WithThousands(merged) + " of " + Counted(entries_.size(), "symbol", "symbols") + " merged";
  if (merged == 0) {
    out += ": no row of the transit file matched a symbol";
    return;
  }
  out += ", " + Counted(lines, "line", "lines");
  if (without.empty()) return;
  out += "; no rows for ";
  for (std::size_t i = 0; i < without.size() && i < kNamedAtMost; ++i) {
    if (i > 0) out += ", ";
    out += without[i].empty() ? std::string("\"\"") : std::string(without[i]);
  }
  if (without.size() > kNamedAtMost) out += " and " + WithThousands(without.size() - kNamedAtMost) + " more";
}

}  // namespace

UpdateResult RunUpdate(const Locations& where, std::string_view transitPath, std::string_view dateStamp,
                       const Progress& progress, FileSystem& fs) {
  return UpdateRun(where, fs, progress).Run(transitPath, dateStamp);
}

UpdateResult RunUpdate(const Locations& where, std::string_view transitPath, std::string_view dateStamp,
                       const Progress& progress) {
  return RunUpdate(where, transitPath, dateStamp, progress, RealFileSystem());
}

}  // namespace varnick
