/*
 * Records each accepted import request as a job row that is already failed, since no reading is
 * done here. A POST handler authenticates, then in one transaction checks that the parent row is
 * live and inserts the job; the matching GET checks the parent again and reads the job back.
 * Replies go out after the transaction, from values held outside it. registerImportRoutes creates
 * the table before it adds a route, so the handlers can count on reading_jobs.
 */
#include "server/import_routes.h"

#include "server/crypto.h"
#include "server/database.h"
#include "server/http.h"
#include "server/server_context.h"
#include "server/sync_routes.h"

#include <SQLiteCpp/Database.h>

namespace server {

namespace {

const char* noPdfLogs = "This server reads no PDF logs; export the log as AGS 4 and import that.";
const char* noSheets = "This server reads no handwritten field sheets; enter the log by hand.";

// IF NOT EXISTS leaves an existing table and its rows alone, so a column added here would not
// reach a database that already has the table.
void createImportSchema(ServerContext& context)
{
    context.db.transaction([](SQLite::Database& db) {
        db.exec(R"(
            CREATE TABLE IF NOT EXISTS reading_jobs (
                uuid TEXT PRIMARY KEY,
                kind TEXT NOT NULL,
                parent_uuid TEXT NOT NULL,
                status TEXT NOT NULL,
                error TEXT,
                created_at INTEGER NOT NULL);
        )");
    });
}

// Runs on the caller's open transaction, so the parent check and the new row belong together. The
// status is fixed in the SQL; the parent is an investigation for kind "log" and a hole for kind
// "ai".
void insertJob(SQLite::Database& db, const std::string& uuid, const std::string& kind, const std::string& parent,
               const std::string& error)
{
    SQLite::Statement insert(db, "INSERT INTO reading_jobs (uuid, kind, parent_uuid, status, error, created_at) "
                                 "VALUES (?, ?, ?, 'failed', ?, ?)");
    insert.bind(1, uuid);
    insert.bind(2, kind);
    insert.bind(3, parent);
    insert.bind(4, error);
    insert.bind(5, static_cast<int64_t>(nowSeconds()));
    insert.exec();
}

// The job `uuid` of `kind` under `parent`: {"status", "error"}; 404 when there is none.
Json jobOf(SQLite::Database& db, const std::string& uuid, const std::string& kind, const std::string& parent)
{
    // All three values must match, so a job made by the log route gives 404 when asked for as
    // "ai", and so does a job asked for under another parent.
    SQLite::Statement query(db, "SELECT status, error FROM reading_jobs WHERE uuid = ? AND kind = ? AND parent_uuid = ?");
    query.bind(1, uuid);
    query.bind(2, kind);
    query.bind(3, parent);
    if (!query.executeStep())
        throw HttpError(404, "not_found", "There is no such reading.");
    // A NULL error becomes a JSON null, so the key is present either way.
    return Json { { "status", query.getColumn(0).getString() },
                  { "error", query.getColumn(1).isNull() ? Json() : Json(query.getColumn(1).getString()) } };
}

Json aiImport(const std::string& uuid, Json job)
{
    Json out { { "uuid", uuid } };
    for (auto& [key, value] : job.items())
        out[key] = value;
    // Set after the copy, so a key of the same name in the job could not override it.
    out["stalled"] = false;
    return Json { { "ai_import", out } };
}

void startSheetReading(ServerContext& context, const Request& req, Response& res)
{
    authenticate(context, req);
    const std::string hole = req.matches[1];
    const Json body = readJsonObject(req);
    const auto references = body.find("reference_uuids");
    const std::string uuid = randomUuid();
    context.db.transaction([&](SQLite::Database& db) {
        requireHole(db, hole);
        Fields fields(body);
        // The test for a missing key comes first because the later ones dereference the iterator.
        // A list of 200 passes and one of 201 is refused; a uuid named twice counts twice.
        if (references == body.end() || !references->is_array() || references->empty() || references->size() > 200) {
            fields.fail("reference_uuids", "Name the hole's uploaded field sheets to read.");
        } else {
            SQLite::Statement sheet(db, "SELECT 1 FROM sync_rows WHERE uuid = ? AND parent_uuid = ? "
                                        "AND subject_type = 'geo_subsurface_references' AND deleted = 0");
            for (const Json& reference : *references) {
                // An entry that is not a string is looked up by its JSON text, so the number 7 is
                // reported as sheet 7 instead of throwing a type error.
                const std::string text = reference.is_string() ? reference.get<std::string>() : reference.dump();
                // SQLite refuses new bindings on a statement that has been stepped until it is
                // reset.
                sheet.reset();
                sheet.bind(1, text);
                sheet.bind(2, hole);
                if (!sheet.executeStep())
                    fields.fail("reference_uuids", "The sheet " + text + " is not an uploaded field sheet of this hole.");
            }
        }
        // Comes before the insert, so that bad references are raised before a job row is written.
        fields.check();
        insertJob(db, uuid, "ai", hole, noSheets);
    });
    sendJson(res, 201, aiImport(uuid, Json { { "status", "failed" }, { "error", noSheets } }));
}

} // namespace

// A missing row, a deleted one and a row of another subject type all give the same 404.
void requireInvestigation(SQLite::Database& db, const std::string& uuid)
{
    SQLite::Statement query(db, "SELECT 1 FROM sync_rows WHERE uuid = ? "
                                "AND subject_type = 'geo_subsurface_investigations' AND deleted = 0");
    query.bind(1, uuid);
    if (!query.executeStep())
        throw HttpError(404, "not_found", "The server holds no such log.");
}

// The handlers keep a reference to context, so it must outlive the routes.
void registerImportRoutes(Routes& routes, ServerContext& context)
{
    createImportSchema(context);
    routes.add("POST", "/api/v1/imports/gint", [&context](const auto& req, auto&) {
        authenticate(context, req);
        throw HttpError(422, "unsupported", "This server cannot read these files; export the log as AGS 4.");
    });
    const std::string logImports = "/api/v1/investigations/([0-9A-Za-z-]{1,64})/log-imports";
    routes.add("POST", logImports, [&context](const auto& req, auto& res) {
        authenticate(context, req);
        const std::string investigation = req.matches[1];
        const std::string uuid = randomUuid();
        context.db.transaction([&](SQLite::Database& db) {
            requireInvestigation(db, investigation);
            insertJob(db, uuid, "log", investigation, noPdfLogs);
        });
        sendJson(res, 201, Json { { "id", uuid }, { "status", "failed" }, { "error", noPdfLogs } });
    });
    routes.add("GET", logImports + "/([0-9A-Za-z-]{1,64})", [&context](const auto& req, auto& res) {
        authenticate(context, req);
        const std::string investigation = req.matches[1];
        const std::string uuid = req.matches[2];
        Json job;
        context.db.transaction([&](SQLite::Database& db) {
            requireInvestigation(db, investigation);
            job = jobOf(db, uuid, "log", investigation);
        });
        Json out { { "id", uuid } };
        for (auto& [key, value] : job.items())
            out[key] = value;
        sendJson(res, 200, out);
    });
    const std::string aiImports = "/api/v1/locations/([0-9A-Za-z-]{1,64})/ai-imports";
    routes.add("POST", aiImports, [&context](const auto& req, auto& res) { startSheetReading(context, req, res); });
    routes.add("GET", aiImports + "/([0-9A-Za-z-]{1,64})", [&context](const auto& req, auto& res) {
        authenticate(context, req);
        const std::string hole = req.matches[1];
        const std::string uuid = req.matches[2];
        Json job;
        context.db.transaction([&](SQLite::Database& db) {
            requireHole(db, hole);
            job = jobOf(db, uuid, "ai", hole);
        });
        sendJson(res, 200, aiImport(uuid, job));
    });
}

} // namespace server
