// varnick-merge --repair: mends the structure of the history files, one
// line on standard output for each change, in the form of --check.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "varnick/engine.h"

namespace varnick {

struct RepairCommandOptions {
  std::vector<std::string> symbols;  // none: every listed symbol
  std::string transitFolder;         // as typed; empty: none
  bool dryRun = false;
};

// Exit status: 0 no error left, 4 errors left that a repair does not mend,
// 1 no symbol file, 2 a failure (nothing was changed), 64 a symbol that is
// not listed. The changes and the errors left go to `out`, the summary and
// causes to `err`, each line after `prefix`.
int RunRepairCommand(const EngineContext& context, const RepairCommandOptions& options, std::ostream& out,
                     std::ostream& err, std::string_view prefix);

}  // namespace varnick
