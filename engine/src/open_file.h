// An open file that is closed when it goes out of scope, so that every path
// out of an operation closes what it opened.
#pragma once

#include <string>
#include <system_error>

#include "varnick/file_system.h"

namespace varnick {

class OpenFile {
 public:
  explicit OpenFile(FileSystem& fs) : fs_(fs) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (handle != kNoFile) fs_.Close(handle);
  }

  std::error_code Close() {
    const FileHandle file = handle;
    handle = kNoFile;
    return fs_.Close(file);
  }

  // Reads the rest of the file into `out`.
  std::error_code ReadAll(std::string& out) {
    char buffer[64 * 1024];
    for (;;) {
      std::size_t got = 0;
      if (std::error_code error = fs_.Read(handle, buffer, sizeof buffer, got)) return error;
      if (got == 0) return {};
      out.append(buffer, got);
    }
  }

  FileHandle handle = kNoFile;

 private:
  FileSystem& fs_;
};

}  // namespace varnick
