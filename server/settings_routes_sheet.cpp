/*
 * Serves and replaces the log sheet settings, which are kept as one JSON value under
 * "workspace_sheet_settings". Reading fills in defaults and adds the choices an editor needs:
 * template names, defect types and weathering grades. Writing runs inside `asAdmin`: it checks the
 * shapes and lengths of the body, gives keys to header fields and defect types, stores the result
 * and has `publish` rebuild the reference document. Keys tie entries together across edits, so the
 * earlier settings are read before they are overwritten.
 */
#include "server/settings_routes_internal.h"

#include "server/database.h"
#include "server/input_limits.h"
#include "server/server_context.h"
#include "server/workspace_resources.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <set>

namespace server::settings_internal {

namespace {

// Sent both as "defect_type_values" and as the "defect" entry of "code_values", so a change here
// reaches both lists.
const std::vector<std::string> standardDefectTypes {
    "bedding", "joint", "shear", "fault", "seam", "fracture_zone", "crushed_zone", "extremely_weathered_zone",
    "extremely_weathered_seam", "core_loss", "handling_break", "drilling_break", "other"};
const std::vector<std::string> weatheringGrades {"RS", "XW", "DW", "HW", "MW", "SW", "FR"};

// A key made from a label: lower-case letters, digits and "_", not among `taken`.
std::string keyFor(const std::string& label, const std::set<std::string>& taken)
{
    std::string base;
    for (unsigned char c : label) {
        // A run of other characters becomes one "_", and none is put at the start: "Depth (m)"
        // gives "depth_m_", and the loop below trims it to "depth_m".
        if (std::isalnum(c))
            base += static_cast<char>(std::tolower(c));
        else if (!base.empty() && base.back() != '_')
            base += '_';
    }
    while (!base.empty() && base.back() == '_')
        base.pop_back();
    // A label without a letter or digit, such as "***", leaves nothing to build on.
    if (base.empty())
        base = "field";
    std::string key = base;
    // Numbering starts at 2: with "depth" and "depth_2" taken, the result is "depth_3".
    for (int n = 2; taken.contains(key); ++n)
        key = base + "_" + std::to_string(n);
    return key;
}

// These two replace a value of the wrong type with an empty one, so callers can loop over it or
// pass it on without a further check.
Json arrayOf(const Json& value) { return value.is_array() ? value : Json::array(); }
Json objectOf(const Json& value) { return value.is_object() ? value : Json::object(); }

} // namespace

void registerSheetSettings(Routes& routes, ServerContext& context)
{
    routes.add("GET", "/api/v1/log-sheet-settings", [&context](const auto& req, auto& res) {
        const Principal caller = authenticate(context, req);
        const WorkspaceResources& resources = workspaceResources();
        Json answer;
        context.db.transaction([&](SQLite::Database& db) {
            const Json sheet = setting(db, "workspace_sheet_settings", Json::object());
            // A copy of the built-in names, to which the workspace's templates are added under
            // their uuids; the shared resources stay as they are.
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
        asAdmin(context, req, [&](SQLite::Database& db, const Json& body) {
            Fields fields(body);
            // `object` selects the expected type. The length limits are applied only when the type
            // is right, so a key gets one kind of failure at a time, and an absent key passes.
            const auto kind = [&](const char* key, bool object) {
                if (body.contains(key) && (object ? !body[key].is_object() : !body[key].is_array()))
                    fields.fail(key, std::string("The ") + key + (object ? " must be an object." : " must be a list."));
                else if (body.contains(key))
                    limitTexts(fields, key, body[key], maxAdminTextLength);
            };
            kind("sample_codes", true);
            kind("codes", true);
            kind("placeholders", false);
            kind("header_fields", false);
            kind("defect_types", false);
            // Absent is the default; present, each must be a text.
            for (const auto& [key, limit] : {std::pair {"footnote", maxAdminTextLength}, std::pair {"template", maxAdminNameLength}}) {
                if (body.contains(key) && !body[key].is_string())
                    fields.fail(key, std::string("The ") + key + " must be a text.");
                else if (body.contains(key))
                    limitTexts(fields, key, body[key], limit);
            }
            // Comes after the checks above, so that failures in several fields can be reported
            // together, and before anything is stored.
            fields.check();
            // Read before the `store` below replaces it; the defect types take their earlier keys
            // from here.
            const Json before = setting(db, "workspace_sheet_settings", Json::object());
            Json headerFields = Json::array();
            std::set<std::string> taken;
            // A first pass collects the keys the client sent, so a made key cannot take one that
            // appears further down. With {"label": "Rig"} followed by a field whose key is "rig",
            // the first gets "rig_2".
            for (const Json& f : arrayOf(body.value("header_fields", Json::array())))
                if (f.is_object() && f.contains("key") && f["key"].is_string())
                    taken.insert(f["key"].get<std::string>());
            for (const Json& f : arrayOf(body.value("header_fields", Json::array()))) {
                // An entry without a text label is left out of the stored list and raises no
                // error.
                if (!f.is_object() || !f.contains("label") || !f["label"].is_string())
                    continue;
                // Copying the whole entry keeps its other members, and a key the client sent stays
                // as it is.
                Json kept = f;
                if (!f.contains("key") || !f["key"].is_string()) {
                    kept["key"] = keyFor(f["label"].get<std::string>(), taken);
                    // Reserves the new key at once, so two unkeyed fields both labelled "Rig"
                    // become "rig" and "rig_2".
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
                // Unlike a header field, a defect type is rebuilt from four members and anything
                // else is dropped. A key in the body is not used: only the stored settings can
                // supply an earlier one, so the client need not send it back.
                Json kept {{"key", nullptr}, {"code", d["code"]}, {"label", d.value("label", "")},
                           {"behaves_as", d.value("behaves_as", "other")}};
                // The match is on the exact code, so a new label keeps the key while a changed
                // code does not. If several stored entries share the code, the last one with a key
                // decides.
                for (const Json& old : arrayOf(before.value("defect_types", Json::array())))
                    if (old.is_object() && old.value("code", "") == d["code"] && old.contains("key"))
                        kept["key"] = old["key"];
                if (kept["key"].is_null() || keys.contains(kept["key"].get<std::string>()))
                    kept["key"] = "workspace_" + keyFor(d["code"].get<std::string>(), keys);
                keys.insert(kept["key"].get<std::string>());
                defectTypes.push_back(kept);
            }
            // The row is replaced as a whole: a member absent from the body returns to its default
            // and not to its earlier value, so a client has to send all the settings it wants to
            // keep.
            store(db, "workspace_sheet_settings",
                  Json {{"footnote", body.value("footnote", "")},
                        {"placeholders", arrayOf(body.value("placeholders", Json::array()))},
                        {"sample_codes", objectOf(body.value("sample_codes", Json::object()))},
                        {"template", body.value("template", "as1726")},
                        {"codes", objectOf(body.value("codes", Json::object()))},
                        {"header_fields", headerFields},
                        {"defect_types", defectTypes}});
            // Must follow the store, since `publish` reads this row back, and shares its
            // transaction.
            publish(db);
        });
        // Sent once the transaction call has returned, so a refusal thrown inside it does not
        // reach this line.
        sendJson(res, 200, Json::object());
    });
}

} // namespace server::settings_internal
