// The real file operations, except that one call fails with a chosen error,
// or stops the "process" right there: it throws ProcessStopped before the
// operation takes effect (a write is torn: half of its bytes reach the
// file), and nothing after it runs, as when the program is killed.
//
// The call is chosen by what it does (a Fault: an operation on a path) or,
// for the loops that go through every operation in turn, by its number.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varnick/engine.h"
#include "varnick/file_system.h"

namespace varnick::testing {

// A file in an open folder counts as its path, and each "...In" operation
// as the operation it names (OpenAppendIn is an OpenAppend, StatIn a Stat, Describe a Size,
// RenameIn a Rename, LockIn a Lock, CreateFolderIn a CreateFolder); WritePieces is a Write, ReadAt a Read,
// and SyncFolders a SyncFolder of its first folder.
enum class Op {
  OpenRead, Size, Read, OpenAppend, OpenNew, OpenReplace, Write, Sync, Close, SyncFolder, Stat, List, Truncate,
  Remove, Rename, Lock, OpenFolder, CreateFolder, Any
};

struct ProcessStopped {};

// The first call of `op` (Op::Any: of any kind) on a path that ends in
// `path`, compared part by part: "Datafile/US.txt" is that data file in any
// Dorvane folder, and a whole path is that file. An operation on a handle
// goes by the path the handle was opened with, a rename by its new name.
struct Fault {
  Op op;
  std::filesystem::path path;
  std::errc error = std::errc::no_space_on_device;
};

inline bool EndsWith(const std::filesystem::path& path, const std::filesystem::path& tail) {
  auto p = path.end();
  for (auto t = tail.end(); t != tail.begin();) {
    if (p == path.begin() || *--t != *--p) return false;
  }
  return true;
}

class FaultyFileSystem final : public FileSystem {
 public:
  // Fails the call that `fault` names with its error; later calls on the
  // same path succeed, so what the run does after the failure is real.
  explicit FaultyFileSystem(Fault fault)
      : op_(fault.op), nth_(0), path_(std::move(fault.path)), error_(std::make_error_code(fault.error)) {}
  // Fails the n-th call of `op` (counted from 1) with `error`.
  FaultyFileSystem(Op op, int nth, std::errc error = std::errc::no_space_on_device)
      : op_(op), nth_(nth), error_(std::make_error_code(error)) {}
  // Stops at the n-th operation of any kind.
  static FaultyFileSystem StopAt(int nth) {
    FaultyFileSystem fs(Op::Any, nth);
    fs.stop_ = true;
    return fs;
  }
  // Stops at the first call of `op` on `path` (matched as for a Fault).
  static FaultyFileSystem StopAt(Op op, std::filesystem::path path) {
    FaultyFileSystem fs(Fault{op, std::move(path)});
    fs.stop_ = true;
    return fs;
  }
  // What stopping does; by default it throws ProcessStopped.
  void OnStop(std::function<void()> stop) { onStop_ = std::move(stop); }
  // Only counts and records.
  static FaultyFileSystem Counting() { return FaultyFileSystem(Op::Any, 0); }

  int calls() const { return total_; }
  int calls(Op op) const { return calls_[static_cast<std::size_t>(op)]; }
  // Each operation in order, with the path it named (for a handle, the path
  // it was opened with; for a rename, the new name).
  const std::vector<std::pair<Op, std::filesystem::path>>& log() const { return log_; }

  std::error_code OpenRead(const std::filesystem::path& path, FileHandle& out) override {
    return OpenAt(Op::OpenRead, path, out, [&] { return real_.OpenRead(path, out); });
  }
  std::error_code Size(FileHandle file, std::uint64_t& out) override {
    return Hit(Op::Size, PathOf(file)) ? error_ : real_.Size(file, out);
  }
  std::error_code Describe(FileHandle file, OpenFileInfo& out) override {
    return Hit(Op::Size, PathOf(file)) ? error_ : real_.Describe(file, out);
  }
  std::error_code Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    return Hit(Op::Read, PathOf(file)) ? error_ : real_.Read(file, buffer, size, got);
  }
  std::error_code ReadAt(FileHandle file, std::uint64_t offset, char* buffer, std::size_t size,
                         std::size_t& got) override {
    return Hit(Op::Read, PathOf(file)) ? error_ : real_.ReadAt(file, offset, buffer, size, got);
  }
  std::error_code Write(FileHandle file, const char* data, std::size_t size) override {
    if (!Due(Op::Write, PathOf(file))) return real_.Write(file, data, size);
    if (stop_) {
      real_.Write(file, data, size / 2);  // torn
      Stop();
    }
    return error_;
  }
  std::error_code WritePieces(FileHandle file, std::span<const std::string_view> pieces) override {
    if (!Due(Op::Write, PathOf(file))) return real_.WritePieces(file, pieces);
    if (stop_) {
      std::string bytes;
      for (const std::string_view piece : pieces) bytes += piece;
      real_.Write(file, bytes.data(), bytes.size() / 2);  // torn
      Stop();
    }
    return error_;
  }
  std::error_code Sync(FileHandle file) override { return Hit(Op::Sync, PathOf(file)) ? error_ : real_.Sync(file); }
  // Closing may happen in a destructor, which must not throw: a stop there
  // takes effect at the next operation, which is the same for the files.
  std::error_code Close(FileHandle file) override {
    const std::error_code closed = real_.Close(file);  // never leak the handle
    const std::filesystem::path path = PathOf(file);
    opened_.erase(file);
    if (stopPending_ || !Due(Op::Close, path)) return closed;
    if (stop_) {
      stopPending_ = true;
      return closed;
    }
    return error_;
  }
  std::error_code OpenFolder(const std::filesystem::path& folder, FileHandle& out) override {
    return OpenAt(Op::OpenFolder, folder, out, [&] { return real_.OpenFolder(folder, out); });
  }
  std::error_code StatIn(FileHandle folder, std::string_view name, FileInfo& out) override {
    return Hit(Op::Stat, In(folder, name)) ? error_ : real_.StatIn(folder, name, out);
  }
  std::error_code ListIn(FileHandle folder, std::vector<std::string>& names) override {
    return Hit(Op::List, PathOf(folder)) ? error_ : real_.ListIn(folder, names);
  }
  std::error_code OpenReadIn(FileHandle folder, std::string_view name, Links links, FileHandle& out) override {
    return OpenAt(Op::OpenRead, In(folder, name), out, [&] { return real_.OpenReadIn(folder, name, links, out); });
  }
  std::error_code OpenAppendIn(FileHandle folder, std::string_view name, FileHandle& out,
                               OpenFileInfo& info) override {
    return OpenAt(Op::OpenAppend, In(folder, name), out, [&] { return real_.OpenAppendIn(folder, name, out, info); });
  }
  std::error_code OpenNewIn(FileHandle folder, std::string_view name, FileHandle& out) override {
    return OpenAt(Op::OpenNew, In(folder, name), out, [&] { return real_.OpenNewIn(folder, name, out); });
  }
  std::error_code OpenReplaceIn(FileHandle folder, std::string_view name, FileHandle& out) override {
    return OpenAt(Op::OpenReplace, In(folder, name), out, [&] { return real_.OpenReplaceIn(folder, name, out); });
  }
  std::error_code TruncateIn(FileHandle folder, std::string_view name, std::uint64_t size) override {
    return Hit(Op::Truncate, In(folder, name)) ? error_ : real_.TruncateIn(folder, name, size);
  }
  std::error_code CreateFolderIn(FileHandle folder, std::string_view name) override {
    return Hit(Op::CreateFolder, In(folder, name)) ? error_ : real_.CreateFolderIn(folder, name);
  }
  std::error_code RemoveIn(FileHandle folder, std::string_view name) override {
    return Hit(Op::Remove, In(folder, name)) ? error_ : real_.RemoveIn(folder, name);
  }
  std::error_code RenameIn(FileHandle folder, std::string_view from, std::string_view to) override {
    return Hit(Op::Rename, In(folder, to)) ? error_ : real_.RenameIn(folder, from, to);
  }
  std::error_code SyncFolders(std::span<const FileHandle> folders) override {
    const std::filesystem::path first = folders.empty() ? std::filesystem::path() : PathOf(folders.front());
    return Hit(Op::SyncFolder, first) ? error_ : real_.SyncFolders(folders);
  }
  std::error_code LockIn(FileHandle folder, FileHandle& out) override {
    return OpenAt(Op::Lock, PathOf(folder), out, [&] { return real_.LockIn(folder, out); });
  }
  std::error_code Stat(const std::filesystem::path& path, FileInfo& out) override {
    return Hit(Op::Stat, path) ? error_ : real_.Stat(path, out);
  }
  std::error_code List(const std::filesystem::path& folder, std::vector<std::string>& names) override {
    return Hit(Op::List, folder) ? error_ : real_.List(folder, names);
  }
  std::size_t SpareHandles() override { return spareHandles_ ? *spareHandles_ : real_.SpareHandles(); }
  // Pretends the system allows only so many files open at once.
  void LimitSpareHandles(std::size_t spare) { spareHandles_ = spare; }

 private:
  // Counts the call; true when it is the one to fail.
  bool Due(Op op, const std::filesystem::path& path) {
    if (stopPending_) Stop();
    ++total_;
    log_.emplace_back(op, path);
    const int nth = op_ == Op::Any ? total_ : ++calls_[static_cast<std::size_t>(op)];
    if (op_ == Op::Any) ++calls_[static_cast<std::size_t>(op)];
    const bool kind = op_ == Op::Any || op == op_;
    if (!path_.empty()) {
      if (hit_ || !kind || !EndsWith(path, path_)) return false;
      return hit_ = true;
    }
    return nth == nth_ && kind;
  }
  bool Hit(Op op, const std::filesystem::path& path) {
    const bool due = Due(op, path);
    if (due && stop_) Stop();
    return due;
  }

  // An operation that opens `out` on `path`; remembers the path of the handle.
  template <typename Open>
  std::error_code OpenAt(Op op, const std::filesystem::path& path, FileHandle& out, Open open) {
    if (Hit(op, path)) return error_;
    const std::error_code error = open();
    if (!error) opened_[out] = path;
    return error;
  }
  std::filesystem::path In(FileHandle folder, std::string_view name) const {
    return PathOf(folder) / PathFromText(name);
  }
  std::filesystem::path PathOf(FileHandle file) const {
    const auto found = opened_.find(file);
    return found == opened_.end() ? std::filesystem::path() : found->second;
  }

  void Stop() {
    if (onStop_) onStop_();
    throw ProcessStopped{};
  }

  FileSystem& real_ = RealFileSystem();
  Op op_;
  int nth_;
  std::filesystem::path path_;  // when set, the fault is chosen by path, not by number
  bool hit_ = false;
  std::error_code error_;
  bool stop_ = false;
  bool stopPending_ = false;
  int total_ = 0;
  std::array<int, static_cast<std::size_t>(Op::Any)> calls_{};
  std::vector<std::pair<Op, std::filesystem::path>> log_;
  std::map<FileHandle, std::filesystem::path> opened_;
  std::function<void()> onStop_;
  std::optional<std::size_t> spareHandles_;
};

}  // namespace varnick::testing
