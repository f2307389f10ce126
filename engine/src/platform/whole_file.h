// Whole-file reads and durable whole-file replacement through the file
// system seam.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "open_file.h"
#include "varnick/file_system.h"

namespace varnick {

// How large the files read whole may legitimately be; a larger one is
// refused (FileError::TooLarge) before its bytes are read.
//
// The last-update file holds one line.
inline constexpr std::uint64_t kMostLastUpdateBytes = 64 * 1024;
// A journal holds the last-update file's bytes before and after, and one
// line of at most about 128 bytes for each data file: a merge writes to at
// most 32767, one per row of the transit file, each named by a symbol of
// at most four characters.
inline constexpr std::uint64_t kMostJournalBytes = 8 * 1024 * 1024;
// The symbol file: some ten million symbols.
inline constexpr std::uint64_t kMostSymbolFileBytes = 64 * 1024 * 1024;

// Reads the whole file `name` of an open folder into `out` (replacing what
// it held), following a link as `links` allows; `id`, when given, tells
// which file it was.
std::error_code ReadWholeFileIn(FileSystem& fs, FileHandle folder, std::string_view name, Links links,
                                std::string& out, std::uint64_t limit, FileId* id = nullptr);

// Opens a file with `open` (which sets the handle it is given), writes all
// of `bytes`, makes them durable when `sync` is set, and closes it: the
// first error is the one reported, and the file is closed whatever
// happened. `opened` tells whether the open succeeded.
template <class Open>
std::error_code PutBytes(FileSystem& fs, Open open, std::string_view bytes, bool sync = false,
                         bool* opened = nullptr) {
  OpenFile file(fs);
  std::error_code error = open(file.handle);
  if (opened) *opened = !error;
  if (!error) error = fs.Write(file.handle, bytes.data(), bytes.size());
  if (!error && sync) error = fs.Sync(file.handle);
  if (file.handle != kNoFile) {
    const std::error_code closed = file.Close();
    if (!error) error = closed;
  }
  return error;
}

// Replaces the file `target` of an open folder by one holding `bytes`, in
// one step: the bytes go to the new file `temporary` (in the same folder),
// are made durable, and then the temporary file takes the target's place.
// On failure the target is as it was, the temporary file is gone (unless
// what stood at its name kept it from being created: that is left as it
// is), and `failed` names the file the failure is about: the temporary
// file, or the target when the last step failed.
std::error_code ReplaceDurablyIn(FileSystem& fs, FileHandle folder, std::string_view target,
                                 std::string_view temporary, std::string_view bytes, std::string_view& failed);

}  // namespace varnick
