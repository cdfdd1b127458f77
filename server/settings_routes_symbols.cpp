/*
 * Serves the workspace's symbol catalogue and its project types, each held as one JSON value in
 * the settings. A symbol change runs inside the asAdmin callback: the stored list is read,
 * symbolBody checks the request against it, and the whole list is stored and published. The
 * success answer is sent only after that callback returns. Project types are replaced as one
 * value, with no merging.
 */
#include "server/settings_routes_internal.h"

#include "server/crypto.h"
#include "server/database.h"
#include "server/input_limits.h"
#include "server/server_context.h"
#include "server/workspace_resources.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <regex>

namespace server::settings_internal {

namespace {

// The checked symbol; `existing` is the stored one of a modification.
Json symbolBody(const Json& body, const Json& all, const Json* existing)
{
    Fields fields(body);
    // A modification keeps the stored code whatever the body sends, so a PUT cannot rename it.
    const std::string code = existing ? (*existing)["code"].get<std::string>() : fields.text("code");
    limitTexts(fields, "name", fields.text("name"), maxAdminNameLength);
    limitTexts(fields, "symbol", body, maxAdminTextLength);
    static const std::regex codeRule("^[a-z0-9_-]{1,40}$");
    // Skipped for a modification, as the symbol's own entry in `all` would make its unchanged code
    // look taken. For a new symbol "sand_2" fits the rule, while "Sand 2" fails on the capital and
    // the space.
    if (!existing && !fields.failed("code")) {
        if (!std::regex_match(code, codeRule))
            fields.fail("code", "Use 1–40 lowercase letters, numbers, _ or -.");
        for (const Json& s : all)
            if (s.value("code", "") == code)
                fields.fail("code", "That code is taken.");
    }
    if (body.contains("recipe") && !body["recipe"].is_object())
        fields.fail("recipe", "The recipe must be an object.");
    fields.check();
    // Other keys of the body are kept as sent, a uuid among them, so callers set the uuid after
    // this returns.
    Json symbol = body;
    symbol["code"] = code;
    return symbol;
}

} // namespace

void registerSymbols(Routes& routes, ServerContext& context)
{
    routes.add("GET", "/api/v1/material-symbols", [&context](const auto& req, auto& res) {
        const Principal caller = authenticate(context, req);
        Json answer;
        context.db.transaction([&](SQLite::Database& db) {
            answer = Json {{"catalogue", Json {{"patterns", setting(db, "workspace_symbols", Json::array())}}},
                           {"standard_symbols", workspaceResources().standardSymbols},
                           {"can_edit", isAdmin(db, caller.userUuid)}};
        });
        sendJson(res, 200, answer);
    });
    routes.add("POST", "/api/v1/material-symbols", [&context](const auto& req, auto& res) {
        Json made;
        asAdmin(context, req, [&](SQLite::Database& db, const Json& body) {
            Json all = setting(db, "workspace_symbols", Json::array());
            made = symbolBody(body, all, nullptr);
            made["uuid"] = randomUuid();
            all.push_back(made);
            store(db, "workspace_symbols", all);
            publish(db);
        });
        sendJson(res, 201, Json {{"symbol", made}});
    });
    routes.add("PUT", "/api/v1/material-symbols/" + uuidPattern, [&context](const auto& req, auto& res) {
        const std::string uuid = lower(req.matches[1]);
        Json changed;
        asAdmin(context, req, [&](SQLite::Database& db, const Json& body) {
            Json all = setting(db, "workspace_symbols", Json::array());
            for (Json& s : all)
                if (s.value("uuid", "") == uuid) {
                    // The result is a separate value, so the old entry is no longer needed when s
                    // is overwritten. The entry is replaced whole: a key left out of the request
                    // is gone, apart from code and uuid.
                    changed = symbolBody(body, all, &s);
                    changed["uuid"] = uuid;
                    s = changed;
                }
            if (changed.is_null())
                throw HttpError(404, "not_found", "The workspace has no such symbol.");
            store(db, "workspace_symbols", all);
            publish(db);
        });
        sendJson(res, 200, Json {{"symbol", changed}});
    });
}

void registerProjectTypes(Routes& routes, ServerContext& context)
{
    routes.add("PUT", "/api/v1/ground-log/project-types", [&context](const auto& req, auto& res) {
        asAdmin(context, req, [&](SQLite::Database& db, const Json& body) {
            Fields fields(body);
            // The contains() test comes first because operator[] on a const Json needs the key to
            // exist.
            if (!body.contains("types") || !(body["types"].is_null() || body["types"].is_object()))
                fields.fail("types", "The types must be an object or null.");
            else
                limitTexts(fields, "types", body["types"], maxAdminNameLength);
            fields.check();
            store(db, "workspace_project_types", body["types"]);
            publish(db);
        });
        sendJson(res, 200, Json::object());
    });
}

} // namespace server::settings_internal
