// A symbol becomes part of a data file's name, so it must be a plain file
// name on every system, Windows included.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varnick {

// Why `symbol` + ".txt" can't be a data file's name, or nullopt when it can.
std::optional<std::string> FileNameProblem(std::string_view symbol);

}  // namespace varnick
