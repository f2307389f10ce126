/*
 * Switches SIGPIPE and SIGXFSZ to ignored, so the write itself fails with an error, and back to
 * their default actions.
 */
#include "varnick/engine.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace varnick {

void ReportFailedWritesInsteadOfSignals() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void RestoreWriteSignals() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_DFL);
  std::signal(SIGXFSZ, SIG_DFL);
#endif
}

}  // namespace varnick
