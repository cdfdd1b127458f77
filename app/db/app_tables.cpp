#include "app/db/app_tables.h"

#include "core/src/db/row_table.h"

namespace drelk {

namespace {

// The columns every synced table begins with: the row's uuid and document, the server's
// version of it, whether it has local changes and when it last changed.
template <class Row, class Companion>
kit::RowTable<Row, Companion> syncedTable(const char* name)
{
    kit::RowTable<Row, Companion> table(name);
    table.column("uuid", "uuid", &Row::uuid, &Companion::uuid)
        .column("data", "data", &Row::data, &Companion::data)
        .column("version", "version", &Row::version, &Companion::version, "0")
        .column("dirty", "dirty", &Row::dirty, &Companion::dirty, "0")
        .column("updated_at", "updatedAt", &Row::updatedAt, &Companion::updatedAt);
    return table;
}

const kit::RowTable<Job, JobsCompanion>& jobs()
{
    static const auto table = syncedTable<Job, JobsCompanion>("jobs").column(
        "server_id", "serverId", &Job::serverId, &JobsCompanion::serverId);
    return table;
}

const kit::RowTable<Project, ProjectsCompanion>& projects()
{
    static const auto table = syncedTable<Project, ProjectsCompanion>("projects").column(
        "server_id", "serverId", &Project::serverId, &ProjectsCompanion::serverId);
    return table;
}

const kit::RowTable<Investigation, InvestigationsCompanion>& investigations()
{
    using R = Investigation;
    using C = InvestigationsCompanion;
    static const auto table = syncedTable<R, C>("investigations")
                                  .column("server_id", "serverId", &R::serverId, &C::serverId)
                                  .column("project_uuid", "projectUuid", &R::projectUuid, &C::projectUuid)
                                  .column("job_id", "jobId", &R::jobId, &C::jobId);
    return table;
}

const kit::RowTable<Location, LocationsCompanion>& locations()
{
    using R = Location;
    using C = LocationsCompanion;
    static const auto table = syncedTable<R, C>("locations")
                                  .column("server_id", "serverId", &R::serverId, &C::serverId)
                                  .column("investigation_uuid", "investigationUuid", &R::investigationUuid,
                                          &C::investigationUuid);
    return table;
}

const kit::RowTable<LogRecord, LogRecordsCompanion>& logRecords()
{
    using R = LogRecord;
    using C = LogRecordsCompanion;
    static const auto table = syncedTable<R, C>("log_records")
                                  .column("record_type", "recordType", &R::recordType, &C::recordType)
                                  .column("location_uuid", "locationUuid", &R::locationUuid, &C::locationUuid);
    return table;
}

const kit::RowTable<Photo, PhotosCompanion>& photos()
{
    using R = Photo;
    using C = PhotosCompanion;
    static const auto table = syncedTable<R, C>("photos")
                                  .column("location_uuid", "locationUuid", &R::locationUuid, &C::locationUuid)
                                  .column("local_path", "localPath", &R::localPath, &C::localPath)
                                  .column("uploaded", "uploaded", &R::uploaded, &C::uploaded, "0");
    return table;
}

const kit::RowTable<FieldSheet, FieldSheetsCompanion>& fieldSheets()
{
    using R = FieldSheet;
    using C = FieldSheetsCompanion;
    static const auto table = syncedTable<R, C>("field_sheets")
                                  .column("location_uuid", "locationUuid", &R::locationUuid, &C::locationUuid)
                                  .column("uploaded", "uploaded", &R::uploaded, &C::uploaded, "1");
    return table;
}

const kit::RowTable<DesktopSection, DesktopSectionsCompanion>& desktopSections()
{
    using R = DesktopSection;
    using C = DesktopSectionsCompanion;
    static const auto table = syncedTable<R, C>("desktop_sections")
                                  .column("server_id", "serverId", &R::serverId, &C::serverId)
                                  .column("project_uuid", "projectUuid", &R::projectUuid, &C::projectUuid);
    return table;
}

const kit::RowTable<DcpTest, DcpTestsCompanion>& dcpTests()
{
    static const auto table = syncedTable<DcpTest, DcpTestsCompanion>("dcp_tests").column(
        "location_uuid", "locationUuid", &DcpTest::locationUuid, &DcpTestsCompanion::locationUuid);
    return table;
}

const kit::RowTable<Claim, ClaimsCompanion>& claims()
{
    using R = Claim;
    using C = ClaimsCompanion;
    static const auto table = kit::RowTable<R, C>("claims")
                                  .column("uuid", "uuid", &R::uuid, &C::uuid)
                                  .column("location_id", "locationId", &R::locationId, &C::locationId)
                                  .column("device_uuid", "deviceUuid", &R::deviceUuid, &C::deviceUuid)
                                  .column("device_name", "deviceName", &R::deviceName, &C::deviceName)
                                  .column("user_id", "userId", &R::userId, &C::userId)
                                  .column("expires_at", "expiresAt", &R::expiresAt, &C::expiresAt);
    return table;
}

// The synced tables' new rows: the uuid and document, and the row they belong to.
template <class Companion>
Companion newSyncedRow(QString uuid, QString data, kit::Field<QString> Companion::*parent = nullptr, QString parentUuid = {})
{
    Companion row;
    row.uuid = std::move(uuid);
    row.data = std::move(data);
    if (parent)
        row.*parent = std::move(parentUuid);
    return row;
}

} // namespace

KIT_ROW_TABLE(Job, JobsCompanion, jobsTable, jobs)
KIT_ROW_TABLE(Project, ProjectsCompanion, projectsTable, projects)
KIT_ROW_TABLE(Investigation, InvestigationsCompanion, investigationsTable, investigations)
KIT_ROW_TABLE(Location, LocationsCompanion, locationsTable, locations)
KIT_ROW_TABLE(LogRecord, LogRecordsCompanion, logRecordsTable, logRecords)
KIT_ROW_TABLE(Photo, PhotosCompanion, photosTable, photos)
KIT_ROW_TABLE(FieldSheet, FieldSheetsCompanion, fieldSheetsTable, fieldSheets)
KIT_ROW_TABLE(DesktopSection, DesktopSectionsCompanion, desktopSectionsTable, desktopSections)
KIT_ROW_TABLE(DcpTest, DcpTestsCompanion, dcpTestsTable, dcpTests)
KIT_ROW_TABLE(Claim, ClaimsCompanion, claimsTable, claims)

JobsCompanion JobsCompanion::insert(QString uuid, QString data, long long serverId)
{
    JobsCompanion row;
    row.uuid = std::move(uuid);
    row.data = std::move(data);
    row.serverId = serverId;
    return row;
}

ProjectsCompanion ProjectsCompanion::insert(QString uuid, QString data)
{
    return newSyncedRow<ProjectsCompanion>(std::move(uuid), std::move(data));
}

InvestigationsCompanion InvestigationsCompanion::insert(QString uuid, QString data)
{
    return newSyncedRow<InvestigationsCompanion>(std::move(uuid), std::move(data));
}

LocationsCompanion LocationsCompanion::insert(QString uuid, QString data, QString investigationUuid)
{
    return newSyncedRow(std::move(uuid), std::move(data), &LocationsCompanion::investigationUuid, std::move(investigationUuid));
}

LogRecordsCompanion LogRecordsCompanion::insert(QString uuid, QString data, QString recordType, QString locationUuid)
{
    auto row = newSyncedRow(std::move(uuid), std::move(data), &LogRecordsCompanion::locationUuid, std::move(locationUuid));
    row.recordType = std::move(recordType);
    return row;
}

PhotosCompanion PhotosCompanion::insert(QString uuid, QString data, QString locationUuid)
{
    return newSyncedRow(std::move(uuid), std::move(data), &PhotosCompanion::locationUuid, std::move(locationUuid));
}

FieldSheetsCompanion FieldSheetsCompanion::insert(QString uuid, QString data, QString locationUuid)
{
    return newSyncedRow(std::move(uuid), std::move(data), &FieldSheetsCompanion::locationUuid, std::move(locationUuid));
}

DesktopSectionsCompanion DesktopSectionsCompanion::insert(QString uuid, QString data, QString projectUuid)
{
    return newSyncedRow(std::move(uuid), std::move(data), &DesktopSectionsCompanion::projectUuid, std::move(projectUuid));
}

DcpTestsCompanion DcpTestsCompanion::insert(QString uuid, QString data, QString locationUuid)
{
    return newSyncedRow(std::move(uuid), std::move(data), &DcpTestsCompanion::locationUuid, std::move(locationUuid));
}

ClaimsCompanion ClaimsCompanion::insert(QString uuid, long long locationId)
{
    ClaimsCompanion row;
    row.uuid = std::move(uuid);
    row.locationId = locationId;
    return row;
}

} // namespace drelk
