// varnick-merge run in this process, with what it wrote captured.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "merge_command.h"

namespace varnick::testing {

struct CommandOutcome {
  int status;
  std::string out;
  std::string err;
};

inline CommandOutcome RunCommand(const std::vector<std::string>& arguments, const MergeCommandWorld& world) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunMergeCommand(arguments, out, err, world);
  return {status, out.str(), err.str()};
}

// The same with --root naming `root`, then `arguments`.
inline CommandOutcome RunCommandIn(const std::filesystem::path& root, std::vector<std::string> arguments,
                                   const MergeCommandWorld& world) {
  arguments.insert(arguments.begin(), {"--root", root.string()});
  return RunCommand(arguments, world);
}

}  // namespace varnick::testing
