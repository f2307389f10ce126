// The last-update file: one line naming the last transit file merged.
#pragma once

#include <string>
#include <string_view>

#include "varnick/engine.h"
#include "varnick/file_system.h"

namespace varnick {

std::optional<std::string> ReadLastUpdate(FileSystem& fs, const Locations& where, std::string* cause);

// Replaces the file with the line stamp + ".txt" in one step: the new
// content goes to a temporary file in the same folder, is made durable, and
// then takes the file's place. Returns false with `cause` on failure, when
// the file is as it was.
bool WriteLastUpdate(FileSystem& fs, const Locations& where, std::string_view stamp, std::string& cause);

// The temporary file through which the last-update file is replaced.
std::filesystem::path LastUpdateTemporary(const std::filesystem::path& lastUpdate);

}  // namespace varnick
