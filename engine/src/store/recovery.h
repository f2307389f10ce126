// What is done with a journal: rolling back the merge it describes, and
// finishing at the start of a session whatever a merge or an undo that was
// cut off left behind.
#pragma once

#include <string>

#include "journal.h"
#include "varnick/engine.h"
#include "varnick/file_system.h"
#include "varnick/result.h"

namespace varnick {

class Session;

// Puts every file the journal names back as it was before the merge,
// through the session's folders. It first checks that it can (every file
// it appended to is still at least as long as before) and changes nothing
// when it can't. Running it again after it was cut off finishes the job.
// It does not remove the journal.
Status RollBack(Session& session, const Journal& journal);

// Puts the last-update file back as the journal says it was before the
// merge; left alone when it already is.
Status RestoreLastUpdate(Session& session, const Journal& journal);

// What a journal left in the session's Dorvane folder describes, rolled
// back, and the journal removed; the caller holds the merge lock. A journal
// is a merge that was cut off; an undo journal an undo that was. Sets the
// session's notice (and, for an undo, what it undid).
Status FinishInterrupted(Session& session);

}  // namespace varnick
