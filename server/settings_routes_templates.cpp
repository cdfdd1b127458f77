/*
 * Keeps the workspace's log templates as one JSON list in the settings, each template carrying its
 * current fields and a map of the documents of its versions. Creating and changing both pass
 * through templateBody, and the document is then stamped with the template's uuid and version
 * number before it enters the map. A change adds a version beside the earlier ones, while a
 * deletion drops the template with its whole map. Reads and writes work on the full list inside
 * one transaction or asAdmin callback.
 */
#include "server/settings_routes_internal.h"

#include "server/crypto.h"
#include "server/database.h"
#include "server/input_limits.h"
#include "server/server_context.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace server::settings_internal {

namespace {

// Answers carry this short form, without the "versions" map, so their size does not grow with the
// stored documents. The five keys must be present in `t`, as it is const and operator[] adds
// nothing.
Json listed(const Json& t)
{
    return Json {{"uuid", t["uuid"]}, {"name", t["name"]}, {"base_key", t["base_key"]}, {"version", t["version"]},
                 {"options", t["options"]}};
}

// A version's document names the template it belongs to and its version, so that the
// sheets printed with it say which they were printed with.
Json stamped(Json document, const std::string& uuid, long long version)
{
    // Overwrites any key and version the client put in its document, so an edited copy of version
    // 2 sent back as version 3 does not keep the old number.
    document["key"] = uuid;
    document["version"] = version;
    return document;
}

// The checked body of a new template or version.
Json templateBody(const Json& body)
{
    Fields fields(body);
    const std::string name = fields.text("name");
    const std::string baseKey = fields.optionalText("base_key");
    limitTexts(fields, "name", name, maxAdminNameLength);
    limitTexts(fields, "base_key", baseKey, maxAdminNameLength);
    if (!body.contains("document") || !body["document"].is_object())
        fields.fail("document", "The document must be a template object.");
    else if (body["document"].dump().size() > maxAdminDocumentBytes)
        fields.fail("document", "The document is larger than " + std::to_string(maxAdminDocumentBytes / 1024) + " KB.");
    else
        limitTexts(fields, "document", body["document"], maxAdminTextLength);
    if (body.contains("options") && !body["options"].is_object())
        fields.fail("options", "The options must be an object.");
    else if (body.contains("options"))
        limitTexts(fields, "options", body["options"], maxAdminTextLength);
    fields.check();
    // Left-out fields get defaults here for a PUT as well: a change sent without base_key or
    // options sets them to "as1726" and {}, and does not keep the template's earlier values.
    return Json {{"name", name}, {"base_key", baseKey.empty() ? "as1726" : baseKey}, {"document", body["document"]},
                 {"options", body.value("options", Json::object())}};
}

} // namespace

void registerTemplates(Routes& routes, ServerContext& context)
{
    routes.add("GET", "/api/v1/log-templates", [&context](const auto& req, auto& res) {
        const Principal caller = authenticate(context, req);
        Json answer;
        context.db.transaction([&](SQLite::Database& db) {
            Json list = Json::array();
            for (const Json& t : setting(db, "workspace_templates", Json::array()))
                list.push_back(listed(t));
            answer = Json {{"templates", list}, {"can_edit", isAdmin(db, caller.userUuid)}};
        });
        sendJson(res, 200, answer);
    });
    routes.add("POST", "/api/v1/log-templates", [&context](const auto& req, auto& res) {
        Json made;
        asAdmin(context, req, [&](SQLite::Database& db, const Json& request) {
            const Json body = templateBody(request);
            Json all = setting(db, "workspace_templates", Json::array());
            const std::string uuid = randomUuid();
            // The map's keys are version numbers as text, because JSON object keys are strings;
            // "1" here must agree with the number in "version".
            made = Json {{"uuid", uuid}, {"name", body["name"]}, {"base_key", body["base_key"]}, {"version", 1},
                         {"options", body["options"]}, {"versions", Json {{"1", stamped(body["document"], uuid, 1)}}}};
            all.push_back(made);
            store(db, "workspace_templates", all);
            publish(db);
        });
        sendJson(res, 201, Json {{"template", listed(made)}});
    });
    routes.add("PUT", "/api/v1/log-templates/" + uuidPattern, [&context](const auto& req, auto& res) {
        const std::string uuid = lower(req.matches[1]);
        Json changed;
        asAdmin(context, req, [&](SQLite::Database& db, const Json& request) {
            const Json body = templateBody(request);
            Json all = setting(db, "workspace_templates", Json::array());
            for (Json& t : all)
                if (t["uuid"] == uuid) {
                    // The next number comes from the stored entry, not from the client. A template
                    // at version 3 becomes version 4, and its document is added under "4" while
                    // "1" to "3" stay as they were.
                    const long long version = t.value("version", 1LL) + 1;
                    t["name"] = body["name"];
                    t["base_key"] = body["base_key"];
                    t["options"] = body["options"];
                    t["version"] = version;
                    t["versions"][std::to_string(version)] = stamped(body["document"], uuid, version);
                    changed = t;
                }
            if (changed.is_null())
                throw HttpError(404, "not_found", "The workspace has no such template.");
            store(db, "workspace_templates", all);
            publish(db);
        });
        sendJson(res, 200, Json {{"template", listed(changed)}});
    });
    routes.add("DELETE", "/api/v1/log-templates/" + uuidPattern, [&context](const auto& req, auto& res) {
        const std::string uuid = lower(req.matches[1]);
        asAdmin(context, req, [&](SQLite::Database& db, const Json&) {
            Json all = setting(db, "workspace_templates", Json::array());
            Json kept = Json::array();
            for (const Json& t : all)
                if (t["uuid"] != uuid)
                    kept.push_back(t);
            // Equal sizes mean that nothing was left out, so no template had this uuid and the
            // list is not stored.
            if (kept.size() == all.size())
                throw HttpError(404, "not_found", "The workspace has no such template.");
            store(db, "workspace_templates", kept);
            publish(db);
        });
        sendJson(res, 200, Json::object());
    });
}

} // namespace server::settings_internal
