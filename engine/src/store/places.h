// The fixed locations of one Dorvane folder as they are found on disk: each
// is resolved once, without regard to case, for a whole run.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "varnick/engine.h"
#include "varnick/file_system.h"
#include "varnick/result.h"

namespace varnick {

struct Places {
  std::filesystem::path dorvane;     // the folder that holds the rest
  std::filesystem::path symbolFile;
  std::filesystem::path dataFolder;
  std::filesystem::path lastUpdate;
  std::filesystem::path journal;      // the merge journal, beside the last-update file
  std::filesystem::path undoRecord;   // the journal of the last committed merge
  std::filesystem::path undoJournal;  // the undo record while its undo runs

  // The temporary file in the Dorvane folder of a replacement of the
  // last-update file.
  static constexpr std::string_view kLastUpdateTemporary = ".lastupd.new";
};

// The name of a file in its folder, as the "...In" operations of the file
// system take it. Varnick's own names are ASCII.
inline std::string NameOf(const std::filesystem::path& path) { return TextOfPath(path.filename()); }

Result<Places> FindPlaces(FileSystem& fs, const Locations& where);

// ResolveCaseBlind through the file system `fs`.
Result<std::filesystem::path> FindCaseBlind(FileSystem& fs, const std::filesystem::path& path);

// Nothing at that path, not even the folders above it.
inline bool IsMissing(std::error_code error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

}  // namespace varnick
