// The update run within a session that is already open (a catch-up merges
// many files in one).
#pragma once

#include <string_view>

#include "session.h"
#include "varnick/engine.h"

namespace varnick {

UpdateResult RunUpdateIn(Session& session, const Locations& where, std::string_view transitPath,
                         std::string_view dateStamp, const Progress& progress, const UpdateOptions& options);

}  // namespace varnick
