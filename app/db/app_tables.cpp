#include "app/db/app_tables.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

kit::Json fieldJson(const QString& value) { return kit::toStdString(value); }
kit::Json fieldJson(long long value) { return value; }
kit::Json fieldJson(bool value) { return value; }
// Times as whole milliseconds since the epoch.
kit::Json fieldJson(const QDateTime& value) { return value.toMSecsSinceEpoch(); }
template <class T>
kit::Json fieldJson(const std::optional<T>& value)
{
    return value ? fieldJson(*value) : kit::Json();
}

} // namespace

const kit::TableInfo& jobsTable()
{
    static const kit::TableInfo table{"jobs",
                                       {
                                           {"uuid", "uuid", "TEXT"},
                                           {"data", "data", "TEXT"},
                                           {"version", "version", "INTEGER", false, "0"},
                                           {"dirty", "dirty", "INTEGER", false, "0", true},
                                           {"updated_at", "updatedAt", "INTEGER", true, nullptr},
                                           {"server_id", "serverId", "INTEGER"},
                                       }};
    return table;
}

Job Job::read(const kit::SqlRow& r)
{
    Job row;
    row.uuid = r.text("uuid");
    row.data = r.text("data");
    row.version = r.integer("version");
    row.dirty = r.flag("dirty");
    row.updatedAt = r.optionalTime("updated_at");
    row.serverId = r.integer("server_id");
    return row;
}

kit::Json Job::toJson() const
{
    kit::Json json = kit::Json::object();
    json["uuid"] = fieldJson(uuid);
    json["data"] = fieldJson(data);
    json["version"] = fieldJson(version);
    json["dirty"] = fieldJson(dirty);
    json["updatedAt"] = fieldJson(updatedAt);
    json["serverId"] = fieldJson(serverId);
    return json;
}

QString Job::toString() const { return kit::describeRow("Job", toJson()); }

JobsCompanion JobsCompanion::insert(QString uuid, QString data, long long serverId)
{
    JobsCompanion row;
    row.uuid = std::move(uuid);
    row.data = std::move(data);
    row.serverId = std::move(serverId);
    return row;
}

kit::Assignments JobsCompanion::assignments() const
{
    kit::Assignments out;
    uuid.addTo(out, "uuid");
    data.addTo(out, "data");
    version.addTo(out, "version");
    dirty.addTo(out, "dirty");
    updatedAt.addTo(out, "updated_at");
    serverId.addTo(out, "server_id");
    if (rowid)
        out.push_back({"rowid", *rowid});
    return out;
}

const kit::TableInfo& projectsTable()
{
    static const kit::TableInfo table{"projects",
                                       {
                                           {"uuid", "uuid", "TEXT"},
                                           {"data", "data", "TEXT"},
                                           {"version", "version", "INTEGER", false, "0"},
                                           {"dirty", "dirty", "INTEGER", false, "0", true},
                                           {"updated_at", "updatedAt", "INTEGER", true, nullptr},
                                           {"server_id", "serverId", "INTEGER", true, nullptr},
                                       }};
    return table;
}

Project Project::read(const kit::SqlRow& r)
{
    Project row;
    row.uuid = r.text("uuid");
    row.data = r.text("data");
    row.version = r.integer("version");
    row.dirty = r.flag("dirty");
    row.updatedAt = r.optionalTime("updated_at");
    row.serverId = r.optionalInteger("server_id");
    return row;
}

kit::Json Project::toJson() const
{
    kit::Json json = kit::Json::object();
    json["uuid"] = fieldJson(uuid);
    json["data"] = fieldJson(data);
    json["version"] = fieldJson(version);
    json["dirty"] = fieldJson(dirty);
    json["updatedAt"] = fieldJson(updatedAt);
    json["serverId"] = fieldJson(serverId);
    return json;
}

QString Project::toString() const { return kit::describeRow("Project", toJson()); }

ProjectsCompanion ProjectsCompanion::insert(QString uuid, QString data)
{
    ProjectsCompanion row;
    row.uuid = std::move(uuid);
    row.data = std::move(data);
    return row;
}

kit::Assignments ProjectsCompanion::assignments() const
{
    kit::Assignments out;
    uuid.addTo(out, "uuid");
    data.addTo(out, "data");
    version.addTo(out, "version");
    dirty.addTo(out, "dirty");
    updatedAt.addTo(out, "updated_at");
    serverId.addTo(out, "server_id");
    if (rowid)
        out.push_back({"rowid", *rowid});
    return out;
}

const kit::TableInfo& investigationsTable()
{
    static const kit::TableInfo table{"investigations",
                                       {
                                           {"uuid", "uuid", "TEXT"},
                                           {"data", "data", "TEXT"},
                                           {"version", "version", "INTEGER", false, "0"},
                                           {"dirty", "dirty", "INTEGER", false, "0", true},
                                           {"updated_at", "updatedAt", "INTEGER", true, nullptr},
                                           {"server_id", "serverId", "INTEGER", true, nullptr},
                                           {"project_uuid", "projectUuid", "TEXT", true, nullptr},
                                           {"job_id", "jobId", "INTEGER", true, nullptr},
                                       }};
    return table;
}

Investigation Investigation::read(const kit::SqlRow& r)
{
    Investigation row;
    row.uuid = r.text("uuid");
    row.data = r.text("data");
    row.version = r.integer("version");
    row.dirty = r.flag("dirty");
    row.updatedAt = r.optionalTime("updated_at");
    row.serverId = r.optionalInteger("server_id");
    row.projectUuid = r.optionalText("project_uuid");
    row.jobId = r.optionalInteger("job_id");
    return row;
}

kit::Json Investigation::toJson() const
{
    kit::Json json = kit::Json::object();
    json["uuid"] = fieldJson(uuid);
    json["data"] = fieldJson(data);
    json["version"] = fieldJson(version);
    json["dirty"] = fieldJson(dirty);
    json["updatedAt"] = fieldJson(updatedAt);
    json["serverId"] = fieldJson(serverId);
    json["projectUuid"] = fieldJson(projectUuid);
    json["jobId"] = fieldJson(jobId);
    return json;
}

QString Investigation::toString() const { return kit::describeRow("Investigation", toJson()); }

InvestigationsCompanion InvestigationsCompanion::insert(QString uuid, QString data)
{
    InvestigationsCompanion row;
    row.uuid = std::move(uuid);
    row.data = std::move(data);
    return row;
}

kit::Assignments InvestigationsCompanion::assignments() const
{
    kit::Assignments out;
    uuid.addTo(out, "uuid");
    data.addTo(out, "data");
    version.addTo(out, "version");
    dirty.addTo(out, "dirty");
    updatedAt.addTo(out, "updated_at");
    serverId.addTo(out, "server_id");
    projectUuid.addTo(out, "project_uuid");
    jobId.addTo(out, "job_id");
    if (rowid)
        out.push_back({"rowid", *rowid});
    return out;
}

const kit::TableInfo& locationsTable()
{
    static const kit::TableInfo table{"locations",
                                       {
                                           {"uuid", "uuid", "TEXT"},
                                           {"data", "data", "TEXT"},
                                           {"version", "version", "INTEGER", false, "0"},
                                           {"dirty", "dirty", "INTEGER", false, "0", true},
                                           {"updated_at", "updatedAt", "INTEGER", true, nullptr},
                                           {"server_id", "serverId", "INTEGER", true, nullptr},
                                           {"investigation_uuid", "investigationUuid", "TEXT"},
                                       }};
    return table;
}

Location Location::read(const kit::SqlRow& r)
{
    Location row;
    row.uuid = r.text("uuid");
    row.data = r.text("data");
    row.version = r.integer("version");
    row.dirty = r.flag("dirty");
    row.updatedAt = r.optionalTime("updated_at");
    row.serverId = r.optionalInteger("server_id");
    row.investigationUuid = r.text("investigation_uuid");
    return row;
}

kit::Json Location::toJson() const
{
    kit::Json json = kit::Json::object();
    json["uuid"] = fieldJson(uuid);
    json["data"] = fieldJson(data);
    json["version"] = fieldJson(version);
    json["dirty"] = fieldJson(dirty);
    json["updatedAt"] = fieldJson(updatedAt);
    json["serverId"] = fieldJson(serverId);
    json["investigationUuid"] = fieldJson(investigationUuid);
    return json;
}

QString Location::toString() const { return kit::describeRow("Location", toJson()); }

LocationsCompanion LocationsCompanion::insert(QString uuid, QString data, QString investigationUuid)
{
    LocationsCompanion row;
    row.uuid = std::move(uuid);
    row.data = std::move(data);
    row.investigationUuid = std::move(investigationUuid);
    return row;
}

kit::Assignments LocationsCompanion::assignments() const
{
    kit::Assignments out;
    uuid.addTo(out, "uuid");
    data.addTo(out, "data");
    version.addTo(out, "version");
    dirty.addTo(out, "dirty");
    updatedAt.addTo(out, "updated_at");
    serverId.addTo(out, "server_id");
    investigationUuid.addTo(out, "investigation_uuid");
    if (rowid)
        out.push_back({"rowid", *rowid});
    return out;
}

const kit::TableInfo& logRecordsTable()
{
    static const kit::TableInfo table{"log_records",
                                       {
                                           {"uuid", "uuid", "TEXT"},
                                           {"data", "data", "TEXT"},
                                           {"version", "version", "INTEGER", false, "0"},
                                           {"dirty", "dirty", "INTEGER", false, "0", true},
                                           {"updated_at", "updatedAt", "INTEGER", true, nullptr},
                                           {"record_type", "recordType", "TEXT"},
                                           {"location_uuid", "locationUuid", "TEXT"},
                                       }};
    return table;
}

LogRecord LogRecord::read(const kit::SqlRow& r)
{
    LogRecord row;
    row.uuid = r.text("uuid");
    row.data = r.text("data");
    row.version = r.integer("version");
    row.dirty = r.flag("dirty");
    row.updatedAt = r.optionalTime("updated_at");
    row.recordType = r.text("record_type");
    row.locationUuid = r.text("location_uuid");
    return row;
}

kit::Json LogRecord::toJson() const
{
    kit::Json json = kit::Json::object();
    json["uuid"] = fieldJson(uuid);
    json["data"] = fieldJson(data);
    json["version"] = fieldJson(version);
    json["dirty"] = fieldJson(dirty);
    json["updatedAt"] = fieldJson(updatedAt);
    json["recordType"] = fieldJson(recordType);
    json["locationUuid"] = fieldJson(locationUuid);
    return json;
}

QString LogRecord::toString() const { return kit::describeRow("LogRecord", toJson()); }

LogRecordsCompanion LogRecordsCompanion::insert(QString uuid, QString data, QString recordType, QString locationUuid)
{
    LogRecordsCompanion row;
    row.uuid = std::move(uuid);
    row.data = std::move(data);
    row.recordType = std::move(recordType);
    row.locationUuid = std::move(locationUuid);
    return row;
}

kit::Assignments LogRecordsCompanion::assignments() const
{
    kit::Assignments out;
    uuid.addTo(out, "uuid");
    data.addTo(out, "data");
    version.addTo(out, "version");
    dirty.addTo(out, "dirty");
    updatedAt.addTo(out, "updated_at");
    recordType.addTo(out, "record_type");
    locationUuid.addTo(out, "location_uuid");
    if (rowid)
        out.push_back({"rowid", *rowid});
    return out;
}

const kit::TableInfo& photosTable()
{
    static const kit::TableInfo table{"photos",
                                       {
                                           {"uuid", "uuid", "TEXT"},
                                           {"data", "data", "TEXT"},
                                           {"version", "version", "INTEGER", false, "0"},
                                           {"dirty", "dirty", "INTEGER", false, "0", true},
                                           {"updated_at", "updatedAt", "INTEGER", true, nullptr},
                                           {"location_uuid", "locationUuid", "TEXT"},
                                           {"local_path", "localPath", "TEXT", true, nullptr},
                                           {"uploaded", "uploaded", "INTEGER", false, "0", true},
                                       }};
    return table;
}

Photo Photo::read(const kit::SqlRow& r)
{
    Photo row;
    row.uuid = r.text("uuid");
    row.data = r.text("data");
    row.version = r.integer("version");
    row.dirty = r.flag("dirty");
    row.updatedAt = r.optionalTime("updated_at");
    row.locationUuid = r.text("location_uuid");
    row.localPath = r.optionalText("local_path");
    row.uploaded = r.flag("uploaded");
    return row;
}

kit::Json Photo::toJson() const
{
    kit::Json json = kit::Json::object();
    json["uuid"] = fieldJson(uuid);
    json["data"] = fieldJson(data);
    json["version"] = fieldJson(version);
    json["dirty"] = fieldJson(dirty);
    json["updatedAt"] = fieldJson(updatedAt);
    json["locationUuid"] = fieldJson(locationUuid);
    json["localPath"] = fieldJson(localPath);
    json["uploaded"] = fieldJson(uploaded);
    return json;
}

QString Photo::toString() const { return kit::describeRow("Photo", toJson()); }

PhotosCompanion PhotosCompanion::insert(QString uuid, QString data, QString locationUuid)
{
    PhotosCompanion row;
    row.uuid = std::move(uuid);
    row.data = std::move(data);
    row.locationUuid = std::move(locationUuid);
    return row;
}

kit::Assignments PhotosCompanion::assignments() const
{
    kit::Assignments out;
    uuid.addTo(out, "uuid");
    data.addTo(out, "data");
    version.addTo(out, "version");
    dirty.addTo(out, "dirty");
    updatedAt.addTo(out, "updated_at");
    locationUuid.addTo(out, "location_uuid");
    localPath.addTo(out, "local_path");
    uploaded.addTo(out, "uploaded");
    if (rowid)
        out.push_back({"rowid", *rowid});
    return out;
}

const kit::TableInfo& fieldSheetsTable()
{
    static const kit::TableInfo table{"field_sheets",
                                       {
                                           {"uuid", "uuid", "TEXT"},
                                           {"data", "data", "TEXT"},
                                           {"version", "version", "INTEGER", false, "0"},
                                           {"dirty", "dirty", "INTEGER", false, "0", true},
                                           {"updated_at", "updatedAt", "INTEGER", true, nullptr},
                                           {"location_uuid", "locationUuid", "TEXT"},
                                           {"uploaded", "uploaded", "INTEGER", false, "1", true},
                                       }};
    return table;
}

FieldSheet FieldSheet::read(const kit::SqlRow& r)
{
    FieldSheet row;
    row.uuid = r.text("uuid");
    row.data = r.text("data");
    row.version = r.integer("version");
    row.dirty = r.flag("dirty");
    row.updatedAt = r.optionalTime("updated_at");
    row.locationUuid = r.text("location_uuid");
    row.uploaded = r.flag("uploaded");
    return row;
}

kit::Json FieldSheet::toJson() const
{
    kit::Json json = kit::Json::object();
    json["uuid"] = fieldJson(uuid);
    json["data"] = fieldJson(data);
    json["version"] = fieldJson(version);
    json["dirty"] = fieldJson(dirty);
    json["updatedAt"] = fieldJson(updatedAt);
    json["locationUuid"] = fieldJson(locationUuid);
    json["uploaded"] = fieldJson(uploaded);
    return json;
}

QString FieldSheet::toString() const { return kit::describeRow("FieldSheet", toJson()); }

FieldSheetsCompanion FieldSheetsCompanion::insert(QString uuid, QString data, QString locationUuid)
{
    FieldSheetsCompanion row;
    row.uuid = std::move(uuid);
    row.data = std::move(data);
    row.locationUuid = std::move(locationUuid);
    return row;
}

kit::Assignments FieldSheetsCompanion::assignments() const
{
    kit::Assignments out;
    uuid.addTo(out, "uuid");
    data.addTo(out, "data");
    version.addTo(out, "version");
    dirty.addTo(out, "dirty");
    updatedAt.addTo(out, "updated_at");
    locationUuid.addTo(out, "location_uuid");
    uploaded.addTo(out, "uploaded");
    if (rowid)
        out.push_back({"rowid", *rowid});
    return out;
}

const kit::TableInfo& desktopSectionsTable()
{
    static const kit::TableInfo table{"desktop_sections",
                                       {
                                           {"uuid", "uuid", "TEXT"},
                                           {"data", "data", "TEXT"},
                                           {"version", "version", "INTEGER", false, "0"},
                                           {"dirty", "dirty", "INTEGER", false, "0", true},
                                           {"updated_at", "updatedAt", "INTEGER", true, nullptr},
                                           {"server_id", "serverId", "INTEGER", true, nullptr},
                                           {"project_uuid", "projectUuid", "TEXT"},
                                       }};
    return table;
}

DesktopSection DesktopSection::read(const kit::SqlRow& r)
{
    DesktopSection row;
    row.uuid = r.text("uuid");
    row.data = r.text("data");
    row.version = r.integer("version");
    row.dirty = r.flag("dirty");
    row.updatedAt = r.optionalTime("updated_at");
    row.serverId = r.optionalInteger("server_id");
    row.projectUuid = r.text("project_uuid");
    return row;
}

kit::Json DesktopSection::toJson() const
{
    kit::Json json = kit::Json::object();
    json["uuid"] = fieldJson(uuid);
    json["data"] = fieldJson(data);
    json["version"] = fieldJson(version);
    json["dirty"] = fieldJson(dirty);
    json["updatedAt"] = fieldJson(updatedAt);
    json["serverId"] = fieldJson(serverId);
    json["projectUuid"] = fieldJson(projectUuid);
    return json;
}

QString DesktopSection::toString() const { return kit::describeRow("DesktopSection", toJson()); }

DesktopSectionsCompanion DesktopSectionsCompanion::insert(QString uuid, QString data, QString projectUuid)
{
    DesktopSectionsCompanion row;
    row.uuid = std::move(uuid);
    row.data = std::move(data);
    row.projectUuid = std::move(projectUuid);
    return row;
}

kit::Assignments DesktopSectionsCompanion::assignments() const
{
    kit::Assignments out;
    uuid.addTo(out, "uuid");
    data.addTo(out, "data");
    version.addTo(out, "version");
    dirty.addTo(out, "dirty");
    updatedAt.addTo(out, "updated_at");
    serverId.addTo(out, "server_id");
    projectUuid.addTo(out, "project_uuid");
    if (rowid)
        out.push_back({"rowid", *rowid});
    return out;
}

const kit::TableInfo& dcpTestsTable()
{
    static const kit::TableInfo table{"dcp_tests",
                                       {
                                           {"uuid", "uuid", "TEXT"},
                                           {"data", "data", "TEXT"},
                                           {"version", "version", "INTEGER", false, "0"},
                                           {"dirty", "dirty", "INTEGER", false, "0", true},
                                           {"updated_at", "updatedAt", "INTEGER", true, nullptr},
                                           {"location_uuid", "locationUuid", "TEXT"},
                                       }};
    return table;
}

DcpTest DcpTest::read(const kit::SqlRow& r)
{
    DcpTest row;
    row.uuid = r.text("uuid");
    row.data = r.text("data");
    row.version = r.integer("version");
    row.dirty = r.flag("dirty");
    row.updatedAt = r.optionalTime("updated_at");
    row.locationUuid = r.text("location_uuid");
    return row;
}

kit::Json DcpTest::toJson() const
{
    kit::Json json = kit::Json::object();
    json["uuid"] = fieldJson(uuid);
    json["data"] = fieldJson(data);
    json["version"] = fieldJson(version);
    json["dirty"] = fieldJson(dirty);
    json["updatedAt"] = fieldJson(updatedAt);
    json["locationUuid"] = fieldJson(locationUuid);
    return json;
}

QString DcpTest::toString() const { return kit::describeRow("DcpTest", toJson()); }

DcpTestsCompanion DcpTestsCompanion::insert(QString uuid, QString data, QString locationUuid)
{
    DcpTestsCompanion row;
    row.uuid = std::move(uuid);
    row.data = std::move(data);
    row.locationUuid = std::move(locationUuid);
    return row;
}

kit::Assignments DcpTestsCompanion::assignments() const
{
    kit::Assignments out;
    uuid.addTo(out, "uuid");
    data.addTo(out, "data");
    version.addTo(out, "version");
    dirty.addTo(out, "dirty");
    updatedAt.addTo(out, "updated_at");
    locationUuid.addTo(out, "location_uuid");
    if (rowid)
        out.push_back({"rowid", *rowid});
    return out;
}

const kit::TableInfo& claimsTable()
{
    static const kit::TableInfo table{"claims",
                                       {
                                           {"uuid", "uuid", "TEXT"},
                                           {"location_id", "locationId", "INTEGER"},
                                           {"device_uuid", "deviceUuid", "TEXT", true, nullptr},
                                           {"device_name", "deviceName", "TEXT", true, nullptr},
                                           {"user_id", "userId", "INTEGER", true, nullptr},
                                           {"expires_at", "expiresAt", "INTEGER", true, nullptr},
                                       }};
    return table;
}

Claim Claim::read(const kit::SqlRow& r)
{
    Claim row;
    row.uuid = r.text("uuid");
    row.locationId = r.integer("location_id");
    row.deviceUuid = r.optionalText("device_uuid");
    row.deviceName = r.optionalText("device_name");
    row.userId = r.optionalInteger("user_id");
    row.expiresAt = r.optionalTime("expires_at");
    return row;
}

kit::Json Claim::toJson() const
{
    kit::Json json = kit::Json::object();
    json["uuid"] = fieldJson(uuid);
    json["locationId"] = fieldJson(locationId);
    json["deviceUuid"] = fieldJson(deviceUuid);
    json["deviceName"] = fieldJson(deviceName);
    json["userId"] = fieldJson(userId);
    json["expiresAt"] = fieldJson(expiresAt);
    return json;
}

QString Claim::toString() const { return kit::describeRow("Claim", toJson()); }

ClaimsCompanion ClaimsCompanion::insert(QString uuid, long long locationId)
{
    ClaimsCompanion row;
    row.uuid = std::move(uuid);
    row.locationId = std::move(locationId);
    return row;
}

kit::Assignments ClaimsCompanion::assignments() const
{
    kit::Assignments out;
    uuid.addTo(out, "uuid");
    locationId.addTo(out, "location_id");
    deviceUuid.addTo(out, "device_uuid");
    deviceName.addTo(out, "device_name");
    userId.addTo(out, "user_id");
    expiresAt.addTo(out, "expires_at");
    if (rowid)
        out.push_back({"rowid", *rowid});
    return out;
}
} // namespace drelk
