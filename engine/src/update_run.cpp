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
#include <cstring>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "ascii_case.h"
#include "byte_order_mark.h"
#include "case_blind.h"
#include "checksum.h"
#include "convert_record.h"
#include "data_items.h"
#include "format_record.h"
#include "journal.h"
#include "key_table.h"
#include "last_update.h"
#include "open_file.h"
#include "session.h"
#include "symbol_name.h"
#include "text_lines.h"
#include "day_check.h"
#include "update_run.h"
#include "varnick/engine.h"
#include "varnick/history.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace varnick {

std::string_view UpdateResult::Message() const {
  switch (outcome) {
    case Outcome::Completed: return kUpdateCompleted;
    case Outcome::SymbolFileNotFound: return kSymbolFileNotFound;
    case Outcome::UpdateFileNotFound: return kUpdateFileNotFound;
    case Outcome::AlreadyMerged: return kAlreadyMerged;
    case Outcome::OlderThanLast: return kOlderThanLast;
  }
  return kUpdateFileNotFound;
}

namespace {

constexpr int kMaxRows = 32767;  // the row counter is a 16-bit signed integer
constexpr std::size_t kKeyWidth = 4;

// A distinct symbol that matched rows: its data file's new lines.
struct SymbolRows {
  RecordStore::Chain records;
  int firstRow = 0;   // first matching row, counted from 1
  int failedRow = 0;  // first row that can't be converted; 0 when none
  std::uint32_t rowCount = 0;
};

// One item of the symbol file, in file order.
struct SymbolEntry {
  // Where it stands in the symbol file's text.
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// A data file that the run appends to.
struct Target {
  std::string name;  // in the data folder: as on disk when it exists, else as written
  // Its rows, appended in this order: pieces_[firstPiece, firstPiece + pieceCount).
  std::uint32_t firstPiece = 0;
  std::uint32_t pieceCount = 0;
  bool existed = false;
  // Its last line has no line end (edited by hand): one is written first.
  bool endsWithoutLineEnd = false;
  std::uint64_t sizeBefore = 0;
  // An existing file is opened when the run first looks at it and written
  // through that handle; kNoFile until then, and when the system had no
  // handle to spare (it is opened again to be written).
  FileHandle file = kNoFile;
};

// A row's key: its first four characters as one number, blanks put in
// where it has fewer. Trailing blanks don't count: "ZB", "ZB  " and a row
// that starts "ZB  " have one key.
std::uint32_t KeyOf(std::string_view text) {
  char key[kKeyWidth] = {' ', ' ', ' ', ' '};
  if (!text.empty()) std::memcpy(key, text.data(), std::min(text.size(), kKeyWidth));
  std::uint32_t packed = 0;
  std::memcpy(&packed, key, kKeyWidth);
  return packed;
}

// The same without regard to ASCII case.
std::uint32_t KeyIgnoringCase(std::string_view text) {
  char lower[kKeyWidth];
  const std::size_t size = std::min(text.size(), kKeyWidth);
  for (std::size_t i = 0; i < size; ++i) lower[i] = AsciiLower(text[i]);
  return KeyOf({lower, size});
}

// A symbol matches the rows of its key when it is its key's text: at most
// four characters, no trailing blank.
bool CanMatch(std::string_view symbol) {
  return symbol.size() <= kKeyWidth && (symbol.empty() || symbol.back() != ' ');
}

// Why a run failed: the phase's outcome and the cause.
struct RunFailure {
  Outcome outcome = Outcome::UpdateFileNotFound;
  std::string cause;
};
using Step = Result<void, RunFailure>;

RunFailure UpdateFailed(std::string cause) { return {Outcome::UpdateFileNotFound, std::move(cause)}; }
RunFailure UpdateFailed(const Failure& failure) { return UpdateFailed(failure.cause); }

constexpr std::string_view kLineEnd = "\r\n";

class UpdateRun {
 public:
  UpdateRun(Session& session, const Locations& where, const Progress& progress, const UpdateOptions& options)
      : session_(session), where_(where), fs_(session.fs), progress_(progress), options_(options),
        places_(session.places) {}
  UpdateRun(const UpdateRun&) = delete;
  UpdateRun& operator=(const UpdateRun&) = delete;
  ~UpdateRun() {
    for (const Target& target : targets_) {
      if (target.file != kNoFile) fs_.Close(target.file);
    }
  }

  UpdateResult Run(std::string_view transitPath, std::string_view dateStamp);

 private:
  Step Steps(std::string_view transitPath);
  Step ReadSymbolFile();
  Step CheckDay();
  void ReadSymbols();
  Step ScanTransit(std::string_view transitPath);
  Step CheckSymbols();
  Step CheckLastUpdate();
  Step PlanTargets();
  Step FindDataFiles();
  Step LookAt(Target& target);
  Step LookAtByName(Target& target);
  Step LookAtLastByte(Target& target, FileHandle file);
  Step OpenJournal();
  Step WriteTargets();
  std::error_code WriteTarget(Target& target, std::vector<std::string_view>& pieces);
  Step CommitLastUpdate();
  Step FlushMerge();
  Step CloseJournal();
  RunFailure RollBackAndFail(std::string cause);
  void Summarize();

  std::string_view SymbolOf(const SymbolEntry& entry) const {
    return std::string_view(symbolText_).substr(entry.offset, entry.size);
  }
  // The rows a symbol matched; null when none.
  const SymbolRows* RowsOf(const SymbolEntry& entry) {
    const std::string_view symbol = SymbolOf(entry);
    if (!CanMatch(symbol)) return nullptr;
    const std::uint32_t* index = rowsByKey_.Find(KeyOf(symbol));
    return index && *index != KeyTable::kNone ? &rows_[*index] : nullptr;
  }
  std::span<const std::uint32_t> PiecesOf(const Target& target) const {
    return std::span(pieces_).subspan(target.firstPiece, target.pieceCount);
  }

  fs::path PathOf(const Target& target) const { return places_.dataFolder / PathFromText(target.name); }
  void Report(std::string_view text) {
    if (progress_) progress_(text);
  }

  Session& session_;
  const Locations& where_;
  FileSystem& fs_;
  const Progress& progress_;
  const UpdateOptions& options_;
  UpdateResult result_;
  DateParts date_;
  const Places& places_;

  std::string symbolText_;
  std::vector<SymbolEntry> entries_;
  KeyTable rowsByKey_;             // a key that can match -> its rows in rows_, once it has some
  std::vector<SymbolRows> rows_;
  std::unordered_map<std::uint32_t, std::string> failures_;  // of rows_ that can't be converted
  RecordStore records_;
  std::string symbolFileProblem_;
  std::vector<std::uint32_t> pieces_;  // rows_ of each target, target after target
  std::vector<Target> targets_;
  std::size_t openTargets_ = 0;  // targets whose file is open
  std::size_t spareHandles_ = 0;  // how many may be
  std::string dateStamp_;
  Journal journal_;
  bool journalWritten_ = false;
};

UpdateResult UpdateRun::Run(std::string_view transitPath, std::string_view dateStamp) {
  date_ = SplitDateStamp(dateStamp);
  dateStamp_ = dateStamp;
  result_.notice = session_.notice;
  Step done;
  try {
    done = Steps(transitPath);
  } catch (const std::bad_alloc&) {
    // Whatever was being built, nothing was changed unless the journal was
    // written; then the appends so far are taken back.
    constexpr std::string_view kNoMemory = "there is not enough memory for this merge";
    done = journalWritten_ ? RollBackAndFail(std::string(kNoMemory)) : UpdateFailed(std::string(kNoMemory));
  }
  if (done) {
    Summarize();
    Report(kUpdateCompleted);
  } else {
    result_.outcome = done.error().outcome;
    result_.cause = done.error().cause;
    if (done.error().outcome == Outcome::AlreadyMerged || done.error().outcome == Outcome::OlderThanLast) {
      result_.lastMerged = std::move(result_.cause);
      result_.cause.clear();
    }
    Report(result_.Message());
  }
  return result_;
}

Step UpdateRun::Steps(std::string_view transitPath) {
  Step step = ReadSymbolFile();
  if (step) step = CheckDay();
  if (!step) return step;
  ReadSymbols();
  step = ScanTransit(transitPath);
  for (Step (UpdateRun::*next)() : {&UpdateRun::CheckSymbols, &UpdateRun::CheckLastUpdate, &UpdateRun::PlanTargets,
                                    &UpdateRun::OpenJournal, &UpdateRun::WriteTargets, &UpdateRun::CommitLastUpdate,
                                    &UpdateRun::FlushMerge, &UpdateRun::CloseJournal}) {
    if (!step) break;
    step = (this->*next)();
  }
  return step;
}

// Decided under the merge lock, after whatever was interrupted was rolled
// back: the last merged file is the one that stands. The refusal carries
// the last merged file's item as its cause.
Step UpdateRun::CheckDay() {
  if (options_.again && !options_.agreedLastMerged) return {};
  const SequenceCheck check = CheckDayIn(fs_, session_.dorvane, places_, dateStamp_);
  if (check.sequence == Sequence::Next) return {};
  if (options_.again && check.lastMerged == *options_.agreedLastMerged) return {};
  if (check.sequence == Sequence::SameDay) return RunFailure{Outcome::AlreadyMerged, check.lastMerged};
  return RunFailure{Outcome::OlderThanLast, check.lastMerged};
}

Step UpdateRun::ReadSymbolFile() {
  std::string& text = symbolText_;
  const fs::path& path = places_.symbolFile;
  OpenFile file(fs_);
  if (std::error_code error = fs_.OpenRead(path, file.handle)) {
    return RunFailure{Outcome::SymbolFileNotFound, Cannot("open", path, error).cause};
  }
  std::uint64_t size = 0;
  if (std::error_code error = file.Size(size)) return UpdateFailed(Cannot("read", path, error));
  if (size > kMostSymbolFileBytes) {
    return UpdateFailed(Cannot("read", path, "it is larger than " + std::to_string(kMostSymbolFileBytes >> 20) +
                                                 " MiB, more than any list of symbols"));
  }
  if (std::error_code error = file.ReadAll(text, size)) return UpdateFailed(Cannot("read", path, error));
  const Result<std::size_t> mark = ByteOrderMarkLength(text);
  if (!mark) return UpdateFailed(Cannot("read", path, mark.error().cause));
  text.erase(0, *mark);
  if (HasLineLongerThan(text, kMaxLineLength)) {
    return UpdateFailed(Cannot("read", path, "a line is longer than " + std::to_string(kMaxLineLength) + " characters"));
  }
  return {};
}

void UpdateRun::ReadSymbols() {
  const std::string& text = symbolText_;
  DataItemReader reader(text);
  // A symbol a line, as a rule, whichever line ends the file has.
  const auto lineEnds = std::max(std::count(text.begin(), text.end(), '\r'), std::count(text.begin(), text.end(), '\n'));
  entries_.reserve(static_cast<std::size_t>(lineEnds) + 1);
  std::string_view symbol;
  while (!reader.AtEnd()) {
    if (reader.ReadDataItem(symbol) == DataItemReader::Status::UnterminatedQuote) {
      symbolFileProblem_ = "symbol " + std::to_string(entries_.size() + 1) + " of the symbol file has no closing quote";
      break;
    }
    entries_.push_back({static_cast<std::uint32_t>(symbol.data() - text.data()),
                        static_cast<std::uint32_t>(symbol.size())});
  }
  rowsByKey_ = KeyTable(entries_.size());
  for (const SymbolEntry& entry : entries_) {
    if (const std::string_view symbol = SymbolOf(entry); CanMatch(symbol)) rowsByKey_[KeyOf(symbol)];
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
    if (count == 1) {
      const Result<std::size_t> mark = ByteOrderMarkLength(row);
      if (!mark) return UpdateFailed(Cannot("read", path, mark.error().cause));
      row.remove_prefix(*mark);
    }
    std::uint32_t* index = rowsByKey_.Find(KeyOf(row));
    if (!index) continue;
    if (*index == KeyTable::kNone) {
      *index = static_cast<std::uint32_t>(rows_.size());
      rows_.push_back({{}, count, 0, 0});
    }
    SymbolRows& rows = rows_[*index];
    if (rows.failedRow != 0) continue;
    if (const Result<void, ConvertFailure> converted = ConvertRecord(row, values); !converted) {
      rows.failedRow = count;
      failures_[*index] = "row " + std::to_string(count) + ": " + converted.error().Describe();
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
    const SymbolRows* rows = RowsOf(entry);
    if (!rows) continue;
    const auto failure = [&] { return UpdateFailed(failures_[static_cast<std::uint32_t>(rows - rows_.data())]); };
    if (rows->failedRow == rows->firstRow) return failure();
    if (Status name = CheckFileName(SymbolOf(entry)); !name) return UpdateFailed(name.error());
    if (rows->failedRow != 0) return failure();
  }
  if (!symbolFileProblem_.empty()) return UpdateFailed(symbolFileProblem_);
  return {};
}

// One target per data file: symbols that differ only in case share one.
Step UpdateRun::PlanTargets() {
  KeyTable targetOf(rows_.size());  // a key without regard to case -> its target
  std::vector<std::pair<std::uint32_t, std::uint32_t>> planned;  // target, rows, in symbol file order
  planned.reserve(entries_.size());
  for (const SymbolEntry& entry : entries_) {
    const SymbolRows* rows = RowsOf(entry);
    if (!rows) continue;
    std::uint32_t& target = targetOf[KeyIgnoringCase(SymbolOf(entry))];
    if (target == KeyTable::kNone) {
      target = static_cast<std::uint32_t>(targets_.size());
      targets_.push_back({DataFileName(SymbolOf(entry))});
    }
    ++targets_[target].pieceCount;
    planned.emplace_back(target, static_cast<std::uint32_t>(rows - rows_.data()));
  }
  // Each target's pieces together, in symbol file order.
  std::uint32_t next = 0;
  for (Target& target : targets_) {
    target.firstPiece = next;
    next += target.pieceCount;
    target.pieceCount = 0;
  }
  pieces_.resize(next);
  for (const auto& [target, rows] : planned) {
    Target& to = targets_[target];
    pieces_[to.firstPiece + to.pieceCount++] = rows;
  }
  return FindDataFiles();
}

// A data file that exists keeps its name on disk whatever its case: the
// name as written when it exists, otherwise the first by byte order of
// those that differ from it only in case. The folder is listed only when
// some name is not found as written, and only those names are looked for
// in the listing.
Step UpdateRun::FindDataFiles() {
  if (targets_.empty()) return {};
  if (session_.data == kNoFile) {
    return UpdateFailed(Cannot("open the data folder", places_.dataFolder,
                               std::make_error_code(std::errc::no_such_file_or_directory)));
  }
  spareHandles_ = fs_.SpareHandles();
  std::vector<std::size_t> missing;
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    if (Step found = LookAt(targets_[i]); !found) return found;
    if (!targets_[i].existed) missing.push_back(i);
  }
  if (missing.empty()) return {};

  std::vector<std::string> listed;
  if (std::error_code error = fs_.ListIn(session_.data, listed)) {
    return UpdateFailed(Cannot("open the data folder", places_.dataFolder, error));
  }
  std::vector<std::string_view> wanted;
  for (const std::size_t i : missing) wanted.push_back(targets_[i].name);
  CaseBlindMatcher onDisk(wanted);
  for (const std::string& name : listed) onDisk.Offer(name);
  for (std::size_t m = 0; m < missing.size(); ++m) {
    const std::string* match = onDisk.Match(m);
    if (!match) continue;
    Target& target = targets_[missing[m]];
    target.name = *match;
    if (Step found = LookAt(target); !found) return found;
  }
  return {};
}

// Opens an existing data file for the appends, which tells its size for the
// journal; a missing one is created when it is written. Only a share of
// the handles the system allows are kept open; the other files are looked
// at by name and opened again to be written.
Step UpdateRun::LookAt(Target& target) {
  if (openTargets_ >= spareHandles_) return LookAtByName(target);
  std::error_code error = fs_.OpenAppendIn(session_.data, target.name, target.file, target.sizeBefore);
  if (!error) {
    target.existed = true;
    ++openTargets_;
    return LookAtLastByte(target, target.file);
  }
  if (error == FileError::NotRegular || error == std::errc::is_a_directory) {
    return UpdateFailed(Cannot("open", PathOf(target), "it is not a file"));
  }
  const bool noHandle = error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system;
  if (!noHandle && error != std::errc::no_such_file_or_directory) {
    return UpdateFailed(Cannot("open", PathOf(target), error));
  }
  return LookAtByName(target);
}

// A file that is not kept open: missing, or over the share of handles, or
// the system had no handle to spare. A link to a missing file is missing
// too, but the run must not create the file it leads to.
Step UpdateRun::LookAtByName(Target& target) {
  FileInfo info;
  if (std::error_code error = fs_.StatIn(session_.data, target.name, info)) {
    return UpdateFailed(Cannot("open", PathOf(target), error));
  }
  if (info.exists && !info.regular) return UpdateFailed(Cannot("open", PathOf(target), "it is not a file"));
  if (info.danglingLink) return UpdateFailed(Cannot("open", PathOf(target), "it is a link to a missing file"));
  target.existed = info.exists;
  target.sizeBefore = info.size;
  if (!target.existed) return {};
  // Its link, if it is one, is checked as the appends will follow it.
  OpenFile file(fs_);
  if (std::error_code error = fs_.OpenReadIn(session_.data, target.name, Links::Beneath, file.handle)) {
    return UpdateFailed(Cannot("open", PathOf(target), error));
  }
  return LookAtLastByte(target, file.handle);
}

// A history whose last line has no line end (a hand edit) gets one before
// the new lines, which would otherwise run on from it.
Step UpdateRun::LookAtLastByte(Target& target, FileHandle file) {
  if (target.sizeBefore == 0) return {};
  char last = 0;
  std::size_t got = 0;
  if (std::error_code error = fs_.ReadAt(file, target.sizeBefore - 1, &last, 1, got)) {
    return UpdateFailed(Cannot("read", PathOf(target), error));
  }
  target.endsWithoutLineEnd = got == 1 && last != '\r' && last != '\n';
  return {};
}

Step UpdateRun::WriteTargets() {
  std::vector<std::string_view> pieces;  // one data file's new bytes, written at once
  for (Target& target : targets_) {
    if (progress_) Report(PathOf(target).string());
    if (std::error_code error = WriteTarget(target, pieces)) {
      return RollBackAndFail(Cannot("write", PathOf(target), error).cause);
    }
  }
  return {};
}

// Writes one data file and closes it: the first error is the one reported.
std::error_code UpdateRun::WriteTarget(Target& target, std::vector<std::string_view>& pieces) {
  pieces.clear();
  if (target.endsWithoutLineEnd) pieces.push_back(kLineEnd);
  for (const std::uint32_t rows : PiecesOf(target)) RecordStore::AddPieces(rows_[rows].records, pieces);
  std::error_code error;
  if (target.file == kNoFile) {
    std::uint64_t size = 0;
    // A file the run creates is created anew: never through a name that
    // appeared since it looked (a link, say), which a rollback could not undo.
    error = target.existed ? fs_.OpenAppendIn(session_.data, target.name, target.file, size)
                           : fs_.OpenNewIn(session_.data, target.name, target.file);
    // The journal says how long it was: it must not have changed since.
    if (!error && target.existed && size != target.sizeBefore) error = make_error_code(FileError::ChangedMeanwhile);
  }
  if (!error) error = fs_.WritePieces(target.file, pieces);
  if (target.file != kNoFile) {
    const std::error_code closed = fs_.Close(target.file);
    target.file = kNoFile;
    if (!error) error = closed;
  }
  return error;
}

// Written in place: until the merge commits, the journal holds its old
// bytes.
Step UpdateRun::CommitLastUpdate() {
  if (Status written = WriteLastUpdate(session_, dateStamp_); !written) {
    return RollBackAndFail(written.error().cause);
  }
  return {};
}

// The data files and the last-update file must be on disk before the
// merge commits.
Step UpdateRun::FlushMerge() {
  const FileHandle folders[] = {session_.data, session_.dorvane};
  const std::span<const FileHandle> written = targets_.empty() ? std::span(folders).last(1) : std::span(folders);
  if (std::error_code error = fs_.SyncFolders(written)) {
    return RollBackAndFail("cannot flush the data files to disk: " + error.message());
  }
  return {};
}

// Whatever the last-update file is, the run must be able to replace it
// before it appends a byte.
Step UpdateRun::CheckLastUpdate() {
  if (session_.dorvane == kNoFile) {
    return UpdateFailed(Cannot("write", places_.lastUpdate, std::make_error_code(std::errc::no_such_file_or_directory)));
  }
  if (Status writable = CheckLastUpdateWritable(session_); !writable) return UpdateFailed(writable.error());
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
  if (std::error_code error = ReadWholeFileIn(fs_, session_.dorvane, NameOf(lastUpdate), Links::Refuse, before,
                                              kMostLastUpdateBytes)) {
    if (error != std::errc::no_such_file_or_directory) return UpdateFailed(Cannot("read", lastUpdate, error));
  } else {
    journal_.lastUpdateBefore = std::move(before);
  }
  journal_.lastUpdateAfter = LastUpdateLine(dateStamp_);
  journal_.files.reserve(targets_.size());
  const std::string dataFolder = JournalEntry(places_.dataFolder.filename()) + '/';
  std::vector<std::string_view> pieces;
  for (const Target& target : targets_) {
    pieces.clear();
    if (target.endsWithoutLineEnd) pieces.push_back(kLineEnd);
    for (const std::uint32_t rows : PiecesOf(target)) RecordStore::AddPieces(rows_[rows].records, pieces);
    std::uint64_t added = 0;
    Checksum gained;
    for (const std::string_view piece : pieces) {
      added += piece.size();
      gained.Add(piece);
    }
    journal_.files.push_back({dataFolder + JournalEntryOfName(target.name), !target.existed, target.sizeBefore,
                              target.sizeBefore + added, gained.Value()});
  }
  if (Status written = WriteJournal(session_, journal_); !written) return UpdateFailed(written.error());
  journalWritten_ = true;
  return {};
}

// The commit point: once the journal has become the undo record, in one
// step that replaces the record of the merge before, the merge stands.
Step UpdateRun::CloseJournal() {
  if (std::error_code error = fs_.RenameIn(session_.dorvane, NameOf(places_.journal), NameOf(places_.undoRecord))) {
    return RollBackAndFail(Cannot("commit the merge journal", places_.journal, error).cause);
  }
  return {};
}

RunFailure UpdateRun::RollBackAndFail(std::string cause) {
  if (Status undone = RollBack(session_, journal_); !undone) {
    return UpdateFailed(cause + "; " + undone.error().cause + "; the merge will be rolled back when Varnick next starts");
  }
  if (std::error_code error = fs_.RemoveIn(session_.dorvane, NameOf(places_.journal))) {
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
    if (const SymbolRows* rows = RowsOf(entry)) {
      ++merged;
      lines += rows->rowCount;
    } else {
      without.push_back(SymbolOf(entry));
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

UpdateResult RunUpdateIn(Session& session, const Locations& where, std::string_view transitPath,
                         std::string_view dateStamp, const Progress& progress, const UpdateOptions& options) {
  return UpdateRun(session, where, progress, options).Run(transitPath, dateStamp);
}

UpdateResult RunUpdate(const Locations& where, std::string_view transitPath, std::string_view dateStamp,
                       const Progress& progress, const UpdateOptions& options, FileSystem& fs) {
  Session session(fs);
  if (Status opened = session.Open(where); !opened) {
    UpdateResult result;
    result.outcome = Outcome::UpdateFileNotFound;
    result.cause = opened.error().cause;
    if (progress) progress(result.Message());
    return result;
  }
  return RunUpdateIn(session, where, transitPath, dateStamp, progress, options);
}

UpdateResult RunUpdate(const Locations& where, std::string_view transitPath, std::string_view dateStamp,
                       const Progress& progress, const UpdateOptions& options) {
  return RunUpdate(where, transitPath, dateStamp, progress, options, RealFileSystem());
}

UpdateResult RunUpdate(const Locations& where, std::string_view transitPath, std::string_view dateStamp,
                       const Progress& progress, FileSystem& fs) {
  return RunUpdate(where, transitPath, dateStamp, progress, UpdateOptions::Unchecked(), fs);
}

UpdateResult RunUpdate(const Locations& where, std::string_view transitPath, std::string_view dateStamp,
                       const Progress& progress) {
  return RunUpdate(where, transitPath, dateStamp, progress, UpdateOptions::Unchecked(), RealFileSystem());
}

}  // namespace varnick
