// A data file rewritten in place, as a repair and its rollback rewrite one:
// the file stays where it is (a link that stays in the data folder is
// followed, as the merge's appends follow it), only its content changes.
#pragma once

#include <string_view>
#include <system_error>

#include "varnick/file_system.h"

namespace varnick {

// Makes the existing data file `name` of the open data folder hold `bytes`:
// cut to nothing, opened for appending, written, closed; not flushed.
std::error_code RewriteDataFileIn(FileSystem& fs, FileHandle data, std::string_view name, std::string_view bytes);

}  // namespace varnick
