// The one way a command changes the Dorvane folder. Its edits are written
// down in a journal first (what each file was, what it becomes), and the
// journal is made durable before the first edit; the edits are applied,
// flushed, and the commit turns the journal into the undo record. A
// failure on the way takes back exactly the edits that were applied, each
// only where its file is still as the transaction left it: a file another
// program changed meanwhile is left as it is and named. A transaction cut
// off by a crash is rolled back from its journal by the next session
// (recovery.h).
//
// What to change, and whether it can be, is each command's to decide before
// Begin: nothing is written before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "journal.h"
#include "session.h"
#include "varnick/file_system.h"
#include "varnick/result.h"

namespace varnick {

// Writes the journal new (never through a name already there) and makes it
// durable with its folder's entries; on failure no journal is left.
Status WriteJournal(Session& session, const Journal& journal);

// The checksum of the bytes from `from` to `to` of the data file `name`;
// FileError::ChangedMeanwhile when it is shorter.
std::error_code ChecksumOfDataFile(Session& session, std::string_view name, std::uint64_t from, std::uint64_t to,
                                   std::uint64_t& out);
// The same through a file already open for reading.
std::error_code ChecksumOfOpen(FileSystem& fs, FileHandle file, std::uint64_t from, std::uint64_t to,
                               std::uint64_t& out);

class Transaction {
 public:
  // `journal` lists every edit, in the order they are applied.
  Transaction(Session& session, Journal journal);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Writes the journal and makes it durable.
  Status Begin();
  bool begun() const { return begun_; }

  // The file journal().files[index] is about to be written: from here on
  // it may hold part of its edit. Then, once its edit is whole:
  void Applying(std::size_t index) { applied_[index] = Done::Part; }
  void Applied(std::size_t index) { applied_[index] = Done::Whole; }
  // The same for the last-update file of a merge.
  void ApplyingLastUpdate() { lastUpdate_ = Done::Part; }

  // Makes everything written in `folders` durable and turns the journal into
  // the undo record: the change stands. A failure takes back the edits.
  Status Commit(std::span<const FileHandle> folders);

  // Takes back the edits applied so far and removes the journal; fails with
  // `cause`, followed by what could not be taken back. When taking back
  // itself fails, the journal is kept for the next session to finish.
  Failure TakeBack(std::string cause);

  const Journal& journal() const { return journal_; }

 private:
  enum class Done : unsigned char { Nothing, Part, Whole };

  // Puts one file back, or says why it is left: "" when it was put back.
  Result<std::string> TakeBackFile(const Journal::File& file, Done done);
  Result<std::string> TakeBackLastUpdate();
  std::string What() const;  // "merge" or "repair"

  Session& session_;
  Journal journal_;
  std::vector<Done> applied_;
  Done lastUpdate_ = Done::Nothing;
  bool begun_ = false;
};

}  // namespace varnick
