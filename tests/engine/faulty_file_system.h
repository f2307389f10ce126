// The real file operations, except that the n-th call of one kind fails
// with a chosen error.
#pragma once

#include <array>

#include "varnick/file_system.h"

namespace varnick::testing {

enum class Op { OpenRead, Read, OpenAppend, OpenReplace, Write, Sync, Close, SyncFolder, Stat, List, Truncate, Remove, Rename, Count };

class FaultyFileSystem final : public FileSystem {
 public:
  FaultyFileSystem(Op op, int nth, std::errc error = std::errc::no_space_on_device)
      : op_(op), nth_(nth), error_(std::make_error_code(error)) {}

  int calls(Op op) const { return calls_[static_cast<std::size_t>(op)]; }

  std::error_code OpenRead(const std::filesystem::path& path, FileHandle& out) override {
    return Hit(Op::OpenRead) ? error_ : real_.OpenRead(path, out);
  }
  std::error_code Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    return Hit(Op::Read) ? error_ : real_.Read(file, buffer, size, got);
  }
  std::error_code OpenAppend(const std::filesystem::path& path, FileHandle& out) override {
    return Hit(Op::OpenAppend) ? error_ : real_.OpenAppend(path, out);
  }
  std::error_code OpenReplace(const std::filesystem::path& path, FileHandle& out) override {
    return Hit(Op::OpenReplace) ? error_ : real_.OpenReplace(path, out);
  }
  std::error_code Write(FileHandle file, const char* data, std::size_t size) override {
    return Hit(Op::Write) ? error_ : real_.Write(file, data, size);
  }
  std::error_code Sync(FileHandle file) override { return Hit(Op::Sync) ? error_ : real_.Sync(file); }
  std::error_code Close(FileHandle file) override {
    const std::error_code closed = real_.Close(file);  // never leak the handle
    return Hit(Op::Close) ? error_ : closed;
  }
  std::error_code SyncFolder(const std::filesystem::path& folder) override {
    return Hit(Op::SyncFolder) ? error_ : real_.SyncFolder(folder);
  }
  std::error_code Stat(const std::filesystem::path& path, FileInfo& out) override {
    return Hit(Op::Stat) ? error_ : real_.Stat(path, out);
  }
  std::error_code List(const std::filesystem::path& folder, std::vector<std::string>& names) override {
    return Hit(Op::List) ? error_ : real_.List(folder, names);
  }
  std::error_code Truncate(const std::filesystem::path& path, std::uint64_t size) override {
    return Hit(Op::Truncate) ? error_ : real_.Truncate(path, size);
  }
  std::error_code Remove(const std::filesystem::path& path) override {
    return Hit(Op::Remove) ? error_ : real_.Remove(path);
  }
  std::error_code Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return Hit(Op::Rename) ? error_ : real_.Rename(from, to);
  }

 private:
  bool Hit(Op op) { return ++calls_[static_cast<std::size_t>(op)] == nth_ && op == op_; }

  FileSystem& real_ = RealFileSystem();
  Op op_;
  int nth_;
  std::error_code error_;
  std::array<int, static_cast<std::size_t>(Op::Count)> calls_{};
};

}  // namespace varnick::testing
