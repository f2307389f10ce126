/*
 * Changes files journal-first: WriteJournal makes the journal durable before Begin sets `begun_`,
 * callers mark each file Applying and then Applied as they edit it, and Commit flushes the given
 * folders and renames the journal to the undo record. After Begin, any failure goes through
 * TakeBack. It walks the journal's files with their recorded progress and restores each only where
 * its size and checksum show a state this transaction could have produced. It then restores the
 * last-update file and removes the journal. Files that match no such state are left alone and
 * named in the failure; if restoring itself fails, the journal stays for the next session to
 * finish.
 */
#include "transaction.h"

#include <algorithm>
#include <utility>

#include "checksum.h"
#include "data_file_rewrite.h"
#include "open_file.h"
#include "recovery.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace varnick {

// Written in place and flushed with its folder's entries, before any
// edit: a journal cut short here means no file was touched yet.
Status WriteJournal(Session& session, const Journal& journal) {
  FileSystem& fs = session.fs;
  const std::string name = NameOf(session.places.journal);
  bool created = false;
  // The opener creates the journal new in the Dorvane folder, and `created` records whether a file
  // was made, so cleanup on failure removes only a journal this call made.
  std::error_code error = PutBytes(
      fs, [&](FileHandle& out) { return fs.OpenNewIn(session.dorvane, name, out); }, EncodeJournal(journal), false,
      &created);
  if (!error) {
    // Syncing the Dorvane folder makes the journal's entry durable too; without it a crash could
    // keep the edits but lose the journal's name.
    const FileHandle folder[] = {session.dorvane};
    error = fs.SyncFolders(folder);
  }
  if (error) {
    if (created) fs.RemoveIn(session.dorvane, name);
    return Cannot("write the merge journal", session.places.journal, error);
  }
  return {};
}

std::error_code ChecksumOfDataFile(Session& session, std::string_view name, std::uint64_t from, std::uint64_t to,
                                   std::uint64_t& out) {
  OpenFile file(session.fs);
  // Opened relative to the data folder's handle with Links::Beneath, so a link is followed only to
  // a file inside that folder.
  if (std::error_code error = session.fs.OpenReadIn(session.data, name, Links::Beneath, file.handle)) return error;
  return ChecksumOfOpen(session.fs, file.handle, from, to, out);
}

std::error_code ChecksumOfOpen(FileSystem& fs, FileHandle file, std::uint64_t from, std::uint64_t to,
                               std::uint64_t& out) {
  Checksum sum;
  char buffer[64 * 1024];
  // Reads at most 64 KiB at a time and goes on from wherever the last read stopped; e.g. from 0 to
  // 150000, full reads take 65536, 65536, then 18928 bytes.
  for (std::uint64_t at = from; at < to;) {
    std::size_t got = 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, to - at));
    if (std::error_code error = fs.ReadAt(file, at, buffer, want, got)) return error;
    // A read of zero bytes before `to` means the file ended early; it is reported as
    // ChangedMeanwhile, not as a read error.
    if (got == 0) return make_error_code(FileError::ChangedMeanwhile);  // shorter than it was a moment ago
    sum.Add({buffer, got});
    at += got;
  }
  out = sum.Value();
  return {};
}

namespace {

// Whether the bytes of a data file from `from` to `to` have the checksum
// `expected` (any bytes do when the journal kept none).
Result<bool> HasChecksum(Session& session, std::string_view name, std::uint64_t from, std::uint64_t to,
                         std::optional<std::uint64_t> expected) {
  if (!expected) return true;
  std::uint64_t sum = 0;
  if (std::error_code error = ChecksumOfDataFile(session, name, from, to, sum)) {
    // A file now shorter than `to` simply fails the match.
    if (error == FileError::ChangedMeanwhile) return false;
    return Cannot("read", session.Data(name), error);
  }
  return sum == *expected;
}

std::string LeftAsItIs(const fs::path& path) {
  return path.string() + " was changed by another program meanwhile, so it was left as it is";
}

}  // namespace

Transaction::Transaction(Session& session, Journal journal)
    : session_(session), journal_(std::move(journal)), applied_(journal_.files.size(), Done::Nothing) {}

std::string Transaction::What() const { return journal_.repair ? "repair" : "merge"; }

Status Transaction::Begin() {
  if (Status written = WriteJournal(session_, journal_); !written) return written;
  begun_ = true;
  return {};
}

Status Transaction::Commit(std::span<const FileHandle> folders) {
  FileSystem& fs = session_.fs;
  if (std::error_code error = fs.SyncFolders(folders)) {
    // A failed flush is still taken back: the data files hold edits that are not known to be on
    // disk.
    return TakeBack("cannot flush the data files to disk: " + error.message());
  }
  const Places& places = session_.places;
  // The rename is the commit point; before it, the journal still names every edit to take back.
  if (std::error_code error = fs.RenameIn(session_.dorvane, NameOf(places.journal), NameOf(places.undoRecord))) {
    return TakeBack(Cannot("commit the merge journal", places.journal, error).cause);
  }
  return {};
}

// A file is put back only from a state the transaction can have left it in:
// its edit whole (the size and checksum the journal gives), or, for the
// file being written when the failure came, part of it.
Result<std::string> Transaction::TakeBackFile(const Journal::File& file, Done applied) {
  // With nothing applied, or no data folder open, there is nothing to restore.
  if (applied == Done::Nothing || session_.data == kNoFile) return std::string();
  FileSystem& fs = session_.fs;
  const std::string name = DataFileOfEntry(file.path);
  const fs::path path = session_.Data(name);
  FileInfo info;
  if (std::error_code error = fs.StatIn(session_.data, name, info)) return Cannot("restore", path, error);
  // A file this transaction was to create that still doesn't exist was never made.
  if (file.created && !info.exists && !info.link) return std::string();  // nothing was made yet
  // A missing or non-regular file, or a link where a file was created, is no state this
  // transaction leaves, so it is someone else's.
  if (!info.exists || !info.regular || (file.created && info.link)) return LeftAsItIs(path);

  // `from` is where the edit's own bytes begin: 0 for a created or replaced file, the old size for
  // an append; e.g. 1000 bytes grown to 1400 are checked from 1000 to 1400.
  const std::uint64_t from = file.created || file.replaced ? 0 : file.size;
  // A replaced file still at its old size whose bytes match checksumBefore was never touched, so
  // it needs no restoring.
  if (file.replaced && info.size == file.size) {  // the failure may have come before it was cut
    const Result<bool> before = HasChecksum(session_, name, 0, file.size, file.checksumBefore);
    if (!before) return before.error();
    if (*before) return std::string();
  }
  bool asLeft = false;
  // A whole edit counts as left as it was only with exactly sizeAfter bytes and the checksum of
  // its new bytes.
  if (applied == Done::Whole) {
    if (info.size == file.sizeAfter) {
      const Result<bool> same = HasChecksum(session_, name, from, file.sizeAfter, file.gained);
      if (!same) return same.error();
      asLeft = *same;
    }
  } else {
    // A partial edit lies between start and finish: at most sizeAfter, and for an append at least
    // the old size; e.g. 1000 to 1400 accepts 1200 but not 900.
    asLeft = info.size <= file.sizeAfter && (file.replaced || info.size >= from);
  }
  if (!asLeft) return LeftAsItIs(path);

  std::error_code error;
  // A created file is removed, a replaced one rewritten from bytesBefore, and an appended one cut
  // back to its old size when it has grown.
  if (file.created) {
    error = fs.RemoveIn(session_.data, name);
  } else if (file.replaced) {
    error = RewriteDataFileIn(fs, session_.data, name, file.bytesBefore);
  } else if (info.size > file.size) {
    error = fs.TruncateIn(session_.data, name, file.size);
  }
  if (error) return Cannot("restore", path, error);
  return std::string();
}

// The last-update file is rewritten in place, so what the merge can have
// left there is its new line or the start of it.
Result<std::string> Transaction::TakeBackLastUpdate() {
  // Nothing to check until the merge has started writing this file.
  if (lastUpdate_ == Done::Nothing) return std::string();
  const fs::path& path = session_.places.lastUpdate;
  std::string now;
  std::error_code error =
      ReadWholeFileIn(session_.fs, session_.dorvane, NameOf(path), Links::Refuse, now, kMostLastUpdateBytes);
  if (error && !IsMissing(error)) return Cannot("read", path, error);
  const std::optional<std::string> current = error ? std::nullopt : std::optional(std::move(now));
  // Still as before the merge, including still missing when it was missing, so nothing to restore.
  if (current == journal_.lastUpdateBefore) return std::string();
  // Only a prefix of the new content, empty included, is what an in-place rewrite can leave;
  // anything else was written by someone else.
  if (!current || !journal_.lastUpdateAfter.starts_with(*current)) return LeftAsItIs(path);
  if (Status restored = RestoreLastUpdate(session_, journal_); !restored) return restored.error();
  return std::string();
}

Failure Transaction::TakeBack(std::string cause) {
  // Before Begin there is no journal and no edit, so the failure is just the cause.
  if (!begun_) return {std::move(cause)};
  std::vector<std::string> left;
  // `keep` returns without removing the journal, leaving it for the next session to finish the
  // rollback.
  auto keep = [&](const Failure& failed) {
    return Failure{cause + "; " + failed.cause + "; the " + What() + " will be rolled back when Varnick next starts",
                   true};
  };
  bool rewrote = false;
  for (std::size_t i = 0; i < journal_.files.size(); ++i) {
    const Result<std::string> taken = TakeBackFile(journal_.files[i], applied_[i]);
    if (!taken) return keep(taken.error());
    if (!taken->empty()) left.push_back(*taken);
    // Only a file that existed before the transaction was rewritten in place; only then is the
    // data folder flushed.
    rewrote = rewrote || (applied_[i] != Done::Nothing && !journal_.files[i].created);
  }
  // The restored data is flushed before the journal is removed, so a crash between the two still
  // finds a journal to roll back from.
  if (rewrote && session_.data != kNoFile) {
    const FileHandle folder[] = {session_.data};
    if (std::error_code error = session_.fs.SyncFolders(folder)) {
      return keep(Cannot("flush", session_.places.dataFolder, error));
    }
  }
  const Result<std::string> lastUpdate = TakeBackLastUpdate();
  if (!lastUpdate) return keep(lastUpdate.error());
  if (!lastUpdate->empty()) left.push_back(*lastUpdate);

  const fs::path& journal = session_.places.journal;
  // The journal goes last: until then a crash leaves it for recovery to repeat the rollback.
  if (std::error_code error = session_.fs.RemoveIn(session_.dorvane, NameOf(journal))) {
    return {cause + "; the " + What() + " was rolled back, but " + journal.string() +
                " cannot be removed: " + error.message(),
            !left.empty()};
  }
  // Cleared so that a later TakeBack returns only its cause.
  begun_ = false;
  if (left.empty()) return {std::move(cause)};
  for (const std::string& file : left) cause += "; " + file;
  // E.g. "cannot flush ...; X was changed by another program meanwhile, so it was left as it is;
  // everything else the merge changed was taken back".
  return {cause + "; everything else the " + What() + " changed was taken back", true};
}

}  // namespace varnick
