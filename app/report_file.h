// Writes a report file in one step: a temporary file beside it, flushed,
// then put in its place, so that a reader never sees half a page and a
// failed write leaves what was there.
#pragma once

#include <filesystem>
#include <string_view>

#include "varnick/file_system.h"
#include "varnick/result.h"

namespace varnick {

// Fails, with the cause, for a path that names a folder, a FIFO, a device
// or a link, and when the file can't be written.
Status WriteReportFile(FileSystem& fs, const std::filesystem::path& path, std::string_view bytes);

}  // namespace varnick
