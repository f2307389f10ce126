/*
 * Rewrites a repair's data files as one transaction. RewriteDataFiles first refuses a repair whose
 * old contents, or whose encoded journal, are too large. It then builds a journal holding each
 * file's old bytes and checksums, and has Prepare confirm that each file opens for writing and
 * still holds those bytes. Only then does it begin the transaction. Apply re-checks each file's
 * size, marks it in the transaction around its rewrite, takes everything back on the first failure
 * and commits with the data folder at the end.
 */
#include "repair_transaction.h"

#include "checksum.h"
#include "data_file_rewrite.h"
#include "journal.h"
#include "open_file.h"
#include "thousands.h"
#include "transaction.h"
#include "whole_file.h"

namespace varnick {
namespace {

std::uint64_t ChecksumOf(std::string_view bytes) {
  Checksum sum;
  sum.Add(bytes);
  return sum.Value();
}

// Each entry is marked replaced with its old bytes kept whole, so a rollback writes them back in
// full instead of truncating. sizeAfter and gained record the new content.
Journal RepairJournal(Session& session, std::span<const DataFileRewrite> rewrites) {
  Journal journal;
  journal.repair = true;
  journal.repaired = RepairedFilesText(rewrites);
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

// Every file can be rewritten and still holds what the repair read: it is
// opened for writing (a read-only file, a link that leads out, a folder
// fail here) and its size and bytes are compared. Nothing has changed yet.
Status Prepare(Session& session, std::span<const DataFileRewrite> rewrites) {
  FileSystem& fs = session.fs;
  for (const DataFileRewrite& rewrite : rewrites) {
    OpenFile file(fs);
    OpenFileInfo opened;
    // Opening for append fails on a read-only file, a folder or a link that leads out, and it also
    // reports the size to compare.
    std::error_code error = fs.OpenAppendIn(session.data, rewrite.name, file.handle, opened);
    std::uint64_t sum = 0;
    // The size is compared before the checksum, so a file of another length is refused without
    // being read.
    if (!error && opened.size != rewrite.before.size()) error = make_error_code(FileError::ChangedMeanwhile);
    if (!error) error = ChecksumOfOpen(fs, file.handle, 0, opened.size, sum);
    if (!error && sum != ChecksumOf(rewrite.before)) error = make_error_code(FileError::ChangedMeanwhile);
    // A failure to close counts as a failure to prepare.
    if (!error) error = file.Close();
    if (error) return Cannot("rewrite", session.Data(rewrite.name), error);
  }
  return {};
}

// A file changed by another program since it was prepared is not written.
std::error_code CheckUnchanged(Session& session, const DataFileRewrite& rewrite) {
  FileInfo info;
  if (std::error_code error = session.fs.StatIn(session.data, rewrite.name, info)) return error;
  // Only the size is checked again here, right before each write; the full checksum was compared
  // in Prepare.
  if (!info.exists || !info.regular || info.size != rewrite.before.size()) {
    return make_error_code(FileError::ChangedMeanwhile);
  }
  return {};
}

Status Apply(Session& session, Transaction& transaction, std::span<const DataFileRewrite> rewrites) {
  for (std::size_t i = 0; i < rewrites.size(); ++i) {
    const DataFileRewrite& rewrite = rewrites[i];
    std::error_code error = CheckUnchanged(session, rewrite);
    if (!error) {
      // The transaction is told of file i before its rewrite and again after the rewrite succeeds.
      transaction.Applying(i);
      error = RewriteDataFileIn(session.fs, session.data, rewrite.name, rewrite.after);
    }
    // The first failure takes back the earlier writes and returns the cause together with the
    // file's path.
    if (error) return transaction.TakeBack(Cannot("rewrite", session.Data(rewrite.name), error).cause);
    transaction.Applied(i);
  }
  const FileHandle folder[] = {session.data};
  return transaction.Commit(folder);
}

}  // namespace

std::string RepairedFilesText(std::span<const DataFileRewrite> rewrites) {
  // Four rewrites give "4 data files"; two give "ZB.txt, CL.txt", joined in the given order.
  if (rewrites.size() > 3) return std::to_string(rewrites.size()) + " data files";
  std::string text;
  for (const DataFileRewrite& rewrite : rewrites) text += (text.empty() ? "" : ", ") + rewrite.name;
  return text;
}

std::optional<Failure> RefuseOverLargeRepair(std::uint64_t kept) {
  // The bound is inclusive: old contents of exactly kMostRepairedBytes are allowed.
  if (kept <= kMostRepairedBytes) return std::nullopt;
  return Failure{"the files to repair hold " + WithThousands(static_cast<std::size_t>(kept)) +
                 " bytes together, more than one repair keeps to undo it (" +
                 WithThousands(static_cast<std::size_t>(kMostRepairedBytes)) + "): repair fewer symbols at a time"};
}

Status RewriteDataFiles(Session& session, std::span<const DataFileRewrite> rewrites) {
  if (rewrites.empty()) return {};
  std::uint64_t kept = 0;
  // Only the old contents count toward the bound; the new bytes are kept in the journal only as a
  // size and a checksum.
  for (const DataFileRewrite& rewrite : rewrites) kept += rewrite.before.size();
  if (std::optional<Failure> refused = RefuseOverLargeRepair(kept)) return *refused;
  Journal journal = RepairJournal(session, rewrites);
  // Its lines too must leave it within what a session reads back.
  if (const std::size_t size = EncodeJournal(journal).size(); size > kMostJournalBytes) {
    // The refusal quotes the encoded journal size as the bytes the files hold together.
    if (std::optional<Failure> refused = RefuseOverLargeRepair(size)) return *refused;
  }
  // Prepare runs before Begin, so a file that cannot be rewritten fails before a journal is
  // written.
  if (Status ready = Prepare(session, rewrites); !ready) return ready;
  Transaction transaction(session, std::move(journal));
  if (Status begun = transaction.Begin(); !begun) return begun;
  return Apply(session, transaction, rewrites);
}

}  // namespace varnick
