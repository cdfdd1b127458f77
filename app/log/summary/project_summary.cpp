/*
 * Condenses holes and their records into totals in one pass over the holes, with a row for each.
 * The records are indexed by hole uuid first; each hole then adds to the shared totals and appends
 * its row, and the rows are sorted once all are in. Absent or null fields fall back to defaults,
 * so an incomplete hole still counts.
 */
#include "app/log/summary/project_summary.h"

#include "app/log/iso_time.h"
#include "core/src/json_values.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

// A linear search instead of a map, which keeps the keys in the order they were first met.
template <class T>
void add(CountsInOrder<T>& counts, const QString& key, T amount)
{
    for (auto& [k, v] : counts)
        if (k == key) {
            v += amount;
            return;
        }
    counts.emplace_back(key, amount);
}

// The fallback covers an absent key and a null, but not an empty string, which is returned as it
// is. A value of another type is given as its JSON text.
QString textOf(const Json& map, const char* key, const QString& fallback)
{
    const auto found = map.find(key);
    if (found == map.end() || found->is_null())
        return fallback;
    return found->is_string() ? kit::toQString(found->get_ref<const std::string&>()) : kit::jsonText(*found);
}

std::optional<QDateTime> dateAt(const Json& map, const char* key)
{
    const auto found = map.find(key);
    if (found == map.end() || found->is_null())
        return std::nullopt;
    return parseIsoMoment(found->is_string() ? kit::toQString(found->get_ref<const std::string&>()) : kit::jsonText(*found));
}

// Returns a reference, so the empty list is static and outlives the call. Null tables, a missing
// table and one that is not an array all read as empty, which lets callers loop without checks.
const Json& listOf(const Json* tables, const char* table)
{
    static const Json none = Json::array();
    if (!tables || !tables->is_object())
        return none;
    const auto found = tables->find(table);
    return found != tables->end() && found->is_array() ? *found : none;
}

} // namespace

ProjectSummary ProjectSummary::of(const std::vector<std::pair<Json, QString>>& holes,
    const QHash<QString, long long>& dcpByHole, const QHash<long long, QString>& people, const Json& records)
{
    // The records of many holes are looked up by uuid once each.
    QHash<QString, const Json*> recordsOf;
    // Holds pointers into `records`, which the caller keeps alive for the whole call. A uuid that
    // is not found later yields null, which listOf accepts.
    if (records.is_object())
        for (auto it = records.begin(); it != records.end(); ++it)
            recordsOf.insert(kit::toQString(it.key()), &*it);

    ProjectSummary summary;
    for (const auto& [document, uuid] : holes) {
        const QString type = textOf(document, "location_type", QStringLiteral("borehole"));
        // A hole without a depth adds 0 metres but still enters its type, so holesByType and
        // metresByType have the same keys in the same order.
        const double depth = kit::readNumber(document, "final_depth").value_or(0);
        add(summary.holesByType, type, 1LL);
        add(summary.metresByType, type, depth);

        const Json* tables = recordsOf.value(uuid);
        double cored = 0;
        // Only runs with both depths and the top above the base count: 2.0 to 3.5 adds 1.5, while
        // 3.5 to 2.0 adds nothing.
        for (const Json& run : listOf(tables, "core_runs")) {
            const auto top = kit::readNumber(run, "top_depth");
            const auto bottom = kit::readNumber(run, "bottom_depth");
            if (top && bottom && *top < *bottom)
                cored += *bottom - *top;
        }
        summary.coredMetres += cored;
        const Json& samples = listOf(tables, "samples");
        for (const Json& sample : samples)
            add(summary.samplesByType, textOf(sample, "sample_type", QStringLiteral("other")), 1LL);
        const Json& tests = listOf(tables, "tests");
        for (const Json& test : tests)
            add(summary.testsByType, textOf(test, "test_type", QStringLiteral("other")), 1LL);

        const std::optional<QDateTime> started = dateAt(document, "started_at");
        std::optional<QDateTime> finished = dateAt(document, "completed_at");
        // A hole with no completion date stands in with its start, so lastFinished can be the
        // start of a hole still under way.
        if (!finished)
            finished = started;
        if (started && (!summary.firstStarted || *started < *summary.firstStarted))
            summary.firstStarted = started;
        if (finished && (!summary.lastFinished || *finished > *summary.lastFinished))
            summary.lastFinished = finished;

        std::optional<QString> logger;
        const auto id = document.find("logged_by_user_id");
        // The id is read as a double and then cut to an integer, so 7 and 7.0 find the same
        // person. An id missing from `people` leaves the row without a logger and adds nothing to
        // holesByLogger.
        if (id != document.end() && id->is_number()) {
            const auto name = people.constFind(static_cast<long long>(id->get<double>()));
            if (name != people.constEnd()) {
                logger = *name;
                add(summary.holesByLogger, *name, 1LL);
            }
        }

        summary.holes.push_back({
            .identifier = textOf(document, "identifier", QString()),
            .holeType = type,
            .status = textOf(document, "status", QStringLiteral("planned")),
            .finalDepth = depth,
            .coredMetres = cored,
            .samples = static_cast<long long>(samples.size()),
            .tests = static_cast<long long>(tests.size()) + dcpByHole.value(uuid, 0),
            .started = started,
            .loggedBy = logger,
        });
    }
    // Stable, so holes with equal identifiers keep the order in which they were passed.
    std::stable_sort(summary.holes.begin(), summary.holes.end(),
        [](const SummaryHole& a, const SummaryHole& b) { return a.identifier < b.identifier; });
    for (const long long count : dcpByHole)
        summary.dcpCount += count;
    return summary;
}

long long ProjectSummary::sampleCount() const
{
    long long total = 0;
    for (const auto& entry : samplesByType)
        total += entry.second;
    return total;
}

long long ProjectSummary::testCount() const
{
    long long total = dcpCount;
    for (const auto& entry : testsByType)
        total += entry.second;
    return total;
}

} // namespace drelk
