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

// Replaces `target` by a file holding `bytes`, in one step: the bytes go to
// `temporary` (in the same folder), are made durable, and then the
// temporary file takes the target's place. On failure the target is as it
// was and the temporary file is gone.
std::error_code ReplaceDurably(FileSystem& fs, const std::filesystem::path& target,
                               const std::filesystem::path& temporary, std::string_view bytes);

}  // namespace varnick
