// Whole-file reads and durable whole-file replacement through the file
// system seam.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "varnick/file_system.h"

namespace varnick {

// Reads the whole file into `out` (replacing what it held).
std::error_code ReadWholeFile(FileSystem& fs, const std::filesystem::path& path, std::string& out);

// How a file is opened for writing: one of the FileSystem's Open... calls.
using OpenForWriting = std::error_code (FileSystem::*)(const std::filesystem::path&, FileHandle&);

// Opens the file, writes all of `bytes`, makes them durable when `sync` is
// set, and closes it: the first error is the one reported, and the file is
// closed whatever happened. `opened` tells whether the open succeeded.
std::error_code PutBytes(FileSystem& fs, OpenForWriting open, const std::filesystem::path& path,
                         std::string_view bytes, bool sync = false, bool* opened = nullptr);

// Replaces `target` by a file holding `bytes`, in one step: the bytes go to
// `temporary` (in the same folder), are made durable, and then the
// temporary file takes the target's place. On failure the target is as it
// was and the temporary file is gone.
std::error_code ReplaceDurably(FileSystem& fs, const std::filesystem::path& target,
                               const std::filesystem::path& temporary, std::string_view bytes);

}  // namespace varnick
