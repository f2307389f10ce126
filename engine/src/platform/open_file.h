// An open file that is closed when it goes out of scope, so that every path
// out of an operation closes what it opened.
#pragma once

#include <algorithm>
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
  // The bytes go straight into `out`, after what it holds, using the room
  // it has: a reader of many files neither allocates nor copies for each.
  std::error_code ReadAll(std::string& out, std::uint64_t size) {
    constexpr std::uint64_t kSlack = 64 * 1024;
    constexpr std::uint64_t kFirstRoom = 64 * 1024 * 1024;  // a size may lie (a sparse file, a device)
    const std::size_t start = out.size();
    const std::uint64_t limit = size + kSlack;
    std::uint64_t got = 0;
    // The byte more finds the end in one read.
    out.resize(start + static_cast<std::size_t>(std::min(size, kFirstRoom) + 1));
    std::error_code error;
    for (;;) {
      if (start + got == out.size()) out.resize(start + static_cast<std::size_t>(std::min(2 * got, limit + 1)));
      std::size_t read = 0;
      if ((error = fs_->Read(handle, out.data() + start + got, out.size() - start - got, read))) break;
      if (read == 0) break;
      got += read;
      if (got > limit) {
        error = make_error_code(FileError::GrewWhileRead);
        break;
      }
    }
    out.resize(start + static_cast<std::size_t>(got));
    return error;
  }

  FileHandle handle = kNoFile;

 private:
  FileSystem* fs_;
};

}  // namespace varnick
