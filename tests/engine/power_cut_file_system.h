// The real file operations on a folder tree, with a record of what each
// flush made durable, so that a power cut can be played: whatever was not
// yet durable is lost.
//
// What is durable:
// - a file's content as of its last flush (under whatever name it has then
//   or gets later); a file whose content was never flushed is empty;
// - a folder's entries as of their last flush: a file created since is not
//   there, a rename or a removal since is undone.
// On Linux what was flushed is what the real file operations asked the
// system to flush (flush_witness.h): syncfs flushes everything on the file
// system, fsync one file's content or one folder's entries; the calls are
// recorded, not done. Elsewhere the file system seam is taken at its word:
// Sync(file) flushes the file's content; SyncFolders(folders) the files in
// those folders and their entries; RemoveIn and RenameIn their
// folder's entries (all of them: a file created there earlier gets its name
// on disk too, with the content last flushed); and no flush reaches the
// disk.
//
// A power cut at operation k stops the "process" there, before the
// operation takes effect (it throws ProcessStopped, as FaultyFileSystem
// does), and CutPower() then puts the tree on disk as it was durable. It may
// also garble the last write that was not yet durable (the one in flight
// when the process stopped at a write): junk of the same length at its
// place, or only the first half of it after the durable bytes before it.
// A file system that makes a file's new size durable before its data, or
// writes part of the data, leaves files like that.
//
// Only files in the tree are recorded (the transit file outside it is only
// read). A folder created in it is durable once its folder's entries are,
// as a file's name is; folders are never removed by a run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "faulty_file_system.h"
#include "flush_witness.h"
#include "test_files.h"
#include "varnick/engine.h"
#include "varnick/file_system_wrapper.h"

namespace varnick::testing {

// What a power cut leaves of the last write that was not yet durable.
enum class Garble {
  None,  // nothing: every file as it was at its last flush
  Junk,  // its bytes replaced by junk of the same length
  Torn,  // cut in the middle: its first half only, the file ending there
};

inline const char* GarbleName(Garble garble) {
  switch (garble) {
    case Garble::None: return "clean";
    case Garble::Junk: return "junk";
    case Garble::Torn: return "torn";
  }
  return "?";
}

class PowerCutFileSystem final : public FileSystemWrapper {
 public:
  // Records the tree under `root` as it is now, all of it durable.
  explicit PowerCutFileSystem(std::filesystem::path root)
      : FileSystemWrapper(RealFileSystem()), root_(std::move(root)) {
    Reset();
    watchedBefore_ = WatchFlushes(&seen_);
  }
  ~PowerCutFileSystem() override { WatchFlushes(watchedBefore_); }
  PowerCutFileSystem(const PowerCutFileSystem&) = delete;
  PowerCutFileSystem& operator=(const PowerCutFileSystem&) = delete;

  // A new process starts: the next `k`-th operation (counted from 1) stops
  // it; 0 never does. The record of what is durable goes on: a process
  // killed while the system kept running leaves its writes unflushed.
  void StopAt(int k) {
    stopAt_ = k;
    operations_ = 0;
    stopped_ = false;
    log_.clear();
  }
  bool stopped() const { return stopped_; }
  // The next write that `what` describes (as the log names it) fails with
  // a full disk, writing nothing, and the process goes on: a run that fails
  // in the middle and takes back what it did.
  void FailWrite(std::string what) { failWrite_ = std::move(what); }
  // The operations since StopAt, each with what it named.
  int operations() const { return operations_; }
  const std::vector<std::string>& log() const { return log_; }

  // Whether a power cut now has a write to garble: one not yet durable, to
  // a file that has a name on disk.
  bool CanGarble() const {
    return lastWrite_ && std::any_of(durable_.begin(), durable_.end(),
                                     [&](const auto& entry) { return entry.second == lastWrite_->inode; });
  }

  // The power goes: the tree on disk becomes what was durable, with the
  // last write not yet durable garbled as asked. Then the tree is recorded
  // anew, all of it durable, as after a restart.
  void CutPower(Garble garble) {
    // The process is gone, and with it whatever it still had open.
    for (const auto& [handle, open] : handles_) target().Close(handle);
    for (const auto& [handle, folder] : folderOf_) target().Close(handle);
    for (const auto& [handle, label] : labels_) target().Close(handle);
    handles_.clear();
    folderOf_.clear();
    labels_.clear();
    std::map<std::string, std::string> files;
    for (const std::string& folder : folders_) files[folder] = "<folder>";
    for (const auto& [name, inode] : durable_) {
      if (IsDurableFolder(FolderPart(name))) files[name] = DurableContent(inode, garble);
    }
    RestoreSnapshot(root_, files);
    Reset();
  }

  std::error_code OpenRead(const std::filesystem::path& path, FileHandle& out) override {
    Enter("OpenRead " + Shown(path));
    return Labelled(target().OpenRead(path, out), out, Shown(path));
  }
  std::error_code Size(FileHandle file, std::uint64_t& out) override {
    Enter("Size");
    return target().Size(file, out);
  }
  std::error_code Describe(FileHandle file, OpenFileInfo& out) override {
    Enter("Size");
    return target().Describe(file, out);
  }
  std::error_code Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    Enter("Read");
    return target().Read(file, buffer, size, got);
  }
  std::error_code ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                         std::size_t& got) override {
    Enter("Read");
    return target().ReadAt(file, offset, buffer, size, got);
  }
  std::error_code Write(FileHandle file, const char* data, std::size_t size) override {
    return Written(file, std::string(data, size), [&] { return target().Write(file, data, size); });
  }
  std::error_code WritePieces(FileHandle file, std::span<const std::string_view> pieces) override {
    std::string bytes;
    for (const std::string_view piece : pieces) bytes += piece;
    return Written(file, std::move(bytes), [&] { return target().WritePieces(file, pieces); });
  }
  std::error_code Sync(FileHandle file) override {
    Enter("Sync " + NameOfHandle(file));
    if (kFlushesWatched) return Witnessed(target().Sync(file));
    if (const auto open = handles_.find(file); open != handles_.end()) MakeContentDurable(open->second.inode);
    return {};
  }
  // Never stops the process: closing happens in destructors, which must not
  // throw, and changes nothing that a power cut keeps or loses.
  std::error_code Close(FileHandle file) override {
    ++operations_;
    log_.push_back("Close " + NameOfHandle(file));
    if (operations_ == stopAt_) stopped_ = true;  // takes effect at the next operation
    handles_.erase(file);
    folderOf_.erase(file);
    labels_.erase(file);
    return target().Close(file);
  }
  std::error_code Stat(const std::filesystem::path& path, FileInfo& out) override {
    Enter("Stat " + Shown(path));
    return target().Stat(path, out);
  }
  std::error_code List(const std::filesystem::path& folder, std::vector<std::string>& names) override {
    Enter("List " + Shown(folder));
    return target().List(folder, names);
  }
  std::error_code OpenFolder(const std::filesystem::path& folder, FileHandle& out) override {
    Enter("OpenFolder " + Shown(folder));
    const std::error_code error = target().OpenFolder(folder, out);
    if (const std::optional<std::string> name = InTree(folder); !error && name) folderOf_[out] = *name;
    return error;
  }
  std::error_code StatIn(FileHandle folder, std::string_view name, FileInfo& out) override {
    Enter("Stat " + In(folder, name));
    return target().StatIn(folder, name, out);
  }
  std::error_code ListIn(FileHandle folder, std::vector<std::string>& names) override {
    Enter("List " + NameOfHandle(folder));
    return target().ListIn(folder, names);
  }
  std::error_code OpenReadIn(FileHandle folder, std::string_view name, Links links, FileHandle& out) override {
    Enter("OpenRead " + In(folder, name));
    return Labelled(target().OpenReadIn(folder, name, links, out), out, In(folder, name));
  }
  std::error_code OpenAppendIn(FileHandle folder, std::string_view name, FileHandle& out,
                               OpenFileInfo& info) override {
    Enter("OpenAppend " + In(folder, name));
    const std::error_code error = target().OpenAppendIn(folder, name, out, info);
    if (!error && Recorded(folder)) Opened(out, In(folder, name), false);
    return error;
  }
  std::error_code OpenNewIn(FileHandle folder, std::string_view name, FileHandle& out) override {
    Enter("OpenNew " + In(folder, name));
    const std::error_code error = target().OpenNewIn(folder, name, out);
    if (!error && Recorded(folder)) Opened(out, In(folder, name), true);
    return error;
  }
  std::error_code OpenReplaceIn(FileHandle folder, std::string_view name, FileHandle& out) override {
    Enter("OpenReplace " + In(folder, name));
    const std::error_code error = target().OpenReplaceIn(folder, name, out);
    if (!error && Recorded(folder)) Opened(out, In(folder, name), false);
    return error;
  }
  std::error_code TruncateIn(FileHandle folder, std::string_view name, std::uint64_t size) override {
    Enter("Truncate " + In(folder, name));
    return target().TruncateIn(folder, name, size);
  }
  std::error_code CreateFolderIn(FileHandle folder, std::string_view name) override {
    Enter("CreateFolder " + In(folder, name));
    const std::error_code error = target().CreateFolderIn(folder, name);
    if (!error && Recorded(folder)) liveFolders_.insert(In(folder, name));
    return Witnessed(error);
  }
  std::error_code RemoveIn(FileHandle folder, std::string_view name) override {
    Enter("Remove " + In(folder, name));
    const std::error_code error = target().RemoveIn(folder, name);
    if (!error && Recorded(folder)) {
      live_.erase(In(folder, name));
      if (!kFlushesWatched) FlushEntries(folderOf_[folder]);
    }
    return Witnessed(error);
  }
  std::error_code RenameIn(FileHandle folder, std::string_view from, std::string_view to) override {
    Enter("Rename " + In(folder, from) + " to " + std::string(to));
    const std::error_code error = target().RenameIn(folder, from, to);
    if (!error && Recorded(folder)) {
      const auto moved = live_.find(In(folder, from));
      if (moved != live_.end()) {
        const int inode = moved->second;
        live_.erase(moved);
        live_[In(folder, to)] = inode;
      }
      if (!kFlushesWatched) FlushEntries(folderOf_[folder]);
    }
    return Witnessed(error);
  }
  std::error_code SyncFolders(std::span<const FileHandle> folders) override {
    Enter("SyncFolders " + (folders.empty() ? std::string() : NameOfHandle(folders.front())));
    if (kFlushesWatched) return Witnessed(target().SyncFolders(folders));
    for (const FileHandle folder : folders) {
      if (!Recorded(folder)) continue;
      const std::string& flushed = folderOf_[folder];
      for (const auto& [name, inode] : live_) {
        if (FolderPart(name) == flushed) MakeContentDurable(inode);
      }
      FlushEntries(flushed);
    }
    return {};
  }
  std::error_code LockIn(FileHandle folder, FileHandle& out) override {
    Enter("Lock " + NameOfHandle(folder));
    return Labelled(target().LockIn(folder, out), out, "the lock of " + NameOfHandle(folder));
  }

 private:
  // A file written through a handle: its name when opened, and its inode.
  struct Open {
    std::string name;
    int inode = 0;
  };
  // A write not yet durable: where it went and what it wrote.
  struct PendingWrite {
    int inode = 0;
    std::uint64_t offset = 0;
    std::string bytes;
  };

  // Counts the operation; throws when the process stops here or has stopped.
  void Enter(std::string what) {
    if (Counted(std::move(what))) throw ProcessStopped{};
  }
  // Counts the operation; true when the process stops here or has stopped.
  bool Counted(std::string what) {
    if (stopped_) return true;
    ++operations_;
    log_.push_back(std::move(what));
    stopped_ = operations_ == stopAt_;
    return stopped_;
  }

  // A write is recorded, with where it goes, until it is durable: a power
  // cut may garble it. One in flight when the process stops counts too.
  template <class Forward>
  std::error_code Written(FileHandle file, std::string bytes, Forward forward) {
    if (stopped_) throw ProcessStopped{};
    const bool stop = Counted("Write " + NameOfHandle(file));
    std::optional<PendingWrite> write;
    std::uint64_t offset = 0;
    if (const auto open = handles_.find(file); open != handles_.end() && !target().Size(file, offset)) {
      write = PendingWrite{open->second.inode, offset, std::move(bytes)};
    }
    if (stop) {
      if (write) lastWrite_ = std::move(write);
      throw ProcessStopped{};
    }
    if (failWrite_ && log_.back() == *failWrite_) {
      failWrite_.reset();
      return std::make_error_code(std::errc::no_space_on_device);
    }
    const std::error_code error = forward();
    if (!error && write) lastWrite_ = std::move(write);
    return error;
  }

  void Opened(FileHandle file, const std::string& name, bool created) {
    int& inode = live_[name];  // 0 for a name not there before
    if (inode == 0 || created) {
      inode = nextInode_++;
      content_[inode] = "";  // a new file: nothing of it is durable yet
    }
    handles_[file] = {name, inode};
  }

  // The file's content becomes durable, under any name it has now or gets.
  void MakeContentDurable(int inode) {
    for (const auto& [name, named] : live_) {
      if (named != inode) continue;
      content_[inode] = ReadFile(root_ / name);
      if (lastWrite_ && lastWrite_->inode == inode) lastWrite_.reset();
      return;
    }
  }

  // Where the system's flushes are watched, what the operation just done
  // asked of the system is what became durable.
  std::error_code Witnessed(std::error_code error) {
    for (const SeenFlush& flush : std::exchange(seen_, {})) {
      if (flush.wholeFileSystem) {
        if (!IsFlushOf(flush, root_)) continue;
        durable_ = live_;
        folders_.insert(folders_.end(), liveFolders_.begin(), liveFolders_.end());
        liveFolders_.clear();
        for (const auto& [name, inode] : live_) MakeContentDurable(inode);
        continue;
      }
      if (IsFlushOf(flush, root_)) FlushEntries("");
      std::vector<std::string> folders = folders_;  // flushing entries may add to them
      folders.insert(folders.end(), liveFolders_.begin(), liveFolders_.end());
      for (const std::string& folder : folders) {
        if (IsFlushOf(flush, root_ / folder)) FlushEntries(folder);
      }
      for (const auto& [name, inode] : live_) {
        if (IsFlushOf(flush, root_ / name)) MakeContentDurable(inode);
      }
    }
    return error;
  }

  // The folder's entries on disk become those it has now.
  void FlushEntries(const std::string& folder) {
    std::erase_if(durable_, [&](const auto& entry) { return FolderPart(entry.first) == folder; });
    for (const auto& [name, inode] : live_) {
      if (FolderPart(name) == folder) durable_[name] = inode;
    }
    for (auto created = liveFolders_.begin(); created != liveFolders_.end();) {
      if (FolderPart(*created) != folder) {
        ++created;
        continue;
      }
      folders_.push_back(*created);
      created = liveFolders_.erase(created);
    }
  }
  // The tree's root, or a folder whose name is on disk.
  bool IsDurableFolder(const std::string& folder) const {
    return folder.empty() || std::find(folders_.begin(), folders_.end(), folder) != folders_.end();
  }

  std::string DurableContent(int inode, Garble garble) const {
    std::string bytes = content_.at(inode);
    if (garble == Garble::None || !lastWrite_ || lastWrite_->inode != inode) return bytes;
    const std::uint64_t at = lastWrite_->offset;
    const std::string& written = lastWrite_->bytes;
    if (garble == Garble::Torn) {
      bytes.resize(at, '\0');  // what lies between was never flushed: a hole reads as zeros
      return bytes + written.substr(0, written.size() / 2);
    }
    bytes.resize(std::max<std::uint64_t>(bytes.size(), at + written.size()), '\0');
    for (std::size_t i = 0; i < written.size(); ++i) bytes[at + i] = static_cast<char>(0x80 | (i * 37 % 128));
    return bytes;
  }

  // The tree as it is on disk now, all of it durable.
  void Reset() {
    live_.clear();
    content_.clear();
    folders_.clear();
    liveFolders_.clear();
    lastWrite_.reset();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      const std::string name = entry.path().lexically_relative(root_).generic_string();
      if (entry.is_directory()) {
        folders_.push_back(name);
      } else {
        live_[name] = nextInode_;
        content_[nextInode_++] = ReadFile(entry.path());
      }
    }
    durable_ = live_;
  }

  // The name of `path` in the tree ("Datafile/ZB.txt", "" for the root
  // itself); nullopt outside it.
  std::optional<std::string> InTree(const std::filesystem::path& path) const {
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(root_.lexically_normal());
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    return relative == "." ? std::string() : relative.generic_string();
  }
  static std::string FolderPart(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
  }
  bool Recorded(FileHandle folder) const { return folderOf_.contains(folder); }
  std::string In(FileHandle folder, std::string_view name) const {
    const auto found = folderOf_.find(folder);
    if (found == folderOf_.end()) return "?/" + std::string(name);
    return found->second.empty() ? std::string(name) : found->second + '/' + std::string(name);
  }
  std::string Shown(const std::filesystem::path& path) const { return InTree(path).value_or(path.string()); }
  // Names a handle that is only read or locks, for the log.
  std::error_code Labelled(std::error_code error, const FileHandle& handle, std::string label) {
    if (!error) labels_[handle] = std::move(label);
    return error;
  }
  std::string NameOfHandle(FileHandle handle) const {
    if (const auto open = handles_.find(handle); open != handles_.end()) return open->second.name;
    if (const auto folder = folderOf_.find(handle); folder != folderOf_.end()) return folder->second + "/";
    if (const auto label = labels_.find(handle); label != labels_.end()) return label->second;
    return "?";
  }

  std::filesystem::path root_;
  std::vector<std::string> folders_;       // folders whose names are durable
  std::set<std::string> liveFolders_;      // folders created since, not yet durable
  std::map<std::string, int> live_;     // each file's name now -> its inode
  std::map<std::string, int> durable_;  // each name on disk after a power cut -> its inode
  std::map<int, std::string> content_;  // each inode's durable content
  int nextInode_ = 1;
  std::optional<PendingWrite> lastWrite_;
  std::map<FileHandle, Open> handles_;          // files open for writing in the tree
  std::map<FileHandle, std::string> folderOf_;  // folders open in the tree
  std::map<FileHandle, std::string> labels_;    // other handles, for the log
  int stopAt_ = 0;
  std::optional<std::string> failWrite_;
  int operations_ = 0;
  bool stopped_ = false;
  std::vector<std::string> log_;
  std::vector<SeenFlush> seen_;  // flushes asked of the system, not yet looked at
  std::vector<SeenFlush>* watchedBefore_ = nullptr;
};

}  // namespace varnick::testing
