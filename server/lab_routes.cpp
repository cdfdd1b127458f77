#include "server/lab_routes.h"

#include "server/database.h"
#include "server/http.h"
#include "server/server_context.h"
#include "server/sync_routes.h"

#include <SQLiteCpp/Database.h>
#include <httplib.h>

namespace server {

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
