// The merge journal's text form. A merge writes its journal and makes it
// durable before it appends its first byte; its commit renames the journal
// to the undo record, which an undo reads. When a merge is cut off, the
// journal left behind says how to put every file back as it was before it
// (recovery.h). Encoding and decoding touch no file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnick/engine.h"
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
    // A checksum of the bytes the merge added; absent in version 2. For a
    // file replaced, that of its whole new content.
    std::optional<std::uint64_t> gained;
    // A repair rewrote it (version 4): its whole content before, kept here
    // to be put back, with its checksum; `size` is its size before.
    bool replaced = false;
    std::uint64_t checksumBefore = 0;
    std::string bytesBefore{};
    // The lines a merge added to it (version 5; 0 in earlier versions and
    // for a file a repair rewrote).
    std::uint64_t lines = 0;
  };

  // A repair of data files rather than a merge: it leaves the last-update
  // file alone (the journal names none).
  bool repair = false;
  std::string transit;     // a merge's transit file, to tell the user
  std::string repaired;    // or the files a repair rewrote ("ZB.txt, CL.txt")
  std::string lastUpdate;  // relative, as JournalEntry gives it; empty for a repair
  std::optional<std::string> lastUpdateBefore;  // its bytes; nullopt when it did not exist
  std::string lastUpdateAfter;
  std::vector<File> files;
};

// A path as the journal keeps it, and back: its bytes in UTF-8 on Windows,
// the bytes as they are elsewhere.
std::string JournalText(const std::filesystem::path& path);
std::filesystem::path PathFromJournal(std::string_view text);

// A path relative to the Dorvane folder as the journal names it.
std::string JournalEntry(const std::filesystem::path& relative);
// The same for a file name given as text (see PathFromText).
std::string JournalEntryOfName(std::string_view name);

// Written as version 5, a merge's and a repair's alike.
std::string EncodeJournal(const Journal& journal);
// Fails when the text is not a whole journal of a version this build reads
// (2 to 5), or names a file that is not the last-update file or a data file
// of `folder` (the folder that holds the journal).
Result<Journal> DecodeJournal(std::string_view text, const std::filesystem::path& folder);

// Whether the text is the start of a journal whose writing was cut off
// before its end line, perhaps followed by zeros where the rest never
// reached the disk. Such a journal was never made durable, so the merge it
// began had not yet touched a file. One that has its end line but does not
// read whole (a length past its end, say) is damaged, not unfinished.
bool IsUnfinishedJournal(std::string_view text);
// Whether such a start is that of a repair's journal.
bool IsRepairJournalStart(std::string_view text);

// Whether the merge the journal records added no line to any data file.
bool AddedNoLine(const Journal& journal);

// The name of a data file as a journal entry names it ("Datafile/ZB.txt"
// gives "ZB.txt"); the entry has passed DecodeJournal.
std::string DataFileOfEntry(std::string_view entry);

}  // namespace varnick
