/*
 * Rewrites repaired data files as one step that can be undone. The old bytes go into a journal
 * first; then each file is rewritten, the data folder flushed, and renaming the journal to the
 * undo record commits. A failure at any step rolls back what was written. The old bytes' total
 * size is capped, since the journal keeps them whole.
 */
#include "repair_transaction.h"

#include "checksum.h"
#include "data_file_rewrite.h"
#include "journal.h"
#include "merge_transaction.h"
#include "recovery.h"
#include "thousands.h"
#include "whole_file.h"

namespace varnick {
namespace {

std::uint64_t ChecksumOf(std::string_view bytes) {
  Checksum sum;
  sum.Add(bytes);
  return sum.Value();
}

// Each file's entry holds its path under the data folder's name, its old bytes, size and checksum,
// and its new size and checksum.
Journal RepairJournal(Session& session, std::span<const DataFileRewrite> rewrites) {
  Journal journal;
  journal.repair = true;
  journal.transit = RepairedFilesText(rewrites);
  const std::string dataFolder = JournalEntry(session.places.dataFolder.filename()) + '/';
  for (const DataFileRewrite& rewrite : rewrites) {
    Journal::File file;
    file.path = dataFolder + JournalEntryOfName(rewrite.name);
    file.replaced = true;
    file.size = rewrite.before.size();
    file.checksumBefore = ChecksumOf(rewrite.before);
    file.bytesBefore = rewrite.before;
    file.sizeAfter = rewrite.after.size();
    file.gained = ChecksumOf(rewrite.after);
    journal.files.push_back(std::move(file));
  }
  return journal;
}

// Takes back what was rewritten and fails with `cause`.
Failure RollBack(Session& session, const Journal& journal, std::string cause) {
  // Qualified to reach the namespace's RollBack, which undoes by the journal, not this function;
  // when that fails, the journal stays for the next start.
  if (Status undone = varnick::RollBack(session, journal); !undone) {
    return {cause + "; " + undone.error().cause + "; the repair will be rolled back when Varnick next starts"};
  }
  const std::filesystem::path& path = session.places.journal;
  // Once the files are restored, the journal is removed so that nothing is left to roll back
  // again.
  if (std::error_code error = session.fs.RemoveIn(session.dorvane, NameOf(path))) {
    return {cause + "; the repair was rolled back, but " + path.string() + " cannot be removed: " + error.message()};
  }
  return {std::move(cause)};
}

// The rewrites, flushed, and the journal made the undo record.
Status WriteAndCommit(Session& session, const Journal& journal, std::span<const DataFileRewrite> rewrites) {
  FileSystem& fs = session.fs;
  for (const DataFileRewrite& rewrite : rewrites) {
    // A file that cannot be rewritten ends the loop; files already rewritten are taken back from
    // the journal.
    if (std::error_code error = RewriteDataFileIn(fs, session.data, rewrite.name, rewrite.after, rewrite.before.size())) {
      return RollBack(session, journal, Cannot("rewrite", session.Data(rewrite.name), error).cause);
    }
  }
  const FileHandle folder[] = {session.data};
  // The data folder is flushed before the commit rename, so the commit comes only after the
  // rewrites.
  if (std::error_code error = fs.SyncFolders(folder)) {
    return RollBack(session, journal, "cannot flush the data files to disk: " + error.message());
  }
  const Places& places = session.places;
  // This rename is the commit; any failure before it rolls back.
  if (std::error_code error = fs.RenameIn(session.dorvane, NameOf(places.journal), NameOf(places.undoRecord))) {
    return RollBack(session, journal, Cannot("commit the merge journal", places.journal, error).cause);
  }
  return {};
}

}  // namespace

std::string RepairedFilesText(std::span<const DataFileRewrite> rewrites) {
  // Two files a and b give "a, b"; four files give "4 data files".
  if (rewrites.size() > 3) return std::to_string(rewrites.size()) + " data files";
  std::string text;
  for (const DataFileRewrite& rewrite : rewrites) text += (text.empty() ? "" : ", ") + rewrite.name;
  return text;
}

std::optional<Failure> RefuseOverLargeRepair(std::uint64_t kept) {
  // A total equal to the limit still passes.
  if (kept <= kMostRepairedBytes) return std::nullopt;
  return Failure{"the files to repair hold " + WithThousands(static_cast<std::size_t>(kept)) +
                 " bytes together, more than one repair keeps to undo it (" +
                 WithThousands(static_cast<std::size_t>(kMostRepairedBytes)) + "): repair fewer symbols at a time"};
}

Status RewriteDataFiles(Session& session, std::span<const DataFileRewrite> rewrites) {
  if (rewrites.empty()) return {};
  std::uint64_t kept = 0;
  // Only the old sizes count, since those are the bytes the journal keeps.
  for (const DataFileRewrite& rewrite : rewrites) kept += rewrite.before.size();
  if (std::optional<Failure> refused = RefuseOverLargeRepair(kept)) return *refused;
  const Journal journal = RepairJournal(session, rewrites);
  // Its lines too must leave it within what a session reads back.
  if (const std::size_t size = EncodeJournal(journal).size(); size > kMostJournalBytes) {
    // An encoded journal over its limit is refused only if it also exceeds the repair limit, and
    // the refusal names the encoded size.
    if (std::optional<Failure> refused = RefuseOverLargeRepair(size)) return *refused;
  }
  // Written before any data file is touched, so every rewrite has its undo.
  if (Status written = WriteJournal(session, journal); !written) return written;
  return WriteAndCommit(session, journal, rewrites);
}

}  // namespace varnick
