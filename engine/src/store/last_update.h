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

class Session;

// The bytes of the last-update file of an open Dorvane folder, and the
// first data item of such bytes (`path` names the file in messages).
Result<std::string> ReadLastUpdateBytes(FileSystem& fs, FileHandle dorvane, const std::filesystem::path& path);
Result<std::string> LastUpdateItem(std::string_view text, const std::filesystem::path& path);
// The first data item of the last-update file of an open Dorvane folder
// (`path` names it in messages). A link in its place, or a file larger than
// one line can be, is not a last-update file.
Result<std::string> ReadLastUpdateIn(FileSystem& fs, FileHandle dorvane, const std::filesystem::path& path);
Result<std::string> ReadLastUpdate(Session& session);

// Fails when recording a merge could not replace the last-update file: a
// link, not a file, or a file that this user may not write.
Status CheckLastUpdateWritable(Session& session);

// Rewrites the last-update file in place with the line stamp + ".txt", or,
// when it did not exist (`exists` false), creates it new. Neither in one
// step nor durable: a merge does it while its journal holds the old bytes
// (or says there were none), and flushes it with the data files.
Status WriteLastUpdate(Session& session, std::string_view stamp, bool exists);

// The line that records the merge of the transit file with this stamp.
std::string LastUpdateLine(std::string_view stamp);

}  // namespace varnick
