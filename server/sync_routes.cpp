#include "server/sync_routes.h"

#include "server/crypto.h"
#include "server/database.h"
#include "server/http.h"
#include "server/server_context.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <httplib.h>

namespace server {
namespace {

void bootstrap(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    authenticate(context, req);
    std::string document = "{}";
    context.db.transaction([&](SQLite::Database& db) {
        SQLite::Statement query(db, "SELECT value FROM settings WHERE key = 'reference'");
        if (query.executeStep())
            document = query.getColumn(0).getString();
    });
    const std::string etag = "\"" + sha256Hex(document).substr(0, 32) + "\"";
    res.set_header("ETag", etag);
    if (req.get_header_value("If-None-Match") == etag) {
        res.status = 304;
        return;
    }
    res.status = 200;
    res.set_content(document, "application/json; charset=utf-8");
}

} // namespace

void registerSyncRoutes(Routes& routes, ServerContext& context)
{
    routes.add("GET", "/api/v1/sync/bootstrap", [&context](const auto& req, auto& res) { bootstrap(context, req, res); });
}

} // namespace server
