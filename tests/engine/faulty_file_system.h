// The real file operations, except that the n-th call of one kind (or of
// any kind) fails with a chosen error, or stops the "process" right there:
// it throws ProcessStopped before the operation takes effect (a write is
// torn: half of its bytes reach the file), and nothing after it runs, as
// when the program is killed.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "varnick/file_system.h"

namespace varnick::testing {

enum class Op { OpenRead, Size, Read, OpenAppend, OpenNew, OpenReplace, Write, Sync, Close, SyncFolder, Stat, List, Truncate, Remove, Rename, Lock, Any };

struct ProcessStopped {};

class FaultyFileSystem final : public FileSystem {
 public:
  // Fails the n-th call of `op` (counted from 1) with `error`.
  FaultyFileSystem(Op op, int nth, std::errc error = std::errc::no_space_on_device)
      : op_(op), nth_(nth), error_(std::make_error_code(error)) {}
  // Stops at the n-th operation of any kind.
  static FaultyFileSystem StopAt(int nth) {
    FaultyFileSystem fs(Op::Any, nth);
    fs.stop_ = true;
    return fs;
  }
  // What stopping does; by default it throws ProcessStopped.
  void OnStop(std::function<void()> stop) { onStop_ = std::move(stop); }
  // Only counts and records.
  static FaultyFileSystem Counting() { return FaultyFileSystem(Op::Any, 0); }

  int calls() const { return total_; }
  int calls(Op op) const { return calls_[static_cast<std::size_t>(op)]; }
  // Each operation in order, with the path it named (empty for handles).
  const std::vector<std::pair<Op, std::filesystem::path>>& log() const { return log_; }

  std::error_code OpenRead(const std::filesystem::path& path, FileHandle& out) override {
    return Hit(Op::OpenRead, path) ? error_ : real_.OpenRead(path, out);
  }
  std::error_code Size(FileHandle file, std::uint64_t& out) override {
    return Hit(Op::Size) ? error_ : real_.Size(file, out);
  }
  std::error_code Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    return Hit(Op::Read) ? error_ : real_.Read(file, buffer, size, got);
  }
  std::error_code OpenAppend(const std::filesystem::path& path, FileHandle& out) override {
    return Hit(Op::OpenAppend, path) ? error_ : real_.OpenAppend(path, out);
  }
  std::error_code OpenNew(const std::filesystem::path& path, FileHandle& out) override {
    return Hit(Op::OpenNew, path) ? error_ : real_.OpenNew(path, out);
  }
  std::error_code OpenReplace(const std::filesystem::path& path, FileHandle& out) override {
    return Hit(Op::OpenReplace, path) ? error_ : real_.OpenReplace(path, out);
  }
  std::error_code Write(FileHandle file, const char* data, std::size_t size) override {
    if (!Due(Op::Write)) return real_.Write(file, data, size);
    if (stop_) {
      real_.Write(file, data, size / 2);  // torn
      Stop();
    }
    return error_;
  }
  std::error_code Sync(FileHandle file) override { return Hit(Op::Sync) ? error_ : real_.Sync(file); }
  // Closing may happen in a destructor, which must not throw: a stop there
  // takes effect at the next operation, which is the same for the files.
  std::error_code Close(FileHandle file) override {
    const std::error_code closed = real_.Close(file);  // never leak the handle
    if (stopPending_ || !Due(Op::Close)) return closed;
    if (stop_) {
      stopPending_ = true;
      return closed;
    }
    return error_;
  }
  std::error_code SyncFolder(const std::filesystem::path& folder) override {
    return Hit(Op::SyncFolder, folder) ? error_ : real_.SyncFolder(folder);
  }
  std::error_code Stat(const std::filesystem::path& path, FileInfo& out) override {
    return Hit(Op::Stat, path) ? error_ : real_.Stat(path, out);
  }
  std::error_code List(const std::filesystem::path& folder, std::vector<std::string>& names) override {
    return Hit(Op::List, folder) ? error_ : real_.List(folder, names);
  }
  std::error_code Truncate(const std::filesystem::path& path, std::uint64_t size) override {
    return Hit(Op::Truncate, path) ? error_ : real_.Truncate(path, size);
  }
  std::error_code Remove(const std::filesystem::path& path) override {
    return Hit(Op::Remove, path) ? error_ : real_.Remove(path);
  }
  std::error_code Lock(const std::filesystem::path& folder, FileHandle& out) override {
    return Hit(Op::Lock, folder) ? error_ : real_.Lock(folder, out);
  }
  std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return Hit(Op::Rename, to) ? error_ : real_.Rename(from, to);
  }

 private:
  // Counts the call; true when it is the one to fail.
  bool Due(Op op, const std::filesystem::path& path = {}) {
    if (stopPending_) Stop();
    ++total_;
    log_.emplace_back(op, path);
    const int nth = op_ == Op::Any ? total_ : ++calls_[static_cast<std::size_t>(op)];
    if (op_ == Op::Any) ++calls_[static_cast<std::size_t>(op)];
    return nth == nth_ && (op_ == Op::Any || op == op_);
  }
  bool Hit(Op op, const std::filesystem::path& path = {}) {
    const bool due = Due(op, path);
    if (due && stop_) Stop();
    return due;
  }

  void Stop() {
    if (onStop_) onStop_();
    throw ProcessStopped{};
  }

  FileSystem& real_ = RealFileSystem();
  Op op_;
  int nth_;
  std::error_code error_;
  bool stop_ = false;
  bool stopPending_ = false;
  int total_ = 0;
  std::array<int, static_cast<std::size_t>(Op::Any)> calls_{};
  std::vector<std::pair<Op, std::filesystem::path>> log_;
  std::function<void()> onStop_;
};

}  // namespace varnick::testing
