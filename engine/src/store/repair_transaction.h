// The writing half of a repair, in the session's folders: data files
// rewritten whole, all or none. The journal keeps each file's old content
// and is made durable before the first file changes; the commit turns it
// into the undo record, so that --undo puts the old content back, and a
// repair cut off is rolled back by the next session as a merge is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "session.h"
#include "varnick/result.h"

namespace varnick {

// One data file and what it becomes.
struct DataFileRewrite {
  std::string name;    // the entry in the held data folder
  std::string before;  // its bytes, as read under the merge lock
  std::string after;
};

// How much old content one repair may keep in its journal: the journal's
// bound less room for its lines.
inline constexpr std::uint64_t kMostRepairedBytes = 8 * 1024 * 1024 - 64 * 1024;

// The failure of a repair whose files hold `kept` bytes together, more
// than kMostRepairedBytes; nullopt when they hold no more.
std::optional<Failure> RefuseOverLargeRepair(std::uint64_t kept);

// Rewrites every file of `rewrites` (none unchanged), or none of them: a
// failure takes back what was written and says why. Nothing is written,
// not even a journal, when there is nothing to rewrite. Fails before
// anything changes when the old contents together are over
// kMostRepairedBytes, or a file no longer has the size it was read with.
Status RewriteDataFiles(Session& session, std::span<const DataFileRewrite> rewrites);

// What the journal and the undo say of the repair: "ZB.txt, CL.txt", or
// "12 data files" for more than three.
std::string RepairedFilesText(std::span<const DataFileRewrite> rewrites);

}  // namespace varnick
