#pragma once
// Laboratory results of a hole's samples.
//
//   GET /api/v1/locations/{uuid}/lab-results (bearer token)
//       → 200 {"samples": {sample uuid: [result, ...]}}; the local server keeps no
//         laboratory results of its own, so the map is empty. A hole the server does
//         not hold answers 404 "not_found".

namespace server {

class Routes;
struct ServerContext;

void registerLabRoutes(Routes& routes, ServerContext& context);

} // namespace server
