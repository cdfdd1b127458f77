#pragma once
// Lets what a step started run to its end: the events already queued, then round trips
// through the database's one worker, each answered after every call queued before it; a
// few rounds cover results that queue further calls (a watch's reload, a pass of the claim
// keeper). Bound by the work, not by time, so a loaded machine waits longer.

#include "core/src/db/database.h"
#include "tests/core/src/await_task.h"
#include "tests/support/settle.h"

namespace testing_support {

inline void drain(kit::Database& db)
{
    for (int round = 0; round < 4; ++round) {
        runQueued();
        awaitTask(db.call([](kit::Connection&) {}));
    }
    runQueued();
}

} // namespace testing_support
