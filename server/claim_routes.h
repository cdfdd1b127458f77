#pragma once
// Claims on holes (by the hole's uuid), held by one device at a time for 15 minutes.
//
//   POST   /api/v1/locations/{uuid}/claim (bearer token)
//       → 200 {"uuid", "expires_at"}: taken or renewed by the caller's device;
//         409 {"error", "message", "held_by_device", "expires_at"} while another device
//         holds a claim that has not expired.
//   DELETE /api/v1/locations/{uuid}/claim (bearer token)
//       → 200 {}: the caller's claim is returned (nothing to return is no error); a
//         claim of another device stays.
// A hole the server does not hold (never pushed, or deleted) answers 404 "not_found".

namespace server {

class Routes;
struct ServerContext;

void registerClaimRoutes(Routes& routes, ServerContext& context);

} // namespace server
