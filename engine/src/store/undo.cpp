// Undoing the last merge: its journal, kept as the undo record once it
// committed, is checked against the files and then renamed to the undo
// journal, which the session's recovery rolls back like an interrupted
// merge, with the same guarantees when it is cut off.
#include "checksum.h"
#include "journal.h"
#include "recovery.h"
#include "open_file.h"
#include "session.h"
#include "transaction.h"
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

// The first file that is not exactly as the merge (or the repair) left it,
// described.
std::string FirstChange(Session& session, const Journal& journal) {
  const std::string since = journal.repair ? " has changed since the repair" : " has changed since the merge";
  for (const Journal::File& file : journal.files) {
    const std::string name = DataFileOfEntry(file.path);
    const fs::path path = session.Data(name);
    FileInfo info;
    if (session.data != kNoFile) {
      if (std::error_code error = session.fs.StatIn(session.data, name, info)) return Cannot("open", path, error).cause;
    }
    if (!info.exists || !info.regular) return path.string() + " is missing";
    if (info.size != file.sizeAfter) {
      return path.string() + since + ": it holds " + std::to_string(info.size) + " bytes, the " +
             (journal.repair ? "repair" : "merge") + " left " + std::to_string(file.sizeAfter);
    }
    if (!file.gained) {
      return "the undo record was written by an earlier version of Varnick, which kept no checksums, so it "
             "can't be told whether " + path.string() + " is as the merge left it";
    }
    std::uint64_t gained = 0;
    const std::uint64_t from = file.created || file.replaced ? 0 : file.size;
    if (std::error_code error = ChecksumOfDataFile(session, name, from, file.sizeAfter, gained)) {
      return Cannot("read", path, error).cause;
    }
    if (gained != *file.gained) {
      return path.string() + since + (journal.repair ? ": its lines differ" : ": the lines it added differ");
    }
  }
  if (journal.repair) return {};  // it left the last-update file alone
  const Result<std::string> bytes = [&]() -> Result<std::string> {
    std::string text;
    const std::error_code error = ReadWholeFileIn(session.fs, session.dorvane, NameOf(session.places.lastUpdate),
                                                  Links::Refuse, text, kMostLastUpdateBytes);
    if (error) return Cannot("read", session.places.lastUpdate, error);
    return text;
  }();
  if (!bytes || *bytes != journal.lastUpdateAfter) return session.places.lastUpdate.string() + " has changed since the merge";
  return {};
}

// The undo cuts back or rewrites data files in place and removes those the
// merge created: a data file it can't open for writing (read-only, on a
// disk mounted read-only), or a data folder it may not remove a file from,
// is found before anything changes, not halfway.
Status CheckWritable(Session& session, const Journal& journal) {
  if (session.data == kNoFile) return {};
  const Journal::File* created = nullptr;
  for (const Journal::File& file : journal.files) {
    const std::string name = DataFileOfEntry(file.path);
    if (file.created) {
      if (!created) created = &file;
      continue;
    }
    OpenFile opened(session.fs);
    OpenFileInfo info;
    std::error_code error = session.fs.OpenAppendIn(session.data, name, opened.handle, info);
    if (!error) error = opened.Close();
    if (error) return Cannot("open", session.Data(name), error);
  }
#ifndef _WIN32  // there a folder's read-only attribute keeps nothing from being removed (Explorer sets it)
  if (created) {
    FileInfo folder;
    const std::string name = DataFileOfEntry(created->path);
    if (std::error_code error = session.fs.StatIn(session.dorvane, NameOf(session.places.dataFolder), folder)) {
      return Cannot("remove", session.Data(name), error);
    }
    if (!folder.writable) {
      return Cannot("remove", session.Data(name), std::make_error_code(std::errc::permission_denied));
    }
  }
#endif
  return {};
}

UndoResult Undo(Session& session) {
  const fs::path& record = session.places.undoRecord;
  std::string text;
  const std::error_code error =
      ReadWholeFileIn(session.fs, session.dorvane, NameOf(record), Links::Refuse, text, kMostJournalBytes);
  if (error) {
    if (IsMissing(error)) return Refused(UndoOutcome::NothingToUndo, "there is no merge to undo");
    return Refused(UndoOutcome::Failed, Cannot("read the undo record", record, error).cause);
  }
  const Result<Journal> journal = DecodeJournal(text, session.places.dorvane);
  if (!journal) {
    return Refused(UndoOutcome::Failed, Cannot("undo the merge recorded in", record, journal.error().cause).cause);
  }
  if (std::string change = FirstChange(session, *journal); !change.empty()) {
    return Refused(UndoOutcome::Changed, std::move(change));
  }
  if (Status writable = CheckWritable(session, *journal); !writable) {
    return Refused(UndoOutcome::Failed, writable.error().cause);
  }
  // From here on the undo is finished by whichever session comes next.
  const std::string undoJournal = NameOf(session.places.undoJournal);
  if (std::error_code renamed = session.fs.RenameIn(session.dorvane, NameOf(record), undoJournal)) {
    return Refused(UndoOutcome::Failed, Cannot("undo the merge recorded in", record, renamed).cause);
  }
  if (Status finished = FinishInterrupted(session); !finished) {
    return Refused(UndoOutcome::Failed, finished.error().cause);
  }
  UndoResult result;
  result.transit = journal->transit;
  result.repaired = journal->repaired;
  return result;
}

}  // namespace

UndoResult UndoLastMerge(const EngineContext& context) {
  try {
    Session session(context.fs);
    if (Status opened = session.Open(context.where); !opened) {
      return Refused(UndoOutcome::Failed, opened.error().cause);
    }
    if (session.dorvane == kNoFile) return Refused(UndoOutcome::NothingToUndo, "there is no merge to undo");
    // An undo that was cut off and is now finished is the undo asked for.
    if (session.undone) {
      UndoResult result;
      result.transit = session.undoneTransit;
      result.repaired = session.undoneRepaired;
      result.notice = session.notice;
      return result;
    }
    const std::string notice = session.notice;
    UndoResult result = Undo(session);
    result.notice = notice;
    return result;
  } catch (const std::bad_alloc&) {
    return Refused(UndoOutcome::Failed, "not enough memory to undo the merge; nothing was changed");
  }
}

}  // namespace varnick
