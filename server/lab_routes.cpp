/*
 * Takes orders for tests on the samples of a hole and lists them back as expected results. A POST
 * is checked against the catalogue and the synced sample rows, then written as one row in
 * lab_requests and one row per sample and method in lab_results; resultsOf reads those rows both
 * for that answer and for the GET of a hole. The checks against the database, the inserts and the
 * read behind the answer share one transaction. The tables are made when the routes are
 * registered, before a handler can use them.
 */
#include "server/lab_routes.h"

#include "server/crypto.h"
#include "server/database.h"
#include "server/http.h"
#include "server/server_context.h"
#include "server/sync_routes.h"

#include <SQLiteCpp/Database.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>

namespace server {

namespace {

// The settings row that catalogue() reads and the test route writes; both must use the same key,
// or a replaced catalogue would go unseen and the built-in one be served.
const char* catalogueKey = "lab_catalogue";

// Used while the settings hold no usable catalogue. The text is parsed at run time, so a syntax
// mistake in it shows as an exception from the first call, not when building.
Json builtInCatalogue()
{
    return Json::parse(R"({
        "available": true,
        "laboratories": [{"id": "local", "name": "Local laboratory"}],
        "methods": [
            {"id": "moisture_content", "label": "Moisture content", "test": "Moisture content"},
            {"id": "atterberg_limits", "label": "Atterberg limits", "test": "Liquid and plastic limits"},
            {"id": "particle_size", "label": "Particle size", "test": "Sieve analysis"},
            {"id": "compaction", "label": "Standard compaction", "test": "Maximum dry density"},
            {"id": "cbr", "label": "California bearing ratio", "test": "CBR"}
        ],
        "priorities": {"normal": "Normal", "urgent": "Urgent"}
    })");
}

// IF NOT EXISTS lets this run at every start over a database that has the tables already; for the
// same reason a column changed here does not reach an existing table.
void createLabSchema(ServerContext& context)
{
    context.db.transaction([](SQLite::Database& db) {
        // The key of lab_results allows one row per request, sample and method, so the same test
        // may be ordered again by a later request. The hole is repeated in each result so that
        // resultsOf can filter on it through the index.
        db.exec(R"(
            CREATE TABLE IF NOT EXISTS lab_requests (
                seq INTEGER PRIMARY KEY AUTOINCREMENT,
                uuid TEXT NOT NULL UNIQUE,
                number TEXT NOT NULL,
                location_uuid TEXT NOT NULL,
                body TEXT NOT NULL,
                created_at INTEGER NOT NULL);
            CREATE TABLE IF NOT EXISTS lab_results (
                request_uuid TEXT NOT NULL,
                location_uuid TEXT NOT NULL,
                sample_uuid TEXT NOT NULL,
                method_id TEXT NOT NULL,
                test TEXT NOT NULL,
                PRIMARY KEY (request_uuid, sample_uuid, method_id));
            CREATE INDEX IF NOT EXISTS lab_results_location ON lab_results (location_uuid);
        )");
    });
}

// Reads the settings at each call, so a replaced catalogue counts from the next request on,
// without a restart.
Json catalogue(SQLite::Database& db)
{
    SQLite::Statement query(db, "SELECT value FROM settings WHERE key = ?");
    query.bind(1, catalogueKey);
    if (query.executeStep()) {
        // With exceptions turned off, text that is not JSON parses to a discarded value, which is
        // no object: it falls through to the built-in catalogue like a missing row.
        Json stored = Json::parse(query.getColumn(0).getString(), nullptr, false);
        if (stored.is_object())
            return stored;
    }
    return builtInCatalogue();
}

// The catalogue entry of `id` in the list `key`, or null.
const Json* entryOf(const Json& catalogue, const char* key, const std::string& id)
{
    const auto list = catalogue.find(key);
    if (list == catalogue.end() || !list->is_array())
        return nullptr;
    for (const Json& item : *list) {
        const auto found = item.find("id");
        // An id that is not a string is compared by its JSON text, so an entry with the id 7 is
        // found by "7". sendRequest turns the methods asked for into text in the same way.
        if (item.is_object() && found != item.end() && (found->is_string() ? found->get<std::string>() : found->dump()) == id)
            return &item;
    }
    return nullptr;
}

// Groups the hole's results by sample uuid, in the order of the requests and, within one, of
// insertion. A hole without requests gives an empty object rather than null. The status is written
// here as a constant, as the table has no column for it.
Json resultsOf(SQLite::Database& db, const std::string& hole)
{
    Json samples = Json::object();
    SQLite::Statement query(db, "SELECT r.sample_uuid, r.test, q.number FROM lab_results r "
                                "JOIN lab_requests q ON q.uuid = r.request_uuid "
                                "WHERE r.location_uuid = ? ORDER BY q.seq, r.rowid");
    query.bind(1, hole);
    while (query.executeStep()) {
        // Indexing adds a null for a sample met for the first time; that null becomes the array
        // its later results are appended to.
        Json& list = samples[query.getColumn(0).getString()];
        if (list.is_null())
            list = Json::array();
        list.push_back(Json { { "test", query.getColumn(1).getString() },
                              { "status", "expected" },
                              { "status_label", "Expected" },
                              { "sample_status", "expected" },
                              { "request_number", query.getColumn(2).getString() },
                              { "values", Json::object() } });
    }
    return samples;
}

// The whole text must match, so "2024-3-05" and "2024-03-05T10:00" are both refused.
bool validDate(const std::string& text)
{
    static const std::regex pattern("([0-9]{4})-([0-9]{2})-([0-9]{2})");
    std::smatch match;
    if (!std::regex_match(text, match, pattern))
        return false;
    const int month = std::stoi(match[2]);
    const int day = std::stoi(match[3]);
    // The pattern has left exactly two digits in each, so stoi cannot fail; "2024-13-01" gets past
    // the pattern and is refused here for its month.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Failures are gathered in `fields` and the checks go on, so that one answer can name several of
// them; only fields.check() ends the checking.
void sendRequest(ServerContext& context, const Request& req, Response& res)
{
    authenticate(context, req);
    const Json body = readJsonObject(req);
    Fields fields(body);
    const std::string laboratory = fields.text("laboratory");
    const std::string priority = fields.text("priority");
    const std::string due = fields.optionalText("due_at");
    // The results are not needed here: both texts are kept as part of the body stored with the
    // request.
    fields.optionalText("client_reference");
    fields.optionalText("instructions");
    if (!due.empty() && !validDate(due))
        fields.fail("due_at", "The due date must be a date (year-month-day).");
    const auto samples = body.find("samples");
    if (samples == body.end() || !samples->is_array() || samples->empty())
        fields.fail("samples", "Choose at least one sample and test.");
    else if (samples->size() > 1000)
        fields.fail("samples", "One request takes at most 1000 samples.");

    Json answer;
    context.db.transaction([&](SQLite::Database& db) {
        // Read inside the transaction, so that the catalogue, the sample rows and the inserts
        // belong to one state of the database.
        const Json lab = catalogue(db);
        if (!laboratory.empty() && !entryOf(lab, "laboratories", laboratory))
            fields.fail("laboratory", "The laboratory is not in the catalogue.");
        // A catalogue without an object of priorities still offers "normal".
        const Json priorities = lab.contains("priorities") && lab["priorities"].is_object() ? lab["priorities"]
                                                                                             : Json { { "normal", "Normal" } };
        if (!priority.empty() && !priorities.contains(priority))
            fields.fail("priority", "The priority is not one the laboratory offers.");

        // Each sample must be a live sample row of one hole the server holds.
        std::string hole;
        std::vector<std::tuple<std::string, std::string, std::string>> items; // sample, method, test
        std::set<std::pair<std::string, std::string>> seen;
        SQLite::Statement sample(db, "SELECT parent_uuid FROM sync_rows WHERE uuid = ? "
                                     "AND subject_type = 'geo_subsurface_samples' AND deleted = 0");
        // The failures noted above do not stop the function, so the shape and the bound are tested
        // again: a list of 1001 samples must not be looked up one by one.
        if (samples != body.end() && samples->is_array() && samples->size() <= 1000) {
            for (const Json& item : *samples) {
                const std::string uuid = item.is_object() && item.contains("sample") && item["sample"].is_string()
                                             ? item["sample"].get<std::string>() : std::string();
                // SQLite takes new bindings on a stepped statement only after a reset; the one
                // prepared statement serves every sample.
                sample.reset();
                sample.bind(1, uuid);
                if (uuid.empty() || !sample.executeStep()) {
                    fields.fail("samples", "Sample " + (uuid.empty() ? std::string("(none)") : uuid)
                                    + " is not on the server. Sync, then send it.");
                    continue;
                }
                const std::string parent = sample.getColumn(0).isNull() ? "" : sample.getColumn(0).getString();
                // The first sample found sets the hole, and the later ones are measured against
                // it.
                if (hole.empty())
                    hole = parent;
                else if (parent != hole)
                    fields.fail("samples", "One request takes the samples of one hole.");
                const Json methods = item.contains("methods") ? item["methods"] : Json();
                if (!methods.is_array() || methods.empty()) {
                    fields.fail("samples", "Sample " + uuid + " has no test.");
                    continue;
                }
                for (const Json& method : methods) {
                    const std::string id = method.is_string() ? method.get<std::string>() : method.dump();
                    const Json* known = entryOf(lab, "methods", id);
                    if (!known) {
                        fields.fail("samples", "The test " + id + " is not in the catalogue.");
                        continue;
                    }
                    // A test named twice for a sample, as in ["cbr", "cbr"], is taken once; a
                    // second row would break the primary key of lab_results and fail the whole
                    // request.
                    if (!seen.insert({ uuid, id }).second)
                        continue;
                    // The label is copied into the result, so replacing the catalogue later leaves
                    // the names of tests already requested as they were. An entry without a text
                    // label goes by its id.
                    const auto label = known->find("label");
                    items.emplace_back(uuid, id, label != known->end() && label->is_string() ? label->get<std::string>() : id);
                }
            }
        }
        // Must stay ahead of the inserts: up to here nothing has been written.
        fields.check();
        requireHole(db, hole);

        SQLite::Statement next(db, "SELECT COALESCE(MAX(seq), 0) + 1 FROM lab_requests");
        next.executeStep();
        char number[32];
        // An empty table gives LR-0001, and 12345 gives LR-12345, as the width is a minimum.
        // Reading the maximum in the transaction of the insert keeps two requests from taking the
        // same number.
        std::snprintf(number, sizeof number, "LR-%04lld", static_cast<long long>(next.getColumn(0).getInt64()));
        const std::string uuid = randomUuid();
        SQLite::Statement insert(db, "INSERT INTO lab_requests (uuid, number, location_uuid, body, created_at) "
                                     "VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, uuid);
        insert.bind(2, number);
        insert.bind(3, hole);
        insert.bind(4, body.dump());
        insert.bind(5, static_cast<int64_t>(nowSeconds()));
        insert.exec();
        SQLite::Statement result(db, "INSERT INTO lab_results (request_uuid, location_uuid, sample_uuid, method_id, test) "
                                     "VALUES (?, ?, ?, ?, ?)");
        for (const auto& [sampleUuid, method, test] : items) {
            result.reset();
            result.bind(1, uuid);
            result.bind(2, hole);
            result.bind(3, sampleUuid);
            result.bind(4, method);
            result.bind(5, test);
            result.exec();
        }
        // Read after the inserts, so it holds the new results along with those of the hole's
        // earlier requests.
        answer = Json { { "request", { { "uuid", uuid }, { "number", number }, { "status", "expected" } } },
                        { "samples", resultsOf(db, hole) } };
    });
    sendJson(res, 201, answer);
}

} // namespace

// The handlers keep a reference to `context`, which must outlive `routes`.
void registerLabRoutes(Routes& routes, ServerContext& context)
{
    createLabSchema(context);
    routes.add("GET", "/api/v1/locations/([0-9A-Za-z-]{1,64})/lab-results", [&context](const auto& req, auto& res) {
        authenticate(context, req);
        const std::string hole = req.matches[1];
        Json samples;
        context.db.transaction([&](SQLite::Database& db) {
            requireHole(db, hole);
            samples = resultsOf(db, hole);
        });
        sendJson(res, 200, Json { { "samples", samples } });
    });
    routes.add("GET", "/api/v1/lab/options", [&context](const auto& req, auto& res) {
        authenticate(context, req);
        Json options;
        context.db.transaction([&](SQLite::Database& db) { options = catalogue(db); });
        sendJson(res, 200, options);
    });
    routes.add("POST", "/api/v1/lab/requests", [&context](const auto& req, auto& res) { sendRequest(context, req, res); });
    // Read once, at registration: changing the variable in a running server neither adds nor
    // removes the route.
    const char* faults = std::getenv("DRELK_TEST_FAULTS");
    if (faults && std::string(faults) == "1") {
        routes.add("PUT", "/api/v1/test/lab-catalogue", [&context](const auto& req, auto& res) {
            authenticate(context, req);
            const Json replacement = readJsonObject(req);
            context.db.transaction([&](SQLite::Database& db) {
                // The key may have no row yet, so the first replacement inserts it and later ones
                // overwrite it.
                SQLite::Statement upsert(db, "INSERT INTO settings (key, value) VALUES (?, ?) "
                                             "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
                upsert.bind(1, catalogueKey);
                upsert.bind(2, replacement.dump());
                upsert.exec();
            });
            sendJson(res, 200, replacement);
        });
    }
}

} // namespace server
