// The last-update file: one line naming the last transit file merged.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "places.h"
#include "varnick/engine.h"
#include "varnick/file_system.h"
#include "varnick/result.h"

namespace varnick {

Result<std::string> ReadLastUpdate(FileSystem& fs, const Places& places);
Result<std::string> ReadLastUpdate(FileSystem& fs, const Locations& where);

// The file that replacing the last-update file at `path` replaces: `path`
// itself, or, when it is a link, the file it leads to, provided that lies in
// `folder` (the Dorvane folder). Fails for a link that leads out of it.
Result<std::filesystem::path> LastUpdateTarget(const std::filesystem::path& folder, const std::filesystem::path& path);

// The file to replace to record a merge; fails when it could not be
// replaced: a link out of the Dorvane folder, or a file that this user may
// not write.
Result<std::filesystem::path> WritableLastUpdate(FileSystem& fs, const Places& places);

// Replaces `target` (as WritableLastUpdate found it) with the line stamp +
// ".txt" in one step: the new content goes to a temporary file in the same
// folder, is made durable, and then takes the file's place. On failure the
// file is as it was.
Status WriteLastUpdate(FileSystem& fs, const std::filesystem::path& target, std::string_view stamp);

// The line that records the merge of the transit file with this stamp.
std::string LastUpdateLine(std::string_view stamp);

// The temporary file through which the last-update file is replaced.
std::filesystem::path LastUpdateTemporary(const std::filesystem::path& lastUpdate);

}  // namespace varnick
