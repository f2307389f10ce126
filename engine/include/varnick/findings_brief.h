// A few lines on what a check found, for a window's tooltip: the counts,
// then each finding in a few words. Plain C++20, no Qt.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "varnick/finding.h"

namespace varnick {

// One finding in a few words: the symbol (the file's name without its
// folder and ".txt"), the date, and what is wrong: "ZB 08/21/2000 close
// outside high..low". Control bytes are written as \xNN.
std::string FindingHeadline(const Finding& finding);

// "1 warning: ZB 08/21/2000 close outside high..low" for one finding; for
// several, the counts ("2 errors, 1 warning") on a line of their own, then
// one line per finding, errors first, at most `mostLines` of them and then
// "and 3 more".
// Empty without findings. No line end at the end.
std::string FindingsBrief(std::span<const Finding> findings, std::size_t mostLines = 4);

}  // namespace varnick
