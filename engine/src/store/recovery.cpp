// Putting the files back as they were before a merge that was cut off, or
// an undo that was: through the session's folders, so that a planted journal
// can at worst be refused.
#include "recovery.h"

#include <string>

#include "checksum.h"
#include "data_file_rewrite.h"
#include "open_file.h"
#include "session.h"
#include "transaction.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace varnick {
namespace {

Status CheckFile(Session& session, const Journal::File& file) {
  const std::string name = DataFileOfEntry(file.path);
  const fs::path path = session.Data(name);
  FileInfo info;
  if (session.data != kNoFile) {
    if (std::error_code error = session.fs.StatIn(session.data, name, info)) return Cannot("open", path, error);
  }
  if (info.exists && !info.regular) return Failure{path.string() + " is not a file"};
  // The merge creates plain files; a link in the place of one it created, or
  // one that leads out of the data folder, is not the merge's to change.
  if (info.link && file.created) return Failure{path.string() + " is a link, which no merge creates"};
  if (info.link && info.exists) {
    OpenFile opened(session.fs);
    if (std::error_code error = session.fs.OpenReadIn(session.data, name, Links::Beneath, opened.handle)) {
      return Cannot("restore", path, error);
    }
  }
  if (!file.created && !info.exists) return Failure{path.string() + " is missing"};
  if (file.replaced) return {};  // whatever a rewrite cut off left, its old content goes back whole
  if (!file.created && info.size < file.size) return Failure{path.string() + " is shorter than before the merge"};
  return {};
}

// Whether the data file `name` holds exactly `size` bytes whose checksum is
// `checksum`.
std::error_code Holds(Session& session, const std::string& name, std::uint64_t size, std::uint64_t checksum,
                      bool& holds) {
  holds = false;
  FileInfo info;
  if (std::error_code error = session.fs.StatIn(session.data, name, info)) return error;
  if (!info.exists || info.size != size) return {};
  std::uint64_t sum = 0;
  const std::error_code error = ChecksumOfDataFile(session, name, 0, size, sum);
  if (error == FileError::ChangedMeanwhile) return {};
  holds = !error && sum == checksum;
  return error;
}

// A file a repair rewrote gets its old content back, written in place
// (through a link that stays in the data folder, as the repair wrote it);
// one that already holds it is left alone.
Status RestoreReplaced(Session& session, const Journal::File& file) {
  const std::string name = DataFileOfEntry(file.path);
  bool holds = false;
  std::error_code error = Holds(session, name, file.size, file.checksumBefore, holds);
  if (!error && !holds) error = RewriteDataFileIn(session.fs, session.data, name, file.bytesBefore);
  if (error) return Cannot("restore", session.Data(name), error);
  return {};
}

Status RestoreFile(Session& session, const Journal::File& file) {
  if (session.data == kNoFile) return {};
  if (file.replaced) return RestoreReplaced(session, file);  // checked: only created files, all gone with the folder
  const std::string name = DataFileOfEntry(file.path);
  FileInfo info;
  std::error_code error = session.fs.StatIn(session.data, name, info);
  if (!error && file.created && (info.exists || info.link)) {
    error = session.fs.RemoveIn(session.data, name);
    if (error == std::errc::no_such_file_or_directory) error.clear();
  } else if (!error && !file.created && info.size > file.size) {
    error = session.fs.TruncateIn(session.data, name, file.size);
  }
  if (error) return Cannot("restore", session.Data(name), error);
  return {};
}


// What was found at a journal's place, and done.
struct Finished {
  enum { Nothing, Unfinished, RolledBack } what = Nothing;
  bool repair = false;    // it was a repair's
  std::string transit;    // of a merge rolled back
  std::string repaired;   // of a repair rolled back
};

// "merge of 08202000.txt", "repair of ZB.txt"; "merge" when nothing is named.
std::string WhatWasCutOff(const Finished& finished) {
  const std::string what = finished.repair ? "repair" : "merge";
  const std::string& named = finished.repair ? finished.repaired : finished.transit;
  return named.empty() ? what : what + " of " + named;
}

// Which journal is finished. A merge or a repair writes its journal, and
// may be cut off before its end line; an undo journal is the undo record,
// renamed whole, so one that does not read whole was damaged.
enum class JournalKind { Written, Renamed };

// Rolls back the journal at `path` and removes it. A journal that does not
// read whole is kept and refused with its cause, unless it is an unfinished
// one: then nothing was changed yet and it is only removed.
Result<Finished> FinishJournal(Session& session, const fs::path& path, JournalKind kind) {
  auto fail = [&](const std::string& problem) {
    return Cannot("roll back the interrupted merge recorded in", path, problem);
  };
  FileSystem& fs = session.fs;
  const std::string name = NameOf(path);
  std::string text;
  if (std::error_code error = ReadWholeFileIn(fs, session.dorvane, name, Links::Refuse, text, kMostJournalBytes)) {
    if (IsMissing(error)) return Finished{};
    return fail("cannot read it: " + error.message());
  }
  const Result<Journal> journal = DecodeJournal(text, session.places.dorvane);
  if (!journal && kind == JournalKind::Written && IsUnfinishedJournal(text)) {
    if (std::error_code error = fs.RemoveIn(session.dorvane, name)) return fail("cannot remove it: " + error.message());
    return Finished{Finished::Unfinished, IsRepairJournalStart(text), {}, {}};
  }
  if (!journal) return fail(journal.error().cause);
  if (Status undone = RollBack(session, *journal); !undone) return fail(undone.error().cause);
  if (std::error_code error = fs.RemoveIn(session.dorvane, name)) return fail("cannot remove it: " + error.message());
  return Finished{Finished::RolledBack, journal->repair, journal->transit, journal->repaired};
}

}  // namespace

Status RestoreLastUpdate(Session& session, const Journal& journal) {
  FileSystem& fs = session.fs;
  const std::string name = NameOf(session.places.lastUpdate);
  const fs::path& path = session.places.lastUpdate;
  std::string now;
  std::optional<std::string> current;
  std::error_code error = ReadWholeFileIn(fs, session.dorvane, name, Links::Refuse, now, kMostLastUpdateBytes);
  if (!error) {
    current = std::move(now);
  } else if (error != std::errc::no_such_file_or_directory) {
    return Cannot("read", path, error);
  }
  if (current == journal.lastUpdateBefore) return {};
  if (!journal.lastUpdateBefore) {
    error = fs.RemoveIn(session.dorvane, name);
    return error ? Status(Cannot("restore", path, error)) : Status{};
  }
  std::string_view failed;
  error = ReplaceDurablyIn(fs, session.dorvane, name, Places::kLastUpdateTemporary, *journal.lastUpdateBefore, failed);
  if (error && failed != name) return Cannot("restore", path, Cannot("write", session.Own(failed), error).cause);
  if (error) return Cannot("restore", path, error);
  return {};
}

Status RollBack(Session& session, const Journal& journal) {
  for (const Journal::File& file : journal.files) {
    if (Status checked = CheckFile(session, file); !checked) return checked;
  }
  bool truncated = false;
  for (const Journal::File& file : journal.files) {
    if (Status restored = RestoreFile(session, file); !restored) return restored;
    truncated = truncated || !file.created;
  }
  if (journal.repair) {  // it left the last-update file alone
    if (!truncated || session.data == kNoFile) return {};
    const FileHandle folder[] = {session.data};
    if (std::error_code error = session.fs.SyncFolders(folder)) return Cannot("flush", session.places.dataFolder, error);
    return {};
  }
  if (truncated && session.data != kNoFile) {
    const FileHandle folder[] = {session.data};
    if (std::error_code error = session.fs.SyncFolders(folder)) {
      return Cannot("flush", session.places.dataFolder, error);
    }
  }
  return RestoreLastUpdate(session, journal);
}

Status FinishInterrupted(Session& session) {
  // The leftover of a replacement that was cut off before it took effect.
  // Removed only when it exists: on a read-only disk there is nothing to
  // remove, and trying would fail.
  const std::string_view leftover = Places::kLastUpdateTemporary;
  FileInfo info;
  std::error_code error = session.fs.StatIn(session.dorvane, leftover, info);
  if (!error && (info.exists || info.link)) error = session.fs.RemoveIn(session.dorvane, leftover);
  if (error && !IsMissing(error)) {
    return Cannot("roll back the interrupted merge recorded in", session.places.journal,
                  Cannot("remove", session.Own(leftover), error).cause);
  }

  const Result<Finished> merge = FinishJournal(session, session.places.journal, JournalKind::Written);
  if (!merge) return merge.error();
  const std::string again = merge->repair ? ": repair it again" : ": merge it again";
  if (merge->what == Finished::Unfinished) {
    session.notice = std::string("an interrupted ") + (merge->repair ? "repair" : "merge") + " had changed nothing" + again;
  }
  if (merge->what == Finished::RolledBack) session.notice = "rolled back an interrupted " + WhatWasCutOff(*merge) + again;
  // An undo is cut off only once its record has become the undo journal,
  // complete: what is left of it is finished.
  const Result<Finished> undo = FinishJournal(session, session.places.undoJournal, JournalKind::Renamed);
  if (!undo) return undo.error();
  if (undo->what == Finished::RolledBack) {
    session.undone = true;
    session.undoneTransit = undo->transit;
    session.undoneRepaired = undo->repaired;
    session.notice = "completed an interrupted undo of the " + WhatWasCutOff(*undo);
  }
  return {};
}

}  // namespace varnick
