/*
 * Ties each table's SQL columns to the fields of its row class and its write record, and builds
 * the write records for new rows. `DRELK_TABLE` starts a description with `syncedTable` or
 * `plainTable`, appends the table's own columns and keeps the result in a function-local static,
 * built on first use; `KIT_ROW_TABLE` is then given that function along with the info function's
 * name. The `insert` functions of the synced tables share `newSyncedRow`, which fills the uuid,
 * the document and, where one is named, the parent's uuid.
 */
#include "app/db/app_tables.h"

#include "core/src/db/row_table.h"

namespace drelk {

namespace {

// The columns every synced table begins with: the row's uuid and document, the server's
// version of it, whether it has local changes and when it last changed.
template <class Row, class Companion>
kit::RowTable<Row, Companion> syncedTable(const char* name)
{
    // The table comes back by value so that the macro can go on chaining `.column` calls; these
    // five therefore precede a table's own columns. Both classes must have members with exactly
    // these names, which the `DRELK_SYNCED_` macros in the header give them, or the instantiation
    // does not compile.
    kit::RowTable<Row, Companion> table(name);
    table.column("uuid", "uuid", &Row::uuid, &Companion::uuid)
        .column("data", "data", &Row::data, &Companion::data)
        .column("version", "version", &Row::version, &Companion::version, "0")
        .column("dirty", "dirty", &Row::dirty, &Companion::dirty, "0")
        .column("updated_at", "updatedAt", &Row::updatedAt, &Companion::updatedAt);
    return table;
}

// Adds no columns, but has the same template parameters and argument as `syncedTable`, so that
// `DRELK_TABLE` can take either one as its `start`.
template <class Row, class Companion>
kit::RowTable<Row, Companion> plainTable(const char* name)
{
    return kit::RowTable<Row, Companion>(name);
}

// The synced tables' new rows: the uuid and document, and the row they belong to.
template <class Companion>
Companion newSyncedRow(QString uuid, QString data, kit::Field<QString> Companion::*parent = nullptr, QString parentUuid = {})
{
    // The remaining fields, such as `version`, `dirty` and `updatedAt`, stay as a new write record
    // has them, for the caller to set where needed.
    Companion row;
    row.uuid = std::move(uuid);
    row.data = std::move(data);
    // `parent` is a pointer to member that says which field takes the parent's uuid, so one
    // function serves `locationUuid`, `projectUuid` and `investigationUuid` alike. When it is
    // null, `parentUuid` is ignored.
    if (parent)
        row.*parent = std::move(parentUuid);
    return row;
}

} // namespace

// A table described once: `start` (syncedTable or plainTable) with its name, then its own
// columns as `.column(...)` calls over the row class R and the write record C.
#define DRELK_TABLE(Row, Companion, infoFunction, start, name, ...)                   \
    namespace {                                                                       \
    const kit::RowTable<Row, Companion>& infoFunction##Description()                  \
    {                                                                                 \
        using R [[maybe_unused]] = Row;                                               \
        using C [[maybe_unused]] = Companion;                                         \
        static const auto table = start<Row, Companion>(name) __VA_ARGS__;            \
        return table;                                                                 \
    }                                                                                 \
    }                                                                                 \
    KIT_ROW_TABLE(Row, Companion, infoFunction, infoFunction##Description)

// Each entry names the SQL column first, then its camel-case name, then the row member and the
// write member. Column types must agree with the header: a column that may be empty is a
// `std::optional` in the row class. `uploaded` is given "0" for photos but "1" for field sheets,
// so the two entries are not interchangeable. Claims start from `plainTable` and so list their own
// `uuid`; they have no document, version or dirty flag.
DRELK_TABLE(Job, JobsCompanion, jobsTable, syncedTable, "jobs",
            .column("server_id", "serverId", &R::serverId, &C::serverId))
DRELK_TABLE(Project, ProjectsCompanion, projectsTable, syncedTable, "projects",
            .column("server_id", "serverId", &R::serverId, &C::serverId))
DRELK_TABLE(Investigation, InvestigationsCompanion, investigationsTable, syncedTable, "investigations",
            .column("server_id", "serverId", &R::serverId, &C::serverId)
            .column("project_uuid", "projectUuid", &R::projectUuid, &C::projectUuid)
            .column("job_id", "jobId", &R::jobId, &C::jobId))
DRELK_TABLE(Location, LocationsCompanion, locationsTable, syncedTable, "locations",
            .column("server_id", "serverId", &R::serverId, &C::serverId)
            .column("investigation_uuid", "investigationUuid", &R::investigationUuid, &C::investigationUuid))
DRELK_TABLE(LogRecord, LogRecordsCompanion, logRecordsTable, syncedTable, "log_records",
            .column("record_type", "recordType", &R::recordType, &C::recordType)
            .column("location_uuid", "locationUuid", &R::locationUuid, &C::locationUuid))
DRELK_TABLE(Photo, PhotosCompanion, photosTable, syncedTable, "photos",
            .column("location_uuid", "locationUuid", &R::locationUuid, &C::locationUuid)
            .column("local_path", "localPath", &R::localPath, &C::localPath)
            .column("uploaded", "uploaded", &R::uploaded, &C::uploaded, "0"))
DRELK_TABLE(FieldSheet, FieldSheetsCompanion, fieldSheetsTable, syncedTable, "field_sheets",
            .column("location_uuid", "locationUuid", &R::locationUuid, &C::locationUuid)
            .column("uploaded", "uploaded", &R::uploaded, &C::uploaded, "1"))
DRELK_TABLE(DesktopSection, DesktopSectionsCompanion, desktopSectionsTable, syncedTable, "desktop_sections",
            .column("server_id", "serverId", &R::serverId, &C::serverId)
            .column("project_uuid", "projectUuid", &R::projectUuid, &C::projectUuid))
DRELK_TABLE(DcpTest, DcpTestsCompanion, dcpTestsTable, syncedTable, "dcp_tests",
            .column("location_uuid", "locationUuid", &R::locationUuid, &C::locationUuid))
DRELK_TABLE(Claim, ClaimsCompanion, claimsTable, plainTable, "claims",
            .column("uuid", "uuid", &R::uuid, &C::uuid)
            .column("location_id", "locationId", &R::locationId, &C::locationId)
            .column("device_uuid", "deviceUuid", &R::deviceUuid, &C::deviceUuid)
            .column("device_name", "deviceName", &R::deviceName, &C::deviceName)
            .column("user_id", "userId", &R::userId, &C::userId)
            .column("expires_at", "expiresAt", &R::expiresAt, &C::expiresAt))

#undef DRELK_TABLE

JobsCompanion JobsCompanion::insert(QString uuid, QString data, long long serverId)
{
    // With no parent argument the compiler cannot deduce the record type, so it is named here.
    // `serverId` is a parameter because a job's row holds it as a plain number, while the other
    // tables that have one hold it as an optional.
    auto row = newSyncedRow<JobsCompanion>(std::move(uuid), std::move(data));
    row.serverId = serverId;
    return row;
}

ProjectsCompanion ProjectsCompanion::insert(QString uuid, QString data)
{
    // `serverId` is left unset, as a project's row may lack it.
    return newSyncedRow<ProjectsCompanion>(std::move(uuid), std::move(data));
}

InvestigationsCompanion InvestigationsCompanion::insert(QString uuid, QString data)
{
    // The project is optional for an investigation, so no parent is passed; a caller that knows
    // `projectUuid` or `jobId` sets it on the returned record.
    return newSyncedRow<InvestigationsCompanion>(std::move(uuid), std::move(data));
}

LocationsCompanion LocationsCompanion::insert(QString uuid, QString data, QString investigationUuid)
{
    // The record type is deduced from the member pointer, which also picks the field that gets the
    // uuid.
    return newSyncedRow(std::move(uuid), std::move(data), &LocationsCompanion::investigationUuid, std::move(investigationUuid));
}

LogRecordsCompanion LogRecordsCompanion::insert(QString uuid, QString data, QString recordType, QString locationUuid)
{
    // The record is kept in a local because `recordType`, which the row class does not hold as an
    // optional either, still has to be filled in after the shared fields.
    auto row = newSyncedRow(std::move(uuid), std::move(data), &LogRecordsCompanion::locationUuid, std::move(locationUuid));
    row.recordType = std::move(recordType);
    return row;
}

PhotosCompanion PhotosCompanion::insert(QString uuid, QString data, QString locationUuid)
{
    // `localPath` and `uploaded` are not set here, so a caller that already has the picture's file
    // adds them itself.
    return newSyncedRow(std::move(uuid), std::move(data), &PhotosCompanion::locationUuid, std::move(locationUuid));
}

FieldSheetsCompanion FieldSheetsCompanion::insert(QString uuid, QString data, QString locationUuid)
{
    return newSyncedRow(std::move(uuid), std::move(data), &FieldSheetsCompanion::locationUuid, std::move(locationUuid));
}

DesktopSectionsCompanion DesktopSectionsCompanion::insert(QString uuid, QString data, QString projectUuid)
{
    // These sections hang from a project, unlike the sheets, photos, records and tests, which hang
    // from a location.
    return newSyncedRow(std::move(uuid), std::move(data), &DesktopSectionsCompanion::projectUuid, std::move(projectUuid));
}

DcpTestsCompanion DcpTestsCompanion::insert(QString uuid, QString data, QString locationUuid)
{
    return newSyncedRow(std::move(uuid), std::move(data), &DcpTestsCompanion::locationUuid, std::move(locationUuid));
}

ClaimsCompanion ClaimsCompanion::insert(QString uuid, long long locationId)
{
    // Filled by hand because `newSyncedRow` writes a `data` field, which this record does not
    // have. The device, user and expiry are left to the caller.
    ClaimsCompanion row;
    row.uuid = std::move(uuid);
    row.locationId = locationId;
    return row;
}

} // namespace drelk
