// Undoing the last merge: its journal, kept as the undo record once it
// committed, is checked against the files and then put back in the
// journal's place, so that the rollback of an interrupted merge does the
// rest, with the same guarantees when it is cut off.
#include "journal.h"
#include "open_file.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace varnick {
namespace {

UndoResult Result(UndoOutcome outcome, std::string cause) {
  UndoResult result;
  result.outcome = outcome;
  result.cause = std::move(cause);
  return result;
}

// The first file that is not exactly as the merge left it, described.
std::string FirstChange(FileSystem& fs, const fs::path& folder, const Journal& journal) {
  for (const Journal::File& file : journal.files) {
    const fs::path path = ResolveEntry(folder, file.path);
    FileInfo info;
    if (std::error_code error = fs.Stat(path, info)) return "cannot open " + path.string() + ": " + error.message();
    if (!info.exists || !info.regular) return path.string() + " is missing";
    if (info.size != file.sizeAfter) {
      return path.string() + " has changed since the merge: it holds " + std::to_string(info.size) +
             " bytes, the merge left " + std::to_string(file.sizeAfter);
    }
  }
  const fs::path lastUpdate = ResolveEntry(folder, journal.lastUpdate);
  std::string bytes;
  if (ReadWholeFile(fs, lastUpdate, bytes) || bytes != journal.lastUpdateAfter) {
    return lastUpdate.string() + " has changed since the merge";
  }
  return {};
}

}  // namespace

UndoResult UndoLastMerge(const Locations& where, FileSystem& fs) {
  OpenFile lock(fs);
  const std::error_code locked = LockMerges(fs, where, lock.handle);
  const std::string dorvane = ResolveCaseBlind(where.DorvaneFolder()).string();
  if (locked == std::errc::device_or_resource_busy) {
    return Result(UndoOutcome::Failed, "another merge into " + dorvane + " is running");
  }
  if (locked && !IsMissing(locked)) return Result(UndoOutcome::Failed, "cannot lock " + dorvane + ": " + locked.message());

  std::string cause;
  std::string notice;
  if (!RollBackLeftovers(fs, where, &cause, &notice)) return Result(UndoOutcome::Failed, cause);

  const fs::path record = UndoRecordPath(where);
  const fs::path folder = record.parent_path();
  std::string text;
  if (std::error_code error = ReadWholeFile(fs, record, text)) {
    if (IsMissing(error)) return Result(UndoOutcome::NothingToUndo, "there is no merge to undo");
    return Result(UndoOutcome::Failed, "cannot read the undo record " + record.string() + ": " + error.message());
  }
  std::string problem;
  const std::optional<Journal> journal = DecodeJournal(text, folder, problem);
  if (!journal) return Result(UndoOutcome::Failed, "cannot undo the merge recorded in " + record.string() + ": " + problem);
  if (std::string change = FirstChange(fs, folder, *journal); !change.empty()) {
    return Result(UndoOutcome::Changed, std::move(change));
  }

  const fs::path journalPath = JournalPath(where);
  if (std::error_code error = fs.Rename(record, journalPath)) {
    return Result(UndoOutcome::Failed, "cannot undo the merge recorded in " + record.string() + ": " + error.message());
  }
  if (!RollBackLeftovers(fs, where, &cause, nullptr)) return Result(UndoOutcome::Failed, cause);
  UndoResult result;
  result.transit = journal->transit;
  result.notice = std::move(notice);
  return result;
}

UndoResult UndoLastMerge(const Locations& where) { return UndoLastMerge(where, RealFileSystem()); }

}  // namespace varnick
