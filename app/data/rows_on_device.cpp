/*
 * Answers questions about projects, investigations, holes and sections by decoding a row's stored
 * JSON document and reading keys from it, with a fallback or an empty optional where a key is
 * missing. Constructors settle what later calls rely on: a project's investigations are put in
 * order, and a hole's claim is dropped unless it counts. Getters return values rather than
 * references, because the document each one decodes dies when the call ends.
 */
#include "app/data/rows_on_device.h"

#include "app/log/geology_unit.h"
#include "app/log/log_options.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

QString trimmedText(const kit::Json& map, const char* key) { return kit::textOr(map, key).trimmed(); }

// Returns a reference into `map`, or to the shared empty object when the key is missing or holds
// something other than an object. The caller must keep `map` alive while using the result; the
// static keeps the fallback valid.
const kit::Json& objectAt(const kit::Json& map, const char* key)
{
    static const kit::Json empty = kit::Json::object();
    auto it = map.find(key);
    return it != map.end() && it->is_object() ? *it : empty;
}

} // namespace

// Compares run by run and stops at the first difference. "BH2" and "bh10" share the run "bh", then
// 2 < 10 gives -1, where plain text order would put "bh10" first. Zero does not mean identical
// texts: "BH07" and "BH7" also compare equal.
int naturalCompare(const QString& a, const QString& b)
{
    // Sorting thousands of holes asks this many times each: the runs are walked in
    // place. A run is a stretch of ASCII digits or of anything else.
    const QString left = a.toLower(), right = b.toLower();
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    // `from` must be inside the text, since its character is read at once; the loop condition
    // below guarantees that. The end returned is at least `from + 1`, so every round advances.
    const auto runEnd = [&isDigit](const QString& text, qsizetype from) {
        const bool digits = isDigit(text[from]);
        qsizetype to = from + 1;
        while (to < text.size() && isDigit(text[to]) == digits)
            ++to;
        return to;
    };
    qsizetype i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
        const qsizetype leftEnd = runEnd(left, i), rightEnd = runEnd(right, j);
        const QStringView x = QStringView(left).mid(i, leftEnd - i), y = QStringView(right).mid(j, rightEnd - j);
        bool leftNumber = false, rightNumber = false;
        const qlonglong m = x.toLongLong(&leftNumber), n = y.toLongLong(&rightNumber);
        // Numbers are compared only when both runs start with a digit and both convert. A digit
        // run too large for `qlonglong` fails to convert, and that pair is compared as text.
        const bool digits = leftNumber && rightNumber && isDigit(x.front()) && isDigit(y.front());
        const int order = digits ? (m < n ? -1 : m > n ? 1 : 0) : x.compare(y);
        if (order != 0)
            return order < 0 ? -1 : 1;
        i = leftEnd;
        j = rightEnd;
    }
    // All paired runs were equal, so the text with something left over comes later: "BH1" sorts
    // before "BH1a".
    const bool leftMore = i < left.size(), rightMore = j < right.size();
    return leftMore == rightMore ? 0 : rightMore ? -1 : 1;
}

// --- ProjectOnDevice ---

ProjectOnDevice::ProjectOnDevice(std::optional<Project> project_, std::vector<Investigation> investigations_)
    : project(std::move(project_)), investigations(std::move(investigations_))
{
    // Each number is decoded once here, not at every comparison of the sort. `std::move` is only a
    // cast in the call below, so the document is read before the investigation is moved into the
    // pair. Numbers compare as plain text, so "10" precedes "2"; the stable sort keeps equal
    // numbers in the order given.
    std::vector<std::pair<QString, Investigation>> keyed;
    for (auto& investigation : investigations)
        keyed.emplace_back(kit::textOr(kit::decodeDocument(investigation.data), "number"), std::move(investigation));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    investigations.clear();
    for (auto& entry : keyed)
        investigations.push_back(std::move(entry.second));
}

std::optional<QString> ProjectOnDevice::uuid() const
{
    return project ? std::optional<QString>(project->uuid) : std::nullopt;
}

kit::Json ProjectOnDevice::data() const { return project ? kit::decodeDocument(project->data) : kit::Json::object(); }

QString ProjectOnDevice::number() const { return kit::textOr(data(), "number"); }

QString ProjectOnDevice::name() const
{
    return project ? kit::textOr(data(), "name") : QStringLiteral("No project");
}

// Compared by code unit, the prefixes give three groups: projects with a server id by number and
// name, such as "12 harbour", then those without one by name behind U+FFF0, and last the absent
// project as U+FFFF.
QString ProjectOnDevice::sortKey() const
{
    if (!project)
        return QString(QChar(0xFFFF));
    if (!project->serverId)
        return (QString(QChar(0xFFF0)) + u' ' + name()).toLower();
    return (number() + u' ' + name()).toLower();
}

LogOptions ProjectOnDevice::logOptions() const
{
    const kit::Json document = data();
    // A missing or null entry means default options built from an empty object; any other value
    // that is not an object throws instead of being ignored.
    auto it = document.find("log_options");
    if (it == document.end() || it->is_null())
        return LogOptions(kit::Json::object());
    if (!it->is_object())
        throw kit::JsonFormatError("log_options", "object");
    return LogOptions(*it);
}

std::vector<GeologyUnit> ProjectOnDevice::geologyUnits() const { return GeologyUnit::of(data()); }

std::vector<kit::Json> ProjectOnDevice::designLines() const
{
    const kit::Json document = data(); // the list's entries point into it
    std::vector<kit::Json> out;
    for (const kit::Json* line : kit::objectsIn(kit::listAt(document, "design_lines")))
        out.push_back(*line);
    return out;
}

std::optional<QString> ProjectOnDevice::officeUuid() const { return kit::readString(data(), "office_uuid"); }

QString ProjectOnDevice::address() const { return kit::textOr(data(), "address"); }

// The client's name is kept in the "client" map; rows that came back from the server
// carry it as "client_name", as it was sent.
QString ProjectOnDevice::clientName() const
{
    const kit::Json document = data();
    // The presence of the "client" key decides, not its content: if it is null or not a map, the
    // name comes out empty and "client_name" is not tried.
    if (document.is_object() && !document.contains("client"))
        return kit::textOr(document, "client_name");
    return kit::textOr(objectAt(document, "client"), "name");
}

std::optional<QString> ProjectOnDevice::firmJobNumber() const
{
    // A number made only of spaces counts as none.
    const QString number = trimmedText(data(), "job_number");
    return number.isEmpty() ? std::nullopt : std::optional<QString>(number);
}

bool ProjectOnDevice::unsent() const { return project && project->dirty; }

// --- InvestigationOnDevice ---

kit::Json InvestigationOnDevice::data() const { return kit::decodeDocument(investigation.data); }

QString InvestigationOnDevice::number() const { return kit::textOr(data(), "number"); }

QString InvestigationOnDevice::title() const { return kit::textOr(data(), "title"); }

QString InvestigationOnDevice::status() const { return kit::textOr(data(), "status", QStringLiteral("draft")); }

QString InvestigationOnDevice::projectName() const
{
    const kit::Json document = data();
    const kit::Json jobDocument = job.value_or(kit::Json::object());
    // Order is precedence: the investigation's own project, then the job's project, then the job's
    // flat "project_name". Without a job the last two read an empty object and find nothing.
    for (const auto& name : {kit::readString(objectAt(document, "project"), "name"),
                             kit::readString(objectAt(jobDocument, "project"), "name"),
                             kit::readString(jobDocument, "project_name")})
        if (name)
            return *name;
    return {};
}

QString InvestigationOnDevice::jobNumber() const { return job ? kit::textOr(*job, "number") : QString(); }

bool InvestigationOnDevice::mine() const { return job && kit::flag(*job, "assigned"); }

// A blank query matches everything. Otherwise the trimmed query must occur, ignoring case, inside
// a single one of the five texts; it is not split into words, so one spanning number and title
// finds nothing.
bool InvestigationOnDevice::matches(const QString& query) const
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    const QString jobTitle = job ? kit::textOr(*job, "title") : QString();
    for (const QString& text : {number(), title(), jobNumber(), jobTitle, projectName()})
        if (text.toLower().contains(needle))
            return true;
    return false;
}

// --- LocationOnDevice ---

HoleSummary HoleSummary::of(const QString& data)
{
    // One decode serves all four fields. A missing depth stays empty here, whereas `finalDepth()`
    // turns it into 0.0.
    const kit::Json document = kit::decodeDocument(data);
    return {.identifier = kit::textOr(document, "identifier"),
            .finalDepth = kit::readNumber(document, "final_depth"),
            .type = kit::textOr(document, "location_type", QStringLiteral("borehole")),
            .locked = kit::flag(document, "is_locked")};
}

// `location_` is copied, not moved, into the other constructor: the order in which arguments are
// evaluated is unspecified, so a move could empty `data` before the summary is read from it.
LocationOnDevice::LocationOnDevice(Location location_, std::optional<Claim> claim_, QString deviceUuid_,
                                   const QDateTime& now)
    : LocationOnDevice(location_, HoleSummary::of(location_.data), std::move(claim_), std::move(deviceUuid_), now)
{
}

LocationOnDevice::LocationOnDevice(Location location_, HoleSummary summary_, std::optional<Claim> claim_,
                                   QString deviceUuid_, const QDateTime& now)
    : location(std::move(location_)), deviceUuid(std::move(deviceUuid_)), summary(std::move(summary_))
{
    // A claim also needs a hole with a server id. One that expires exactly at `now` is already
    // dropped. The server id is read from the member because `location_` has been moved from.
    if (claim_ && location.serverId && (!claim_->expiresAt || *claim_->expiresAt > now))
        claim = std::move(claim_);
}

kit::Json LocationOnDevice::data() const { return kit::decodeDocument(location.data); }

QString LocationOnDevice::identifier() const { return kit::textOr(data(), "identifier"); }

double LocationOnDevice::finalDepth() const { return kit::readNumber(data(), "final_depth").value_or(0.0); }

// No claim counts as held here, and so does a claim the constructor dropped. Only a kept claim
// with another device's uuid makes this false.
bool LocationOnDevice::heldHere() const { return !claim || claim->deviceUuid == deviceUuid; }

bool LocationOnDevice::heldElsewhere() const { return !heldHere(); }

std::optional<QString> LocationOnDevice::day() const
{
    const kit::Json document = data();
    // The start date is used only when the completion date is missing or null. A blank completion
    // text does not fall back; it gives no day.
    auto value = document.find("completed_at");
    if (value == document.end() || value->is_null())
        value = document.find("started_at");
    if (value == document.end() || value->is_null())
        return std::nullopt;
    const QString text = kit::jsonText(*value);
    return text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString LocationOnDevice::type() const { return kit::textOr(data(), "location_type", QStringLiteral("borehole")); }

QString LocationOnDevice::status() const { return kit::textOr(data(), "status", QStringLiteral("planned")); }

// --- SectionOnDevice ---

kit::Json SectionOnDevice::data() const { return kit::decodeDocument(section.data); }

QString SectionOnDevice::name() const { return kit::textOr(data(), "name", QStringLiteral("Section")); }

// The reference from `objectAt` points into the temporary document, which lives until the return
// value has been copied from it.
kit::Json SectionOnDevice::document() const { return objectAt(data(), "document"); }

// --- HoleCounts ---

long long HoleCounts::of(const QString& kind) const
{
    // A kind that was not counted gives 0, the same as a kind with no rows.
    for (const auto& [name, count] : counts)
        if (name == kind)
            return count;
    return 0;
}

} // namespace drelk
