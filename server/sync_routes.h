#pragma once
// Sync: the workspace's rows, pushed and pulled by every device, and its reference data.
//
//   POST /api/v1/sync/push {"operations": [...]} (bearer token)
//       → 200 {"results": [verdict per operation, in order]}. Each row keeps a server id
//         and a version (1 on create, one more per change). An update or delete whose
//         "base_version" is not the row's version gets "conflict" with "server_record"
//         and "server_version", and so does an update without "base_version" of a
//         row deleted on the server; a create of a uuid the server holds "conflict" with
//         "reason" "identifier_taken", and so does a new hole whose trimmed identifier
//         another live hole of its investigation has, case aside (with a "message" and
//         no server copy); a change to a hole whose copy has "is_locked" true, or to a
//         row below it, "rejected_locked" with a "message", unless it unlocks the hole
//         ("is_locked" false; "is_locked" true keeps it locked and refused), and so is
//         deleting its investigation or project or moving its investigation to another
//         project; a change to a hole that another device's live claim holds, or to a row
//         below it, or such a delete or move of what holds it,
//         "rejected_locked" with "reason" "held_elsewhere", "held_by_device" (the holder's
//         name) and a "message", unless it locks or unlocks the hole; a change of
//         "is_locked" by anyone but a workspace administrator, a change the server cannot
//         place (a kind of row the program does not sync, a record whose hole the server
//         does not hold), a "base_version" that is not a whole number, one whose
//         attributes nest deeper than `maxAttributeDepth` and one without a text
//         "client_operation_id" "rejected_validation" with "errors". None of these is
//         applied; every operation gets exactly one verdict.
//         An operation id the server has answered before gets the same verdict again
//         and changes nothing, so a batch resent after a lost answer is applied once.
//   GET /api/v1/sync/pull[?since=<cursor>] (bearer token)
//       → 200 {"jobs", "projects", "investigations" (each with its project's "uuid",
//         "number" and "name" under "project"), "locations" (each with its "records"
//         by record type, "photos" and "references"), "claims" (the live claims of those
//         holes: "uuid", "subject_id", "device_uuid", "device_name", "expires_at"),
//         "desktop_sections", "dcp_tests", "server_time"}: every live row without a cursor, else the rows changed after it
//         (deleted ones with "deleted_at"). "server_time" is the next cursor.
//   GET /api/v1/sync/bootstrap (bearer token; "If-None-Match" optional)
//       → 200 the reference document with an "ETag", or 304 without a body when the
//         entity tag matches. The session's start-up probe asks with "\"none\"".
//
// Faults for tests, only when the environment variable DRELK_TEST_FAULTS is "1":
//   POST /api/v1/test/faults {"endpoint": "push"|"pull"|"storage", "action": "status500"|
//       "delay"|"drop"|"exit_before"|"exit_after", "skip": n, "count": n, "delay_ms": ms}
//       The next `count` (default 1) requests of the endpoint after `skip` (default 0)
//       answer 500, wait `delay_ms` first, drop the connection half-way through the
//       answer, or end the server process before or after doing their work.
#include "server/http.h"

#include <string>

namespace SQLite {
class Database;
}

namespace server {

class Routes;
struct ServerContext;

void registerSyncRoutes(Routes& routes, ServerContext& context);

// Storing a row the way a push does, for the media commit: creates or updates the row
// `uuid` of `subjectType` under `parentUuid` with `attributes` laid over it; gives the
// stored object. Runs inside the caller's transaction. A row of a locked hole, or (for a
// `deviceUuid` storing it) of a hole another device holds, is refused with 409 "locked"
// or "held_elsewhere"; other refusals of the push are 422.
Json storeSyncRow(SQLite::Database& db, const std::string& subjectType, const std::string& uuid,
                  const std::string& parentUuid, const Json& attributes, const std::string& deviceUuid = {});

// Sends the hole `uuid` again at every device's next pull, with its claims, so that a hold
// taken or given back reaches the devices that know the hole.
void repullHole(SQLite::Database& db, const std::string& uuid);

// Throws 404 "not_found" unless the hole `uuid` is one of the server's live rows.
void requireHole(SQLite::Database& db, const std::string& uuid);

// The fault set up for `endpoint`, acted on before the handler's work ("before") and
// after it ("after"). Gives true when the request must end at once (an answer is set).
enum class FaultStage { Before, After };
bool injectFault(const std::string& endpoint, FaultStage stage, Response& res);

} // namespace server
