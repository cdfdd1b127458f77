/*
 * Takes uploaded photos for an investigation, reads their GPS tags on a background thread and,
 * once a user has chosen, writes the positions to the holes. startSurvey stores the pages as
 * pending items and wakes the SurveyWorker, which reads them one at a time and proposes a hole by
 * file name. moveItem lets the user point a reading at another hole, and applySurvey writes the
 * chosen readings. The request handlers and the worker share the survey tables, and each answer is
 * built from them by surveyJson, which works out anew whether a reading can be applied.
 */
#include "server/survey_routes.h"

#include "server/crypto.h"
#include "server/database.h"
#include "server/exif_reader.h"
#include "server/http.h"
#include "server/import_routes.h"
#include "server/media_routes.h"
#include "server/server_context.h"
#include "server/sync_routes.h"

#include <SQLiteCpp/Database.h>

#include <cctype>
#include <optional>

namespace server {

namespace {

constexpr std::size_t maxPages = 50;

void createSurveySchema(ServerContext& context)
{
    // IF NOT EXISTS lets this run at each registration without touching stored imports. An item
    // starts as 'pending' and ends as 'completed' or 'failed'. matched_location_id is the worker's
    // proposal and target_location_id the user's choice, kept apart so that the choice can take
    // precedence without losing the proposal.
    context.db.transaction([](SQLite::Database& db) {
        db.exec(R"(
            CREATE TABLE IF NOT EXISTS survey_imports (
                uuid TEXT PRIMARY KEY,
                investigation_uuid TEXT NOT NULL,
                status TEXT NOT NULL,
                created_at INTEGER NOT NULL);
            CREATE TABLE IF NOT EXISTS survey_items (
                uuid TEXT PRIMARY KEY,
                survey_uuid TEXT NOT NULL,
                position INTEGER NOT NULL,
                title TEXT NOT NULL,
                bytes BLOB,
                status TEXT NOT NULL,
                error TEXT,
                proposed_identifier TEXT,
                matched_location_id INTEGER,
                target_location_id INTEGER,
                result TEXT,
                review_version INTEGER NOT NULL DEFAULT 1,
                applied INTEGER NOT NULL DEFAULT 0);
            CREATE INDEX IF NOT EXISTS survey_items_survey ON survey_items (survey_uuid, position);
        )");
    });
}

// Upper case, everything but A to Z and 0 to 9 removed.
std::string holeKey(const std::string& text)
{
    // The key lets differently written names meet: "BH-01", "bh 01" and "Bh_01" all give "BH01".
    // Zeros are kept, so "BH1" is another key. The loop uses unsigned char because isalnum and
    // toupper are undefined for negative values.
    std::string key;
    for (unsigned char c : text)
        if (std::isalnum(c) && c < 0x80)
            key += char(std::toupper(c));
    return key;
}

// Cuts the folders, with either kind of slash, and the last extension: "photos/BH-01.v2.jpg" gives
// "BH-01.v2". A name whose only dot comes first, such as ".jpg", is kept whole, as is one without
// a dot.
std::string stemOf(const std::string& fileName)
{
    const auto slash = fileName.find_last_of("/\\");
    std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

struct HoleRow {
    std::string uuid;
    std::string parentUuid;
    long long id = 0;
    Json data;
};

// The live holes of the investigation in order of id, an order the worker's matching depends on.
// Data that does not parse gives a discarded Json instead of a throw; lookups in it find nothing,
// so such a hole is still listed but matches no name.
std::vector<HoleRow> holesOf(SQLite::Database& db, const std::string& investigation)
{
    SQLite::Statement query(db, "SELECT uuid, parent_uuid, id, data FROM sync_rows WHERE parent_uuid = ? "
                                "AND subject_type = 'geo_subsurface_locations' AND deleted = 0 ORDER BY id");
    query.bind(1, investigation);
    std::vector<HoleRow> holes;
    while (query.executeStep())
        holes.push_back({ query.getColumn(0).getString(), query.getColumn(1).getString(), query.getColumn(2).getInt64(),
                          Json::parse(query.getColumn(3).getString(), nullptr, false) });
    return holes;
}

// Searches only this investigation's live holes, so an id that belongs to another log, or to a
// deleted hole, gives nullopt. Each call loads and parses all of the investigation's holes.
std::optional<HoleRow> holeById(SQLite::Database& db, const std::string& investigation, long long id)
{
    for (HoleRow& hole : holesOf(db, investigation))
        if (hole.id == id)
            return std::move(hole);
    return std::nullopt;
}

// An unknown survey gives an empty string. That cannot equal an investigation taken from a path,
// where the pattern asks for at least one character, so requireSurvey answers 404 for it.
std::string investigationOf(SQLite::Database& db, const std::string& survey)
{
    SQLite::Statement query(db, "SELECT investigation_uuid FROM survey_imports WHERE uuid = ?");
    query.bind(1, survey);
    return query.executeStep() ? query.getColumn(0).getString() : std::string();
}

// The survey of the path, checked to belong to the live investigation of the path.
void requireSurvey(SQLite::Database& db, const std::string& investigation, const std::string& survey)
{
    requireInvestigation(db, investigation);
    if (investigationOf(db, survey) != investigation)
        throw HttpError(404, "not_found", "There is no such survey import.");
}

// Reads columns by number, so it depends on the order of the SELECT in surveyJson: 5 is the
// proposed identifier, 6 the matched hole, 7 the chosen one, 8 the result, 9 the review version
// and 10 the applied flag. The validation is worked out on each call and not stored, since a hole
// can be deleted after the page was read.
Json itemJson(SQLite::Database& db, const std::string& investigation, SQLite::Statement& row)
{
    const std::string status = row.getColumn(2).getString();
    const auto optionalId = [&](int column) { return row.getColumn(column).isNull() ? Json() : Json(row.getColumn(column).getInt64()); };
    const Json matched = optionalId(6);
    const Json target = optionalId(7);
    const Json result = row.getColumn(8).isNull() ? Json() : Json::parse(row.getColumn(8).getString(), nullptr, false);
    // The user's choice wins over the worker's match; with neither, hole is null and the reading
    // gets an error below.
    const Json hole = target.is_null() ? matched : target;
    Json errors = Json::array();
    Json warnings = Json::array();
    if (status == "completed") {
        if (hole.is_null() || !holeById(db, investigation, hole.get<long long>()))
            errors.push_back("No hole of this log is named " + (row.getColumn(5).isNull() ? std::string("as the photo")
                                                                                          : row.getColumn(5).getString())
                             + ". Choose the hole.");
        // A missing elevation is a warning only and does not keep the reading from being applied.
        if (result.is_object() && !result.contains("elevation"))
            warnings.push_back("The photo holds no elevation.");
    }
    const bool applied = row.getColumn(10).getInt() != 0;
    if (applied)
        warnings.push_back("Written to the hole.");
    return Json { { "uuid", row.getColumn(0).getString() },
                  { "title", row.getColumn(1).getString() },
                  { "status", status },
                  { "error", row.getColumn(3).isNull() ? Json() : Json(row.getColumn(3).getString()) },
                  { "proposed_identifier", row.getColumn(5).isNull() ? Json() : Json(row.getColumn(5).getString()) },
                  { "matched_location_id", matched },
                  { "target_location_id", target },
                  { "validation", { { "errors", errors }, { "warnings", warnings },
                                    { "ready_to_apply", status == "completed" && errors.empty() && !applied } } },
                  { "effective_result", result },
                  { "review_version", row.getColumn(9).getInt64() } };
}

Json surveyJson(SQLite::Database& db, const std::string& survey)
{
    SQLite::Statement head(db, "SELECT investigation_uuid, status FROM survey_imports WHERE uuid = ?");
    head.bind(1, survey);
    if (!head.executeStep())
        throw HttpError(404, "not_found", "There is no such survey import.");
    const std::string investigation = head.getColumn(0).getString();
    Json items = Json::array();
    SQLite::Statement rows(db, "SELECT uuid, title, status, error, position, proposed_identifier, matched_location_id, "
                               "target_location_id, result, review_version, applied FROM survey_items "
                               "WHERE survey_uuid = ? ORDER BY position");
    rows.bind(1, survey);
    while (rows.executeStep())
        items.push_back(itemJson(db, investigation, rows));
    return Json { { "uuid", survey }, { "status", head.getColumn(1).getString() }, { "error", nullptr }, { "items", items } };
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points
// past U+10FFFF), as every text the server answers with must be.
bool isUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The number of continuation bytes the first byte announces; 4 marks a byte that cannot
        // start a character, such as a stray 0x80 or 0xF8. The next test also refuses a character
        // cut off by the end of the text.
        const size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
        if (extra == 4 || text.size() - i <= extra)
            return false;
        // Keeps the payload bits of the first byte: five, four or three for one, two or three
        // continuation bytes. For C3 A9 this leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
        unsigned long point = extra == 0 ? c : c & (0x3F >> extra);
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3F);
        }
        // The lowest code point that needs each length. C0 AF decodes to 0x2F, below the 0x80 that
        // two bytes need, so it is refused as overlong.
        static const unsigned long smallest[] = {0, 0x80, 0x800, 0x10000};
        if (point < smallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

void startSurvey(ServerContext& context, SurveyWorker& worker, const Request& req, Response& res)
{
    authenticate(context, req);
    const std::string investigation = req.matches[1];
    const auto [first, last] = req.files.equal_range("images[]");
    std::vector<const MultipartFormData*> pages;
    // The pointers refer to the request's own files, so the photos are not copied here; they are
    // used only while the request lives.
    for (auto it = first; it != last; ++it)
        pages.push_back(&it->second);
    const std::string survey = randomUuid();
    Json answer;
    context.db.transaction([&](SQLite::Database& db) {
        // The investigation is checked before the pages, and all pages before the first insert, so
        // one bad file name means that no part of the upload is stored.
        requireInvestigation(db, investigation);
        if (pages.empty() || pages.size() > maxPages)
            throw HttpError(422, "validation_failed", "Send 1 to 50 pages.",
                            Json { { "images", Json::array({ "Send 1 to 50 pages." }) } });
        for (const auto* page : pages)
            if (!isUtf8(page->filename))
                throw HttpError(422, "validation_failed", "A page's file name is not valid UTF-8 text.",
                                Json { { "images", Json::array({ "A page's file name is not valid UTF-8 text." }) } });
        SQLite::Statement head(db, "INSERT INTO survey_imports (uuid, investigation_uuid, status, created_at) "
                                   "VALUES (?, ?, 'processing', ?)");
        head.bind(1, survey);
        head.bind(2, investigation);
        head.bind(3, static_cast<int64_t>(nowSeconds()));
        head.exec();
        SQLite::Statement item(db, "INSERT INTO survey_items (uuid, survey_uuid, position, title, bytes, status) "
                                   "VALUES (?, ?, ?, ?, ?, 'pending')");
        int position = 0;
        for (const auto* page : pages) {
            // A statement that has run must be reset before it can be bound and run again. The
            // bindings survive the reset, but all five are set anew for each page.
            item.reset();
            item.bind(1, randomUuid());
            item.bind(2, survey);
            item.bind(3, ++position);
            // Positions count from 1, so a third page sent without a file name is titled "Page 3".
            // The worker later takes the title as the name to match.
            item.bind(4, page->filename.empty() ? "Page " + std::to_string(position) : page->filename);
            item.bind(5, page->content.data(), int(page->content.size()));
            item.exec();
        }
        answer = Json { { "survey_import", surveyJson(db, survey) } };
    });
    // Comes after the transaction, because a worker woken earlier could find no pending page and
    // go back to sleep with the new ones unread.
    worker.wake();
    sendJson(res, 201, answer);
}

void moveItem(ServerContext& context, const Request& req, Response& res)
{
    authenticate(context, req);
    const std::string investigation = req.matches[1];
    const std::string survey = req.matches[2];
    const std::string item = req.matches[3];
    const Json body = readJsonObject(req);
    Json answer;
    context.db.transaction([&](SQLite::Database& db) {
        requireSurvey(db, investigation, survey);
        SQLite::Statement current(db, "SELECT review_version, status FROM survey_items WHERE uuid = ? AND survey_uuid = ?");
        current.bind(1, item);
        current.bind(2, survey);
        if (!current.executeStep())
            throw HttpError(404, "not_found", "There is no such reading.");
        const long long version = current.getColumn(0).getInt64();
        const auto sent = body.find("review_version");
        // Guards against two users moving the same reading. Each move raises the version, so a
        // client that was shown version 3 while another made it 4 gets a 409 and must look again.
        // The check and the update share one transaction, which keeps the compared version
        // current.
        if (sent == body.end() || !sent->is_number_integer() || sent->get<long long>() != version)
            throw HttpError(409, "conflict", "The reading was changed since it was shown. Look at it again.");
        if (current.getColumn(1).getString() != "completed")
            throw HttpError(422, "validation_failed", "A page that was not read has no hole.");
        const auto target = body.find("target_location_id");
        // holeById limits the choice to live holes of this investigation, so an id from another
        // log is refused like one that does not exist.
        if (target == body.end() || !target->is_number_integer() || !holeById(db, investigation, target->get<long long>()))
            throw HttpError(422, "validation_failed", "The hole is not one of this log's.",
                            Json { { "target_location_id", Json::array({ "The hole is not one of this log's." }) } });
        SQLite::Statement update(db, "UPDATE survey_items SET target_location_id = ?, review_version = review_version + 1 "
                                     "WHERE uuid = ?");
        update.bind(1, static_cast<int64_t>(target->get<long long>()));
        update.bind(2, item);
        update.exec();
        answer = Json { { "survey_import", surveyJson(db, survey) } };
    });
    sendJson(res, 200, answer);
}

// A key that is missing and one that holds null both count as no value.
bool hasValue(const Json& data, const char* key) { return data.contains(key) && !data[key].is_null(); }

void applySurvey(ServerContext& context, const Request& req, Response& res)
{
    authenticate(context, req);
    const std::string investigation = req.matches[1];
    const std::string survey = req.matches[2];
    const Json body = readJsonObject(req);
    const auto items = body.find("items");
    if (items == body.end() || !items->is_array() || items->empty() || items->size() > maxPages)
        throw HttpError(422, "validation_failed", "Choose the readings to write.",
                        Json { { "items", Json::array({ "Choose the readings to write." }) } });
    int written = 0;
    context.db.transaction([&](SQLite::Database& db) {
        requireSurvey(db, investigation, survey);
        // Taken once, before any write, and the readings are checked against this state. The item
        // pointers below point into it, so it must outlive the loop.
        const Json current = surveyJson(db, survey);
        for (const Json& chosen : *items) {
            // A choice that is not an object with a text uuid ends up with an empty one, finds no
            // reading and gets the same 422 as an unknown uuid.
            const std::string uuid = chosen.is_object() && chosen.contains("uuid") && chosen["uuid"].is_string()
                                         ? chosen["uuid"].get<std::string>() : std::string();
            const Json* item = nullptr;
            for (const Json& candidate : current["items"])
                if (candidate["uuid"] == uuid)
                    item = &candidate;
            if (!item || !(*item)["validation"]["ready_to_apply"].get<bool>())
                throw HttpError(422, "validation_failed", "A chosen reading is not ready to write.",
                                Json { { "items", Json::array({ "The reading " + uuid + " is not ready to write." }) } });
            // Same precedence as in itemJson. ready_to_apply has already shown that one of the two
            // ids is set, so get<long long>() below does not meet a null.
            const Json& id = (*item)["target_location_id"].is_null() ? (*item)["matched_location_id"]
                                                                     : (*item)["target_location_id"];
            const std::optional<HoleRow> hole = holeById(db, investigation, id.get<long long>());
            if (!hole)
                throw HttpError(422, "validation_failed", "The reading's hole is gone.");
            const Json fields = chosen.contains("fields") && chosen["fields"].is_array() ? chosen["fields"] : Json::array();
            // Without a list of fields only gaps in the hole are filled; with one, exactly the
            // listed fields are written, also over existing values. For a hole with a latitude but
            // no longitude and a reading with both, no list writes the longitude alone, while
            // ["latitude"] replaces the latitude and leaves the longitude empty.
            const bool replace = !fields.empty();
            const auto wanted = [&](const char* key) {
                if (!replace)
                    return !hasValue(hole->data, key);
                for (const Json& field : fields)
                    if (field == key)
                        return true;
                return false;
            };
            const Json& result = (*item)["effective_result"];
            Json attributes = Json::object();
            // A grid position the reading holds is written; one it does not hold stays as
            // surveyed, beside the latitude and longitude of the photo.
            for (const char* key : { "latitude", "longitude", "easting", "northing" })
                if (hasValue(result, key) && wanted(key))
                    attributes[key] = result[key];
            // The reading's elevation becomes the hole's ground_level, and the client must list it
            // under that second name.
            if (hasValue(result, "elevation") && wanted("ground_level"))
                attributes["ground_level"] = result["elevation"];
            // A reading that adds nothing to its hole is not stored or counted, yet it is marked
            // as applied below. The message can therefore say "0 positions written." although
            // readings were accepted.
            if (!attributes.empty()) {
                storeSyncRow(db, "geo_subsurface_locations", hole->uuid, hole->parentUuid, attributes);
                ++written;
            }
            SQLite::Statement mark(db, "UPDATE survey_items SET applied = 1 WHERE uuid = ?");
            mark.bind(1, uuid);
            mark.exec();
        }
    });
    sendJson(res, 200, Json { { "message", std::to_string(written) + (written == 1 ? " position" : " positions")
                                               + " written." } });
}

} // namespace

// The thread starts during construction and run() uses the mutex, the condition and the flags at
// once. Members are initialized in the order the class declares them, not in the order of this
// list, so thread_ has to be declared after those.
SurveyWorker::SurveyWorker(ServerContext& context)
    : context_(context)
    , thread_([this] { run(); })
{
}

// Waits for the thread to end. run() looks at stop_ between pages, so a page already being read is
// finished first.
SurveyWorker::~SurveyWorker()
{
    {
        const std::scoped_lock lock(mutex_);
        stop_ = true;
    }
    wakeUp_.notify_all();
    thread_.join();
}

void SurveyWorker::wake()
{
    {
        const std::scoped_lock lock(mutex_);
        // Set under the mutex, so the change cannot fall between the worker's test of the flag and
        // its going to sleep, where the notification would be lost.
        work_ = true;
    }
    wakeUp_.notify_all();
}

void SurveyWorker::run()
{
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wakeUp_.wait(lock, [this] { return stop_ || work_; });
            if (stop_)
                return;
            // Cleared before reading, not after: an upload that arrives while pages are being read
            // sets the flag again and causes another round.
            work_ = false;
        }
        try {
            while (readOne()) {
                // The lock is held only for this test and not during a reading, so wake() does not
                // have to wait for a photo.
                const std::scoped_lock lock(mutex_);
                if (stop_)
                    return;
            }
        } catch (const std::exception&) {
            // A failed transaction leaves the item pending; the next wake tries again.
        }
    }
}

// Reads the next pending page; false when there is none.
bool SurveyWorker::readOne()
{
    // The page is fetched in one transaction and its outcome stored in another, so the photo is
    // parsed outside both. Nothing marks a page as taken in between, so this relies on a single
    // thread doing the reading.
    std::string item, survey, title, bytes;
    context_.db.transaction([&](SQLite::Database& db) {
        SQLite::Statement next(db, "SELECT uuid, survey_uuid, title, bytes FROM survey_items WHERE status = 'pending' "
                                   "ORDER BY rowid LIMIT 1");
        if (!next.executeStep())
            return;
        item = next.getColumn(0).getString();
        survey = next.getColumn(1).getString();
        title = next.getColumn(2).getString();
        const SQLite::Column blob = next.getColumn(3);
        // Copies the photo out, because SQLite's blob pointer is not valid beyond the life of the
        // statement.
        bytes.assign(static_cast<const char*>(blob.getBlob()), std::size_t(blob.getBytes()));
    });
    if (item.empty())
        return false;

    const std::optional<GpsPosition> gps = readJpegGps(bytes);
    context_.db.transaction([&](SQLite::Database& db) {
        // Parameters left unbound are NULL in SQLite: a completed page gets no error, and a failed
        // one no match and no result. The photo's bytes are dropped in either case, so a page
        // cannot be read a second time.
        SQLite::Statement update(db, "UPDATE survey_items SET status = ?, error = ?, proposed_identifier = ?, "
                                     "matched_location_id = ?, result = ?, bytes = NULL WHERE uuid = ?");
        const std::string stem = stemOf(title);
        if (gps) {
            // A position may lack some of its values; only those present are stored, and the page
            // still counts as completed.
            Json result = Json::object();
            if (gps->latitude)
                result["latitude"] = *gps->latitude;
            if (gps->longitude)
                result["longitude"] = *gps->longitude;
            if (gps->elevation)
                result["elevation"] = *gps->elevation;
            update.bind(1, "completed");
            update.bind(5, result.dump());
            // "BH-01.jpg" has the stem "BH-01" and so matches a hole identified as "bh 01". When
            // several holes share the key, each match binds again and the highest id wins. The
            // test for an empty key keeps a name such as "___" from matching an identifier that
            // also has no letters or digits.
            for (const HoleRow& hole : holesOf(db, investigationOf(db, survey))) {
                const auto identifier = hole.data.find("identifier");
                if (identifier != hole.data.end() && identifier->is_string() && !holeKey(stem).empty()
                    && holeKey(identifier->get<std::string>()) == holeKey(stem))
                    update.bind(4, static_cast<int64_t>(hole.id));
            }
        } else {
            update.bind(1, "failed");
            update.bind(2, isJpeg(bytes) ? "The photo holds no GPS position."
                                         : "Only the GPS tags of JPEG photos are read here; this page holds none.");
        }
        update.bind(3, stem);
        update.bind(6, item);
        update.exec();
        // Runs after the update and in the same transaction, so this page no longer counts as
        // pending. The import becomes 'completed' when its last page has been dealt with, even if
        // pages failed.
        SQLite::Statement left(db, "SELECT 1 FROM survey_items WHERE survey_uuid = ? AND status = 'pending'");
        left.bind(1, survey);
        if (!left.executeStep()) {
            SQLite::Statement done(db, "UPDATE survey_imports SET status = 'completed' WHERE uuid = ?");
            done.bind(1, survey);
            done.exec();
        }
    });
    return true;
}

std::unique_ptr<SurveyWorker> registerSurveyRoutes(Routes& routes, ServerContext& context)
{
    // The tables must exist before the worker starts, as its thread queries them.
    createSurveySchema(context);
    auto worker = std::make_unique<SurveyWorker>(context);
    // The upload route keeps a reference to the worker, not a share in it. Returning the
    // unique_ptr does not move the object itself, but the caller must keep it alive for as long as
    // the routes can be served.
    SurveyWorker& reader = *worker;
    const std::string base = "/api/v1/investigations/([0-9A-Za-z-]{1,64})/survey-imports";
    // The groups are numbered across the joined pattern: the investigation is match 1, the survey
    // 2 and, with the PATCH route's suffix, the item 3.
    const std::string one = base + "/([0-9A-Za-z-]{1,64})";
    routes.add("POST", base, [&context, &reader](const auto& req, auto& res) { startSurvey(context, reader, req, res); },
               lengthyWork(maxStorageBody));
    routes.add("GET", one, [&context](const auto& req, auto& res) {
        authenticate(context, req);
        Json answer;
        context.db.transaction([&](SQLite::Database& db) {
            requireSurvey(db, req.matches[1], req.matches[2]);
            answer = Json { { "survey_import", surveyJson(db, req.matches[2]) } };
        });
        sendJson(res, 200, answer);
    });
    routes.add("PATCH", one + "/items/([0-9A-Za-z-]{1,64})", [&context](const auto& req, auto& res) { moveItem(context, req, res); });
    routes.add("POST", one + "/apply", [&context](const auto& req, auto& res) { applySurvey(context, req, res); });
    return worker;
}

} // namespace server
