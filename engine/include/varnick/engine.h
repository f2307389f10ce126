// The merge engine's public interface: everything the windows and the
// command-line merge need, one header per part of the engine. Plain C++20,
// no Qt.
#pragma once

#include "varnick/file_system.h"
#include "varnick/finding.h"
#include "varnick/merge.h"
#include "varnick/result.h"
#include "varnick/store.h"
#include "varnick/text.h"
#include "varnick/transit_date.h"
#include "varnick/write_signals.h"
