/*
 * Takes any interrupted run as recovered: returns true without touching anything.
 */
#include "varnick/engine.h"

namespace varnick {

bool RecoverInterruptedRun(const Locations&, std::string*) { return true; }

}  // namespace varnick
