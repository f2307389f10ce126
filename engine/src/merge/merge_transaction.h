// The writing half of a merge, in the session's folders: finds the data
// files of a plan, records how to undo the merge in its journal, appends,
// and commits, or rolls back what it appended. Nothing before Begin changes
// a file; once the journal is written, a failure rolls back, and a merge
// cut off is rolled back by the next session.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "journal.h"
#include "transaction.h"
#include "merge_plan.h"
#include "open_file.h"
#include "session.h"
#include "varnick/engine.h"
#include "varnick/history_check.h"
#include "varnick/result.h"

namespace varnick {

class MergeTransaction {
 public:
  // `transit` names the merged file in the journal; `dateStamp` is what
  // the last-update file will record. With `checkAppended` the new lines
  // are checked against each file's last lines (AppendedFindings), from a
  // plan that screened them.
  MergeTransaction(Session& session, const MergePlan& plan, std::string transit, std::string_view dateStamp,
                   bool checkAppended = false);
  MergeTransaction(const MergeTransaction&) = delete;
  MergeTransaction& operator=(const MergeTransaction&) = delete;

  // Fails when the last-update file could not be replaced, or a data file
  // can't be appended to: before anything has changed.
  Status FindDataFiles();
  // Writes the journal and makes it durable.
  Status Begin();
  // Appends each data file's lines, reporting each file's path first.
  Status Append(const Progress& progress);
  // Rewrites the last-update file, makes everything durable, and turns the
  // journal into the undo record: the merge stands.
  Status Commit();
  // Takes back what was appended, once the journal was written, and fails
  // with `cause` (and what went wrong on the way back).
  Failure RollBack(std::string cause);

  bool begun() const { return transaction_ && transaction_->begun(); }
  // With `checkAppended`: what a check of the new lines against each data
  // file's last lines found; read before the appends, so it holds for a
  // merge that commits.
  const std::vector<Finding>& AppendedFindings() const { return appendedFindings_; }

 private:
  // A data file that the merge appends to.
  struct Target {
    const MergePlan::DataFile* planned = nullptr;
    std::string name;  // in the data folder: as on disk when it exists, else as written
    bool existed = false;
    FileId id;  // of an existing file
    // Its last line has no line end (edited by hand): one is written first.
    bool endsWithoutLineEnd = false;
    std::uint64_t sizeBefore = 0;
    // An existing file is opened when the merge first looks at it and
    // written through that handle; closed until then, and when the system
    // had no handle to spare (it is opened again to be written).
    OpenFile file;
  };

  Status CheckLastUpdate();
  Status LookAt(Target& target);
  Status LookAtByName(Target& target);
  void JoinSameFiles();
  Status LookAtTail(Target& target);
  Status LookAtTail(Target& target, FileHandle file);
  void CheckAppended(const Target& target, std::string_view tail);
  Status MatchNamesOfOtherCase(const std::vector<std::size_t>& missing);
  void PlannedLines(const Target& target, std::vector<std::string_view>& out) const;
  void NewLines(const Target& target, std::vector<std::string_view>& out) const;
  std::uint64_t LineCount(const Target& target) const;  // the lines it gains
  std::error_code Write(std::size_t index, std::vector<std::string_view>& pieces);
  std::filesystem::path PathOf(const Target& target) const;

  Session& session_;
  FileSystem& fs_;
  const MergePlan& plan_;
  std::string transit_;
  std::string dateStamp_;
  bool checkAppended_ = false;
  std::vector<Target> targets_;
  // Planned data files whose names reach the file of another target's (a
  // link to it inside the data folder), with that target's: their lines go
  // to it.
  std::vector<std::pair<const MergePlan::DataFile*, const MergePlan::DataFile*>> sameFile_;
  std::size_t spareHandles_ = 0;  // how many targets may keep their file open
  std::size_t openTargets_ = 0;
  std::optional<Transaction> transaction_;  // from Begin on
  std::string tail_;  // of the data file being looked at
  std::vector<std::string_view> pieces_;  // its new lines
  std::vector<Finding> appendedFindings_;
};

}  // namespace varnick
