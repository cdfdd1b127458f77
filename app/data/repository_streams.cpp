// The repository's reads and watch streams of projects, investigations, holes, records,
// photos, field sheets and DCP tests.
#include "app/data/repository.h"

#include "app/data/repository_internal.h"

#include "app/log/dcp_on_hole.h"
#include "core/src/clock.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace drelk {

using namespace repository_internal;

// --- reads and streams ---

QCoro::Task<std::optional<Investigation>> Repository::investigation(QString uuid)
{
    // A single read, not a stream: later changes aren't reported. The result is empty when no row
    // has the uuid.
    auto step5 = database.call([this, uuid](Connection& c) { return database.investigations().single(c, byUuid(uuid)); });
    co_return co_await std::move(step5);
}

kit::Subscription Repository::watchProjects(std::function<void(const std::vector<ProjectOnDevice>&)> onValue)
{
    using Rows = std::pair<std::vector<Project>, std::vector<Investigation>>;
    // Both tables are fetched by one read, and a change to either brings a new list, since the
    // grouping depends on both.
    return database.watch<Rows>(
        {"projects", "investigations"},
        [this](Connection& c) { return Rows(database.projects().select(c), database.investigations().select(c)); },
        [onValue](const Rows& rows) {
            // Collected before the grouping, so that investigations of an archived project can be
            // dropped along with it.
            QStringList archived;
            for (const Project& project : rows.first)
                if (kit::flag(kit::decodeDocument(project.data), "is_archived"))
                    archived << project.uuid;
            // Groups by project uuid in the order read; the empty key gathers those without one.
            std::vector<std::pair<QString, std::vector<Investigation>>> groups;
            for (const Investigation& investigation : rows.second) {
                // An investigation without a project gets the empty key, which is never checked
                // against the archived ones and so is always kept.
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
                // A project is listed only through a group with its uuid, so one that has no
                // investigations doesn't appear.
                for (const auto& [key, investigations] : groups)
                    if (key == project.uuid)
                        list.emplace_back(project, investigations);
            }
            // Investigations without a project share one entry with no project. The entry is
            // missing when there are none.
            for (const auto& [key, investigations] : groups)
                if (key.isEmpty())
                    list.emplace_back(std::nullopt, investigations);
            // Each sort key is worked out once and paired with its place in `list`. Keys "b" at 0
            // and "a" at 1 sort to "a", "b", so `list[1]` is taken before `list[0]`. Equal keys
            // keep their list order.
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
            // No row for the hole is passed on as an empty value, not as silence.
            if (rows.empty())
                return onValue(std::nullopt);
            // The clock is read at each delivery, not once at subscription, so the hole and its
            // claim are built with the current time and this device's uuid.
            onValue(LocationOnDevice(rows.front().location, rows.front().summary, rows.front().claim, deviceUuid,
                                     clock_.now()));
        });
}

kit::Subscription Repository::watchRecordsOf(QStringList holeUuids, QStringList recordTypes,
                                             std::function<void(const Json&)> onValue)
{
    // With no holes there is nothing to watch: the caller gets one empty object at once, before
    // this method returns, and an empty subscription.
    if (holeUuids.isEmpty()) {
        onValue(Json::object());
        return {};
    }
    return database.watch<Json>(
        {"log_records"},
        [holeUuids, recordTypes](Connection& c) {
            Json out = Json::object();
            // The two lists travel as JSON arrays that json_each unpacks, so one fixed statement
            // with two parameters serves any number of holes and types. An empty list of types
            // matches no records.
            c.query("SELECT uuid, data, record_type, location_uuid FROM log_records WHERE location_uuid IN "
                    "(SELECT value FROM json_each(?)) AND record_type IN (SELECT value FROM json_each(?))",
                    {jsonList(holeUuids), jsonList(recordTypes)}, [&out](const kit::SqlRow& row) {
                        Json document = kit::decodeDocument(row.text("data"));
                        document["uuid"] = kit::toStdString(row.text("uuid"));
                        // The result is nested by hole, then by type: two "tests" rows of hole h
                        // give `{"h": {"tests": [.., ..]}}`. Holes and types without records have
                        // no key, unlike the arrays prepared in `watchAllRecords`.
                        Json& types = out[kit::toStdString(row.text("location_uuid"))];
                        types[kit::toStdString(row.text("record_type"))].push_back(std::move(document));
                    });
            return out;
        },
        onValue);
}

kit::Subscription Repository::watchAllRecords(QString holeUuid, std::function<void(const Json&)> onValue)
{
    // The queue is watched beside the records because the review mark can change while the
    // record's own row stays the same.
    return database.watch<Json>(
        {"log_records", "mutations"},
        [this, holeUuid](Connection& c) {
            // Records whose change the server did not take: they wait in the sync review.
            QSet<QString> inReview;
            // Gathered for the whole queue, not just this hole, and kept as a set so that each
            // record below needs only a lookup.
            c.query(R"(SELECT DISTINCT "uuid" FROM "mutations" WHERE "status" <> 'pending')", {},
                    [&inReview](const kit::SqlRow& row) { inReview.insert(row.text("uuid")); });
            std::vector<std::pair<double, LogRecord>> rows;
            for (LogRecord& row : database.logRecords().select(c, Condition::equals("location_uuid", holeUuid))) {
                // The depth comes from the decoded document, so it is worked out once per row and
                // carried along, not decoded again in every comparison.
                const double depth = recordDepth(kit::decodeDocument(row.data));
                rows.emplace_back(depth, std::move(row));
            }
            // Shallowest first; records at the same depth keep the order in which they were read.
            std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            Json out = Json::object();
            // Each kind in the list gets an array, even an empty one. A record of a kind outside
            // the list still gets its own key when it is added below.
            for (const QString& kind : recordKindOrder())
                out[kit::toStdString(kind)] = Json::array();
            for (const auto& [depth, row] : rows) {
                Json document = kit::decodeDocument(row.data);
                document["uuid"] = kit::toStdString(row.uuid);
                // The underscored keys exist only in the delivered copy and are not written back.
                // `_dirty` is present on each record, while `_review` appears only when it is
                // true.
                document["_dirty"] = row.dirty;
                if (inReview.contains(row.uuid))
                    document["_review"] = true;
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
            // Maps an investigation to its position in `groups`. A position stays valid when the
            // vector grows and moves its elements; a pointer or reference would not.
            QHash<QString, size_t> index;
            for (HoleRow& row : holesWithClaims(database, c, {})) {
                auto at = index.find(row.location.investigationUuid);
                if (at == index.end()) {
                    at = index.insert(row.location.investigationUuid, groups.size());
                    groups.emplace_back(row.location.investigationUuid, std::vector<HoleRow>{});
                }
                groups[at.value()].second.push_back(std::move(row));
            }
            // Sorted only within each investigation, once its group is complete. The groups
            // themselves stay in the order their first hole was read.
            for (auto& group : groups)
                std::stable_sort(group.second.begin(), group.second.end(), [](const HoleRow& a, const HoleRow& b) {
                    return naturalCompare(a.summary.identifier, b.summary.identifier) < 0;
                });
            return groups;
        },
        [this, onValue](const Groups& rows) {
            HolesByInvestigation groups;
            groups.reserve(rows.size());
            // One reading of the clock serves the whole delivery, so that the claims of all holes
            // are set against the same moment.
            const QDateTime now = clock_.now();
            for (const auto& [log, holes] : rows) {
                // The reference points into `groups` and is used only within this round, before
                // the next emplace_back.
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
            // Puts the rows in a fixed order by uuid. The stable sort at delivery keeps it for
            // holes that tie on both `sort_order` and identifier, so they don't change places
            // between updates.
            std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.location.uuid < b.location.uuid; });
            return rows;
        },
        [this, onValue](const std::vector<HoleRow>& rows) {
            std::vector<LocationOnDevice> holes;
            const QDateTime now = clock_.now();
            for (const HoleRow& row : rows)
                holes.emplace_back(row.location, row.summary, row.claim, deviceUuid, now);
            // A hole without a `sort_order` counts as 0: values of 2, none and 1 come out as none,
            // 1, 2.
            auto order = [](const LocationOnDevice& hole) { return kit::readNumber(hole.data(), "sort_order").value_or(0); };
            std::stable_sort(holes.begin(), holes.end(), [&](const auto& a, const auto& b) {
                const double x = order(a), y = order(b);
                // Ties are settled by plain comparison of the identifiers, not by naturalCompare
                // as in `watchHoles`: "BH10" comes before "BH2" here.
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
            // Job documents are decoded once per read and then searched for each investigation,
            // instead of being fetched anew each time.
            std::vector<std::pair<long long, Json>> jobs;
            for (const Job& job : database.jobs().select(c))
                jobs.emplace_back(job.serverId, kit::decodeDocument(job.data));
            std::vector<InvestigationOnDevice> out;
            auto investigations = database.investigations().select(c);
            std::stable_sort(investigations.begin(), investigations.end(), [](const auto& a, const auto& b) {
                // Newest first. A missing `updatedAt` stands in as an invalid QDateTime, which Qt
                // orders before any valid one, so those investigations come last.
                return a.updatedAt.value_or(QDateTime()) > b.updatedAt.value_or(QDateTime());
            });
            for (Investigation& investigation : investigations) {
                InvestigationOnDevice entry;
                entry.investigation = investigation;
                entry.holeCount = static_cast<int>(
                    countOf(c, "SELECT COUNT(*) FROM locations WHERE investigation_uuid = ?", {investigation.uuid}));
                // Counts queue entries about a hole itself or about something whose parent is a
                // hole, such as a deleted record. One entry for a hole and two for its records
                // give 3, and an entry that meets both conditions counts once. Without holes both
                // subqueries would be empty, so the count is skipped.
                if (entry.holeCount > 0)
                    entry.pendingCount = static_cast<int>(
                        countOf(c, "SELECT COUNT(*) FROM mutations WHERE uuid IN (SELECT uuid FROM locations WHERE "
                                   "investigation_uuid = ?1) OR parent_uuid IN (SELECT uuid FROM locations WHERE "
                                   "investigation_uuid = ?1)",
                                {investigation.uuid}));
                // The job is matched by its server id. If no stored job has that id, `entry.job`
                // is left as it was constructed.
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
            // Tests appear twice, as "tests" and split by `test_type`: three tests, two of them of
            // type a, give "tests" 3 and "tests:a" 2. The split rows report 0 unsent so that no
            // test is added to the sum twice. A photo is unsent when it is dirty or not uploaded,
            // and counts once if both hold; DCP tests add nothing to the sum.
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
                        // The rows of one hole come from several parts of the union and needn't be
                        // adjacent, so its entry is looked up each time.
                        auto entry = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == hole; });
                        if (entry == out.end())
                            entry = out.insert(out.end(), {hole, HoleCounts{}});
                        entry->second.counts.emplace_back(row.text("kind"), row.integer("total"));
                        // Summed over all kinds, so a hole has one unsent figure beside its
                        // separate counts.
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
            // COALESCE takes the first depth present, in the order bottom, end, depth, top. A
            // record from 2 to 3.5 gives 3.5 and one with only a depth of 5 gives 5, so their hole
            // gets 5. The cast compares numbers even where a depth was stored as text, when "9"
            // would otherwise beat "10". Holes with no depth at all are left out.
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
    // Rows are handed on as read, with neither sorting nor decoding here.
    return database.photos().watch(database, Condition::equals("location_uuid", holeUuid), std::move(onValue));
}

kit::Subscription Repository::watchFieldSheets(QString holeUuid, std::function<void(const std::vector<FieldSheet>&)> onValue)
{
    return database.fieldSheets().watch(
        database, Condition::equals("location_uuid", holeUuid), [onValue](const std::vector<FieldSheet>& rows) {
            // The key is taken once per sheet and carried through the sort; sheets with equal keys
            // keep the order read.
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
            // Each test is built from its document alone; the row's other columns are not passed
            // on.
            std::vector<DcpOnHole> tests;
            for (const DcpTest& row : rows)
                tests.emplace_back(kit::decodeDocument(row.data));
            // Shallowest start first, with tests that start at the same depth left in the order
            // read.
            std::stable_sort(tests.begin(), tests.end(),
                             [](const auto& a, const auto& b) { return a.startDepth() < b.startDepth(); });
            onValue(tests);
        });
}

} // namespace drelk
