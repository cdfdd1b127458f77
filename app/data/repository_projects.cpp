// The repository's writes of projects and investigations.
#include "app/data/repository.h"

#include "app/data/repository_internal.h"

#include "core/src/clock.h"

#include <stdexcept>

namespace drelk {

using namespace repository_internal;

// --- projects, investigations and holes ---

Json Repository::projectDocument(const Json& current, const Json& fields)
{
    // Starts from the stored site, or from an empty one if it is missing or not an object. Only
    // the given keys are then replaced, so changing the city keeps the street address.
    Json site = current.contains("site") && current["site"].is_object() ? current["site"] : Json::object();
    for (const char* key : {"address", "city", "state", "zip_code", "country"})
        if (fields.contains(key))
            site[key] = fields[key];
    // Copying the current document keeps keys that are not handled here, such as "uuid" and
    // "number".
    Json document = current;
    document["site"] = site;
    // Only these keys are copied over as they are. Other keys in the fields, apart from the site
    // and client ones, do not reach the document, so a new project field has to be listed here to
    // be stored.
    for (const char* key : {"name", "job_number", "description", "latitude", "longitude", "is_archived",
                            "geology_units", "log_options", "office_uuid", "design_lines"})
        if (fields.contains(key))
            document[key] = fields[key];
    // Drops blank parts before joining, so a missing part leaves no stray separator.
    auto joined = [](const QStringList& parts, const QString& separator) {
        QStringList kept;
        for (const QString& part : parts)
            if (!part.trimmed().isEmpty())
                kept << part.trimmed();
        return kept.join(separator);
    };
    // The one-line address is rebuilt from the merged site, not from the fields alone. "1 High
    // St", "Perth", "WA" and "6000" give "1 High St, Perth WA 6000"; without the street it is
    // "Perth WA 6000".
    const QString line = joined({kit::textOr(site, "city"), kit::textOr(site, "state"), kit::textOr(site, "zip_code")},
                                QString::fromUtf8(" "));
    document["address"] = kit::toStdString(joined({kit::textOr(site, "address"), line}, QString::fromUtf8(", ")));
    // The client is left alone unless one of its keys is given. Both halves then come from the
    // fields, so giving only a name sets the uuid to null instead of keeping the old one.
    if (fields.contains("client_uuid") || fields.contains("client_name")) {
        const Json clientUuid = fields.value("client_uuid", Json());
        const Json clientName = fields.value("client_name", Json());
        const bool named = clientName.is_string() && !kit::toQString(clientName.get<std::string>()).trimmed().isEmpty();
        // The condition reads as (has uuid or named), and a client with neither is stored as null.
        document["client"] = !clientUuid.is_null() || named ? Json{{"uuid", clientUuid}, {"name", clientName}} : Json();
    }
    return document;
}

namespace {

// The document of a new investigation of the project, with the cleaned fields over it.
Json investigationDocument(const QString& uuid, const Json& project, const Json& cleaned)
{
    // These are defaults: the title falls back to the project's name, and a missing or null
    // project number becomes an empty text.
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
    // The cleaned fields go on last, so any key they hold wins over the default above.
    return merged(document, cleaned);
}

// Stores the row only. Queuing the creation is left to the caller, which has to do it in the same
// transaction.
void insertInvestigation(AppDatabase& db, Connection& c, const QString& uuid, const Json& document,
                         const QDateTime& now)
{
    InvestigationsCompanion row = InvestigationsCompanion::insert(uuid, kit::encodeDocument(document));
    // The column is read from the document, so the two agree on the parent even if the fields
    // replaced "project_uuid".
    row.projectUuid = kit::readString(document, "project_uuid");
    row.dirty = true;
    row.updatedAt = now;
    db.investigations().insert(c, row);
}

} // namespace

// Creates a project together with its first investigation, and returns both uuids. One transaction
// covers the two rows and the two queued changes, so a project is not left without its log.
QCoro::Task<CreatedProject> Repository::createProject(Json projectFields, Json investigationFields)
{
    const QString projectUuid = newUuid(), logUuid = newUuid();
    // Blanks must go before the documents are built: an empty title would otherwise hide the
    // fallback to the project's name, and it would be queued too.
    const Json projectCleaned = withoutBlanks(projectFields), logCleaned = withoutBlanks(investigationFields);
    const Json project = projectDocument({{"uuid", kit::toStdString(projectUuid)}, {"number", ""}}, projectCleaned);
    const QDateTime now = clock_.now();
    auto step6 = database.transaction([this, projectUuid, logUuid, project, logCleaned, projectCleaned, now](Connection& c) {
        ProjectsCompanion row = ProjectsCompanion::insert(projectUuid, kit::encodeDocument(project));
        row.dirty = true;
        row.updatedAt = now;
        database.projects().insert(c, row);
        // Built from the finished project document, so the investigation carries the new project's
        // uuid and name.
        insertInvestigation(database, c, logUuid, investigationDocument(logUuid, project, logCleaned), now);
        // The project is queued ahead of the investigation, which names it as its parent.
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
    // The stored document takes the fields through projectDocument, which also refreshes the
    // address line, whereas the queue gets the fields just as they were given.
    const Json document = projectDocument(kit::decodeDocument(row->data), fields);
    auto step8 = database.transaction([this, uuid, document, fields, now](Connection& c) {
        writeDocument(c, projectsTable(), uuid, document, now);
        queue.enqueue(c, "update", Subjects::projects, uuid, fields);
    });
    co_await std::move(step8);
}

// Like updateProject, but the changes are worked out from the stored document by changesOf. That
// call runs inside the transaction, so the document it sees is the one being replaced, and if it
// throws nothing has been written yet.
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

// Refuses to archive while changes under the project are still unsent, and gives their number in
// the error. Otherwise archiving is an ordinary update of is_archived, which queues a change of
// its own.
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

// Counts the changes waiting for the project, its investigations and its holes. Those uuids form
// one set of subjects, and a queued change counts if it is about a subject or has one as its
// parent.
QCoro::Task<long long> Repository::unsentUnderProject(QString uuid)
{
    auto step9 = database.call([uuid](Connection& c) {
        // Each change counts once: a dirty record whose mutation is still queued is one change.
        const QString rows = QString::fromUtf8(
            "WITH logs AS (SELECT uuid FROM investigations WHERE project_uuid = ?1), "
            "holes AS (SELECT uuid FROM locations WHERE investigation_uuid IN (SELECT uuid FROM logs)), "
            "subjects AS (SELECT ?1 AS uuid UNION ALL SELECT uuid FROM logs UNION ALL SELECT uuid FROM holes) ");
        // The two tests are joined by OR on the same row, so a change that meets both is counted
        // once. The numbered parameter ?1 lets one bound uuid serve every place it appears.
        const long long queued = countOf(c, (rows + "SELECT COUNT(*) FROM mutations WHERE uuid IN (SELECT uuid FROM subjects) "
                                                    "OR parent_uuid IN (SELECT uuid FROM subjects)")
                                                 .toStdString(),
                                         {uuid});
        // Adds dirty records that have no queued change. With two changes queued, one of them for
        // dirty record A, and a dirty record B without any, the total is 2 + 1 = 3.
        const long long dirty = countOf(c, (rows + "SELECT COUNT(*) FROM log_records WHERE dirty = 1 AND location_uuid IN "
                                                   "(SELECT uuid FROM holes) AND uuid NOT IN (SELECT uuid FROM mutations)")
                                                .toStdString(),
                                        {uuid});
        return queued + dirty;
    });
    co_return co_await std::move(step9);
}

// Takes the coordinate system and datum from the investigation updated most recently, in whichever
// project it is. With no investigations the callback does not run and the defaults come back
// untouched.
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

// Creates an investigation in an existing project, taking over the coordinate system and datum of
// one already there unless the caller gives its own.
QCoro::Task<QString> Repository::createLog(QString projectUuid, Json fields)
{
    auto step11 = database.call([this, projectUuid](Connection& c) {
        auto row = database.projects().single(c, byUuid(projectUuid));
        Json other = Json::object();
        // One sibling is enough and no order is asked for, so which one is read is left to the
        // database. Without a sibling the object stays empty and nothing is inherited.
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
    // Merging comes before cleaning, so a blank given by the caller first replaces the inherited
    // value and is then dropped. A sibling's datum together with a given "" leaves the new log
    // without a datum.
    const Json cleaned = withoutBlanks(merged(inherited, fields));
    const QString uuid = newUuid();
    const QDateTime now = clock_.now();
    // This local hides the method of the same name for the rest of the function; it is the
    // project's stored document, not a rebuilt one.
    const Json projectDocument = kit::decodeDocument(project->data);
    auto step12 = database.transaction([this, uuid, projectDocument, cleaned, projectUuid, now](Connection& c) {
        insertInvestigation(database, c, uuid, investigationDocument(uuid, projectDocument, cleaned), now);
        // Inherited values are part of the cleaned fields and so are queued too, while defaults
        // such as the draft status stay in the local document.
        queue.enqueue(c, "create", Subjects::investigations, uuid, cleaned, {projectUuid, std::nullopt});
    });
    co_await std::move(step12);
    co_return uuid;
}

// Lays the fields over the stored investigation, each key replaced whole. Nothing is cleaned here,
// so a null or blank text is stored and queued as given and can be used to clear a value.
QCoro::Task<void> Repository::updateLog(QString uuid, Json fields)
{
    auto step13 = database.call([this, uuid](Connection& c) { return database.investigations().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step13);
    if (!row)
        throw std::invalid_argument("The investigation is not on this device.");
    const QDateTime now = clock_.now();
    const Json document = merged(kit::decodeDocument(row->data), fields);
    // The parent comes from the row's column, which may be empty, and not from the fields.
    const std::optional<QString> parent = row->projectUuid;
    auto step14 = database.transaction([this, uuid, document, fields, parent, now](Connection& c) {
        writeDocument(c, investigationsTable(), uuid, document, now);
        // Only the changed fields are queued, and no base version goes with them.
        queue.enqueue(c, "update", Subjects::investigations, uuid, fields, {parent, std::nullopt});
    });
    co_await std::move(step14);
}

} // namespace drelk
