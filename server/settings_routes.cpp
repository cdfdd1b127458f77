#include "server/settings_routes.h"

#include "server/crypto.h"
#include "server/database.h"
#include "server/http.h"
#include "server/server_context.h"
#include "server/workspace_resources.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <httplib.h>

#include <algorithm>
#include <regex>
#include <set>

namespace server {

namespace {

const std::string uuidPattern = "([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})";

const std::vector<std::string> standardDefectTypes {
    "bedding", "joint", "shear", "fault", "seam", "fracture_zone", "crushed_zone", "extremely_weathered_zone",
    "extremely_weathered_seam", "core_loss", "handling_break", "drilling_break", "other"};
const std::vector<std::string> weatheringGrades {"RS", "XW", "DW", "HW", "MW", "SW", "FR"};

void createSchema(SQLite::Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS workspace_admins (email TEXT PRIMARY KEY)");
}

std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

Json setting(SQLite::Database& db, const std::string& key, Json fallback)
{
    SQLite::Statement query(db, "SELECT value FROM settings WHERE key = ?");
    query.bind(1, key);
    if (!query.executeStep())
        return fallback;
    Json value = Json::parse(query.getColumn(0).getString(), nullptr, false);
    return value.is_discarded() ? fallback : value;
}

void store(SQLite::Database& db, const std::string& key, const Json& value)
{
    SQLite::Statement upsert(db, "INSERT INTO settings (key, value) VALUES (?, ?) "
                                 "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    upsert.bind(1, key);
    upsert.bind(2, value.dump());
    upsert.exec();
}

bool isAdmin(SQLite::Database& db, const std::string& userUuid)
{
    SQLite::Statement query(db, "SELECT 1 FROM workspace_admins a JOIN users u ON u.email = a.email WHERE u.uuid = ?");
    query.bind(1, userUuid);
    return query.executeStep();
}

// Runs `work` for a caller who may change the settings; 403 for anyone else.
void asAdmin(ServerContext& context, const httplib::Request& req, const std::function<void(SQLite::Database&)>& work)
{
    const Principal caller = authenticate(context, req);
    context.db.transaction([&](SQLite::Database& db) {
        if (!isAdmin(db, caller.userUuid))
            throw HttpError(403, "forbidden", "Only a workspace administrator can change this.");
        work(db);
    });
}

// A key made from a label: lower-case letters, digits and "_", not among `taken`.
std::string keyFor(const std::string& label, const std::set<std::string>& taken)
{
    std::string base;
    for (unsigned char c : label) {
        if (std::isalnum(c))
            base += static_cast<char>(std::tolower(c));
        else if (!base.empty() && base.back() != '_')
            base += '_';
    }
    while (!base.empty() && base.back() == '_')
        base.pop_back();
    if (base.empty())
        base = "field";
    std::string key = base;
    for (int n = 2; taken.contains(key); ++n)
        key = base + "_" + std::to_string(n);
    return key;
}

// The reference document with the workspace settings laid over it, other keys kept.
void publish(SQLite::Database& db)
{
    Json reference = setting(db, "reference", Json::object());
    if (!reference.is_object())
        reference = Json::object();

    Json templates = Json::array();
    for (const Json& t : setting(db, "workspace_templates", Json::array()))
        templates.push_back(Json {{"uuid", t["uuid"]}, {"name", t["name"]}, {"base_key", t["base_key"]},
                                  {"version", t["version"]}, {"versions", t["versions"]}});
    reference["log_templates"] = templates;

    const Json sheet = setting(db, "workspace_sheet_settings", Json::object());
    Json logging = reference.contains("borehole_logging") && reference["borehole_logging"].is_object()
        ? reference["borehole_logging"] : Json::object();
    logging["ground_log_template"] = sheet.value("template", "as1726");
    logging["ground_log_footnote"] = sheet.value("footnote", "");
    logging["ground_log_sample_codes"] = sheet.value("sample_codes", Json::object());
    logging["ground_log_codes"] = sheet.value("codes", Json::object());
    logging["ground_log_placeholders"] = sheet.value("placeholders", Json::array());
    logging["ground_log_header_fields"] = sheet.value("header_fields", Json::array());
    logging["ground_log_defect_types"] = sheet.value("defect_types", Json::array());
    reference["borehole_logging"] = logging;

    Json patterns = Json::array();
    for (const Json& symbol : setting(db, "workspace_symbols", Json::array()))
        if (symbol.value("is_active", true) != false)
            patterns.push_back(symbol);
    reference["ground_patterns"] = patterns;

    const Json types = setting(db, "workspace_project_types", nullptr);
    if (types.is_object())
        reference["project_types"] = types;
    else
        reference.erase("project_types");
    store(db, "reference", reference);
}

// --- log templates ---

Json listed(const Json& t)
{
    return Json {{"uuid", t["uuid"]}, {"name", t["name"]}, {"base_key", t["base_key"]}, {"version", t["version"]},
                 {"options", t["options"]}};
}

// A version's document names the template it belongs to and its version, so that the
// sheets printed with it say which they were printed with.
Json stamped(Json document, const std::string& uuid, long long version)
{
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
    if (!body.contains("document") || !body["document"].is_object())
        fields.fail("document", "The document must be a template object.");
    if (body.contains("options") && !body["options"].is_object())
        fields.fail("options", "The options must be an object.");
    fields.check();
    return Json {{"name", name}, {"base_key", baseKey.empty() ? "as1726" : baseKey}, {"document", body["document"]},
                 {"options", body.value("options", Json::object())}};
}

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
        const Json request = readJsonObject(req);
        Json made;
        asAdmin(context, req, [&](SQLite::Database& db) {
            const Json body = templateBody(request);
            Json all = setting(db, "workspace_templates", Json::array());
            const std::string uuid = randomUuid();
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
        const Json request = readJsonObject(req);
        Json changed;
        asAdmin(context, req, [&](SQLite::Database& db) {
            const Json body = templateBody(request);
            Json all = setting(db, "workspace_templates", Json::array());
            for (Json& t : all)
                if (t["uuid"] == uuid) {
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
        asAdmin(context, req, [&](SQLite::Database& db) {
            Json all = setting(db, "workspace_templates", Json::array());
            Json kept = Json::array();
            for (const Json& t : all)
                if (t["uuid"] != uuid)
                    kept.push_back(t);
            if (kept.size() == all.size())
                throw HttpError(404, "not_found", "The workspace has no such template.");
            store(db, "workspace_templates", kept);
            publish(db);
        });
        sendJson(res, 200, Json::object());
    });
}

// --- log sheet settings ---

Json arrayOf(const Json& value) { return value.is_array() ? value : Json::array(); }
Json objectOf(const Json& value) { return value.is_object() ? value : Json::object(); }

void registerSheetSettings(Routes& routes, ServerContext& context)
{
    routes.add("GET", "/api/v1/log-sheet-settings", [&context](const auto& req, auto& res) {
        const Principal caller = authenticate(context, req);
        const WorkspaceResources& resources = workspaceResources();
        Json answer;
        context.db.transaction([&](SQLite::Database& db) {
            const Json sheet = setting(db, "workspace_sheet_settings", Json::object());
            Json templates = resources.templateNames;
            for (const Json& t : setting(db, "workspace_templates", Json::array()))
                templates[t["uuid"].get<std::string>()] = t["name"];
            answer = Json {
                {"sample_codes", objectOf(sheet.value("sample_codes", Json::object()))},
                {"default_sample_codes", resources.defaultSampleCodes},
                {"footnote", sheet.value("footnote", "")},
                {"placeholders", arrayOf(sheet.value("placeholders", Json::array()))},
                {"templates", templates},
                {"template", sheet.value("template", "as1726")},
                {"codes", objectOf(sheet.value("codes", Json::object()))},
                {"code_values", Json {{"defect", standardDefectTypes}, {"weathering", weatheringGrades}}},
                {"defect_type_values", standardDefectTypes},
                {"defect_types", arrayOf(sheet.value("defect_types", Json::array()))},
                {"header_fields", arrayOf(sheet.value("header_fields", Json::array()))},
                {"can_edit", isAdmin(db, caller.userUuid)},
            };
        });
        sendJson(res, 200, answer);
    });
    routes.add("PUT", "/api/v1/log-sheet-settings", [&context](const auto& req, auto& res) {
        const Json body = readJsonObject(req);
        Fields fields(body);
        const auto kind = [&](const char* key, bool object) {
            if (body.contains(key) && (object ? !body[key].is_object() : !body[key].is_array()))
                fields.fail(key, std::string("The ") + key + (object ? " must be an object." : " must be a list."));
        };
        kind("sample_codes", true);
        kind("codes", true);
        kind("placeholders", false);
        kind("header_fields", false);
        kind("defect_types", false);
        fields.optionalText("footnote");
        fields.optionalText("template");
        asAdmin(context, req, [&](SQLite::Database& db) {
            fields.check();
            const Json before = setting(db, "workspace_sheet_settings", Json::object());
            Json headerFields = Json::array();
            std::set<std::string> taken;
            for (const Json& f : arrayOf(body.value("header_fields", Json::array())))
                if (f.is_object() && f.contains("key") && f["key"].is_string())
                    taken.insert(f["key"].get<std::string>());
            for (const Json& f : arrayOf(body.value("header_fields", Json::array()))) {
                if (!f.is_object() || !f.contains("label") || !f["label"].is_string())
                    continue;
                Json kept = f;
                if (!f.contains("key") || !f["key"].is_string()) {
                    kept["key"] = keyFor(f["label"].get<std::string>(), taken);
                    taken.insert(kept["key"].get<std::string>());
                }
                headerFields.push_back(kept);
            }
            // A defect type keeps the key it had under the same code.
            Json defectTypes = Json::array();
            std::set<std::string> keys;
            for (const Json& d : arrayOf(body.value("defect_types", Json::array()))) {
                if (!d.is_object() || !d.contains("code") || !d["code"].is_string())
                    continue;
                Json kept {{"key", nullptr}, {"code", d["code"]}, {"label", d.value("label", "")},
                           {"behaves_as", d.value("behaves_as", "other")}};
                for (const Json& old : arrayOf(before.value("defect_types", Json::array())))
                    if (old.is_object() && old.value("code", "") == d["code"] && old.contains("key"))
                        kept["key"] = old["key"];
                if (kept["key"].is_null() || keys.contains(kept["key"].get<std::string>()))
                    kept["key"] = "workspace_" + keyFor(d["code"].get<std::string>(), keys);
                keys.insert(kept["key"].get<std::string>());
                defectTypes.push_back(kept);
            }
            store(db, "workspace_sheet_settings",
                  Json {{"footnote", body.value("footnote", "")},
                        {"placeholders", arrayOf(body.value("placeholders", Json::array()))},
                        {"sample_codes", objectOf(body.value("sample_codes", Json::object()))},
                        {"template", body.value("template", "as1726")},
                        {"codes", objectOf(body.value("codes", Json::object()))},
                        {"header_fields", headerFields},
                        {"defect_types", defectTypes}});
            publish(db);
        });
        sendJson(res, 200, Json::object());
    });
}

// --- material symbols ---

// The checked symbol; `existing` is the stored one of a modification.
Json symbolBody(const Json& body, const Json& all, const Json* existing)
{
    Fields fields(body);
    const std::string code = existing ? (*existing)["code"].get<std::string>() : fields.text("code");
    fields.text("name");
    static const std::regex codeRule("^[a-z0-9_-]{1,40}$");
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
    Json symbol = body;
    symbol["code"] = code;
    return symbol;
}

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
        const Json body = readJsonObject(req);
        Json made;
        asAdmin(context, req, [&](SQLite::Database& db) {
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
        const Json body = readJsonObject(req);
        Json changed;
        asAdmin(context, req, [&](SQLite::Database& db) {
            Json all = setting(db, "workspace_symbols", Json::array());
            for (Json& s : all)
                if (s.value("uuid", "") == uuid) {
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
        const Json body = readJsonObject(req);
        asAdmin(context, req, [&](SQLite::Database& db) {
            if (!body.contains("types") || !(body["types"].is_null() || body["types"].is_object()))
                throw HttpError(422, "validation_failed", "Some fields are missing or not valid.",
                                Json {{"types", Json::array({"The types must be an object or null."})}});
            store(db, "workspace_project_types", body["types"]);
            publish(db);
        });
        sendJson(res, 200, Json::object());
    });
}

} // namespace

void registerSettingsRoutes(Routes& routes, ServerContext& context)
{
    context.db.transaction(createSchema);
    registerTemplates(routes, context);
    registerSheetSettings(routes, context);
    registerSymbols(routes, context);
    registerProjectTypes(routes, context);
}

void grantAdmin(Database& database, std::string email)
{
    email = lower(trim(email));
    if (email.empty())
        throw std::invalid_argument("The e-mail address is needed.");
    database.transaction([&](SQLite::Database& db) {
        createSchema(db);
        SQLite::Statement insert(db, "INSERT OR IGNORE INTO workspace_admins (email) VALUES (?)");
        insert.bind(1, email);
        insert.exec();
    });
}

} // namespace server
