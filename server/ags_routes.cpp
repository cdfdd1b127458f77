#include "server/ags_routes.h"

#include "server/ags_check.h"
#include "server/http.h"
#include "server/server_context.h"

#include <httplib.h>

namespace server {

void registerAgsRoutes(Routes& routes, ServerContext& context)
{
    routes.add("POST", "/api/v1/ags/check", [&context](const auto& req, auto& res) {
        authenticate(context, req);
        // The text is far larger than other JSON bodies: the server's own body bound holds it.
        const Json body = Json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object())
            throw HttpError(400, "invalid_json", "The request body must be a JSON object.");
        const auto text = body.find("text");
        if (text == body.end() || !text->is_string()) {
            Fields fields(body);
            fields.fail("text", "The text field is required.");
            fields.check();
        }
        sendJson(res, 200, checkAgsText(text->get_ref<const std::string&>()));
    });
}

} // namespace server
