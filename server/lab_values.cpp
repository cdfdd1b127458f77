/*
 * Keeps one JSON object of numbers per sample and status, and serves the approved ones of a
 * project. storeLabValues writes them from a process of its own or any other holder of the
 * database, while the route reads them through samplesOf; the two meet only in the lab_values
 * table, which each side creates if it is not there.
 */
#include "server/lab_values.h"

#include "server/database.h"
#include "server/http.h"
#include "server/server_context.h"

#include <SQLiteCpp/Database.h>

#include <stdexcept>

namespace server {

namespace {

void createLabValueSchema(SQLite::Database& db)
{
    db.exec(R"(
        CREATE TABLE IF NOT EXISTS lab_values (
            sample_uuid TEXT NOT NULL,
            status TEXT NOT NULL,
            value_map TEXT NOT NULL,
            PRIMARY KEY (sample_uuid, status));
    )");
}

// Walks from the project through its investigations and holes to the samples, each level asked to
// be live, so a sample under a deleted hole drops out though its own row is live. The key on
// sample and status lets the last join give at most one row per sample.
Json samplesOf(SQLite::Database& db, const std::string& project)
{
    // Checked apart from the main query, whose empty result could not tell an unknown project from
    // one without approved values.
    SQLite::Statement live(db, "SELECT 1 FROM sync_rows WHERE uuid = ? AND subject_type = 'projects' AND deleted = 0");
    live.bind(1, project);
    if (!live.executeStep())
        throw HttpError(404, "not_found", "The server holds no such project.");
    SQLite::Statement query(db, R"(
        SELECT s.data, l.uuid, v.value_map FROM sync_rows i
        JOIN sync_rows l ON l.parent_uuid = i.uuid AND l.subject_type = 'geo_subsurface_locations' AND l.deleted = 0
        JOIN sync_rows s ON s.parent_uuid = l.uuid AND s.subject_type = 'geo_subsurface_samples' AND s.deleted = 0
        JOIN lab_values v ON v.sample_uuid = s.uuid AND v.status = 'approved'
        WHERE i.parent_uuid = ? AND i.subject_type = 'geo_subsurface_investigations' AND i.deleted = 0
        ORDER BY l.seq, s.seq)");
    query.bind(1, project);
    Json samples = Json::array();
    while (query.executeStep()) {
        const Json data = Json::parse(query.getColumn(0).getString(), nullptr, false);
        const Json values = Json::parse(query.getColumn(2).getString(), nullptr, false);
        // A missing key, or row data that is not a JSON object, gives null, so each element
        // carries the same keys.
        const auto field = [&](const char* key) {
            return data.is_object() && data.contains(key) ? data[key] : Json(nullptr);
        };
        samples.push_back(Json{{"location_uuid", query.getColumn(1).getString()},
                               {"sample_number", field("sample_number")},
                               {"top_depth", field("top_depth")},
                               {"values", values.is_object() ? values : Json::object()}});
    }
    return samples;
}

} // namespace

void registerLabValueRoutes(Routes& routes, ServerContext& context)
{
    context.db.transaction(createLabValueSchema);
    routes.add("GET", "/api/v1/projects/([0-9A-Za-z-]{1,64})/lab-values", [&context](const auto& req, auto& res) {
        authenticate(context, req);
        const std::string project = req.matches[1];
        Json samples;
        context.db.transaction([&](SQLite::Database& db) { samples = samplesOf(db, project); });
        sendJson(res, 200, Json{{"samples", samples}});
    });
}

// Checks everything before opening the transaction, so refused input leaves the earlier values in
// place. The sample is not looked up: values for a uuid without a live row are stored, and
// samplesOf passes them over until there is one.
void storeLabValues(Database& database, const std::string& sample, const std::string& status,
                    const std::string& values)
{
    if (sample.empty() || status.empty())
        throw std::invalid_argument("The sample and the status are needed.");
    const Json parsed = Json::parse(values, nullptr, false);
    if (!parsed.is_object())
        throw std::invalid_argument("The values must be a JSON object.");
    // {"cbr": 12.5} passes, {"cbr": "12.5"} does not. An empty object passes too and replaces what
    // the status held.
    for (const auto& [key, value] : parsed.items())
        if (!value.is_number())
            throw std::invalid_argument("The value of " + key + " is not a number.");
    database.transaction([&](SQLite::Database& db) {
        // The command may run on a database where the route was never registered, so the table is
        // made here as well.
        createLabValueSchema(db);
        SQLite::Statement upsert(db, "INSERT INTO lab_values (sample_uuid, status, value_map) VALUES (?, ?, ?) "
                                     "ON CONFLICT (sample_uuid, status) DO UPDATE SET value_map = excluded.value_map");
        upsert.bind(1, sample);
        upsert.bind(2, status);
        upsert.bind(3, parsed.dump());
        upsert.exec();
    });
}

} // namespace server
