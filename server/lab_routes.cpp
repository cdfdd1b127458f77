#include "server/lab_routes.h"

#include "server/http.h"
#include "server/server_context.h"

#include <httplib.h>

namespace server {

void registerLabRoutes(Routes& routes, ServerContext& context)
{
    routes.add("GET", "/api/v1/locations/([0-9A-Za-z-]{1,64})/lab-results", [&context](const auto& req, auto& res) {
        authenticate(context, req);
        sendJson(res, 200, Json {{"samples", Json::object()}});
    });
}

} // namespace server
