#pragma once
// A server put back from a backup lacks changes this device had sent or pulled. Given the
// server's whole pull answer, every row of the program's tables that the server once held
// and now lacks, or holds at an older version, is queued again whole and marked changed
// (so the pull that follows keeps it and the next push sends it), parents before their
// rows; photos and field sheets the server lacks are uploaded again from their stored
// images. Runs on the database worker inside the pull's transaction.

#include "core/src/json_fwd.h"

namespace kit {
class Connection;
class MutationQueue;
}

namespace drelk {

void resendWhatServerLacks(kit::Connection& c, const kit::Json& pull, const kit::MutationQueue& queue);

} // namespace drelk
