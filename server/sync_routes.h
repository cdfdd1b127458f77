#pragma once
// Sync: the workspace's reference data.
//
//   GET /api/v1/sync/bootstrap (bearer token; "If-None-Match" optional)
//       → 200 the reference document with an "ETag", or 304 without a body when the
//         entity tag matches. The session's start-up probe asks with "\"none\"".

namespace server {

class Routes;
struct ServerContext;

void registerSyncRoutes(Routes& routes, ServerContext& context);

} // namespace server
