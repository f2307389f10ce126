// varnick-merge --check: the history checker over a whole Dorvane folder,
// its findings on standard output, one per line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "varnick/engine.h"

namespace varnick {

struct CheckCommandOptions {
  std::vector<std::string> symbols;  // none: every listed symbol
  std::string transitFolder;         // as typed; empty: none
  bool json = false;                 // one JSON object a line, else the compiler form
  std::string report;                // also this web page of the findings; empty: none
};

// Exit status: 0 no errors, 4 errors found, 1 no symbol file, 2 nothing
// could be checked, 64 a symbol that is not listed, 74 the report could not
// be written. Findings go to `out`
// (stopping when it can't be written: the caller tells that), the summary
// and what else is worth telling to `err`, each line after `prefix`.
int RunCheckCommand(const EngineContext& context, const CheckCommandOptions& options, std::ostream& out,
                    std::ostream& err, std::string_view prefix);

}  // namespace varnick
