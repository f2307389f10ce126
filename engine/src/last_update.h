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

// Rewrites `target` (as WritableLastUpdate found it) in place with the line
// stamp + ".txt". Neither in one step nor durable: a merge does it while
// its journal holds the old bytes, and flushes it with the data files.
Status WriteLastUpdate(FileSystem& fs, const std::filesystem::path& target, std::string_view stamp);

// The line that records the merge of the transit file with this stamp.
std::string LastUpdateLine(std::string_view stamp);

// The temporary file through which the last-update file is replaced.
std::filesystem::path LastUpdateTemporary(const std::filesystem::path& lastUpdate);

}  // namespace varnick
