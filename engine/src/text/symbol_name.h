// A symbol becomes part of a data file's name, so it must be a plain file
// name on every system, Windows included.
#pragma once

#include <string_view>

#include "varnick/result.h"

namespace varnick {

// Fails, saying why, when `symbol` + ".txt" can't be a data file's name.
Status CheckFileName(std::string_view symbol);

}  // namespace varnick
