// The history check page's "What to do": for each kind of finding on the
// page, what it means and whether --repair mends it, then the command lines
// that repair this folder.
#pragma once

#include <span>
#include <string>

#include "history_report.h"

namespace varnick {

void AppendWhatToDo(std::string& page, std::span<const Finding> findings, const ReportCommands& commands);

}  // namespace varnick
