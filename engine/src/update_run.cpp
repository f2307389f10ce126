// The update run: merges one transit file into the per-symbol data files.
//
// The records and their order are those of the classic algorithm (for each
// symbol of the symbol file, in order, every matching row of the transit
// file, in order), but the transit file is read once, each symbol's rows are
// found through an index by key, and each data file is written once. Every
// row is converted and every file name checked before the first byte is
// appended, and a write that fails midway is undone, so that a failed run
// leaves the data files and the last-update file as they were.
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ascii_case.h"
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

class UpdateRun {
 public:
  UpdateRun(const Locations& where, FileSystem& fs, const Progress& progress)
      : where_(where), fs_(fs), progress_(progress) {}

  UpdateResult Run(std::string_view transitPath, std::string_view dateStamp);

 private:
  bool Lock(OpenFile& lock);
  bool RecoverLeftovers();
  bool ReadSymbolFile(std::string& text);
  bool ReadSymbols(const std::string& text);
  bool ScanTransit(std::string_view transitPath, std::string_view dateStamp);
  bool CheckSymbols();
  bool CheckLastUpdate();
  bool PlanTargets();
  bool FindDataFiles(const std::unordered_map<std::string, std::size_t>& targetOf);
  bool StatTarget(Target& target);
  bool OpenJournal();
  bool WriteTargets();
  bool CommitLastUpdate(std::string_view dateStamp);
  bool CloseJournal();
  bool RollBackAndFail(std::string cause);
  void Summarize();

  fs::path PathOf(const Target& target) const { return dataFolder_ / PathFromText(target.name); }
  void Report(std::string_view text) {
    if (progress_) progress_(text);
  }
  bool Fail(Outcome outcome, std::string cause) {
    result_.outcome = outcome;
    result_.cause = std::move(cause);
    return false;
  }
  bool UpdateFailed(std::string cause) { return Fail(Outcome::UpdateFileNotFound, std::move(cause)); }

  const Locations& where_;
  FileSystem& fs_;
  const Progress& progress_;
  UpdateResult result_;
  DateParts date_;

  std::vector<SymbolEntry> entries_;
  std::unordered_map<std::uint64_t, SymbolRows> rowsByKey_;
  RecordStore records_;
  std::string symbolFileProblem_;
  std::vector<Target> targets_;
  std::string dateStamp_;
  fs::path dataFolder_;
  std::filesystem::path journalPath_;
  Journal journal_;
  bool journalWritten_ = false;
};

UpdateResult UpdateRun::Run(std::string_view transitPath, std::string_view dateStamp) {
  date_ = SplitDateStamp(dateStamp);
  dateStamp_ = dateStamp;
  std::string symbolText;
  OpenFile lock(fs_);
  if (Lock(lock) && RecoverLeftovers() && ReadSymbolFile(symbolText) && ReadSymbols(symbolText) &&
      ScanTransit(transitPath, dateStamp) && CheckSymbols() && CheckLastUpdate() && PlanTargets() && OpenJournal() &&
      WriteTargets() && CommitLastUpdate(dateStamp) && CloseJournal()) {
    Summarize();
    Report(kUpdateCompleted);
  } else {
    Report(result_.Message());
  }
  return result_;
}

// One merge at a time: another one's journal must not be taken for one left
// behind, nor its appends mixed with ours.
bool UpdateRun::Lock(OpenFile& lock) {
  const std::error_code error = LockMerges(fs_, where_, lock.handle);
  if (!error || IsMissing(error)) return true;
  const std::string folder = ResolveCaseBlind(where_.DorvaneFolder()).string();
  if (error == std::errc::device_or_resource_busy) return UpdateFailed("another merge into " + folder + " is running");
  return UpdateFailed("cannot lock " + folder + ": " + error.message());
}

bool UpdateRun::RecoverLeftovers() {
  std::string cause;
  return RollBackLeftovers(fs_, where_, &cause, &result_.notice) || UpdateFailed(std::move(cause));
}

bool UpdateRun::ReadSymbolFile(std::string& text) {
  const fs::path path = ResolveCaseBlind(where_.SymbolFile());
  OpenFile file(fs_);
  if (std::error_code error = fs_.OpenRead(path, file.handle)) {
    return Fail(Outcome::SymbolFileNotFound, "cannot open " + path.string() + ": " + error.message());
  }
  if (std::error_code error = file.ReadAll(text)) {
    return UpdateFailed("cannot read " + path.string() + ": " + error.message());
  }
  LineReader lines(MemorySource(text));
  std::string_view line;
  while (lines.Next(line)) {
  }
  if (lines.lineTooLong()) {
    return UpdateFailed("cannot read " + path.string() + ": a line is longer than " +
                        std::to_string(kMaxLineLength) + " characters");
  }
  return true;
}

bool UpdateRun::ReadSymbols(const std::string& text) {
  DataItemReader reader(text);
  entries_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) + 1);  // a symbol a line, as a rule
  std::string symbol;
  while (!reader.AtEnd()) {
    if (reader.ReadDataItem(symbol) == DataItemReader::Status::UnterminatedQuote) {
      symbolFileProblem_ = "symbol " + std::to_string(entries_.size() + 1) + " of the symbol file has no closing quote";
      break;
    }
    SymbolRows* rows = CanMatch(symbol) ? &rowsByKey_[PackKey(symbol)] : nullptr;
    entries_.push_back({symbol, rows});
  }
  return true;
}

bool UpdateRun::ScanTransit(std::string_view transitPath, std::string_view dateStamp) {
  const std::optional<fs::path> mapped = MapUserPath(transitPath, where_);
  if (!mapped) return UpdateFailed("cannot open " + std::string(transitPath) + ": no such drive on this system");
  std::error_code ignored;  // a relative path that can't be made absolute is named as it is
  const fs::path path = ResolveCaseBlind(mapped->is_absolute() ? *mapped : fs::absolute(*mapped, ignored));
  OpenFile file(fs_);
  if (std::error_code error = fs_.OpenRead(path, file.handle)) {
    return UpdateFailed("cannot open " + path.string() + ": " + error.message());
  }
  journal_.transit = PathText(path.filename());
  Report(dateStamp);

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
    if (auto failure = ConvertRecord(row, values)) {
      rows.failedRow = count;
      rows.failure = "row " + std::to_string(count) + ": " + failure->Describe();
      continue;
    }
    records_.Add(rows.records, date_, values);
    ++rows.rowCount;
  }
  if (lines.lineTooLong()) {
    return UpdateFailed("cannot read " + path.string() + ": row " + std::to_string(count + 1) + " is longer than " +
                        std::to_string(kMaxLineLength) + " characters");
  }
  if (lines.error()) return UpdateFailed("cannot read " + path.string() + ": " + lines.error().message());
  if (std::error_code error = file.Close()) return UpdateFailed("cannot close " + path.string() + ": " + error.message());
  return true;
}

// Reports the failure that the classic run would have met first: symbols
// in file order, and within a symbol its first row before its file name.
bool UpdateRun::CheckSymbols() {
  for (const SymbolEntry& entry : entries_) {
    const SymbolRows* rows = entry.rows;
    if (!rows || rows->firstRow == 0) continue;
    if (rows->failedRow == rows->firstRow) return UpdateFailed(rows->failure);
    if (auto problem = FileNameProblem(entry.symbol)) return UpdateFailed(*problem);
    if (rows->failedRow != 0) return UpdateFailed(rows->failure);
  }
  if (!symbolFileProblem_.empty()) return UpdateFailed(symbolFileProblem_);
  return true;
}

bool UpdateRun::PlanTargets() {
  dataFolder_ = ResolveCaseBlind(where_.DataFolder());
  std::unordered_map<std::string, std::size_t> targetOf;  // lower-case name -> target
  const auto hasRows = [](const SymbolEntry& entry) { return entry.rows && entry.rows->firstRow != 0; };
  const auto count = static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), hasRows));
  targets_.reserve(count);
  for (const SymbolEntry& entry : entries_) {
    if (!hasRows(entry)) continue;
    std::string name = entry.symbol + ".txt";
    auto [slot, isNew] = targetOf.emplace(AsciiLower(name), targets_.size());
    if (isNew) targets_.push_back({std::move(name), {}, false, 0});
    targets_[slot->second].pieces.push_back(entry.rows);
  }

  return FindDataFiles(targetOf);
}

// A data file that exists keeps its name on disk whatever its case: the
// name as written when it exists, otherwise the first by byte order of
// those that differ from it only in case. The folder is listed only when some name is not found as
// written, and only those names are looked up in the listing.
bool UpdateRun::FindDataFiles(const std::unordered_map<std::string, std::size_t>& targetOf) {
  std::vector<bool> found(targets_.size(), false);
  bool someMissing = false;
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    if (!StatTarget(targets_[i])) return false;
    found[i] = targets_[i].existed;
    someMissing = someMissing || !found[i];
  }
  if (!someMissing) return true;

  std::vector<std::string> listed;
  if (std::error_code error = fs_.List(dataFolder_, listed)) {
    return UpdateFailed("cannot open the data folder " + dataFolder_.string() + ": " + error.message());
  }
  std::vector<bool> variant(targets_.size(), false);  // named after a listed file of other case
  for (std::string& name : listed) {
    const auto target = targetOf.find(AsciiLower(name));
    if (target == targetOf.end() || found[target->second]) continue;
    Target& matched = targets_[target->second];
    if (!variant[target->second] || name < matched.name) matched.name = std::move(name);
    variant[target->second] = true;
  }
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    if (variant[i] && !StatTarget(targets_[i])) return false;
  }
  return true;
}

bool UpdateRun::StatTarget(Target& target) {
  const fs::path path = PathOf(target);
  FileInfo info;
  if (std::error_code error = fs_.Stat(path, info)) {
    return UpdateFailed("cannot open " + path.string() + ": " + error.message());
  }
  if (info.exists && !info.regular) return UpdateFailed("cannot open " + path.string() + ": it is not a file");
  if (info.danglingLink) return UpdateFailed("cannot open " + path.string() + ": it is a link to a missing file");
  target.existed = info.exists;
  target.sizeBefore = info.size;
  return true;
}

bool UpdateRun::WriteTargets() {
  std::string bytes;  // one data file's new bytes, written at once
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    const Target& target = targets_[i];
    bytes.clear();
    for (const SymbolRows* rows : target.pieces) RecordStore::AppendChain(rows->records, bytes);
    const fs::path path = PathOf(target);
    Report(path.string());
    OpenFile file(fs_);
    // A file the run creates is created anew: never through a name that
    // appeared since it looked (a link, say), which a rollback could not undo.
    std::error_code error =
        target.existed ? fs_.OpenAppend(path, file.handle) : fs_.OpenNew(path, file.handle);
    if (!error) error = fs_.Write(file.handle, bytes.data(), bytes.size());
    if (file.handle != kNoFile) {
      const std::error_code closed = file.Close();
      if (!error) error = closed;
    }
    if (error) return RollBackAndFail("cannot write " + path.string() + ": " + error.message());
  }
  if (!targets_.empty()) {
    // The data files must be on disk before the last-update file names
    // this merge.
    if (std::error_code error = fs_.SyncFolder(dataFolder_)) {
      return RollBackAndFail("cannot flush the data files to disk: " + error.message());
    }
  }
  return true;
}

bool UpdateRun::CommitLastUpdate(std::string_view dateStamp) {
  std::string cause;
  if (WriteLastUpdate(fs_, where_, dateStamp, cause)) return true;
  return journalWritten_ ? RollBackAndFail(std::move(cause)) : UpdateFailed(std::move(cause));
}

// Whatever the last-update file is, the run must be able to replace it
// before it appends a byte.
bool UpdateRun::CheckLastUpdate() {
  std::string cause;
  return CheckLastUpdateWritable(fs_, where_, cause) || UpdateFailed(std::move(cause));
}

// Records, durably and before the first append, how to undo this run:
// until it commits, for a rollback after a crash, and then as the undo
// record of the last merge. A run that appends nothing writes one too,
// since it still changes the last-update file and is the last merge.
bool UpdateRun::OpenJournal() {
  journalPath_ = JournalPath(where_);
  const fs::path lastUpdate = ResolveCaseBlind(where_.LastUpdateFile());
  journal_.lastUpdate = JournalEntry(lastUpdate.filename());
  std::string before;
  if (std::error_code error = ReadWholeFile(fs_, lastUpdate, before)) {
    if (error != std::errc::no_such_file_or_directory) {
      return UpdateFailed("cannot read " + lastUpdate.string() + ": " + error.message());
    }
  } else {
    journal_.lastUpdateBefore = std::move(before);
  }
  journal_.lastUpdateAfter = LastUpdateLine(dateStamp_);
  journal_.files.reserve(targets_.size());
  const std::string dataFolder = JournalEntry(dataFolder_.filename()) + '/';
  for (const Target& target : targets_) {
    std::uint64_t added = 0;
    for (const SymbolRows* rows : target.pieces) added += rows->records.bytes;
    journal_.files.push_back({dataFolder + JournalEntry(PathFromText(target.name)), !target.existed,
                              target.sizeBefore, target.sizeBefore + added});
  }
  std::string cause;
  if (!WriteJournal(fs_, journalPath_, journal_, cause)) return UpdateFailed(std::move(cause));
  journalWritten_ = true;
  return true;
}

// The commit point: once the journal has become the undo record, in one
// step that replaces the record of the merge before, the merge stands.
bool UpdateRun::CloseJournal() {
  if (!journalWritten_) return true;
  if (std::error_code error = fs_.Rename(journalPath_, UndoRecordPath(where_))) {
    return RollBackAndFail("cannot commit the merge journal " + journalPath_.string() + ": " + error.message());
  }
  return true;
}

bool UpdateRun::RollBackAndFail(std::string cause) {
  std::string problem;
  if (!RollBack(fs_, journalPath_.parent_path(), journal_, problem)) {
    return UpdateFailed(cause + "; " + problem + "; the merge will be rolled back when Varnick next starts");
  }
  if (std::error_code error = fs_.Remove(journalPath_)) {
    return UpdateFailed(cause + "; the merge was rolled back, but " + journalPath_.string() +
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
