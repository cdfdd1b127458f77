#include "server/sync_routes.h"

#include "server/basemap_routes.h"

#include "server/crypto.h"
#include "server/data_position.h"
#include "server/dcp_reports.h"
#include "server/http.h"
#include "server/database.h"
#include "server/input_limits.h"
#include "server/server_context.h"
#include "server/settings_routes_internal.h"
#include "server/spooled_answer.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace server {
namespace {

const std::string subjectPrefix = "geo_subsurface_";

std::string isoNow()
{
    return isoUtc(nowSeconds());
}

std::string identifierKey(const std::string& text);
std::string textOf(const Json& object, const char* key);

// The key a hole's identifier is compared by, kept in its row so that a new hole's
// identifier is looked up by index instead of read from every hole of its investigation.
std::optional<std::string> identifierColumn(const std::string& subjectType, bool deleted, const Json& data)
{
    if (subjectType != subjectPrefix + "locations" || deleted)
        return std::nullopt;
    std::string key = identifierKey(textOf(data, "identifier"));
    return key.empty() ? std::nullopt : std::optional(std::move(key));
}

// Rows stored before holes' identifier keys were kept get them.
void addIdentifierKeys(SQLite::Database& db)
{
    SQLite::Statement columns(db, "SELECT 1 FROM pragma_table_info('sync_rows') WHERE name = 'identifier_key'");
    if (columns.executeStep())
        return;
    db.exec("ALTER TABLE sync_rows ADD COLUMN identifier_key TEXT");
    SQLite::Statement holes(db, "SELECT uuid, data FROM sync_rows WHERE subject_type = ? AND deleted = 0");
    holes.bind(1, subjectPrefix + "locations");
    SQLite::Statement update(db, "UPDATE sync_rows SET identifier_key = ? WHERE uuid = ?");
    while (holes.executeStep()) {
        const auto key = identifierColumn(subjectPrefix + "locations", false, Json::parse(holes.getColumn(1).getString()));
        if (!key)
            continue;
        update.reset();
        update.bind(1, *key);
        update.bind(2, holes.getColumn(0).getString());
        update.exec();
    }
}

void createSyncSchema(ServerContext& context)
{
    context.db.transaction([](SQLite::Database& db) {
        db.exec(R"(
            CREATE TABLE IF NOT EXISTS sync_rows (
                uuid TEXT PRIMARY KEY,
                subject_type TEXT NOT NULL,
                id INTEGER NOT NULL UNIQUE,
                parent_uuid TEXT,
                version INTEGER NOT NULL,
                deleted INTEGER NOT NULL DEFAULT 0,
                seq INTEGER NOT NULL,
                data TEXT NOT NULL,
                identifier_key TEXT
            );
            CREATE INDEX IF NOT EXISTS sync_rows_seq ON sync_rows (seq);
            CREATE INDEX IF NOT EXISTS sync_rows_parent ON sync_rows (parent_uuid);
            CREATE TABLE IF NOT EXISTS sync_operations (
                client_operation_id TEXT PRIMARY KEY,
                verdict TEXT NOT NULL
            );
            CREATE TABLE IF NOT EXISTS sync_numbers (
                scope TEXT PRIMARY KEY,
                last INTEGER NOT NULL
            );
        )");
        addIdentifierKeys(db);
        beginLineage(db);
        db.exec("CREATE INDEX IF NOT EXISTS sync_rows_identifier ON sync_rows (parent_uuid, identifier_key) "
                "WHERE identifier_key IS NOT NULL");
    });
}

// ---- faults for tests ----

struct Fault {
    std::string action;
    int skip = 0;
    int count = 0;
    int delayMs = 0;
};

std::mutex faultMutex;
std::map<std::string, Fault> faults;

bool faultsEnabled()
{
    const char* flag = std::getenv("DRELK_TEST_FAULTS");
    return flag && std::string(flag) == "1";
}

void setFault(const Request& req, Response& res)
{
    const Json body = readJsonObject(req);
    Fields fields(body);
    const std::string endpoint = fields.text("endpoint");
    const std::string action = fields.optionalText("action");
    fields.check();
    Fault fault{action, body.value("skip", 0), body.value("count", 1), body.value("delay_ms", 0)};
    {
        std::lock_guard lock(faultMutex);
        if (action.empty())
            faults.erase(endpoint);
        else
            faults[endpoint] = fault;
    }
    sendJson(res, 200, Json::object());
}

// ---- rows ----

struct Row {
    std::string uuid;
    std::string subjectType;
    long long id = 0;
    std::string parentUuid;
    long long version = 0;
    bool deleted = false;
    long long seq = 0;
    Json data;
};

Row readRow(SQLite::Statement& query)
{
    Row row;
    row.uuid = query.getColumn(0).getString();
    row.subjectType = query.getColumn(1).getString();
    row.id = query.getColumn(2).getInt64();
    row.parentUuid = query.getColumn(3).isNull() ? "" : query.getColumn(3).getString();
    row.version = query.getColumn(4).getInt64();
    row.deleted = query.getColumn(5).getInt() != 0;
    row.seq = query.getColumn(6).getInt64();
    row.data = Json::parse(query.getColumn(7).getString());
    return row;
}

constexpr const char* rowColumns = "uuid, subject_type, id, parent_uuid, version, deleted, seq, data";

// The reads and writes of rows within one transaction, each statement prepared once, on its
// first use: a pull only finds rows, and the upsert is the dearest to prepare.
class RowStore {
public:
    explicit RowStore(SQLite::Database& db)
        : db_(db)
    {
    }

    std::optional<Row> find(const std::string& uuid)
    {
        SQLite::Statement& query = prepared(find_, std::string("SELECT ") + rowColumns + " FROM sync_rows WHERE uuid = ?");
        query.bind(1, uuid);
        std::optional<Row> row;
        if (query.executeStep())
            row = readRow(query);
        query.reset();
        return row;
    }

    // The documents of the live holes of an investigation whose identifier has the key
    // `identifier`, but the one of `except`.
    std::vector<Json> liveHolesOf(const std::string& investigationUuid, const std::string& identifier,
                                  const std::string& except)
    {
        SQLite::Statement& query = prepared(liveHoles_, "SELECT data FROM sync_rows WHERE parent_uuid = ? "
                                                        "AND identifier_key = ? AND subject_type = ? AND deleted = 0 AND uuid <> ?");
        query.bind(1, investigationUuid);
        query.bind(2, identifier);
        query.bind(3, subjectPrefix + "locations");
        query.bind(4, except);
        std::vector<Json> holes;
        while (query.executeStep())
            holes.push_back(Json::parse(query.getColumn(0).getString()));
        query.reset();
        return holes;
    }

    // Whether a live hole of the investigation or project `uuid` is locked.
    bool holdsLockedHole(const std::string& uuid)
    {
        SQLite::Statement& query = prepared(lockedBelow_, "SELECT 1 FROM sync_rows WHERE subject_type = ? AND deleted = 0 "
            "AND json_extract(data, '$.is_locked') IS 1 AND (parent_uuid = ?2 OR parent_uuid IN "
            "(SELECT uuid FROM sync_rows WHERE parent_uuid = ?2 AND subject_type = ?3 AND deleted = 0)) LIMIT 1");
        query.bind(1, subjectPrefix + "locations");
        query.bind(2, uuid);
        query.bind(3, subjectPrefix + "investigations");
        const bool locked = query.executeStep();
        query.reset();
        return locked;
    }

    long long nextId() { return next(prepared(nextId_, "SELECT COALESCE(MAX(id), 0) + 1 FROM sync_rows")); }

    // The next count of `scope`, kept in the database so that a number is never given twice.
    long long nextCount(const std::string& scope)
    {
        SQLite::Statement& bump = prepared(bumpCount_, "INSERT INTO sync_numbers (scope, last) VALUES (?1, 1) "
                                                       "ON CONFLICT (scope) DO UPDATE SET last = last + 1");
        bump.bind(1, scope);
        bump.exec();
        SQLite::Statement& count = prepared(count_, "SELECT last FROM sync_numbers WHERE scope = ?");
        count.bind(1, scope);
        return next(count);
    }

    // Whether a live row of `subjectType` below `parentUuid` (any, when empty) has the number.
    bool numberTaken(const std::string& subjectType, const std::string& parentUuid, const std::string& number)
    {
        SQLite::Statement& query = prepared(numberTaken_, "SELECT 1 FROM sync_rows WHERE subject_type = ?1 AND deleted = 0 "
            "AND (?2 = '' OR parent_uuid = ?2) AND json_extract(data, '$.number') = ?3 LIMIT 1");
        query.bind(1, subjectType);
        query.bind(2, parentUuid);
        query.bind(3, number);
        const bool taken = query.executeStep();
        query.reset();
        return taken;
    }
    long long nextSeq() { return next(prepared(nextSeq_, "SELECT COALESCE(MAX(seq), 0) + 1 FROM sync_rows")); }

    void write(const Row& row)
    {
        SQLite::Statement& upsert = prepared(write_, R"(INSERT INTO sync_rows (uuid, subject_type, id, parent_uuid, version, deleted, seq, data, identifier_key)
            VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)
            ON CONFLICT (uuid) DO UPDATE SET parent_uuid = excluded.parent_uuid, version = excluded.version,
                deleted = excluded.deleted, seq = excluded.seq, data = excluded.data, identifier_key = excluded.identifier_key)");
        upsert.clearBindings();
        upsert.bind(1, row.uuid);
        upsert.bind(2, row.subjectType);
        upsert.bind(3, static_cast<int64_t>(row.id));
        if (!row.parentUuid.empty())
            upsert.bind(4, row.parentUuid);
        upsert.bind(5, static_cast<int64_t>(row.version));
        upsert.bind(6, row.deleted ? 1 : 0);
        upsert.bind(7, static_cast<int64_t>(row.seq));
        upsert.bind(8, row.data.dump());
        if (const auto key = identifierColumn(row.subjectType, row.deleted, row.data))
            upsert.bind(9, *key);
        upsert.exec();
    }

private:
    SQLite::Statement& prepared(std::optional<SQLite::Statement>& statement, const std::string& text)
    {
        if (!statement)
            statement.emplace(db_, text);
        statement->reset();
        return *statement;
    }

    static long long next(SQLite::Statement& query)
    {
        query.executeStep();
        return query.getColumn(0).getInt64();
    }

    SQLite::Database& db_;
    std::optional<SQLite::Statement> find_, nextId_, nextSeq_, liveHoles_, lockedBelow_, write_, bumpCount_, count_,
        numberTaken_;
};

std::string textOf(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The kinds of row the program syncs: a change of any other kind would be stored and never
// pulled by anyone.
bool knownSubject(const std::string& subjectType)
{
    static const std::set<std::string> known = [] {
        std::set<std::string> types { "projects", "desktop_sections" };
        for (const char* kind : { "investigations", "locations", "photos", "references", "dcp_tests", "strata",
                 "moisture_bands", "consistency_bands", "samples", "tests", "groundwater", "progress", "boring_methods",
                 "resistance_bands", "comments", "core_runs", "discontinuities", "strength_bands", "weathering_bands",
                 "defect_spacings", "return_bands", "installations" })
            types.insert(subjectPrefix + kind);
        return types;
    }();
    return known.contains(subjectType);
}

// The links a pulled object carries to its parent, from the row above it.
void linkParent(RowStore& rows, Row& row)
{
    const std::string& type = row.subjectType;
    auto parentOr = [&](const char* key) {
        std::string value = textOf(row.data, key);
        if (value.empty())
            value = row.parentUuid;
        return value;
    };
    if (type == subjectPrefix + "investigations") {
        row.parentUuid = parentOr("project_uuid");
        row.data["project_uuid"] = row.parentUuid.empty() ? Json(nullptr) : Json(row.parentUuid);
        if (!row.data.contains("geo_job_id"))
            row.data["geo_job_id"] = nullptr;
    } else if (type == subjectPrefix + "locations") {
        row.parentUuid = parentOr("investigation_uuid");
        const auto investigation = rows.find(row.parentUuid);
        if (!investigation)
            throw HttpError(422, "invalid", "The hole's investigation is not known.",
                            Json{{"investigation_uuid", Json::array({"The hole's investigation is not known."})}});
        row.data["investigation_id"] = investigation->id;
    } else if (type == "desktop_sections") {
        row.parentUuid = parentOr("project_uuid");
        if (row.parentUuid.empty())
            throw HttpError(422, "invalid", "A site document needs its project.",
                            Json{{"project_uuid", Json::array({"A site document needs its project."})}});
        row.data["project_uuid"] = row.parentUuid;
    } else if (type == subjectPrefix + "dcp_tests") {
        row.parentUuid = parentOr("location_uuid");
        row.data["location_uuid"] = row.parentUuid.empty() ? Json(nullptr) : Json(row.parentUuid);
        workOutDcpReadings(row.data);
    } else if (type != "projects") {
        // A record, photo or field sheet belongs to a hole, which the server must hold:
        // a row under anything else would be stored and never pulled.
        if (row.parentUuid.empty())
            throw HttpError(422, "invalid", "The change names no hole.",
                            Json{{"parent_uuid", Json::array({"The change names no hole."})}});
        const auto hole = rows.find(row.parentUuid);
        if (!hole || hole->subjectType != subjectPrefix + "locations")
            throw HttpError(422, "invalid", "The server holds no hole of this change.",
                            Json{{"parent_uuid", Json::array({"The server holds no hole of this change."})}});
    }
}

Json verdictFor(const Json& operationId, const std::string& status)
{
    return Json{{"client_operation_id", operationId}, {"status", status}};
}

// A "rejected_validation" verdict naming the field at fault.
Json validationRefusal(const Json& operationId, const std::string& field, const std::string& message)
{
    Json verdict = verdictFor(operationId, "rejected_validation");
    verdict["message"] = message;
    verdict["errors"] = Json{{field, Json::array({message})}};
    return verdict;
}

// How deep the value nests: 0 for a scalar, 1 for an array or object of scalars. Counts
// no further than one past `limit`, so the recursion stays within it.
int nesting(const Json& value, int limit)
{
    if (!value.is_structured())
        return 0;
    int deepest = 0;
    if (limit > 0)
        for (const Json& member : value) {
            deepest = std::max(deepest, nesting(member, limit - 1));
            if (deepest >= limit)
                break;
        }
    return deepest + 1;
}

Json conflict(const std::string& operationId, const Row& row, const char* reason = nullptr)
{
    Json verdict = verdictFor(operationId, "conflict");
    verdict["server_record"] = row.data;
    verdict["server_version"] = row.version;
    if (reason)
        verdict["reason"] = reason;
    verdict["message"] = "The row was changed on the server since it was read.";
    return verdict;
}

// Trimmed and in lower case (ASCII letters), as hole identifiers are compared.
std::string identifierKey(const std::string& text)
{
    std::string key = trimmed(text);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

// The parent the change names, else the one the server holds, else the link in its attributes.
std::string parentOf(const Json& operation, const std::optional<Row>& existing, const Json& attributes,
                     const char* linkKey)
{
    std::string parent = textOf(operation, "parent_uuid");
    if (parent.empty() && existing)
        parent = existing->parentUuid;
    if (parent.empty())
        parent = textOf(attributes, linkKey);
    return parent;
}

// The holes a change to a row below a hole touches: the one the row is under and the one
// the change names, which differ when it moves the row to another hole.
std::vector<std::string> holesOfChange(const Json& operation, const std::optional<Row>& existing, const Json& attributes)
{
    std::vector<std::string> holes;
    for (std::string hole : {existing ? existing->parentUuid : std::string(), textOf(operation, "parent_uuid"),
                             textOf(attributes, "location_uuid")})
        if (!hole.empty() && std::find(holes.begin(), holes.end(), hole) == holes.end())
            holes.push_back(std::move(hole));
    return holes;
}

bool lockedHole(const std::optional<Row>& row)
{
    if (!row || row->subjectType != subjectPrefix + "locations" || row->deleted)
        return false;
    const auto it = row->data.find("is_locked");
    return it != row->data.end() && it->is_boolean() && it->get<bool>();
}

// An update that unlocks a hole ("is_locked" false).
bool unlocks(const std::string& kind, const Json& attributes)
{
    return kind == "update" && attributes.value("is_locked", Json()) == false;
}

// The project an investigation is in after a change: the one its attributes name, else the
// one it is in (as the stored row is linked to its parent).
std::string projectAfter(const Json& operation, const std::optional<Row>& existing, const Json& attributes)
{
    std::string project = textOf(attributes, "project_uuid");
    if (project.empty() && existing)
        project = textOf(existing->data, "project_uuid");
    if (project.empty())
        project = parentOf(operation, existing, attributes, "project_uuid");
    return project;
}

// A change to a project or investigation that takes the holes in it from where their
// holders left them: deleting it, or moving the investigation to another project.
bool takesAwayHoles(const std::string& subjectType, const Json& operation, const std::optional<Row>& existing,
                    const Json& attributes)
{
    const std::string kind = textOf(operation, "operation");
    if (kind == "delete")
        return true;
    return subjectType == subjectPrefix + "investigations" && kind == "update" && existing && !existing->deleted
        && projectAfter(operation, existing, attributes) != existing->parentUuid;
}

// A locked hole takes no change but one that unlocks it (which may carry others), no row
// below it changes, none moves to it or from it, and the investigation or project it is in
// is not deleted, nor its investigation moved to another project; locking and unlocking are the workspace administrators' (`mayLock`).
std::optional<Json> lockRefusal(RowStore& rows, const std::string& operationId, const std::string& subjectType,
                                const Json& operation, const std::optional<Row>& existing, const Json& attributes,
                                bool mayLock)
{
    bool locked = false;
    if (subjectType == subjectPrefix + "locations") {
        const Json lock = attributes.value("is_locked", Json());
        if (!lock.is_null() && !lock.is_boolean())
            return validationRefusal(operationId, "is_locked", "The is_locked field must be true or false.");
        const bool wasLocked = lockedHole(existing);
        if (lock.is_boolean() && lock.get<bool>() != wasLocked && !mayLock)
            return validationRefusal(operationId, "is_locked", "Only a workspace administrator can lock or unlock a hole.");
        locked = wasLocked && !unlocks(textOf(operation, "operation"), attributes);
    } else if (subjectType == "projects" || subjectType == subjectPrefix + "investigations") {
        if (takesAwayHoles(subjectType, operation, existing, attributes) && rows.holdsLockedHole(textOf(operation, "uuid"))) {
            Json verdict = verdictFor(operationId, "rejected_locked");
            verdict["message"] = "A hole in it is locked in the office.";
            return verdict;
        }
    } else if (subjectType.rfind(subjectPrefix, 0) == 0) {
        for (const std::string& hole : holesOfChange(operation, existing, attributes))
            locked = locked || lockedHole(rows.find(hole));
    }
    if (!locked)
        return std::nullopt;
    Json verdict = verdictFor(operationId, "rejected_locked");
    verdict["message"] = "This hole is locked in the office.";
    return verdict;
}

// Who holds a hole: the name of the device whose live claim is on it, when that is not
// the pushing device.
class HoldCheck {
public:
    HoldCheck(SQLite::Database& db, std::string device)
        : db_(db)
        , device_(std::move(device))
        , now_(nowSeconds())
    {
    }

    std::optional<std::string> holder(const std::string& hole)
    {
        // Prepared once per push, at its first change under a hole.
        if (!held_)
            held_.emplace(db_, "SELECT COALESCE(d.name, 'another device') FROM claims c LEFT JOIN devices d "
                               "ON d.uuid = c.device_uuid WHERE c.location_uuid = ? AND c.expires_at > ? AND c.device_uuid <> ?");
        held_->reset();
        held_->bind(1, hole);
        held_->bind(2, static_cast<int64_t>(now_));
        held_->bind(3, device_);
        std::optional<std::string> name;
        if (held_->executeStep())
            name = held_->getColumn(0).getString();
        held_->reset();
        return name;
    }

    // The holder of a live hole in the investigation or project `uuid`, as `holder` gives it.
    std::optional<std::string> holderBelow(const std::string& uuid)
    {
        if (!heldBelow_)
            heldBelow_.emplace(db_, "SELECT COALESCE(d.name, 'another device') FROM claims c JOIN sync_rows h ON h.uuid = c.location_uuid "
                                    "LEFT JOIN devices d ON d.uuid = c.device_uuid WHERE c.expires_at > ?1 AND c.device_uuid <> ?2 "
                                    "AND h.subject_type = ?3 AND h.deleted = 0 AND (h.parent_uuid = ?4 OR h.parent_uuid IN "
                                    "(SELECT uuid FROM sync_rows WHERE parent_uuid = ?4 AND subject_type = ?5 AND deleted = 0)) LIMIT 1");
        heldBelow_->reset();
        heldBelow_->bind(1, static_cast<int64_t>(now_));
        heldBelow_->bind(2, device_);
        heldBelow_->bind(3, subjectPrefix + "locations");
        heldBelow_->bind(4, uuid);
        heldBelow_->bind(5, subjectPrefix + "investigations");
        std::optional<std::string> name;
        if (heldBelow_->executeStep())
            name = heldBelow_->getColumn(0).getString();
        heldBelow_->reset();
        return name;
    }

private:
    SQLite::Database& db_;
    std::optional<SQLite::Statement> held_, heldBelow_;
    std::string device_;
    std::int64_t now_;
};

// A change to a hole that another device holds, or to a row below it or moving a row to
// it, waits until the hold ends, and so does deleting its investigation or project or moving
// its investigation; locking and unlocking, the office's, go through.
std::optional<Json> holdRefusal(HoldCheck* holds, const std::string& operationId,
                                const std::string& subjectType, const Json& operation,
                                const std::optional<Row>& existing, const Json& attributes)
{
    if (!holds)
        return std::nullopt;
    std::optional<std::string> holder;
    if (subjectType == "projects" || subjectType == subjectPrefix + "investigations") {
        if (takesAwayHoles(subjectType, operation, existing, attributes))
            holder = holds->holderBelow(textOf(operation, "uuid"));
    } else if (subjectType.rfind(subjectPrefix, 0) == 0) {
        const bool isHole = subjectType == subjectPrefix + "locations";
        const Json lock = attributes.value("is_locked", Json());
        if (isHole && lock.is_boolean() && lock.get<bool>() != lockedHole(existing))
            return std::nullopt;
        for (const std::string& hole : isHole ? std::vector { textOf(operation, "uuid") } : holesOfChange(operation, existing, attributes))
            if (!holder && !hole.empty())
                holder = holds->holder(hole);
    }
    if (!holder)
        return std::nullopt;
    Json verdict = verdictFor(operationId, "rejected_locked");
    verdict["reason"] = "held_elsewhere";
    verdict["held_by_device"] = *holder;
    const bool above = subjectType == "projects" || subjectType == subjectPrefix + "investigations";
    verdict["message"] = (above ? "A hole in it is held by " : "This hole is held by ") + *holder + ".";
    return verdict;
}

// A new hole whose identifier another live hole of its investigation has, case aside.
std::optional<Json> identifierRefusal(RowStore& rows, const std::string& operationId, const std::string& uuid,
                                      const Json& operation, const Json& attributes)
{
    const std::string identifier = identifierKey(textOf(attributes, "identifier"));
    const std::string investigation = parentOf(operation, std::nullopt, attributes, "investigation_uuid");
    if (identifier.empty() || investigation.empty())
        return std::nullopt;
    for (const Json& hole : rows.liveHolesOf(investigation, identifier, uuid)) {
        if (identifierKey(textOf(hole, "identifier")) != identifier)
            continue;
        Json verdict = verdictFor(operationId, "conflict");
        verdict["reason"] = "identifier_taken";
        verdict["message"] = trimmed(textOf(attributes, "identifier")) + " is already used in this investigation.";
        return verdict;
    }
    return std::nullopt;
}

bool hasNumber(const Json& data)
{
    const auto it = data.find("number");
    return it != data.end() && !it->is_null() && !(it->is_string() && trimmed(it->get<std::string>()).empty());
}

// A project or investigation made on a device comes without a number: it gets the next one
// of the workspace ("P-0001") or of its project, after the project's number ("P-0001-01"), so
// that it names the investigation alone too (in file names, searches and AGS files). A number
// sent is kept, and one given is not taken away by a change that sends none.
void giveNumber(RowStore& rows, Row& row, const std::optional<Row>& existing)
{
    const bool project = row.subjectType == "projects";
    if (row.deleted || (!project && row.subjectType != subjectPrefix + "investigations") || hasNumber(row.data))
        return;
    if (existing && !existing->deleted && hasNumber(existing->data)) {
        row.data["number"] = existing->data["number"];
        return;
    }
    const std::string parent = project ? std::string() : row.parentUuid;
    std::string prefix = "P-";
    if (!project) {
        const auto above = rows.find(parent);
        const std::string projectNumber = above && above->subjectType == "projects" ? textOf(above->data, "number") : "";
        prefix = projectNumber.empty() ? std::string() : projectNumber + "-";
    }
    std::string number;
    do {
        const std::string count = std::to_string(rows.nextCount(project ? "projects" : "investigations:" + parent));
        const size_t width = project ? 4 : 2;
        number = prefix + std::string(count.size() < width ? width - count.size() : 0, '0') + count;
    } while (rows.numberTaken(row.subjectType, parent, number));
    row.data["number"] = number;
}

Json applyOperation(RowStore& rows, const Json& operation, bool mayLock, HoldCheck* holds = nullptr)
{
    const std::string operationId = textOf(operation, "client_operation_id");
    const std::string subjectType = textOf(operation, "subject_type");
    const std::string kind = textOf(operation, "operation");
    const std::string uuid = textOf(operation, "uuid");
    const Json attributes = operation.contains("attributes") && operation["attributes"].is_object()
                                ? operation["attributes"]
                                : Json::object();
    std::optional<long long> baseVersion;
    if (auto it = operation.find("base_version"); it != operation.end() && !it->is_null()) {
        // A version the check cannot compare would let the change past it (a lost update).
        if (!it->is_number_integer())
            return validationRefusal(operationId, "base_version", "The base_version field must be a whole number.");
        baseVersion = it->get<long long>();
    }
    if (!knownSubject(subjectType))
        return validationRefusal(operationId, "subject_type", "The server does not know this kind of row.");
    if (uuid.empty() || (kind != "create" && kind != "update" && kind != "delete"))
        return validationRefusal(operationId, "operation", "The change could not be read.");
    if (nesting(attributes, maxAttributeDepth) > maxAttributeDepth)
        return validationRefusal(operationId, "attributes",
                                 "The change's values nest deeper than " + std::to_string(maxAttributeDepth) + " levels.");

    std::optional<Row> existing = rows.find(uuid);
    if (existing && existing->subjectType != subjectType)
        return conflict(operationId, *existing, "identifier_taken");
    if (kind == "create" && existing && !existing->deleted)
        return conflict(operationId, *existing, "identifier_taken");
    if (auto refusal = lockRefusal(rows, operationId, subjectType, operation, existing, attributes, mayLock))
        return *refusal;
    if (auto refusal = holdRefusal(holds, operationId, subjectType, operation, existing, attributes))
        return *refusal;
    if (kind != "create" && existing && baseVersion && *baseVersion != existing->version)
        return conflict(operationId, *existing);
    // A change made without knowing the row's version does not bring back a row that
    // another device deleted: only one that names the deletion's version does (the
    // user keeping their own after seeing the conflict).
    if (kind == "update" && existing && existing->deleted && !baseVersion)
        return conflict(operationId, *existing);
    if (kind == "create" && subjectType == subjectPrefix + "locations")
        if (auto refusal = identifierRefusal(rows, operationId, uuid, operation, attributes))
            return *refusal;

    Row row;
    if (existing && !(kind == "create" && existing->deleted)) {
        row = *existing;
    } else {
        row.uuid = uuid;
        row.subjectType = subjectType;
        row.id = existing ? existing->id : rows.nextId();
        row.data = Json::object();
    }
    if (kind == "delete") {
        if (!existing)
            return verdictFor(operationId, "applied");
        row.deleted = true;
        row.data["deleted_at"] = isoNow();
    } else {
        row.deleted = false;
        row.data.erase("deleted_at");
        for (const auto& [key, value] : attributes.items())
            if (key.empty() || key[0] != '_')
                row.data[key] = value;
    }
    if (operation.contains("parent_uuid") && operation["parent_uuid"].is_string())
        row.parentUuid = operation["parent_uuid"].get<std::string>();
    try {
        linkParent(rows, row);
    } catch (const HttpError& refusal) {
        Json verdict = verdictFor(operationId, "rejected_validation");
        verdict["message"] = refusal.what();
        verdict["errors"] = refusal.errors;
        return verdict;
    }
    giveNumber(rows, row, existing);
    row.version = existing ? existing->version + 1 : 1;
    row.seq = rows.nextSeq();
    row.data["uuid"] = row.uuid;
    row.data["id"] = row.id;
    row.data["version"] = row.version;
    row.data["updated_at"] = isoNow();
    if (subjectType.rfind(subjectPrefix, 0) == 0 && !row.data.contains("deleted_at"))
        row.data["deleted_at"] = nullptr;
    if (row.deleted)
        row.data["deleted_at"] = isoNow();
    rows.write(row);
    Json verdict = verdictFor(operationId, "applied");
    verdict["id"] = row.id;
    verdict["version"] = row.version;
    return verdict;
}

void push(ServerContext& context, const Request& req, Response& res)
{
    const Principal caller = authenticate(context, req);
    const Json body = readJsonObject(req);
    auto operations = body.find("operations");
    if (operations == body.end() || !operations->is_array())
        throw HttpError(422, "invalid", "The push has no operations.",
                        Json{{"operations", Json::array({"The operations field is required."})}});
    if (operations->size() > 500)
        throw HttpError(422, "invalid", "A push holds at most 500 operations.",
                        Json{{"operations", Json::array({"A push holds at most 500 operations."})}});
    if (injectFault("push", FaultStage::Before, res))
        return;
    Json results = Json::array();
    // A device that holds changes this data never went through (a server put back from a
    // backup) has its push refused whole until it has pulled and sent again what is lacking.
    const std::string known = body.contains("known_position") && body["known_position"].is_string()
                                  ? body["known_position"].get<std::string>()
                                  : std::string();
    bool behind = false;
    std::string position;
    context.db.transaction([&](SQLite::Database& db) {
        position.clear();
        behind = !known.empty() && !wentThrough(db, known);
        if (behind) {
            position = currentPosition(db);
            return;
        }
        SQLite::Statement answered(db, "SELECT verdict FROM sync_operations WHERE client_operation_id = ?");
        SQLite::Statement remember(db, "INSERT INTO sync_operations (client_operation_id, verdict) VALUES (?, ?)");
        RowStore rows(db);
        HoldCheck holds(db, caller.deviceUuid);
        const bool mayLock = settings_internal::isAdmin(db, caller.userUuid);
        for (const Json& operation : *operations) {
            // Every operation gets its verdict; one without its id is refused, not remembered.
            const std::string operationId = operation.is_object() ? textOf(operation, "client_operation_id") : "";
            if (operationId.empty()) {
                const Json id = operation.is_object() ? operation.value("client_operation_id", Json()) : Json();
                results.push_back(validationRefusal(id, "client_operation_id", "The change has no client_operation_id text."));
                continue;
            }
            answered.reset();
            answered.bind(1, operationId);
            if (answered.executeStep()) {
                results.push_back(Json::parse(answered.getColumn(0).getString()));
                continue;
            }
            Json verdict = applyOperation(rows, operation, mayLock, &holds);
            remember.reset();
            remember.bind(1, operationId);
            remember.bind(2, verdict.dump());
            remember.exec();
            results.push_back(std::move(verdict));
        }
        position = currentPosition(db);
    });
    if (injectFault("push", FaultStage::After, res))
        return;
    Json answer{{"results", std::move(results)}, {"position", position}};
    if (behind)
        answer["behind"] = true;
    sendJson(res, 200, answer);
}

// An investigation as pulled: with its project's uuid, number and name under "project".
Json withProject(RowStore& rows, const Row& investigation)
{
    Json data = investigation.data;
    const auto project = rows.find(investigation.parentUuid);
    if (project && project->subjectType == "projects" && !data.contains("project"))
        data["project"] = Json{{"uuid", project->uuid},
                               {"number", project->data.value("number", Json(""))},
                               {"name", project->data.value("name", Json(nullptr))}};
    return data;
}

// What a pull sends: the rows changed after `from` (the deleted ones too when `incremental`),
// after the members of `head`.
struct PullQuery {
    long long from = 0;
    bool incremental = false;
    Json head;
};

// The rows of the pull of one kind (a subject type, or every kind below a hole), oldest
// change first, their columns as `rowColumns`.
SQLite::Statement changedRows(SQLite::Database& db, const PullQuery& query, const std::string& condition)
{
    SQLite::Statement rows(db, std::string("SELECT ") + rowColumns + " FROM sync_rows WHERE seq > ?1 AND (?2 OR deleted = 0) AND "
                                   + condition + " ORDER BY seq");
    rows.bind(1, static_cast<int64_t>(query.from));
    rows.bind(2, query.incremental ? 1 : 0);
    return rows;
}

// The kinds of row that lie below a hole: records, photos and field sheets.
const std::string belowHole = "subject_type LIKE 'geo\\_subsurface\\_%' ESCAPE '\\' AND subject_type NOT IN "
                              "('geo_subsurface_locations', 'geo_subsurface_investigations', 'geo_subsurface_dcp_tests')";

// Writes the pull answer as JSON text to `emit`, one row or one hole at a time, so that
// what it holds at once is one hole with its changed rows, not the whole answer.
void writePull(SQLite::Database& db, const PullQuery& query, const std::function<void(std::string_view)>& emit)
{
    RowStore rows(db);
    long long serverTime = query.from;
    {
        SQLite::Statement last(db, "SELECT COALESCE(MAX(seq), 0) FROM sync_rows");
        last.executeStep();
        serverTime = std::max(serverTime, static_cast<long long>(last.getColumn(0).getInt64()));
    }
    std::string head = query.head.dump();
    head.pop_back(); // the object goes on
    emit(head);
    emit(query.head.empty() ? "\"jobs\":[]" : ",\"jobs\":[]");
    for (const char* type : { "projects", "investigations", "desktop_sections", "dcp_tests" }) {
        const std::string subject = std::string(type) == "projects" || std::string(type) == "desktop_sections" ? type : subjectPrefix + type;
        emit(std::string(",\"") + type + "\":[");
        SQLite::Statement changed = changedRows(db, query, "subject_type = '" + subject + "'");
        for (bool first = true; changed.executeStep(); first = false) {
            if (!first)
                emit(",");
            if (subject == subjectPrefix + "investigations")
                emit(withProject(rows, readRow(changed)).dump());
            else
                emit(changed.getColumn(7).getText());
        }
        emit("]");
    }
    // Holes carry their changed records, photos and field sheets; a hole whose only
    // change is below it is sent as it stands.
    std::vector<std::string> holeOrder;
    {
        std::set<std::string> seen;
        SQLite::Statement holes = changedRows(db, query, "subject_type = 'geo_subsurface_locations'");
        while (holes.executeStep())
            if (auto uuid = seen.insert(holes.getColumn(0).getString()); uuid.second)
                holeOrder.push_back(*uuid.first);
        SQLite::Statement below = changedRows(db, query, belowHole);
        while (below.executeStep()) {
            const std::string parent = below.getColumn(3).isNull() ? std::string() : below.getColumn(3).getString();
            if (parent.empty() || seen.contains(parent))
                continue;
            seen.insert(parent);
            const auto hole = rows.find(parent);
            if (hole && hole->subjectType == subjectPrefix + "locations")
                holeOrder.push_back(parent);
        }
    }
    // The live claims of the holes sent: a device replaces what it knew of their holds with
    // these, a refused claim's placeholder among them.
    Json claims = Json::array();
    SQLite::Statement claim(db, "SELECT c.uuid, c.device_uuid, COALESCE(d.name, 'another device'), c.expires_at "
                                "FROM claims c LEFT JOIN devices d ON d.uuid = c.device_uuid "
                                "WHERE c.location_uuid = ? AND c.expires_at > ?");
    SQLite::Statement under = changedRows(db, query, "parent_uuid = ?3 AND " + belowHole);
    SQLite::Statement stored(db, "SELECT data FROM sync_rows WHERE uuid = ?");
    const std::string photoType = subjectPrefix + "photos", referenceType = subjectPrefix + "references";
    const std::int64_t now = nowSeconds();
    // A hole is written from the stored texts of its rows, which are their documents as the
    // server wrote them, into buffers kept from one hole to the next: parsing and writing
    // each again, and a string for each, cost a large pull most of its time in the
    // allocator the workers share. A hole whose own document holds one of the lists added
    // here is written without it.
    std::string photos, references;
    std::vector<std::pair<std::string, std::string>> records; // kind, its documents
    emit(",\"locations\":[");
    for (size_t i = 0; i < holeOrder.size(); ++i) {
        const std::string& uuid = holeOrder[i];
        stored.reset();
        stored.bind(1, uuid);
        stored.executeStep();
        photos.clear();
        references.clear();
        records.clear();
        under.reset();
        under.bind(3, uuid);
        while (under.executeStep()) {
            const std::string_view type = under.getColumn(1).getText();
            std::string* list = &photos;
            if (type == referenceType)
                list = &references;
            else if (type != photoType) {
                const std::string_view kind = type.substr(subjectPrefix.size());
                auto it = std::find_if(records.begin(), records.end(), [&](const auto& record) { return record.first == kind; });
                if (it == records.end())
                    it = records.emplace(records.end(), std::string(kind), std::string());
                list = &it->second;
            }
            (list->empty() ? *list : list->append(",")).append(under.getColumn(7).getText());
        }
        std::string_view document = stored.getColumn(0).getText();
        claim.reset();
        claim.bind(1, uuid);
        claim.bind(2, static_cast<int64_t>(now));
        if (claim.executeStep())
            claims.push_back(Json{{"uuid", claim.getColumn(0).getString()},
                                  {"subject_id", Json::parse(document).value("id", Json(nullptr))},
                                  {"device_uuid", claim.getColumn(1).getString()},
                                  {"device_name", claim.getColumn(2).getString()},
                                  {"expires_at", isoUtc(claim.getColumn(3).getInt64())}});
        std::string trimmed;
        if (document.find("\"records\"") != document.npos || document.find("\"photos\"") != document.npos
            || document.find("\"references\"") != document.npos) {
            Json own = Json::parse(document);
            for (const char* added : { "records", "photos", "references" })
                own.erase(added);
            trimmed = own.dump();
            document = trimmed;
        }
        document.remove_suffix(1); // the object goes on
        if (i != 0)
            emit(",");
        emit(document);
        emit(document.size() == 1 ? "\"records\":{" : ",\"records\":{");
        for (size_t k = 0; k < records.size(); ++k) {
            emit(k == 0 ? "\"" : ",\"");
            emit(records[k].first);
            emit("\":[");
            emit(records[k].second);
            emit("]");
        }
        emit("},\"photos\":[");
        emit(photos);
        emit("],\"references\":[");
        emit(references);
        emit("]}");
    }
    emit("],\"claims\":" + claims.dump() + ",\"server_time\":" + Json(std::to_string(serverTime)).dump() + "}");
}

void pull(ServerContext& context, const Request& req, Response& res)
{
    authenticate(context, req);
    long long since = 0;
    const bool incremental = req.has_param("since");
    if (incremental) {
        try {
            since = std::stoll(req.get_param_value("since"));
        } catch (const std::exception&) {
            throw HttpError(422, "invalid", "The cursor could not be read.",
                            Json{{"since", Json::array({"The cursor could not be read."})}});
        }
    }
    if (injectFault("pull", FaultStage::Before, res))
        return;
    std::shared_ptr<const BodySource> spooled;
    std::string inMemory;
    context.db.read([&](SQLite::Database& db) {
        // A device ahead of this data (a server put back from a backup) gets everything, and
        // is told so, to send again what the server lacks.
        const bool behind = req.has_param("known") && !wentThrough(db, req.get_param_value("known"));
        PullQuery query { behind ? 0 : since, incremental && !behind, Json::object() };
        if (behind)
            query.head["behind"] = true;
        query.head["position"] = currentPosition(db);
        // On a disk with no room for the file, the answer is built in memory instead.
        try {
            SpooledAnswer answer(context.db.folder());
            writePull(db, query, [&answer](std::string_view text) { answer.add(text); });
            spooled = answer.finish();
        } catch (const std::system_error&) {
            writePull(db, query, [&inMemory](std::string_view text) { inMemory.append(text); });
        }
    });
    if (injectFault("pull", FaultStage::After, res))
        return;
    res.status = 200;
    if (spooled) {
        res.source = std::move(spooled);
        res.set_header("Content-Type", "application/json; charset=utf-8");
    } else {
        res.set_content(std::move(inMemory), "application/json; charset=utf-8");
    }
}

void bootstrap(ServerContext& context, const Request& req, Response& res)
{
    authenticate(context, req);
    std::string document = "{}";
    context.db.transaction([&](SQLite::Database& db) {
        SQLite::Statement query(db, "SELECT value FROM settings WHERE key = 'reference'");
        if (query.executeStep())
            document = query.getColumn(0).getString();
    });
    // Every start of every device asks for it: the document as sent and its tag are made
    // once for each stored text, not parsed and hashed again per request.
    static std::mutex madeMutex;
    static std::string madeFrom, made, madeTag;
    std::string etag;
    {
        std::lock_guard lock(madeMutex);
        if (madeTag.empty() || madeFrom != document) {
            made = withGridBasemap(document);
            madeTag = "\"" + sha256Hex(made).substr(0, 32) + "\"";
            madeFrom = std::move(document);
        }
        document = made;
        etag = madeTag;
    }
    res.set_header("ETag", etag);
    if (req.get_header_value("If-None-Match") == etag) {
        res.status = 304;
        return;
    }
    res.status = 200;
    res.set_content(document, "application/json; charset=utf-8");
}

} // namespace

bool injectFault(const std::string& endpoint, FaultStage stage, Response& res)
{
    Fault fault;
    {
        std::lock_guard lock(faultMutex);
        auto it = faults.find(endpoint);
        if (it == faults.end())
            return false;
        const bool before = it->second.action == "status500" || it->second.action == "delay"
                         || it->second.action == "exit_before";
        if (before != (stage == FaultStage::Before))
            return false;
        if (it->second.skip > 0) {
            --it->second.skip;
            return false;
        }
        fault = it->second;
        if (--it->second.count <= 0)
            faults.erase(it);
    }
    if (fault.action == "status500") {
        sendError(res, 500, "server_error", "The server failed.");
        return true;
    }
    if (fault.action == "delay") {
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
        return false;
    }
    if (fault.action == "exit_before" || fault.action == "exit_after")
        std::_Exit(3);
    if (fault.action == "drop") {
        // Announces the whole answer, sends half of it and closes the connection.
        const std::string body = Json{{"server_time", "0"}, {"padding", std::string(64 * 1024, 'x')}}.dump();
        res.status = 200;
        res.set_content(body, "application/json");
        res.cutAfter = body.size() / 2;
        return true;
    }
    return false;
}

void repullHole(SQLite::Database& db, const std::string& uuid)
{
    SQLite::Statement touch(db, "UPDATE sync_rows SET seq = (SELECT COALESCE(MAX(seq), 0) + 1 FROM sync_rows) "
                                "WHERE uuid = ?");
    touch.bind(1, uuid);
    touch.exec();
}

void requireHole(SQLite::Database& db, const std::string& uuid)
{
    SQLite::Statement query(db, "SELECT 1 FROM sync_rows WHERE uuid = ? AND subject_type = 'geo_subsurface_locations' "
                                "AND deleted = 0");
    query.bind(1, uuid);
    if (!query.executeStep())
        throw HttpError(404, "not_found", "The server holds no such hole.");
}

Json storeSyncRow(SQLite::Database& db, const std::string& subjectType, const std::string& uuid,
                  const std::string& parentUuid, const Json& attributes, const std::string& deviceUuid)
{
    RowStore rows(db);
    std::optional<HoldCheck> holds;
    if (!deviceUuid.empty())
        holds.emplace(db, deviceUuid);
    const auto existing = rows.find(uuid);
    Json operation{{"client_operation_id", "media:" + randomUuid()},
                   {"subject_type", subjectType},
                   {"operation", existing ? "update" : "create"},
                   {"uuid", uuid},
                   {"parent_uuid", parentUuid},
                   {"attributes", attributes}};
    const Json verdict = applyOperation(rows, operation, false, holds ? &*holds : nullptr);
    if (verdict.value("status", "") == "rejected_locked")
        throw HttpError(409, verdict.value("reason", std::string("locked")), verdict.value("message", std::string()));
    if (verdict.value("status", "") != "applied")
        throw HttpError(422, "invalid", verdict.value("message", std::string("The file could not be stored.")),
                        verdict.value("errors", Json::object()));
    return rows.find(uuid)->data;
}

void registerSyncRoutes(Routes& routes, ServerContext& context)
{
    createSyncSchema(context);
    routes.add("POST", "/api/v1/sync/push", [&context](const auto& req, auto& res) { push(context, req, res); }, signedIn());
    routes.add("GET", "/api/v1/sync/pull", [&context](const auto& req, auto& res) { pull(context, req, res); },
               RouteOptions { true, maxJsonBody, false, {}, [](const Request& req) { return !req.has_param("since"); } });
    routes.add("GET", "/api/v1/sync/bootstrap", [&context](const auto& req, auto& res) { bootstrap(context, req, res); },
               lengthyWork());
    if (faultsEnabled())
        routes.add("POST", "/api/v1/test/faults", [](const auto& req, auto& res) { setFault(req, res); }, publicRoute());
}

} // namespace server
