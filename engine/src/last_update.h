// The last-update file: one line naming the last transit file merged.
#pragma once

#include <filesystem>
#include <optional>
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

// The file that replacing the last-update file at `path` replaces: `path`
// itself, or, when it is a link, the file it leads to, provided that lies in
// `folder` (the Dorvane folder). Nullopt with `problem` for a link that
// leads out of it.
std::optional<std::filesystem::path> LastUpdateTarget(const std::filesystem::path& folder,
                                                      const std::filesystem::path& path, std::string& problem);

// Fails, with `cause`, when the last-update file could not be replaced: a
// link out of the Dorvane folder, or a file that this user may not write.
bool CheckLastUpdateWritable(FileSystem& fs, const Locations& where, std::string& cause);

// The line that records the merge of the transit file with this stamp.
std::string LastUpdateLine(std::string_view stamp);

// The temporary file through which the last-update file is replaced.
std::filesystem::path LastUpdateTemporary(const std::filesystem::path& lastUpdate);

}  // namespace varnick
