#include "server/lab_routes.h"

#include "server/database.h"
#include "server/http.h"
#include "server/server_context.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <httplib.h>

namespace server {

void requireHole(SQLite::Database& db, const std::string& uuid)
{
    SQLite::Statement query(db, "SELECT 1 FROM sync_rows WHERE uuid = ? AND subject_type = 'geo_subsurface_locations' "
                                "AND deleted = 0");
    query.bind(1, uuid);
    if (!query.executeStep())
        throw HttpError(404, "not_found", "The server holds no such hole.");
}

void registerLabRoutes(Routes& routes, ServerContext& context)
{
    routes.add("GET", "/api/v1/locations/([0-9A-Za-z-]{1,64})/lab-results", [&context](const auto& req, auto& res) {
        authenticate(context, req);
        const std::string hole = req.matches[1];
        context.db.transaction([&](SQLite::Database& db) { requireHole(db, hole); });
        sendJson(res, 200, Json {{"samples", Json::object()}});
    });
}

} // namespace server
