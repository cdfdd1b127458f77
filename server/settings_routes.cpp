/*
 * Keeps workspace settings as JSON values in rows of the `settings` table and merges them into one
 * stored "reference" document. The helpers for reading, storing, checking administrators and
 * limiting texts are shared with the route units, which are registered here once the schema and
 * the starting catalogue are in place. A change is stored in its own row first and `publish` then
 * rebuilds the merged document from those rows, so that order matters. Administrators are held by
 * e-mail address and matched to a user through the join in `isAdmin`.
 */
#include "server/settings_routes.h"

#include "server/database.h"
#include "server/ground_catalogue.h"
#include "server/input_limits.h"
#include "server/settings_routes_internal.h"
#include "server/server_context.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <vector>

namespace server {

namespace {

// Both the route registration and `grantAdmin` call this, so either may come first on a new
// database.
void createSettingsSchema(SQLite::Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS workspace_admins (email TEXT PRIMARY KEY)");
}

std::string trim(const std::string& text)
{
    // Text of nothing but whitespace has no first position and gives "", which `grantAdmin` then
    // refuses.
    const auto first = text.find_first_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

namespace settings_internal {

std::string lower(std::string text)
{
    // The parameter is `unsigned char` because `std::tolower` is undefined for negative values,
    // which a plain `char` may hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

Json setting(SQLite::Database& db, const std::string& key, Json fallback)
{
    SQLite::Statement query(db, "SELECT value FROM settings WHERE key = ?");
    query.bind(1, key);
    if (!query.executeStep())
        return fallback;
    // The `false` turns parse exceptions off: broken text comes back as a discarded value and is
    // answered with the fallback.
    Json value = Json::parse(query.getColumn(0).getString(), nullptr, false);
    return value.is_discarded() ? fallback : value;
}

void store(SQLite::Database& db, const std::string& key, const Json& value)
{
    // The upsert replaces the whole value under the key; nothing of the earlier JSON is merged in.
    SQLite::Statement upsert(db, "INSERT INTO settings (key, value) VALUES (?, ?) "
                                 "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    upsert.bind(1, key);
    upsert.bind(2, value.dump());
    upsert.exec();
}

bool isAdmin(SQLite::Database& db, const std::string& userUuid)
{
    // The join goes by address, so a grant made before the user signs up starts to count once a
    // user row with that address exists.
    SQLite::Statement query(db, "SELECT 1 FROM workspace_admins a JOIN users u ON u.email = a.email WHERE u.uuid = ?");
    query.bind(1, userUuid);
    return query.executeStep();
}

void asAdmin(ServerContext& context, const Request& req,
             const std::function<void(SQLite::Database&, const Json& body)>& work)
{
    const Principal caller = authenticate(context, req);
    // The administrator check and the work share one transaction. `work` therefore uses the `db`
    // it is handed, and may throw to refuse the request.
    context.db.transaction([&](SQLite::Database& db) {
        if (!isAdmin(db, caller.userUuid))
            throw HttpError(403, "forbidden", "Only a workspace administrator can change this.");
        // A DELETE names its target in the path, so it gets an empty object and its body is not
        // parsed.
        work(db, req.method == "DELETE" ? Json::object() : readJsonObject(req));
    });
}

void limitTexts(Fields& fields, const std::string& field, const Json& value, std::size_t textLimit)
{
    // Characters, not bytes: UTF-8 continuation bytes are not counted.
    const auto length = [](const std::string& text) {
        // Continuation bytes have the form 10xxxxxx: "é" is the bytes C3 A9, and only C3 is
        // counted, giving a length of 1.
        return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    };
    // An explicit stack takes the place of recursion, so the nesting depth of the client's JSON
    // does not use up the call stack. It holds pointers into `value`, which must stay unchanged
    // during the walk.
    std::vector<const Json*> open {&value};
    while (!open.empty()) {
        const Json& item = *open.back();
        open.pop_back();
        if (item.is_string() && length(item.get_ref<const std::string&>()) > textLimit) {
            // The first text or key that is too long ends the walk, so one call reports at most
            // one failure for the field.
            fields.fail(field, "The " + field + " holds a text longer than " + std::to_string(textLimit) + " characters.");
            return;
        }
        if (item.is_object())
            for (const auto& [key, member] : item.items()) {
                if (length(key) > maxAdminNameLength) {
                    fields.fail(field, "The " + field + " holds a key longer than " + std::to_string(maxAdminNameLength)
                                           + " characters.");
                    return;
                }
                open.push_back(&member);
            }
        else if (item.is_array())
            for (const Json& member : item)
                open.push_back(&member);
    }
}

// The reference document with the workspace settings laid over it, other keys kept.
void publish(SQLite::Database& db)
{
    // Starting from the stored document is what keeps the keys that are not rewritten below, such
    // as "ground_material_types".
    Json reference = setting(db, "reference", Json::object());
    if (!reference.is_object())
        reference = Json::object();

    Json templates = Json::array();
    // Only these five members are copied. Each stored template must have all of them, because `[]`
    // on a const JSON object requires the key to exist.
    for (const Json& t : setting(db, "workspace_templates", Json::array()))
        templates.push_back(Json {{"uuid", t["uuid"]}, {"name", t["name"]}, {"base_key", t["base_key"]},
                                  {"version", t["version"]}, {"versions", t["versions"]}});
    reference["log_templates"] = templates;

    const Json sheet = setting(db, "workspace_sheet_settings", Json::object());
    // The existing object is the base, so "borehole_logging" keys other than the seven set below
    // survive; a value of another type is replaced by an object.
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
    // A symbol without "is_active" counts as active. Inactive ones stay in "workspace_symbols" and
    // are only left out of the published list.
    for (const Json& symbol : setting(db, "workspace_symbols", Json::array()))
        if (symbol.value("is_active", true) != false)
            patterns.push_back(symbol);
    reference["ground_patterns"] = patterns;

    // Without an object here the key is removed altogether, so clearing the project types also
    // takes away those published earlier.
    const Json types = setting(db, "workspace_project_types", nullptr);
    if (types.is_object())
        reference["project_types"] = types;
    else
        reference.erase("project_types");
    store(db, "reference", reference);
}

} // namespace settings_internal

using namespace settings_internal;

namespace {

// A new workspace starts with the standard material symbols and the catalogue of common
// soils and rocks; what a workspace already has, even emptied, is kept.
void seedGroundCatalogue(SQLite::Database& db)
{
    // The test is for the row, not its content: a stored empty list still counts as seeded and the
    // standard symbols do not return.
    SQLite::Statement query(db, "SELECT 1 FROM settings WHERE key = 'workspace_symbols'");
    if (query.executeStep())
        return;
    const Json symbols = standardGroundSymbols();
    store(db, "workspace_symbols", symbols);
    Json reference = setting(db, "reference", Json::object());
    if (!reference.is_object())
        reference = Json::object();
    // Materials already in the reference document are kept. New ones are built from the same
    // `symbols` that were just stored.
    if (!reference.contains("ground_material_types")) {
        reference["ground_material_types"] = standardGroundMaterials(symbols);
        store(db, "reference", reference);
    }
    // Comes after both stores, because `publish` reads the symbols and the reference document back
    // from the database.
    publish(db);
}

} // namespace

void registerSettingsRoutes(Routes& routes, ServerContext& context)
{
    // The schema and the seed are done before a route is added, so the handlers can count on the
    // administrators table.
    context.db.transaction([](SQLite::Database& db) {
        createSettingsSchema(db);
        seedGroundCatalogue(db);
    });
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
        createSettingsSchema(db);
        // The address is the primary key, so granting it a second time changes nothing.
        SQLite::Statement insert(db, "INSERT OR IGNORE INTO workspace_admins (email) VALUES (?)");
        insert.bind(1, email);
        insert.exec();
    });
}

} // namespace server
