#include "app/data/repository.h"

#include "app/db/app_database.h"
#include "app/log/auto_samples.h"
#include "app/log/dcp_on_hole.h"
#include "app/log/geometry/site_alignment.h"
#include "app/log/geometry/site_boundary.h"
#include "app/log/geometry/site_overlay.h"
#include "app/log/geometry/terrain_surface.h"
#include "app/log/iso_time.h"
#include "core/src/clock.h"
#include "core/src/db/core_tables.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/sync/mutation_queue.h"

#include <QHash>
#include <QUuid>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace drelk {

using kit::Condition;
using kit::Connection;
using kit::Json;

QString Subjects::record(const QString& recordType) { return QString::fromUtf8("geo_subsurface_") + recordType; }

const QStringList& recordKindOrder()
{
    static const QStringList kinds{"strata",          "moisture_bands",  "consistency_bands", "samples",
                                   "tests",           "groundwater",     "core_runs",         "installations",
                                   "boring_methods",  "discontinuities", "strength_bands",    "weathering_bands",
                                   "defect_spacings", "comments",        "progress",          "resistance_bands",
                                   "return_bands"};
    return kinds;
}

namespace {

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

std::optional<long long> baseVersionOf(long long version)
{
    return version != 0 ? std::optional<long long>(version) : std::nullopt;
}

Condition byUuid(const QString& uuid) { return Condition::equals("uuid", uuid); }

// A list of texts as the JSON text that `json_each` reads.
QString jsonList(const QStringList& values)
{
    Json list = Json::array();
    for (const QString& value : values)
        list.push_back(kit::toStdString(value));
    return kit::toQString(list.dump());
}

// The fields put over the document, a given key replacing the whole value.
Json merged(Json document, const Json& fields)
{
    for (auto it = fields.begin(); it != fields.end(); ++it)
        document[it.key()] = it.value();
    return document;
}

// Leaves out nulls and blank texts, trims the other texts; other values stay as they are.
Json withoutBlanks(const Json& fields)
{
    Json out = Json::object();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it->is_null())
            continue;
        if (it->is_string()) {
            const QString text = kit::toQString(it->get<std::string>()).trimmed();
            if (!text.isEmpty())
                out[it.key()] = kit::toStdString(text);
            continue;
        }
        out[it.key()] = *it;
    }
    return out;
}

// Stores a new document of a row of `table` with the dirty flag set and updated-at now.
// The table names come from the fixed table descriptions only.
void writeDocument(Connection& c, const kit::TableInfo& table, const QString& uuid, const Json& document,
                   const QDateTime& now)
{
    c.execute(std::string("UPDATE \"") + table.name + "\" SET data = ?, dirty = 1, updated_at = ? WHERE uuid = ?",
              {kit::encodeDocument(document), now, uuid});
}

double recordDepth(const Json& document)
{
    auto it = document.find("top_depth");
    if (it == document.end() || it->is_null())
        it = document.find("depth");
    if (it == document.end() || it->is_null())
        return 0;
    return kit::readNumber(*it).value_or(0);
}

// Field sheets: the active one first, then by sort order.
long long sheetKey(const FieldSheet& sheet)
{
    const Json document = kit::decodeDocument(sheet.data);
    const long long order = static_cast<long long>(kit::readNumber(document, "sort_order").value_or(0));
    return kit::flag(document, "is_active") ? order - 100000 : order;
}

// The table that holds the rows of a subject type.
const kit::TableInfo& tableOfSubject(const QString& subjectType)
{
    if (subjectType == QLatin1String(Subjects::projects))
        return projectsTable();
    if (subjectType == QLatin1String(Subjects::investigations))
        return investigationsTable();
    if (subjectType == QLatin1String(Subjects::locations))
        return locationsTable();
    if (subjectType == QLatin1String(Subjects::photos))
        return photosTable();
    if (subjectType == QLatin1String(Subjects::fieldSheets))
        return fieldSheetsTable();
    if (subjectType == QLatin1String(Subjects::dcpTests))
        return dcpTestsTable();
    if (subjectType == QLatin1String(Subjects::sections))
        return desktopSectionsTable();
    return logRecordsTable();
}

struct HoleRow {
    Location location;
    std::optional<Claim> claim;
    HoleSummary summary;
    bool operator==(const HoleRow&) const = default;
};

// Holes with the claim of their server id (the one read last when several name one).
std::vector<HoleRow> holesWithClaims(AppDatabase& db, Connection& c, const Condition& where)
{
    std::vector<std::pair<long long, Claim>> claims;
    for (Claim& claim : db.claims().select(c))
        claims.emplace_back(claim.locationId, std::move(claim));
    std::vector<HoleRow> out;
    for (Location& location : db.locations().select(c, where)) {
        std::optional<Claim> claim;
        if (location.serverId)
            for (const auto& [id, row] : claims)
                if (id == *location.serverId)
                    claim = row;
        HoleSummary summary = HoleSummary::of(location.data);
        out.push_back({std::move(location), std::move(claim), std::move(summary)});
    }
    return out;
}

long long countOf(Connection& c, std::string_view sql, const kit::SqlValues& values)
{
    const auto value = c.queryValue(sql, values);
    if (!value)
        return 0;
    const auto* number = std::get_if<long long>(&value->variant());
    return number ? *number : 0;
}

void deleteMutationsOf(Connection& c, const QStringList& uuids)
{
    c.execute("DELETE FROM mutations WHERE uuid IN (SELECT value FROM json_each(?))", {jsonList(uuids)});
}

// Writes one log record (dirty, stamped) over its stored document and queues its change;
// gives the document written.
Json writeRecord(AppDatabase& db, const kit::MutationQueue& queue, Connection& c, const std::optional<LogRecord>& existing,
                 const Json& previous, const Json& changes, const QString& uuid, const QString& type, const QString& hole,
                 const QDateTime& now)
{
    Json doc = merged(existing ? previous : Json::object(), changes);
    doc["uuid"] = kit::toStdString(uuid);
    LogRecordsCompanion row = LogRecordsCompanion::insert(uuid, kit::encodeDocument(doc), type, hole);
    row.version = existing ? existing->version : 0;
    row.dirty = true;
    row.updatedAt = now;
    db.logRecords().insertOnConflictUpdate(c, row);
    queue.enqueue(c, existing ? "update" : "create", Subjects::record(type), uuid, changes,
                  {hole, existing ? baseVersionOf(existing->version) : std::nullopt});
    return doc;
}

// Inserts a new hole (dirty, stamped) with its fields and "uuid" and queues its creation.
void insertLocation(AppDatabase& db, const kit::MutationQueue& queue, Connection& c, const QString& uuid,
                    const Json& fields, const QString& investigation, const QDateTime& now)
{
    Json document = fields;
    document["uuid"] = kit::toStdString(uuid);
    LocationsCompanion row = LocationsCompanion::insert(uuid, kit::encodeDocument(document), investigation);
    row.dirty = true;
    row.updatedAt = now;
    db.locations().insert(c, row);
    queue.enqueue(c, "create", Subjects::locations, uuid, fields, {investigation, std::nullopt});
}

} // namespace

Repository::Repository(AppDatabase& database_, kit::MutationQueue& queue_, QString deviceUuid_, kit::Clock& clock)
    : database(database_), queue(queue_), deviceUuid(std::move(deviceUuid_)), clock_(clock)
{
}

void Repository::edited(const QString& holeUuid) const
{
    if (onEdited)
        onEdited(holeUuid);
}

// --- records ---

QCoro::Task<QString> Repository::saveRecord(Json attributes, QString holeUuid, QString recordType,
                                            std::optional<QString> uuid, bool makeSamples)
{
    std::optional<LogRecord> existing;
    if (uuid) {
        auto step0 = database.call(
            [this, id = *uuid](Connection& c) { return database.logRecords().single(c, byUuid(id)); });
        existing = co_await std::move(step0);
    }
    QString recordUuid = newUuid();
    if (existing)
        recordUuid = existing->uuid;
    else if (uuid)
        recordUuid = *uuid;
    const QDateTime now = clock_.now();
    Json previous;
    if (existing)
        previous = kit::decodeDocument(existing->data);
    // Locals, not the parameters: the worker's lambda must see the frame's own copies.
    const QString hole = holeUuid, type = recordType;
    const Json changes = attributes;
    auto step1 = database.transaction([this, existing, previous, changes, recordUuid, type, hole, now](Connection& c) {
        return writeRecord(database, queue, c, existing, previous, changes, recordUuid, type, hole, now);
    });
    const Json document = co_await std::move(step1);
    edited(holeUuid);
    if (!makeSamples || (recordType != QLatin1String("tests") && recordType != QLatin1String("core_runs")))
        co_return recordUuid;

    // The sample step reads and writes in one transaction of its own, after the record's.
    const QDateTime sampleTime = clock_.now();
    auto step2 = database.transaction(
        [this, document, previous, hole, type, sampleTime](Connection& c) {
            Json samples = Json::array();
            for (const LogRecord& row : database.logRecords().select(
                     c, Condition::equals("location_uuid", hole) && Condition::equals("record_type", QString::fromUtf8("samples"))))
                samples.push_back(kit::decodeDocument(row.data));
            auto location = database.locations().single(c, byUuid(hole));
            const Json holeDocument = location ? kit::decodeDocument(location->data) : Json::object();
            std::optional<Json> sample = AutoSamples::sampleFor(document, previous, holeDocument, type, samples);
            if (!sample)
                return false;
            const QString sampleUuid = kit::textOr(*sample, "uuid");
            sample->erase("uuid");
            // Made once: a row with the sample's uuid is never overwritten.
            if (!database.logRecords().select(c, byUuid(sampleUuid)).empty())
                return false;
            writeRecord(database, queue, c, std::nullopt, Json(), *sample, sampleUuid, QString::fromUtf8("samples"), hole,
                        sampleTime);
            return true;
        });
    const bool madeSample = co_await std::move(step2);
    if (madeSample)
    edited(hole);
    co_return recordUuid;
}

QCoro::Task<void> Repository::deleteRecord(QString uuid)
{
    auto step3 = database.call([this, uuid](Connection& c) { return database.logRecords().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step3);
    if (!row)
        co_return;
    auto step4 = database.transaction([this, row](Connection& c) {
        database.logRecords().remove(c, byUuid(row->uuid));
        queue.enqueue(c, "delete", Subjects::record(row->recordType), row->uuid, Json::object(),
                      {row->locationUuid, baseVersionOf(row->version)});
    });
    co_await std::move(step4);
    edited(row->locationUuid);
}

QCoro::Task<QStringList> Repository::replaceRecords(QString holeUuid, QString recordType, QStringList removed,
                                                   std::vector<Json> added)
{
    QStringList made;
    for (size_t k = 0; k < added.size(); ++k)
        made << newUuid();
    const QDateTime now = clock_.now();
    const QString hole = holeUuid, type = recordType;
    const QStringList gone = removed;
    const std::vector<Json> records = added;
    auto step = database.transaction([this, hole, type, gone, records, made, now](Connection& c) {
        const Condition ofHole = Condition::equals("location_uuid", hole);
        for (const QString& uuid : gone) {
            const auto row = database.logRecords().single(c, byUuid(uuid) && ofHole);
            if (!row)
                continue;
            database.logRecords().remove(c, byUuid(uuid));
            queue.enqueue(c, "delete", Subjects::record(row->recordType), uuid, Json::object(),
                          {hole, baseVersionOf(row->version)});
        }
        for (size_t k = 0; k < records.size(); ++k)
            writeRecord(database, queue, c, std::nullopt, Json(), records[k], made[k], type, hole, now);
    });
    co_await std::move(step);
    if (!gone.isEmpty() || !records.empty())
        edited(holeUuid);
    co_return made;
}

// --- reads and streams ---

QCoro::Task<std::optional<Investigation>> Repository::investigation(QString uuid)
{
    auto step5 = database.call([this, uuid](Connection& c) { return database.investigations().single(c, byUuid(uuid)); });
    co_return co_await std::move(step5);
}

kit::Subscription Repository::watchProjects(std::function<void(const std::vector<ProjectOnDevice>&)> onValue)
{
    using Rows = std::pair<std::vector<Project>, std::vector<Investigation>>;
    return database.watch<Rows>(
        {"projects", "investigations"},
        [this](Connection& c) { return Rows(database.projects().select(c), database.investigations().select(c)); },
        [onValue](const Rows& rows) {
            QStringList archived;
            for (const Project& project : rows.first)
                if (kit::flag(kit::decodeDocument(project.data), "is_archived"))
                    archived << project.uuid;
            // Groups by project uuid in the order read; the empty key gathers those without one.
            std::vector<std::pair<QString, std::vector<Investigation>>> groups;
            for (const Investigation& investigation : rows.second) {
                const QString key = investigation.projectUuid.value_or(QString());
                if (!key.isEmpty() && archived.contains(key))
                    continue;
                auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
                if (group == groups.end())
                    group = groups.insert(groups.end(), {key, {}});
                group->second.push_back(investigation);
            }
            std::vector<ProjectOnDevice> list;
            for (const Project& project : rows.first) {
                if (archived.contains(project.uuid))
                    continue;
                for (const auto& [key, investigations] : groups)
                    if (key == project.uuid)
                        list.emplace_back(project, investigations);
            }
            for (const auto& [key, investigations] : groups)
                if (key.isEmpty())
                    list.emplace_back(std::nullopt, investigations);
            std::vector<std::pair<QString, size_t>> keys;
            for (size_t i = 0; i < list.size(); ++i)
                keys.emplace_back(list[i].sortKey(), i);
            std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            std::vector<ProjectOnDevice> sorted;
            for (const auto& key : keys)
                sorted.push_back(list[key.second]);
            onValue(sorted);
        });
}

kit::Subscription Repository::watchLocation(QString holeUuid,
                                            std::function<void(const std::optional<LocationOnDevice>&)> onValue)
{
    // Claims are watched too, so that a refused claim or a pulled one shows at once.
    return database.watch<std::vector<HoleRow>>(
        {"locations", "claims"}, [this, holeUuid](Connection& c) { return holesWithClaims(database, c, byUuid(holeUuid)); },
        [this, onValue](const std::vector<HoleRow>& rows) {
            if (rows.empty())
                return onValue(std::nullopt);
            onValue(LocationOnDevice(rows.front().location, rows.front().summary, rows.front().claim, deviceUuid,
                                     clock_.now()));
        });
}

kit::Subscription Repository::watchRecordsOf(QStringList holeUuids, QStringList recordTypes,
                                             std::function<void(const Json&)> onValue)
{
    if (holeUuids.isEmpty()) {
        onValue(Json::object());
        return {};
    }
    return database.watch<Json>(
        {"log_records"},
        [holeUuids, recordTypes](Connection& c) {
            Json out = Json::object();
            c.query("SELECT uuid, data, record_type, location_uuid FROM log_records WHERE location_uuid IN "
                    "(SELECT value FROM json_each(?)) AND record_type IN (SELECT value FROM json_each(?))",
                    {jsonList(holeUuids), jsonList(recordTypes)}, [&out](const kit::SqlRow& row) {
                        Json document = kit::decodeDocument(row.text("data"));
                        document["uuid"] = kit::toStdString(row.text("uuid"));
                        Json& types = out[kit::toStdString(row.text("location_uuid"))];
                        types[kit::toStdString(row.text("record_type"))].push_back(std::move(document));
                    });
            return out;
        },
        onValue);
}

kit::Subscription Repository::watchAllRecords(QString holeUuid, std::function<void(const Json&)> onValue)
{
    return database.watch<Json>(
        {"log_records"},
        [this, holeUuid](Connection& c) {
            std::vector<std::pair<double, LogRecord>> rows;
            for (LogRecord& row : database.logRecords().select(c, Condition::equals("location_uuid", holeUuid))) {
                const double depth = recordDepth(kit::decodeDocument(row.data));
                rows.emplace_back(depth, std::move(row));
            }
            std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            Json out = Json::object();
            for (const QString& kind : recordKindOrder())
                out[kit::toStdString(kind)] = Json::array();
            for (const auto& [depth, row] : rows) {
                Json document = kit::decodeDocument(row.data);
                document["uuid"] = kit::toStdString(row.uuid);
                document["_dirty"] = row.dirty;
                out[kit::toStdString(row.recordType)].push_back(std::move(document));
            }
            return out;
        },
        onValue);
}

kit::Subscription Repository::watchHoles(std::function<void(const HolesByInvestigation&)> onValue)
{
    // Grouped and sorted on the worker, where the documents are read.
    using Groups = std::vector<std::pair<QString, std::vector<HoleRow>>>;
    return database.watch<Groups>(
        {"locations", "claims"},
        [this](Connection& c) {
            Groups groups;
            QHash<QString, size_t> index;
            for (HoleRow& row : holesWithClaims(database, c, {})) {
                auto at = index.find(row.location.investigationUuid);
                if (at == index.end()) {
                    at = index.insert(row.location.investigationUuid, groups.size());
                    groups.emplace_back(row.location.investigationUuid, std::vector<HoleRow>{});
                }
                groups[at.value()].second.push_back(std::move(row));
            }
            for (auto& group : groups)
                std::stable_sort(group.second.begin(), group.second.end(), [](const HoleRow& a, const HoleRow& b) {
                    return naturalCompare(a.summary.identifier, b.summary.identifier) < 0;
                });
            return groups;
        },
        [this, onValue](const Groups& rows) {
            HolesByInvestigation groups;
            groups.reserve(rows.size());
            const QDateTime now = clock_.now();
            for (const auto& [log, holes] : rows) {
                std::vector<LocationOnDevice>& list = groups.emplace_back(log, std::vector<LocationOnDevice>{}).second;
                list.reserve(holes.size());
                for (const HoleRow& row : holes)
                    list.emplace_back(row.location, row.summary, row.claim, deviceUuid, now);
            }
            onValue(groups);
        });
}

kit::Subscription Repository::watchLocations(QString investigationUuid,
                                             std::function<void(const std::vector<LocationOnDevice>&)> onValue)
{
    return database.watch<std::vector<HoleRow>>(
        {"locations", "claims"},
        [this, investigationUuid](Connection& c) {
            auto rows = holesWithClaims(database, c, Condition::equals("investigation_uuid", investigationUuid));
            std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.location.uuid < b.location.uuid; });
            return rows;
        },
        [this, onValue](const std::vector<HoleRow>& rows) {
            std::vector<LocationOnDevice> holes;
            const QDateTime now = clock_.now();
            for (const HoleRow& row : rows)
                holes.emplace_back(row.location, row.summary, row.claim, deviceUuid, now);
            auto order = [](const LocationOnDevice& hole) { return kit::readNumber(hole.data(), "sort_order").value_or(0); };
            std::stable_sort(holes.begin(), holes.end(), [&](const auto& a, const auto& b) {
                const double x = order(a), y = order(b);
                return x != y ? x < y : a.identifier() < b.identifier();
            });
            onValue(holes);
        });
}

kit::Subscription Repository::watchInvestigations(std::function<void(const std::vector<InvestigationOnDevice>&)> onValue)
{
    // Holes and the queue are watched too: the hole and pending counts follow them.
    return database.watch<std::vector<InvestigationOnDevice>>(
        {"investigations", "jobs", "locations", "mutations"},
        [this](Connection& c) {
            std::vector<std::pair<long long, Json>> jobs;
            for (const Job& job : database.jobs().select(c))
                jobs.emplace_back(job.serverId, kit::decodeDocument(job.data));
            std::vector<InvestigationOnDevice> out;
            auto investigations = database.investigations().select(c);
            std::stable_sort(investigations.begin(), investigations.end(), [](const auto& a, const auto& b) {
                return a.updatedAt.value_or(QDateTime()) > b.updatedAt.value_or(QDateTime());
            });
            for (Investigation& investigation : investigations) {
                InvestigationOnDevice entry;
                entry.investigation = investigation;
                entry.holeCount = static_cast<int>(
                    countOf(c, "SELECT COUNT(*) FROM locations WHERE investigation_uuid = ?", {investigation.uuid}));
                if (entry.holeCount > 0)
                    entry.pendingCount = static_cast<int>(
                        countOf(c, "SELECT COUNT(*) FROM mutations WHERE uuid IN (SELECT uuid FROM locations WHERE "
                                   "investigation_uuid = ?1) OR parent_uuid IN (SELECT uuid FROM locations WHERE "
                                   "investigation_uuid = ?1)",
                                {investigation.uuid}));
                if (investigation.jobId)
                    for (const auto& [id, document] : jobs)
                        if (id == *investigation.jobId)
                            entry.job = document;
                out.push_back(std::move(entry));
            }
            return out;
        },
        onValue);
}

kit::Subscription Repository::watchHoleCounts(
    std::function<void(const std::vector<std::pair<QString, HoleCounts>>&)> onValue)
{
    using Counts = std::vector<std::pair<QString, HoleCounts>>;
    return database.watch<Counts>(
        {"log_records", "photos", "dcp_tests"},
        [](Connection& c) {
            Counts out;
            c.query("SELECT location_uuid AS hole, record_type AS kind, COUNT(*) AS total, SUM(dirty) AS unsent "
                    "FROM log_records GROUP BY location_uuid, record_type "
                    "UNION ALL SELECT location_uuid, 'tests:' || json_extract(data, '$.test_type'), COUNT(*), 0 "
                    "FROM log_records WHERE record_type = 'tests' AND json_extract(data, '$.test_type') IS NOT NULL "
                    "GROUP BY location_uuid, json_extract(data, '$.test_type') "
                    "UNION ALL SELECT location_uuid, 'photos', COUNT(*), SUM(dirty = 1 OR uploaded = 0) "
                    "FROM photos GROUP BY location_uuid "
                    "UNION ALL SELECT location_uuid, 'dcp', COUNT(*), 0 FROM dcp_tests GROUP BY location_uuid",
                    {}, [&out](const kit::SqlRow& row) {
                        const QString hole = row.text("hole");
                        auto entry = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == hole; });
                        if (entry == out.end())
                            entry = out.insert(out.end(), {hole, HoleCounts{}});
                        entry->second.counts.emplace_back(row.text("kind"), row.integer("total"));
                        entry->second.unsent += row.integer("unsent");
                    });
            return out;
        },
        onValue);
}

kit::Subscription Repository::watchDeepestRecords(std::function<void(const std::vector<std::pair<QString, double>>&)> onValue)
{
    using Depths = std::vector<std::pair<QString, double>>;
    return database.watch<Depths>(
        {"log_records"},
        [](Connection& c) {
            Depths out;
            c.query("SELECT hole, MAX(CAST(depth AS REAL)) AS deepest FROM (SELECT location_uuid AS hole, "
                    "COALESCE(json_extract(data, '$.bottom_depth'), json_extract(data, '$.end_depth'), "
                    "json_extract(data, '$.depth'), json_extract(data, '$.top_depth')) AS depth FROM log_records) "
                    "WHERE depth IS NOT NULL GROUP BY hole",
                    {}, [&out](const kit::SqlRow& row) { out.emplace_back(row.text("hole"), row.real("deepest")); });
            return out;
        },
        onValue);
}

kit::Subscription Repository::watchPhotos(QString holeUuid, std::function<void(const std::vector<Photo>&)> onValue)
{
    return database.photos().watch(database, Condition::equals("location_uuid", holeUuid), std::move(onValue));
}

kit::Subscription Repository::watchFieldSheets(QString holeUuid, std::function<void(const std::vector<FieldSheet>&)> onValue)
{
    return database.fieldSheets().watch(
        database, Condition::equals("location_uuid", holeUuid), [onValue](const std::vector<FieldSheet>& rows) {
            std::vector<std::pair<long long, FieldSheet>> keyed;
            for (const FieldSheet& sheet : rows)
                keyed.emplace_back(sheetKey(sheet), sheet);
            std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            std::vector<FieldSheet> sorted;
            for (auto& entry : keyed)
                sorted.push_back(std::move(entry.second));
            onValue(sorted);
        });
}

kit::Subscription Repository::watchDcpTests(QString holeUuid, std::function<void(const std::vector<DcpOnHole>&)> onValue)
{
    return database.dcpTests().watch(
        database, Condition::equals("location_uuid", holeUuid), [onValue](const std::vector<DcpTest>& rows) {
            std::vector<DcpOnHole> tests;
            for (const DcpTest& row : rows)
                tests.emplace_back(kit::decodeDocument(row.data));
            std::stable_sort(tests.begin(), tests.end(),
                             [](const auto& a, const auto& b) { return a.startDepth() < b.startDepth(); });
            onValue(tests);
        });
}

namespace {

std::vector<SectionOnDevice> sortedSections(std::vector<SectionOnDevice> sections)
{
    std::stable_sort(sections.begin(), sections.end(),
                     [](const auto& a, const auto& b) { return naturalCompare(a.name(), b.name()) < 0; });
    return sections;
}

} // namespace

kit::Subscription Repository::watchSections(QString projectUuid, std::optional<QString> kind,
                                            std::function<void(const std::vector<SectionOnDevice>&)> onValue)
{
    return database.desktopSections().watch(
        database, Condition::equals("project_uuid", projectUuid), [kind, onValue](const std::vector<DesktopSection>& rows) {
            std::vector<SectionOnDevice> sections;
            for (const DesktopSection& row : rows) {
                SectionOnDevice section{row};
                if (!kind || kit::textOr(section.data(), "kind", QString::fromUtf8("section")) == *kind)
                    sections.push_back(section);
            }
            onValue(sortedSections(std::move(sections)));
        });
}

kit::Subscription Repository::watchAllSections(std::function<void(const SectionsByProject&)> onValue)
{
    return database.desktopSections().watch(database, {}, [onValue](const std::vector<DesktopSection>& rows) {
        SectionsByProject groups;
        for (const DesktopSection& row : rows) {
            auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == row.projectUuid; });
            if (group == groups.end())
                group = groups.insert(groups.end(), {row.projectUuid, {}});
            group->second.push_back(SectionOnDevice{row});
        }
        for (auto& group : groups)
            group.second = sortedSections(std::move(group.second));
        onValue(groups);
    });
}

kit::Subscription Repository::watchSection(QString uuid, std::function<void(const std::optional<SectionOnDevice>&)> onValue)
{
    return database.desktopSections().watch(database, byUuid(uuid), [onValue](const std::vector<DesktopSection>& rows) {
        onValue(rows.empty() ? std::nullopt : std::optional<SectionOnDevice>(SectionOnDevice{rows.front()}));
    });
}

namespace {

// `watchSections` of one kind, each row read by `Model::fromDocument` from its uuid, name
// and site document.
template <class Model>
kit::Subscription watchModels(Repository& repository, const QString& projectUuid, const char* kind,
                              std::function<void(const std::vector<Model>&)> onValue)
{
    return repository.watchSections(
        projectUuid, QString::fromUtf8(kind), [onValue, kind](const std::vector<SectionOnDevice>& sections) {
            std::vector<Model> models;
            try {
                for (const SectionOnDevice& section : sections)
                    models.push_back(Model::fromDocument(section.uuid(), section.name(), section.document()));
            } catch (const std::exception& failure) {
                qWarning("A stored %s could not be read: %s", kind, failure.what());
                return;
            }
            onValue(models);
        });
}

} // namespace

kit::Subscription Repository::watchAlignments(QString projectUuid,
                                              std::function<void(const std::vector<SiteAlignment>&)> onValue)
{
    return watchModels<SiteAlignment>(*this, projectUuid, "alignment", std::move(onValue));
}

kit::Subscription Repository::watchSurfaces(QString projectUuid,
                                            std::function<void(const std::vector<TerrainSurface>&)> onValue)
{
    return watchModels<TerrainSurface>(*this, projectUuid, "surface", std::move(onValue));
}

kit::Subscription Repository::watchBoundaries(QString projectUuid,
                                              std::function<void(const std::vector<SiteBoundary>&)> onValue)
{
    return watchModels<SiteBoundary>(*this, projectUuid, "boundary", std::move(onValue));
}

kit::Subscription Repository::watchOverlays(QString projectUuid,
                                            std::function<void(const std::vector<SiteOverlay>&)> onValue)
{
    return watchModels<SiteOverlay>(*this, projectUuid, "overlay", std::move(onValue));
}

// --- projects, investigations and holes ---

Json Repository::projectDocument(const Json& current, const Json& fields)
{
    Json site = current.contains("site") && current["site"].is_object() ? current["site"] : Json::object();
    for (const char* key : {"address", "city", "state", "zip_code", "country"})
        if (fields.contains(key))
            site[key] = fields[key];
    Json document = current;
    document["site"] = site;
    for (const char* key : {"name", "job_number", "description", "latitude", "longitude", "is_archived",
                            "geology_units", "log_options", "office_uuid", "design_lines"})
        if (fields.contains(key))
            document[key] = fields[key];
    auto joined = [](const QStringList& parts, const QString& separator) {
        QStringList kept;
        for (const QString& part : parts)
            if (!part.trimmed().isEmpty())
                kept << part.trimmed();
        return kept.join(separator);
    };
    const QString line = joined({kit::textOr(site, "city"), kit::textOr(site, "state"), kit::textOr(site, "zip_code")},
                                QString::fromUtf8(" "));
    document["address"] = kit::toStdString(joined({kit::textOr(site, "address"), line}, QString::fromUtf8(", ")));
    if (fields.contains("client_uuid") || fields.contains("client_name")) {
        const Json clientUuid = fields.value("client_uuid", Json());
        const Json clientName = fields.value("client_name", Json());
        const bool named = clientName.is_string() && !kit::toQString(clientName.get<std::string>()).trimmed().isEmpty();
        document["client"] = !clientUuid.is_null() || named ? Json{{"uuid", clientUuid}, {"name", clientName}} : Json();
    }
    return document;
}

namespace {

// The document of a new investigation of the project, with the cleaned fields over it.
Json investigationDocument(const QString& uuid, const Json& project, const Json& cleaned)
{
    Json document = {{"uuid", kit::toStdString(uuid)},
                     {"number", ""},
                     {"title", cleaned.value("title", project.value("name", Json()))},
                     {"status", "draft"},
                     {"is_editable", true},
                     {"project_uuid", project.value("uuid", Json())},
                     {"project",
                      {{"uuid", project.value("uuid", Json())},
                       {"number", project.contains("number") && !project["number"].is_null() ? project["number"] : Json("")},
                       {"name", project.value("name", Json())}}}};
    return merged(document, cleaned);
}

void insertInvestigation(AppDatabase& db, Connection& c, const QString& uuid, const Json& document,
                         const QDateTime& now)
{
    InvestigationsCompanion row = InvestigationsCompanion::insert(uuid, kit::encodeDocument(document));
    row.projectUuid = kit::readString(document, "project_uuid");
    row.dirty = true;
    row.updatedAt = now;
    db.investigations().insert(c, row);
}

} // namespace

QCoro::Task<CreatedProject> Repository::createProject(Json projectFields, Json investigationFields)
{
    const QString projectUuid = newUuid(), logUuid = newUuid();
    const Json projectCleaned = withoutBlanks(projectFields), logCleaned = withoutBlanks(investigationFields);
    const Json project = projectDocument({{"uuid", kit::toStdString(projectUuid)}, {"number", ""}}, projectCleaned);
    const QDateTime now = clock_.now();
    auto step6 = database.transaction([this, projectUuid, logUuid, project, logCleaned, projectCleaned, now](Connection& c) {
        ProjectsCompanion row = ProjectsCompanion::insert(projectUuid, kit::encodeDocument(project));
        row.dirty = true;
        row.updatedAt = now;
        database.projects().insert(c, row);
        insertInvestigation(database, c, logUuid, investigationDocument(logUuid, project, logCleaned), now);
        queue.enqueue(c, "create", Subjects::projects, projectUuid, projectCleaned);
        queue.enqueue(c, "create", Subjects::investigations, logUuid, logCleaned, {projectUuid, std::nullopt});
    });
    co_await std::move(step6);
    co_return CreatedProject{logUuid, projectUuid};
}

QCoro::Task<void> Repository::updateProject(QString uuid, Json fields)
{
    auto step7 = database.call([this, uuid](Connection& c) { return database.projects().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step7);
    if (!row)
        throw std::invalid_argument("The project is not on this device.");
    const QDateTime now = clock_.now();
    const Json document = projectDocument(kit::decodeDocument(row->data), fields);
    auto step8 = database.transaction([this, uuid, document, fields, now](Connection& c) {
        writeDocument(c, projectsTable(), uuid, document, now);
        queue.enqueue(c, "update", Subjects::projects, uuid, fields);
    });
    co_await std::move(step8);
}

QCoro::Task<void> Repository::updateProjectWith(QString uuid, std::function<Json(const Json& document)> changesOf)
{
    const QDateTime now = clock_.now();
    auto writing = database.transaction([this, uuid, changesOf, now](Connection& c) {
        const auto row = database.projects().single(c, byUuid(uuid));
        if (!row)
            throw std::invalid_argument("The project is not on this device.");
        const Json stored = kit::decodeDocument(row->data);
        const Json fields = changesOf(stored);
        writeDocument(c, projectsTable(), uuid, projectDocument(stored, fields), now);
        queue.enqueue(c, "update", Subjects::projects, uuid, fields);
    });
    co_await std::move(writing);
}

QCoro::Task<void> Repository::archiveProject(QString uuid)
{
    auto counting = unsentUnderProject(uuid);
    const long long count = co_await std::move(counting);
    if (count >= 1)
        throw std::runtime_error(std::to_string(count) + (count == 1 ? " change" : " changes") +
                                 " under this project have not reached the server yet. Sync first, then archive it.");
    Json fields = Json::object();
    fields["is_archived"] = true;
    auto archiving = updateProject(uuid, fields);
    co_await std::move(archiving);
}

QCoro::Task<long long> Repository::unsentUnderProject(QString uuid)
{
    auto step9 = database.call([uuid](Connection& c) {
        // Each change counts once: a dirty record whose mutation is still queued is one change.
        const QString rows = QString::fromUtf8(
            "WITH logs AS (SELECT uuid FROM investigations WHERE project_uuid = ?1), "
            "holes AS (SELECT uuid FROM locations WHERE investigation_uuid IN (SELECT uuid FROM logs)), "
            "subjects AS (SELECT ?1 AS uuid UNION ALL SELECT uuid FROM logs UNION ALL SELECT uuid FROM holes) ");
        const long long queued = countOf(c, (rows + "SELECT COUNT(*) FROM mutations WHERE uuid IN (SELECT uuid FROM subjects) "
                                                    "OR parent_uuid IN (SELECT uuid FROM subjects)")
                                                 .toStdString(),
                                         {uuid});
        const long long dirty = countOf(c, (rows + "SELECT COUNT(*) FROM log_records WHERE dirty = 1 AND location_uuid IN "
                                                   "(SELECT uuid FROM holes) AND uuid NOT IN (SELECT uuid FROM mutations)")
                                                .toStdString(),
                                        {uuid});
        return queued + dirty;
    });
    co_return co_await std::move(step9);
}

QCoro::Task<LogDefaults> Repository::lastLogDefaults()
{
    auto step10 = database.call([](Connection& c) {
        LogDefaults out;
        c.query("SELECT data FROM investigations ORDER BY updated_at DESC LIMIT 1", {}, [&out](const kit::SqlRow& row) {
            const Json document = kit::decodeDocument(row.text("data"));
            out.coordinateSystem = kit::readString(document, "coordinate_system");
            out.datum = kit::readString(document, "vertical_datum");
        });
        return out;
    });
    co_return co_await std::move(step10);
}

QCoro::Task<QString> Repository::createLog(QString projectUuid, Json fields)
{
    auto step11 = database.call([this, projectUuid](Connection& c) {
        auto row = database.projects().single(c, byUuid(projectUuid));
        Json other = Json::object();
        c.query("SELECT data FROM investigations WHERE project_uuid = ? LIMIT 1", {projectUuid},
                [&other](const kit::SqlRow& r) { other = kit::decodeDocument(r.text("data")); });
        return std::pair(row, other);
    });
    const auto read = co_await std::move(step11);
    const std::optional<Project>& project = read.first;
    const Json& sibling = read.second;
    if (!project)
        throw std::invalid_argument("The project is not on this device.");
    Json inherited = Json::object();
    for (const char* key : {"coordinate_system", "vertical_datum"})
        if (sibling.contains(key))
            inherited[key] = sibling[key];
    const Json cleaned = withoutBlanks(merged(inherited, fields));
    const QString uuid = newUuid();
    const QDateTime now = clock_.now();
    const Json projectDocument = kit::decodeDocument(project->data);
    auto step12 = database.transaction([this, uuid, projectDocument, cleaned, projectUuid, now](Connection& c) {
        insertInvestigation(database, c, uuid, investigationDocument(uuid, projectDocument, cleaned), now);
        queue.enqueue(c, "create", Subjects::investigations, uuid, cleaned, {projectUuid, std::nullopt});
    });
    co_await std::move(step12);
    co_return uuid;
}

QCoro::Task<void> Repository::updateLog(QString uuid, Json fields)
{
    auto step13 = database.call([this, uuid](Connection& c) { return database.investigations().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step13);
    if (!row)
        throw std::invalid_argument("The investigation is not on this device.");
    const QDateTime now = clock_.now();
    const Json document = merged(kit::decodeDocument(row->data), fields);
    const std::optional<QString> parent = row->projectUuid;
    auto step14 = database.transaction([this, uuid, document, fields, parent, now](Connection& c) {
        writeDocument(c, investigationsTable(), uuid, document, now);
        queue.enqueue(c, "update", Subjects::investigations, uuid, fields, {parent, std::nullopt});
    });
    co_await std::move(step14);
}

QCoro::Task<QString> Repository::createLocation(QString investigationUuid, Json fields, std::optional<QString> uuid)
{
    const QString holeUuid = uuid.value_or(newUuid());
    const QDateTime now = clock_.now();
    auto step15 = database.transaction([this, holeUuid, fields, investigationUuid, now](Connection& c) {
        insertLocation(database, queue, c, holeUuid, fields, investigationUuid, now);
    });
    co_await std::move(step15);
    co_return holeUuid;
}

QCoro::Task<QStringList> Repository::createLocations(QString investigationUuid, std::vector<Json> holes)
{
    QStringList made;
    for (size_t k = 0; k < holes.size(); ++k)
        made << newUuid();
    const QDateTime now = clock_.now();
    const QString parent = investigationUuid;
    const std::vector<Json> documents = holes;
    auto step = database.transaction([this, parent, documents, made, now](Connection& c) {
        for (size_t k = 0; k < documents.size(); ++k)
            insertLocation(database, queue, c, made[k], documents[k], parent, now);
    });
    co_await std::move(step);
    co_return made;
}

QCoro::Task<void> Repository::updateLocation(QString uuid, Json fields)
{
    auto step16 = database.call([this, uuid](Connection& c) { return database.locations().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step16);
    if (!row)
        throw std::invalid_argument("The hole is not on this device.");
    const QDateTime now = clock_.now();
    const Json document = merged(kit::decodeDocument(row->data), fields);
    const QString parent = row->investigationUuid;
    const std::optional<long long> base = baseVersionOf(row->version);
    auto step17 = database.transaction([this, uuid, document, fields, parent, base, now](Connection& c) {
        writeDocument(c, locationsTable(), uuid, document, now);
        queue.enqueue(c, "update", Subjects::locations, uuid, fields, {parent, base});
    });
    co_await std::move(step17);
    edited(uuid);
}

QCoro::Task<void> Repository::updateLocationKeys(QString uuid, KeyedChanges changes)
{
    if (changes.empty())
        co_return;
    const QDateTime now = clock_.now();
    auto writing = database.transaction([this, uuid, changes, now](Connection& c) {
        const auto row = database.locations().single(c, byUuid(uuid));
        if (!row)
            throw std::invalid_argument("The hole is not on this device.");
        Json document = kit::decodeDocument(row->data);
        Json fields = Json::object();
        for (const auto& [key, value] : changes) {
            const QStringList path = key.split(QLatin1Char('.'));
            Json* map = &document;
            for (qsizetype i = 0; i + 1 < path.size(); ++i) {
                Json& next = (*map)[kit::toStdString(path[i])];
                if (!next.is_object())
                    next = Json::object();
                map = &next;
            }
            const std::string last = kit::toStdString(path.back());
            if (value)
                (*map)[last] = *value;
            else if (path.size() > 1)
                map->erase(last);
            else
                (*map)[last] = nullptr;
            const std::string top = kit::toStdString(path.front());
            fields[top] = document[top];
        }
        writeDocument(c, locationsTable(), uuid, document, now);
        queue.enqueue(c, "update", Subjects::locations, uuid, fields, {row->investigationUuid, baseVersionOf(row->version)});
    });
    co_await std::move(writing);
    edited(uuid);
}

QCoro::Task<QString> Repository::saveLocation(Json fields, QString investigationUuid, QString holeUuid)
{
    auto step18 = database.call(
        [this, holeUuid](Connection& c) { return !database.locations().select(c, byUuid(holeUuid)).empty(); });
    const bool exists = co_await std::move(step18);
    if (exists) {
        auto update = updateLocation(holeUuid, fields);
        co_await std::move(update);
        co_return holeUuid;
    }
    auto create = createLocation(investigationUuid, fields, holeUuid);
    co_return co_await std::move(create);
}

QCoro::Task<void> Repository::deleteUnsentLocation(QString uuid)
{
    auto step19 = database.call([this, uuid](Connection& c) { return database.locations().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step19);
    if (!row)
        co_return;
    if (row->serverId)
        throw std::logic_error("This hole is on the server; delete it in the web app.");
    auto step20 = database.call(
        [uuid](Connection& c) { return countOf(c, "SELECT COUNT(*) FROM log_records WHERE location_uuid = ?", {uuid}); });
    const long long records = co_await std::move(step20);
    if (records > 0)
        throw std::logic_error("This hole has logged records; delete them first.");
    auto step21 = database.transaction([this, row](Connection& c) {
        // What hangs under the hole goes with it: its photos, field sheets and DCP tests,
        // their stored images and whatever of theirs is still queued.
        QStringList children;
        for (const char* sql : {"SELECT uuid FROM photos WHERE location_uuid = ?",
                                "SELECT uuid FROM field_sheets WHERE location_uuid = ?",
                                "SELECT uuid FROM dcp_tests WHERE location_uuid = ?"})
            c.query(sql, {row->uuid}, [&children](const kit::SqlRow& r) { children << r.text("uuid"); });
        deleteMutationsOf(c, children);
        c.execute("DELETE FROM photo_files WHERE uuid IN (SELECT value FROM json_each(?))", {jsonList(children)});
        const Condition underHole = Condition::equals("location_uuid", row->uuid);
        database.photos().remove(c, underHole);
        database.fieldSheets().remove(c, underHole);
        database.dcpTests().remove(c, underHole);
        database.locations().remove(c, byUuid(row->uuid));
        queue.enqueue(c, "delete", Subjects::locations, row->uuid, Json::object(), {row->investigationUuid, std::nullopt});
    });
    co_await std::move(step21);
}

// --- photos, field sheets, DCP tests and stored images ---

namespace {

void storeImage(AppDatabase& db, Connection& c, const QString& uuid, const QByteArray& bytes, long long height,
                long long width)
{
    kit::PhotoFilesCompanion row = kit::PhotoFilesCompanion::insert(uuid, bytes);
    row.width = width;
    row.height = height;
    db.photoFiles().insertOnConflictUpdate(c, row);
}

// The change of a photo or field sheet: its document updated, dirty only once uploaded
// (before that the uploader sends the whole row), updated-at left as it was.
void writeMediaDocument(Connection& c, const kit::TableInfo& table, const QString& uuid, const Json& document,
                        bool uploaded)
{
    c.execute(std::string("UPDATE \"") + table.name + "\" SET data = ?, dirty = ? WHERE uuid = ?",
              {kit::encodeDocument(document), uploaded, uuid});
}

} // namespace

QCoro::Task<std::optional<kit::PhotoFile>> Repository::photoFile(QString uuid)
{
    auto step22 = database.call([this, uuid](Connection& c) { return database.photoFiles().single(c, byUuid(uuid)); });
    co_return co_await std::move(step22);
}

QCoro::Task<void> Repository::saveBlob(QString uuid, QByteArray bytes, long long height, long long width)
{
    auto step23 = database.call([this, uuid, bytes, height, width](Connection& c) { storeImage(database, c, uuid, bytes, height, width); });
    co_await std::move(step23);
}

QCoro::Task<void> Repository::deleteBlob(QString uuid)
{
    auto step24 = database.call([this, uuid](Connection& c) { database.photoFiles().remove(c, byUuid(uuid)); });
    co_await std::move(step24);
}

QCoro::Task<QString> Repository::addPhoto(QString holeUuid, QByteArray bytes, Json document, long long height, long long width)
{
    const QString uuid = newUuid();
    document["uuid"] = kit::toStdString(uuid);
    if (!document.contains("taken_at") || document["taken_at"].is_null())
        document["taken_at"] = kit::toStdString(isoUtcText(clock_.now()));
    const QDateTime now = clock_.now();
    auto step25 = database.transaction([this, uuid, bytes, height, width, document, holeUuid, now](Connection& c) {
        storeImage(database, c, uuid, bytes, height, width);
        PhotosCompanion row = PhotosCompanion::insert(uuid, kit::encodeDocument(document), holeUuid);
        row.updatedAt = now;
        row.uploaded = false;
        row.dirty = false;
        database.photos().insert(c, row);
    });
    co_await std::move(step25);
    co_return uuid;
}

QCoro::Task<void> Repository::updatePhoto(QString uuid, Json fields)
{
    auto step26 = database.call([this, uuid](Connection& c) { return database.photos().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step26);
    if (!row)
        throw std::invalid_argument("The photo is not on this device.");
    auto step27 = database.transaction([this, uuid, row, fields](Connection& c) {
        writeMediaDocument(c, photosTable(), uuid, merged(kit::decodeDocument(row->data), fields), row->uploaded);
        if (row->uploaded)
            queue.enqueue(c, "update", Subjects::photos, uuid, fields, {row->locationUuid, baseVersionOf(row->version)});
    });
    co_await std::move(step27);
}

QCoro::Task<void> Repository::deletePhoto(QString uuid)
{
    auto step28 = database.call([this, uuid](Connection& c) { return database.photos().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step28);
    if (!row)
        co_return;
    auto step29 = database.transaction([this, row](Connection& c) {
        database.photos().remove(c, byUuid(row->uuid));
        database.photoFiles().remove(c, byUuid(row->uuid));
        if (row->uploaded)
            queue.enqueue(c, "delete", Subjects::photos, row->uuid, Json::object(),
                          {row->locationUuid, baseVersionOf(row->version)});
    });
    co_await std::move(step29);
}

QCoro::Task<QString> Repository::addFieldSheet(QString holeUuid, QByteArray bytes, long long height, QString title,
                                               long long width)
{
    const QString uuid = newUuid();
    auto step30 = database.call(
        [holeUuid](Connection& c) { return countOf(c, "SELECT COUNT(*) FROM field_sheets WHERE location_uuid = ?", {holeUuid}); });
    const long long n = co_await std::move(step30);
    const Json document = {{"uuid", kit::toStdString(uuid)}, {"title", kit::toStdString(title)}, {"is_active", n == 0},
                           {"sort_order", n + 1},           {"width", width},                   {"height", height}};
    const QDateTime now = clock_.now();
    auto step31 = database.transaction([this, uuid, bytes, height, width, document, holeUuid, now](Connection& c) {
        storeImage(database, c, uuid, bytes, height, width);
        FieldSheetsCompanion row = FieldSheetsCompanion::insert(uuid, kit::encodeDocument(document), holeUuid);
        row.updatedAt = now;
        row.uploaded = false;
        row.dirty = false;
        database.fieldSheets().insert(c, row);
    });
    co_await std::move(step31);
    edited(holeUuid);
    co_return uuid;
}

QCoro::Task<void> Repository::updateFieldSheet(QString uuid, Json fields)
{
    auto step32 = database.call([this, uuid](Connection& c) { return database.fieldSheets().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step32);
    if (!row)
        throw std::invalid_argument("The field sheet is not on this device.");
    auto step33 = database.transaction([this, uuid, row, fields](Connection& c) {
        writeMediaDocument(c, fieldSheetsTable(), uuid, merged(kit::decodeDocument(row->data), fields), row->uploaded);
        if (fields.contains("is_active") && fields["is_active"] == true)
            for (const FieldSheet& other : database.fieldSheets().select(c, Condition::equals("location_uuid", row->locationUuid))) {
                Json document = kit::decodeDocument(other.data);
                if (other.uuid == uuid || !kit::flag(document, "is_active"))
                    continue;
                document["is_active"] = false;
                c.execute("UPDATE field_sheets SET data = ? WHERE uuid = ?", {kit::encodeDocument(document), other.uuid});
            }
        if (row->uploaded)
            queue.enqueue(c, "update", Subjects::fieldSheets, uuid, fields, {row->locationUuid, baseVersionOf(row->version)});
    });
    co_await std::move(step33);
}

QCoro::Task<void> Repository::deleteFieldSheet(QString uuid)
{
    auto step34 = database.call([this, uuid](Connection& c) { return database.fieldSheets().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step34);
    if (!row)
        co_return;
    auto step35 = database.transaction([this, row](Connection& c) {
        database.fieldSheets().remove(c, byUuid(row->uuid));
        database.photoFiles().remove(c, byUuid(row->uuid));
        if (row->uploaded)
            queue.enqueue(c, "delete", Subjects::fieldSheets, row->uuid, Json::object(),
                          {row->locationUuid, baseVersionOf(row->version)});
    });
    co_await std::move(step35);
}

QCoro::Task<std::optional<QByteArray>> Repository::fieldSheetBytes(QString uuid)
{
    auto reading = photoFile(uuid);
    auto file = co_await std::move(reading);
    co_return file ? std::optional<QByteArray>(file->bytes) : std::nullopt;
}

QCoro::Task<QString> Repository::createDcp(LocationOnDevice hole, DcpInput input)
{
    if (input.blows.empty())
        throw std::invalid_argument("A DCP needs at least one reading.");
    for (int blows : input.blows)
        if (blows < 1)
            throw std::invalid_argument("Each 100 mm takes at least one blow.");
    const QString uuid = newUuid();
    const double preDrill = kit::roundHalfAway(input.preDrillDepth * 1000.0);
    Json sent = Json::array(), stored = Json::array();
    for (size_t k = 0; k < input.blows.size(); ++k) {
        const int blows = input.blows[k];
        const long long reach = 100 * static_cast<long long>(k + 1);
        const char* observation = input.refusal && k + 1 == input.blows.size() ? "refusal" : "normal";
        sent.push_back({{"blow_increment", blows}, {"scale_reading_mm", reach}, {"observation_type", observation}});
        stored.push_back({{"sequence", k + 1},
                          {"blow_increment", blows},
                          {"penetration_increment_mm", 100},
                          {"cumulative_penetration_mm", reach},
                          {"dcpi_mm_per_blow", 100.0 / blows},
                          {"observation_type", observation}});
    }
    Json attributes = {{"pre_drill_depth_mm", preDrill},
                       {"soil_type", kit::toStdString(input.soilType)},
                       {"initial_reading_mm", 0},
                       {"depth_interval_mm", 100}};
    if (input.testedAt)
        attributes["tested_at"] = kit::toStdString(isoUtcText(*input.testedAt));
    if (!input.notes.trimmed().isEmpty())
        attributes["notes"] = kit::toStdString(input.notes.trimmed());
    attributes["readings"] = sent;
    const Json document = {{"uuid", kit::toStdString(uuid)},
                           {"number", "DCP (not yet sent)"},
                           {"location_uuid", kit::toStdString(hole.location.uuid)},
                           {"location_identifier", kit::toStdString(hole.identifier())},
                           {"pre_drill_depth_mm", preDrill},
                           {"method_code", "AS 1289.6.3.2"},
                           {"status", "draft"},
                           {"tested_at", input.testedAt ? Json(kit::toStdString(isoUtcText(*input.testedAt))) : Json()},
                           {"readings", stored}};
    const QDateTime now = clock_.now();
    const QString holeUuid = hole.location.uuid;
    auto step36 = database.transaction([this, uuid, document, holeUuid, now, attributes](Connection& c) {
        DcpTestsCompanion row = DcpTestsCompanion::insert(uuid, kit::encodeDocument(document), holeUuid);
        row.dirty = true;
        row.updatedAt = now;
        database.dcpTests().insert(c, row);
        queue.enqueue(c, "create", Subjects::dcpTests, uuid, attributes, {holeUuid, std::nullopt});
    });
    co_await std::move(step36);
    co_return uuid;
}

QCoro::Task<void> Repository::deleteUnsentDcp(QString uuid)
{
    auto step37 = database.call([this, uuid](Connection& c) { return database.dcpTests().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step37);
    if (!row)
        co_return;
    if (row->version > 0)
        throw std::logic_error("This DCP is on the server; change it in the web app.");
    auto step38 = database.transaction([this, row](Connection& c) {
        database.dcpTests().remove(c, byUuid(row->uuid));
        queue.enqueue(c, "delete", Subjects::dcpTests, row->uuid, Json::object(), {row->locationUuid, std::nullopt});
    });
    co_await std::move(step38);
}

// --- site documents ---

QCoro::Task<QString> Repository::createSection(QString projectUuid, Json document, QString name, QString kind)
{
    const QString uuid = newUuid();
    const Json row = {{"uuid", kit::toStdString(uuid)}, {"name", kit::toStdString(name)}, {"kind", kit::toStdString(kind)},
                      {"document", document}};
    const Json attributes = {{"name", kit::toStdString(name)}, {"kind", kit::toStdString(kind)}, {"document", document}};
    const QDateTime now = clock_.now();
    auto step39 = database.transaction([this, uuid, row, projectUuid, now, attributes](Connection& c) {
        DesktopSectionsCompanion section = DesktopSectionsCompanion::insert(uuid, kit::encodeDocument(row), projectUuid);
        section.dirty = true;
        section.updatedAt = now;
        database.desktopSections().insert(c, section);
        queue.enqueue(c, "create", Subjects::sections, uuid, attributes, {projectUuid, std::nullopt});
    });
    co_await std::move(step39);
    co_return uuid;
}

QCoro::Task<void> Repository::saveSection(QString uuid, Json document, std::optional<QString> name)
{
    auto step40 = database.call([this, uuid](Connection& c) { return database.desktopSections().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step40);
    if (!row)
        co_return;
    Json stored = kit::decodeDocument(row->data);
    const QString newName = name.value_or(kit::textOr(stored, "name", QString::fromUtf8("Section")));
    stored["name"] = kit::toStdString(newName);
    stored["document"] = document;
    const Json attributes = {{"name", kit::toStdString(newName)}, {"document", document}};
    const QDateTime now = clock_.now();
    auto step41 = database.transaction([this, uuid, stored, now, attributes, row](Connection& c) {
        writeDocument(c, desktopSectionsTable(), uuid, stored, now);
        queue.enqueue(c, "update", Subjects::sections, uuid, attributes, {row->projectUuid, baseVersionOf(row->version)});
    });
    co_await std::move(step41);
}

QCoro::Task<void> Repository::deleteSection(QString uuid)
{
    auto step42 = database.call([this, uuid](Connection& c) { return database.desktopSections().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step42);
    if (!row)
        co_return;
    auto step43 = database.transaction([this, row](Connection& c) {
        database.desktopSections().remove(c, byUuid(row->uuid));
        queue.enqueue(c, "delete", Subjects::sections, row->uuid, Json::object(), {row->projectUuid, baseVersionOf(row->version)});
    });
    co_await std::move(step43);
}

// --- conflicts ---

namespace {

Json verdictOf(const kit::Mutation& mutation)
{
    if (!mutation.result)
        return Json::object();
    try {
        Json verdict = kit::parseJson(kit::toStdString(*mutation.result));
        return verdict.is_object() ? verdict : Json::object();
    } catch (const std::exception&) {
        return Json::object();
    }
}

std::optional<long long> serverVersionOf(const Json& verdict)
{
    auto it = verdict.find("server_version");
    return it != verdict.end() && it->is_number_integer() ? std::optional<long long>(it->get<long long>()) : std::nullopt;
}

// The sync engine's pull cursor; without it the next pull brings every row.
constexpr const char* pullCursorKey = "sync.cursor";

void discardMutation(Connection& c, const kit::Mutation& mutation)
{
    c.execute("DELETE FROM mutations WHERE client_operation_id = ?", {mutation.clientOperationId});
}

} // namespace

QCoro::Task<void> Repository::keepMine(kit::Mutation mutation)
{
    const std::optional<long long> serverVersion = serverVersionOf(verdictOf(mutation));
    if (!serverVersion)
        throw std::runtime_error("The server did not give its version of this change; sync again before keeping yours.");
    auto step44 = database.transaction([this, mutation, serverVersion](Connection& c) {
        discardMutation(c, mutation);
        queue.enqueue(c, mutation.operation, mutation.subjectType, mutation.uuid, kit::parseJson(kit::toStdString(mutation.attributes)),
                      {mutation.parentUuid, serverVersion});
    });
    co_await std::move(step44);
}

QCoro::Task<void> Repository::takeTheirs(kit::Mutation mutation)
{
    const Json verdict = verdictOf(mutation);
    const std::optional<long long> serverVersion = serverVersionOf(verdict);
    auto record = verdict.find("server_record");
    std::optional<Json> serverRecord;
    if (record != verdict.end() && record->is_object())
        serverRecord = *record;
    const kit::TableInfo* table = &tableOfSubject(mutation.subjectType);
    auto step45 = database.transaction([mutation, serverRecord, serverVersion, table](Connection& c) {
        const std::string update = std::string("UPDATE \"") + table->name + "\" SET ";
        if (serverRecord && serverVersion) {
            Json document = *serverRecord;
            if (table == &locationsTable()) {
                document.erase("records");
                document.erase("photos");
            }
            c.execute(update + "data = ?, version = ?, dirty = 0 WHERE uuid = ?",
                      {kit::encodeDocument(document), *serverVersion, mutation.uuid});
        } else {
            // Without the server's copy the row is left clean and the pull cursor is
            // dropped: the pulls that came while the row was dirty passed it over, so only
            // a full pull brings the server's copy.
            c.execute(update + "dirty = 0 WHERE uuid = ?", {mutation.uuid});
            kit::writeMeta(c, QString::fromUtf8(pullCursorKey), std::nullopt);
        }
        discardMutation(c, mutation);
    });
    co_await std::move(step45);
}

} // namespace drelk
