// Writes a report file in one step: a temporary file beside it, flushed,
// then put in its place, so that a reader never sees half a page and a
// failed write leaves what was there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "varnick/file_system.h"
#include "varnick/result.h"

namespace varnick {

// A new random number at each call: the random part of the temporary
// file's name.
using RandomNumbers = std::function<std::uint64_t()>;
std::uint64_t SystemRandomNumber();

// Fails, with the cause, for a path that names a folder, a FIFO, a device
// or a link, and when the file can't be written. The report may go to a
// folder others can write to, so the temporary file is created new under a
// name nobody can know beforehand (the page's name, a random part from
// `random`, ".part"), never through whatever stands at a name; a name
// taken is passed over for another, a few times, and a failure to create
// it names the temporary file. The last step renames it over the page: a
// rename replaces the entry at the page's name, so a link put there
// meanwhile is replaced itself and nothing it leads to is written.
Status WriteReportFile(FileSystem& fs, const std::filesystem::path& path, std::string_view bytes,
                       const RandomNumbers& random = SystemRandomNumber);

}  // namespace varnick
