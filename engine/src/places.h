// The fixed locations of one Dorvane folder as they are found on disk: each
// is resolved once, without regard to case, for a whole run.
#pragma once

#include <filesystem>

#include "varnick/engine.h"
#include "varnick/file_system.h"
#include "varnick/result.h"

namespace varnick {

struct Places {
  std::filesystem::path dorvane;     // the folder that holds the rest
  std::filesystem::path symbolFile;
  std::filesystem::path dataFolder;
  std::filesystem::path lastUpdate;
  std::filesystem::path journal;     // the merge journal, beside the last-update file
  std::filesystem::path undoRecord;  // the journal of the last committed merge

  std::filesystem::path JournalTemporary() const { return dorvane / ".lastupd.jnl.new"; }
};

Result<Places> FindPlaces(FileSystem& fs, const Locations& where);

}  // namespace varnick
