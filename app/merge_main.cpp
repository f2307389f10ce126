// varnick-merge: merges transit files without a window, for scheduled daily
// merges and for catching up on days that were missed.
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "merge_command.h"
#include "varnick/file_system.h"
#include "varnick/engine.h"

namespace {

bool StandardErrorIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  varnick::AllowManyOpenFiles();
  varnick::ReportFailedWritesInsteadOfSignals();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const varnick::MergeCommandWorld world{
      .home = [] { return varnick::DefaultDriveC(); },
      .showProgress = StandardErrorIsTerminal(),
  };
  return varnick::RunMergeCommand(arguments, std::cout, std::cerr, world);
}
