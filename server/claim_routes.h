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
// Claims end early with their device's session (sign-out) and with their user's access.
#include <string>

namespace SQLite {
class Database;
}

namespace server {

class Routes;
struct ServerContext;

void registerClaimRoutes(Routes& routes, ServerContext& context);

// Ends the claims of the device `deviceUuid`, or of every device of the user `userUuid`,
// at once: other devices may take the holes, and learn that they are free when they next
// pull them. Runs inside the caller's transaction.
void endDeviceClaims(SQLite::Database& db, const std::string& deviceUuid);
void endUserClaims(SQLite::Database& db, const std::string& userUuid);

} // namespace server
