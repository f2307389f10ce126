// The merge journal: written and made durable before a merge appends its
// first byte, removed once the last-update file names the merge. When a
// merge is cut off, the journal left behind says how to put every file back
// as it was before that merge.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnick/engine.h"
#include "places.h"
#include "varnick/file_system.h"
#include "varnick/result.h"

namespace varnick {

// Files are named relative to the Dorvane folder that holds the journal,
// with '/' between the parts ("Datafile/ZB.txt", "lastupd.txt"), so that a
// journal can only ever name files of its own folder, wherever that folder
// has been moved or copied to.
//
// A journal also says what the merge leaves behind (each file's size after
// it, the last-update file's new bytes). Once the merge has committed, it
// is kept as the undo record of that merge.
struct Journal {
  struct File {
    std::string path;  // relative, as JournalEntry gives it
    bool created = false;     // the merge creates it; otherwise it appends to it
    std::uint64_t size = 0;   // size before the merge, for files appended to
    std::uint64_t sizeAfter = 0;
    // A checksum of the bytes the merge added (GainedChecksum); absent in
    // journals of earlier versions.
    std::optional<std::uint64_t> gained;
  };

  std::string transit;     // the merged transit file's name, to tell the user
  std::string lastUpdate;  // relative, as JournalEntry gives it
  std::optional<std::string> lastUpdateBefore;  // its bytes; nullopt when it did not exist
  std::string lastUpdateAfter;
  std::vector<File> files;
};

// A path as text, and back: its bytes in UTF-8 on Windows, the bytes as
// they are elsewhere. Paths are kept as text because a run over thousands
// of data files keeps one for each.
std::string PathText(const std::filesystem::path& path);
std::filesystem::path PathFromJournal(std::string_view text);

// A path relative to the Dorvane folder as the journal names it.
std::string JournalEntry(const std::filesystem::path& relative);
// The same for a file name given as text (see PathFromText).
std::string JournalEntryOfName(std::string_view name);

std::string EncodeJournal(const Journal& journal);
// Fails when the text is not a whole journal, or names a file that is not
// the last-update file or a data file of `folder` (the folder that holds
// the journal). A journal of the first version names files by absolute
// path: it is taken when every one lies in `folder`.
Result<Journal> DecodeJournal(std::string_view text, const std::filesystem::path& folder);

class Session;

// Writes the journal into the session's Dorvane folder and makes it
// durable. It is written in place, so a journal cut short can be found:
// see IsUnfinishedJournal.
Status WriteJournal(Session& session, const Journal& journal);

// Whether the text is the start of a journal whose writing was cut off,
// perhaps followed by zeros where the rest never reached the disk. Such a
// journal was never made durable, so the merge it began had not yet
// touched a file.
bool IsUnfinishedJournal(std::string_view text);

// The name of a data file as a journal entry names it ("Datafile/ZB.txt"
// gives "ZB.txt"); the entry has passed DecodeJournal.
std::string DataFileOfEntry(std::string_view entry);

// Puts every file the journal names back as it was before the merge,
// through the session's folders. It first checks that it can (every file
// it appended to is still at least as long as before) and changes nothing
// when it can't. Running it again after it was cut off finishes the job.
// It does not remove the journal.
Status RollBack(Session& session, const Journal& journal);

// What a journal left in the session's Dorvane folder describes, rolled
// back, and the journal removed; the caller holds the merge lock. A journal
// is a merge that was cut off; an undo journal an undo that was. Sets the
// session's notice (and, for an undo, its undone transit).
Status FinishInterrupted(Session& session);

// Nothing at that path, not even the folders above it.
bool IsMissing(std::error_code error);

// Finishes what was interrupted, under the merge lock. While another merge
// holds the lock, its journal is its own and nothing is rolled back.
Result<std::string> RecoverInterruptedRun(FileSystem& fs, const Locations& where);

}  // namespace varnick
