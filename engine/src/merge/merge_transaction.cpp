#include "merge_transaction.h"

#include <algorithm>
#include <new>
#include <span>
#include <utility>

#include "appended_check.h"
#include "case_blind_matcher.h"
#include "checksum.h"
#include "last_update.h"
#include "same_file.h"
#include "transaction.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace varnick {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

MergeTransaction::MergeTransaction(Session& session, const MergePlan& plan, std::string transit,
                                   std::string_view dateStamp, bool checkAppended)
    : session_(session),
      fs_(session.fs),
      plan_(plan),
      transit_(std::move(transit)),
      dateStamp_(dateStamp),
      checkAppended_(checkAppended) {}

fs::path MergeTransaction::PathOf(const Target& target) const {
  return session_.places.dataFolder / PathFromText(target.name);
}

// A data file that exists keeps its name on disk whatever its case: the
// name as written when it exists, otherwise the first by byte order of
// those that differ from it only in case. The folder is listed only when
// some name is not found as written.
Status MergeTransaction::FindDataFiles() {
  if (Status writable = CheckLastUpdate(); !writable) return writable;
  const std::vector<MergePlan::DataFile>& files = plan_.DataFiles();
  if (files.empty()) return {};
  if (session_.data == kNoFile) {
    return Cannot("open the data folder", session_.places.dataFolder,
                  std::make_error_code(std::errc::no_such_file_or_directory));
  }
  spareHandles_ = fs_.SpareHandles();
  targets_.reserve(files.size());
  std::vector<std::size_t> missing;
  for (const MergePlan::DataFile& file : files) {
    targets_.push_back(Target{&file, file.name, false, {}, false, 0, OpenFile(fs_)});
    if (Status found = LookAt(targets_.back()); !found) return found;
    if (!targets_.back().existed) missing.push_back(targets_.size() - 1);
  }
  if (!missing.empty()) {
    if (Status matched = MatchNamesOfOtherCase(missing); !matched) return matched;
  }
  JoinSameFiles();
  for (Target& target : targets_) {
    if (target.existed) {
      if (Status read = LookAtTail(target); !read) return read;
    } else if (checkAppended_ && !target.planned->linesPlain) {
      CheckAppended(target, {});
    }
  }
  return {};
}

// Names that reach one existing file are one target, named as the first
// of them: one journal entry, one append of all their lines.
void MergeTransaction::JoinSameFiles() {
  SameFiles same(targets_.size());
  const auto idOf = [this](std::size_t i) -> const FileId& { return targets_[i].id; };
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    Target& target = targets_[i];
    if (!target.existed) continue;
    const std::size_t first = same.FirstOf(target.id, i, idOf);
    if (first == i) continue;
    sameFile_.emplace_back(targets_[first].planned, target.planned);
    if (target.file.handle != kNoFile) {
      target.file.Close();  // only read from: nothing to report
      --openTargets_;
    }
    target.existed = false;
    target.planned = nullptr;
  }
  if (!sameFile_.empty()) std::erase_if(targets_, [](const Target& target) { return target.planned == nullptr; });
}

// Whatever the last-update file is, the merge must be able to replace it
// before it appends a byte.
Status MergeTransaction::CheckLastUpdate() {
  if (session_.dorvane == kNoFile) {
    return Cannot("write", session_.places.lastUpdate, std::make_error_code(std::errc::no_such_file_or_directory));
  }
  return CheckLastUpdateWritable(session_);
}

// Only the names not found as written are looked for in the listing.
Status MergeTransaction::MatchNamesOfOtherCase(const std::vector<std::size_t>& missing) {
  std::vector<std::string_view> wanted;
  for (const std::size_t i : missing) wanted.push_back(targets_[i].name);
  CaseBlindMatcher onDisk(wanted);
  if (std::error_code error = fs_.ListEachIn(session_.data, [&onDisk](std::string_view name) { onDisk.Offer(name); })) {
    return Cannot("open the data folder", session_.places.dataFolder, error);
  }
  for (std::size_t m = 0; m < missing.size(); ++m) {
    const std::string* match = onDisk.Match(m);
    if (!match) continue;
    Target& target = targets_[missing[m]];
    target.name = *match;
    if (Status found = LookAt(target); !found) return found;
  }
  return {};
}

// Opens an existing data file for the appends, which tells its size for the
// journal and which file it is; a missing one is created when it is
// written. Only a share of the handles the system allows are kept open;
// the other files are looked at by name and opened again to be written.
Status MergeTransaction::LookAt(Target& target) {
  if (openTargets_ >= spareHandles_) return LookAtByName(target);
  OpenFileInfo opened;
  std::error_code error = fs_.OpenAppendIn(session_.data, target.name, target.file.handle, opened);
  if (!error) {
    target.existed = true;
    target.sizeBefore = opened.size;
    target.id = opened.id;
    ++openTargets_;
    return {};
  }
  if (error == FileError::NotRegular || error == std::errc::is_a_directory) {
    return Cannot("open", PathOf(target), "it is not a file");
  }
  const bool noHandle = error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system;
  if (!noHandle && error != std::errc::no_such_file_or_directory) return Cannot("open", PathOf(target), error);
  return LookAtByName(target);
}

// A file that is not kept open: missing, or over the share of handles, or
// the system had no handle to spare. A link to a missing file is missing
// too, but the merge must not create the file it leads to.
Status MergeTransaction::LookAtByName(Target& target) {
  FileInfo info;
  if (std::error_code error = fs_.StatIn(session_.data, target.name, info)) return Cannot("open", PathOf(target), error);
  if (info.exists && !info.regular) return Cannot("open", PathOf(target), "it is not a file");
  if (info.danglingLink) return Cannot("open", PathOf(target), "it is a link to a missing file");
  target.existed = info.exists;
  target.sizeBefore = info.size;
  target.id = info.id;
  return {};
}

// The tail of an existing data file, through the handle kept for the
// appends, or else opened by name (a link, if it is one, is checked as the
// appends will follow it).
Status MergeTransaction::LookAtTail(Target& target) {
  if (target.file.handle != kNoFile) return LookAtTail(target, target.file.handle);
  OpenFile file(fs_);
  if (std::error_code error = fs_.OpenReadIn(session_.data, target.name, Links::Beneath, file.handle)) {
    return Cannot("open", PathOf(target), error);
  }
  return LookAtTail(target, file.handle);
}

// A history whose last line has no line end (a hand edit) gets one before
// the new lines, which would otherwise run on from it: its last byte tells.
// For the check of what the merge appends, the same read gives the last
// line; only when that can't tell alone are as many lines read as the new
// ones could repeat.
Status MergeTransaction::LookAtTail(Target& target, FileHandle file) {
  const std::uint64_t size = std::min<std::uint64_t>(target.sizeBefore, checkAppended_ ? kLastLineRoom : 1);
  if (std::error_code error = ReadTail(fs_, file, target.sizeBefore, size, tail_)) {
    return Cannot("read", PathOf(target), error);
  }
  if (tail_.size() != size) return {};  // shorter meanwhile: the append finds that out
  target.endsWithoutLineEnd = size != 0 && tail_.back() != '\r' && tail_.back() != '\n';
  if (!checkAppended_) return {};
  const bool linesPlain = target.planned->linesPlain && sameFile_.empty();
  if (linesPlain && EndsWithEarlierDay(tail_, size == target.sizeBefore, *plan_.Day())) return {};
  pieces_.clear();
  PlannedLines(target, pieces_);
  std::uint64_t added = 0;
  for (const std::string_view piece : pieces_) added += piece.size();
  if (const std::uint64_t more = AppendedCheckTailSize(target.sizeBefore, added); more > size) {
    std::string before;  // the bytes before those read already
    if (std::error_code error = ReadTail(fs_, file, target.sizeBefore - size, more - size, before)) {
      return Cannot("read", PathOf(target), error);
    }
    if (before.size() != more - size) return {};
    tail_.insert(0, before);
  }
  CheckAppended(target, tail_);
  return {};
}

// Only a help to the user: without the memory for it, the merge goes on
// unchecked.
void MergeTransaction::CheckAppended(const Target& target, std::string_view tail) {
  try {
    NewLines(target, pieces_);
    // Named only when something was found: most files have nothing to report.
    for (Finding& finding : CheckAppendedLines({}, tail, tail.size() == target.sizeBefore, pieces_)) {
      finding.file = TextOfPath(session_.places.dataFolder.filename()) + '/' + target.name;
      appendedFindings_.push_back(std::move(finding));
    }
  } catch (const std::bad_alloc&) {
  }
}

void MergeTransaction::PlannedLines(const Target& target, std::vector<std::string_view>& out) const {
  std::vector<const MergePlan::DataFile*> files;
  for (const auto& [first, other] : sameFile_) {
    if (first == target.planned) files.push_back(other);
  }
  if (files.empty()) {
    plan_.AddLines(*target.planned, out);
    return;
  }
  files.insert(files.begin(), target.planned);
  plan_.AddLines(files, out);
}

std::uint64_t MergeTransaction::LineCount(const Target& target) const {
  std::uint64_t lines = target.planned->lineCount;
  for (const auto& [first, other] : sameFile_) {
    if (first == target.planned) lines += other->lineCount;
  }
  return lines;
}

void MergeTransaction::NewLines(const Target& target, std::vector<std::string_view>& out) const {
  out.clear();
  if (target.endsWithoutLineEnd) out.push_back(kLineEnd);
  PlannedLines(target, out);
}

// Records, durably and before the first append, how to undo this merge:
// until it commits, for a rollback after a crash, and then as the undo
// record of the last merge. A merge that appends nothing writes one too,
// since it still changes the last-update file and is the last merge.
Status MergeTransaction::Begin() {
  const fs::path& lastUpdate = session_.places.lastUpdate;
  Journal journal;
  journal.transit = transit_;
  journal.lastUpdate = JournalEntry(lastUpdate.filename());
  std::string before;
  if (std::error_code error = ReadWholeFileIn(fs_, session_.dorvane, NameOf(lastUpdate), Links::Refuse, before,
                                              kMostLastUpdateBytes)) {
    if (error != std::errc::no_such_file_or_directory) return Cannot("read", lastUpdate, error);
  } else {
    journal.lastUpdateBefore = std::move(before);
  }
  journal.lastUpdateAfter = LastUpdateLine(dateStamp_);
  journal.files.reserve(targets_.size());
  const std::string dataFolder = JournalEntry(session_.places.dataFolder.filename()) + '/';
  std::vector<std::string_view> pieces;
  for (const Target& target : targets_) {
    NewLines(target, pieces);
    std::uint64_t added = 0;
    Checksum gained;
    for (const std::string_view piece : pieces) {
      added += piece.size();
      gained.Add(piece);
    }
    Journal::File& file = journal.files.emplace_back();
    file.path = dataFolder + JournalEntryOfName(target.name);
    file.created = !target.existed;
    file.size = target.sizeBefore;
    file.sizeAfter = target.sizeBefore + added;
    file.gained = gained.Value();
    file.lines = LineCount(target);
  }
  transaction_.emplace(session_, std::move(journal));
  return transaction_->Begin();
}

Status MergeTransaction::Append(const Progress& progress) {
  std::vector<std::string_view> pieces;  // one data file's new bytes, written at once
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    Target& target = targets_[i];
    if (progress) progress(PathOf(target).string());
    if (std::error_code error = Write(i, pieces)) return RollBack(Cannot("write", PathOf(target), error).cause);
    transaction_->Applied(i);
  }
  return {};
}

// Writes one data file and closes it: the first error is the one reported.
std::error_code MergeTransaction::Write(std::size_t index, std::vector<std::string_view>& pieces) {
  Target& target = targets_[index];
  NewLines(target, pieces);
  std::error_code error;
  if (target.file.handle == kNoFile) {
    OpenFileInfo opened;
    // A file the merge creates is created anew: never through a name that
    // appeared since it looked (a link, say), which a rollback could not undo.
    error = target.existed ? fs_.OpenAppendIn(session_.data, target.name, target.file.handle, opened)
                           : fs_.OpenNewIn(session_.data, target.name, target.file.handle);
    // The journal says how long it was, and which file the name reached:
    // neither may have changed since.
    const bool otherFile = target.id.known() && opened.id != target.id;
    if (!error && target.existed && (opened.size != target.sizeBefore || otherFile)) {
      error = make_error_code(FileError::ChangedMeanwhile);
    }
  }
  if (!error) transaction_->Applying(index);
  if (!error) error = fs_.WritePieces(target.file.handle, pieces);
  if (target.file.handle != kNoFile) {
    const std::error_code closed = target.file.Close();
    if (!error) error = closed;
  }
  return error;
}

// The last-update file is written in place (the journal holds its old
// bytes); the data files and it must be on disk before the journal becomes
// the undo record, in one step that replaces the record of the merge before.
Status MergeTransaction::Commit() {
  const bool exists = transaction_->journal().lastUpdateBefore.has_value();
  transaction_->ApplyingLastUpdate();
  if (Status written = WriteLastUpdate(session_, dateStamp_, exists); !written) return RollBack(written.error().cause);
  const FileHandle folders[] = {session_.data, session_.dorvane};
  return transaction_->Commit(targets_.empty() ? std::span(folders).last(1) : std::span(folders));
}

Failure MergeTransaction::RollBack(std::string cause) {
  if (!transaction_) return {std::move(cause)};
  return transaction_->TakeBack(std::move(cause));
}

}  // namespace varnick
