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

UndoResult Refused(UndoOutcome outcome, std::string cause) {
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
    if (std::error_code error = fs.Stat(path, info)) return Cannot("open", path, error).cause;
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
  const Result<Places> places = FindPlaces(fs, where);
  if (!places) return Refused(UndoOutcome::Failed, places.error().cause);
  OpenFile lock(fs);
  if (Status locked = LockMerges(fs, *places, lock.handle); !locked) {
    return Refused(UndoOutcome::Failed, locked.error().cause);
  }
  const Result<std::string> notice = RollBackLeftovers(fs, *places);
  if (!notice) return Refused(UndoOutcome::Failed, notice.error().cause);

  const fs::path& record = places->undoRecord;
  std::string text;
  if (std::error_code error = ReadWholeFile(fs, record, text)) {
    if (IsMissing(error)) return Refused(UndoOutcome::NothingToUndo, "there is no merge to undo");
    return Refused(UndoOutcome::Failed, Cannot("read the undo record", record, error).cause);
  }
  const Result<Journal> journal = DecodeJournal(text, places->dorvane);
  if (!journal) {
    return Refused(UndoOutcome::Failed, Cannot("undo the merge recorded in", record, journal.error().cause).cause);
  }
  if (std::string change = FirstChange(fs, places->dorvane, *journal); !change.empty()) {
    return Refused(UndoOutcome::Changed, std::move(change));
  }

  if (std::error_code error = fs.Rename(record, places->journal)) {
    return Refused(UndoOutcome::Failed, Cannot("undo the merge recorded in", record, error).cause);
  }
  if (const Result<std::string> rolledBack = RollBackLeftovers(fs, *places); !rolledBack) {
    return Refused(UndoOutcome::Failed, rolledBack.error().cause);
  }
  UndoResult result;
  result.transit = journal->transit;
  result.notice = *notice;
  return result;
}

UndoResult UndoLastMerge(const Locations& where) { return UndoLastMerge(where, RealFileSystem()); }

}  // namespace varnick
