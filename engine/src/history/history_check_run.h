// The check of a whole data folder within a session already open: a repair
// checks and then rewrites under one hold of the merge lock.
#pragma once

#include "session.h"
#include "varnick/history_check.h"

namespace varnick {

// CheckHistories in `session`, opened (and what was interrupted finished)
// by the caller, who tells its notice.
HistoryCheckRunResult CheckHistoriesIn(Session& session, const EngineContext& context,
                                       const HistoryCheckRequest& request, const HistoryCheckSink& sink);

}  // namespace varnick
