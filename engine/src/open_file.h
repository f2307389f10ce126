// An open file that is closed when it goes out of scope, so that every path
// out of an operation closes what it opened.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "varnick/file_system.h"

namespace varnick {

class OpenFile {
 public:
  explicit OpenFile(FileSystem& fs) : fs_(&fs) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  // The handle moves with it: only the new owner closes it.
  OpenFile(OpenFile&& other) noexcept : handle(std::exchange(other.handle, kNoFile)), fs_(other.fs_) {}
  OpenFile& operator=(OpenFile&& other) noexcept {
    if (this != &other) {
      if (handle != kNoFile) fs_->Close(handle);
      handle = std::exchange(other.handle, kNoFile);
      fs_ = other.fs_;
    }
    return *this;
  }
  ~OpenFile() {
    if (handle != kNoFile) fs_->Close(handle);
  }

  std::error_code Close() {
    const FileHandle file = handle;
    handle = kNoFile;
    return fs_->Close(file);
  }

  std::error_code Size(std::uint64_t& out) { return fs_->Size(handle, out); }

  // Reads the rest of the file into `out`, but never much more than the
  // file held when this began (`size`, or the file's size now): a file that
  // keeps growing is an error, not a way to exhaust memory.
  std::error_code ReadAll(std::string& out) {
    std::uint64_t size = 0;
    if (std::error_code error = Size(size)) return error;
    return ReadAll(out, size);
  }
  std::error_code ReadAll(std::string& out, std::uint64_t size) {
    char buffer[64 * 1024];
    const std::uint64_t limit = out.size() + size + sizeof buffer;
    for (;;) {
      std::size_t got = 0;
      if (std::error_code error = fs_->Read(handle, buffer, sizeof buffer, got)) return error;
      if (got == 0) return {};
      out.append(buffer, got);
      if (out.size() > limit) return make_error_code(FileError::GrewWhileRead);
    }
  }

  FileHandle handle = kNoFile;

 private:
  FileSystem* fs_;
};

}  // namespace varnick
