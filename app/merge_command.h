// varnick-merge's command line: merges transit files without a window, for
// scheduled daily merges and for catching up on days that were missed.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "varnick/lock_wait.h"
#include "varnick/result.h"

namespace varnick {

// What the command takes from the world around it: the program gives the
// real ones, tests their own.
struct MergeCommandWorld {
  // The user's home folder, looked up only when needed: it stands for
  // drive C: when no --root is given (on Windows drive C: is C:\), and for
  // a leading "~" of a typed path (not on Windows).
  std::function<Result<std::filesystem::path>()> home;
  // Standard error is a terminal, which is shown the file being merged.
  bool showProgress = false;
  // The clock and the pause of a wait for another merge (--wait); its
  // bound comes from the command line.
  LockWait lockWait{};
};

// Runs the command with `arguments` (those after the program's name):
// outcomes go to `out`, causes and summaries to `err`. Gives the exit
// status, 74 when `out` could not be written.
int RunMergeCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
                    const MergeCommandWorld& world);

}  // namespace varnick
