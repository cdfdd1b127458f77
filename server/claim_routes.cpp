/*
 * Lets one device at a time hold a hole, with one row per hole in the claims table. take and
 * giveBack each do their claim reads and writes in one transaction and send the answer after it,
 * while the functions that end claims work on the database handed to them. A hole goes to
 * repullHole when its claim is newly taken, returned or ended, but not when it is renewed.
 */
#include "server/claim_routes.h"

#include "server/crypto.h"
#include "server/database.h"
#include "server/http.h"
#include "server/server_context.h"

#include "server/sync_routes.h"

#include <ctime>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <vector>

namespace server {
namespace {

// In seconds. A claim taken at 1000 ends at 1900, and since take looks for expires_at > now, the
// hole is free again at 1900 itself.
constexpr std::int64_t claimLifetime = 900;

void createClaimsTable(SQLite::Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS claims (location_uuid TEXT PRIMARY KEY, uuid TEXT NOT NULL, "
            "device_uuid TEXT NOT NULL, expires_at INTEGER NOT NULL)");
}

// Ends the claims whose device `devices` (a query with one parameter) names.
void endClaimsOf(SQLite::Database& db, const std::string& devices, const std::string& key)
{
    // The tools of the command line may run on a folder whose server never made the table.
    createClaimsTable(db);
    // The text of devices becomes part of the SQL and has to hold exactly one placeholder, for
    // key; both statements here use it.
    SQLite::Statement held(db, "SELECT location_uuid FROM claims WHERE device_uuid IN (" + devices + ")");
    held.bind(1, key);
    std::vector<std::string> holes;
    while (held.executeStep())
        holes.push_back(held.getColumn(0).getString());
    // Uses the list read above, since after the delete the table no longer tells which holes were
    // held.
    for (const std::string& hole : holes)
        repullHole(db, hole);
    SQLite::Statement release(db, "DELETE FROM claims WHERE device_uuid IN (" + devices + ")");
    release.bind(1, key);
    release.exec();
}

void take(ServerContext& context, const Request& req, Response& res)
{
    const Principal caller = authenticate(context, req);
    const std::string hole = req.matches[1];
    const std::int64_t now = nowSeconds();
    Json answer;
    int status = 200;
    context.db.transaction([&](SQLite::Database& db) {
        requireHole(db, hole);
        // The left join keeps a claim whose device has no row, which is then named 'another
        // device'. An expired claim is not found here, though its row may still be there.
        SQLite::Statement held(db, "SELECT c.device_uuid, c.expires_at, COALESCE(d.name, 'another device') FROM claims c "
                                   "LEFT JOIN devices d ON d.uuid = c.device_uuid WHERE c.location_uuid = ? AND c.expires_at > ?");
        held.bind(1, hole);
        held.bind(2, static_cast<int64_t>(now));
        const bool heldBefore = held.executeStep();
        // The caller's own live claim passes this test and is renewed below.
        if (heldBefore && held.getColumn(0).getString() != caller.deviceUuid) {
            status = 409;
            answer = {{"error", "claim_held"},
                      {"message", "Another device is editing this hole."},
                      {"held_by_device", held.getColumn(2).getString()},
                      {"expires_at", isoUtc(held.getColumn(1).getInt64())}};
            return;
        }
        const std::string uuid = randomUuid();
        // The row of a renewed or an expired claim conflicts on the hole and is overwritten, so a
        // renewal also changes the claim's uuid.
        SQLite::Statement put(db, "INSERT INTO claims (location_uuid, uuid, device_uuid, expires_at) VALUES (?, ?, ?, ?) "
                                  "ON CONFLICT (location_uuid) DO UPDATE SET uuid = excluded.uuid, "
                                  "device_uuid = excluded.device_uuid, expires_at = excluded.expires_at");
        put.bind(1, hole);
        put.bind(2, uuid);
        put.bind(3, caller.deviceUuid);
        put.bind(4, static_cast<int64_t>(now + claimLifetime));
        put.exec();
        // Other devices learn of the new hold when they next pull the hole.
        if (!heldBefore)
            repullHole(db, hole);
        answer = {{"uuid", uuid}, {"expires_at", isoUtc(now + claimLifetime)}};
    });
    sendJson(res, status, answer);
}

void giveBack(ServerContext& context, const Request& req, Response& res)
{
    const Principal caller = authenticate(context, req);
    const std::string hole = req.matches[1];
    context.db.transaction([&](SQLite::Database& db) {
        requireHole(db, hole);
        // Matching the device too leaves another device's claim alone; exec then returns 0 and
        // repullHole is not called.
        SQLite::Statement drop(db, "DELETE FROM claims WHERE location_uuid = ? AND device_uuid = ?");
        drop.bind(1, hole);
        drop.bind(2, caller.deviceUuid);
        if (drop.exec() > 0)
            repullHole(db, hole);
    });
    sendJson(res, 200, Json::object());
}

} // namespace

void registerClaimRoutes(Routes& routes, ServerContext& context)
{
    // The table has to exist before the first request reaches take or giveBack.
    context.db.transaction(createClaimsTable);
    const std::string path = "/api/v1/locations/([0-9A-Za-z-]{1,64})/claim";
    routes.add("POST", path, [&context](const auto& req, auto& res) { take(context, req, res); }, signedIn());
    routes.add("DELETE", path, [&context](const auto& req, auto& res) { giveBack(context, req, res); }, signedIn());
}

void endDeviceClaims(SQLite::Database& db, const std::string& deviceUuid)
{
    endClaimsOf(db, "?", deviceUuid);
}

void endUserClaims(SQLite::Database& db, const std::string& userUuid)
{
    // The devices are looked up when this runs, so their rows must still be there under this user.
    endClaimsOf(db, "SELECT uuid FROM devices WHERE user_uuid = ?", userUuid);
}

} // namespace server
