#pragma once
// The program's ten tables beside the core ones: their columns, the row class one row is
// read into, and the write record (companion) through which rows are inserted and
// updated; a write record's `insert` gives a new row with the columns that must be given,
// the others being set afterwards. Times are whole seconds since the epoch, read back as
// local times; flags are 0 or 1 under a check.

#include "core/src/db/table.h"

#include <QDateTime>
#include <optional>

namespace drelk {

// The columns every synced table begins with, in its row class and its write record: the
// row's uuid and document, the server's version of it, whether it has local changes and
// when it last changed (described once, as columns, in app_tables.cpp).
#define DRELK_SYNCED_ROW_COLUMNS               \
    QString uuid{};                            \
    QString data{};                            \
    long long version = 0;                     \
    bool dirty = false;                        \
    std::optional<QDateTime> updatedAt{};
#define DRELK_SYNCED_WRITE_COLUMNS             \
    kit::Field<QString> uuid{};                \
    kit::Field<QString> data{};                \
    kit::Field<long long> version{};           \
    kit::Field<bool> dirty{};                  \
    kit::Field<QDateTime> updatedAt{};

const kit::TableInfo& jobsTable();
const kit::TableInfo& projectsTable();
const kit::TableInfo& investigationsTable();
const kit::TableInfo& locationsTable();
const kit::TableInfo& logRecordsTable();
const kit::TableInfo& photosTable();
const kit::TableInfo& fieldSheetsTable();
const kit::TableInfo& desktopSectionsTable();
const kit::TableInfo& dcpTestsTable();
const kit::TableInfo& claimsTable();

struct Job {
    DRELK_SYNCED_ROW_COLUMNS
    long long serverId = 0;

    KIT_ROW_MEMBERS(Job)
};

struct JobsCompanion {
    DRELK_SYNCED_WRITE_COLUMNS
    kit::Field<long long> serverId{};
    KIT_WRITE_RECORD_MEMBERS
    static JobsCompanion insert(QString uuid, QString data, long long serverId);
};

struct Project {
    DRELK_SYNCED_ROW_COLUMNS
    std::optional<long long> serverId{};

    KIT_ROW_MEMBERS(Project)
};

struct ProjectsCompanion {
    DRELK_SYNCED_WRITE_COLUMNS
    kit::Field<long long> serverId{};
    KIT_WRITE_RECORD_MEMBERS
    static ProjectsCompanion insert(QString uuid, QString data);
};

struct Investigation {
    DRELK_SYNCED_ROW_COLUMNS
    std::optional<long long> serverId{};
    std::optional<QString> projectUuid{};
    std::optional<long long> jobId{};

    KIT_ROW_MEMBERS(Investigation)
};

struct InvestigationsCompanion {
    DRELK_SYNCED_WRITE_COLUMNS
    kit::Field<long long> serverId{};
    kit::Field<QString> projectUuid{};
    kit::Field<long long> jobId{};
    KIT_WRITE_RECORD_MEMBERS
    static InvestigationsCompanion insert(QString uuid, QString data);
};

struct Location {
    DRELK_SYNCED_ROW_COLUMNS
    std::optional<long long> serverId{};
    QString investigationUuid{};

    KIT_ROW_MEMBERS(Location)
};

struct LocationsCompanion {
    DRELK_SYNCED_WRITE_COLUMNS
    kit::Field<long long> serverId{};
    kit::Field<QString> investigationUuid{};
    KIT_WRITE_RECORD_MEMBERS
    static LocationsCompanion insert(QString uuid, QString data, QString investigationUuid);
};

struct LogRecord {
    DRELK_SYNCED_ROW_COLUMNS
    QString recordType{};
    QString locationUuid{};

    KIT_ROW_MEMBERS(LogRecord)
};

struct LogRecordsCompanion {
    DRELK_SYNCED_WRITE_COLUMNS
    kit::Field<QString> recordType{};
    kit::Field<QString> locationUuid{};
    KIT_WRITE_RECORD_MEMBERS
    static LogRecordsCompanion insert(QString uuid, QString data, QString recordType, QString locationUuid);
};

struct Photo {
    DRELK_SYNCED_ROW_COLUMNS
    QString locationUuid{};
    std::optional<QString> localPath{};
    bool uploaded = false;

    KIT_ROW_MEMBERS(Photo)
};

struct PhotosCompanion {
    DRELK_SYNCED_WRITE_COLUMNS
    kit::Field<QString> locationUuid{};
    kit::Field<QString> localPath{};
    kit::Field<bool> uploaded{};
    KIT_WRITE_RECORD_MEMBERS
    static PhotosCompanion insert(QString uuid, QString data, QString locationUuid);
};

struct FieldSheet {
    DRELK_SYNCED_ROW_COLUMNS
    QString locationUuid{};
    bool uploaded = false;

    KIT_ROW_MEMBERS(FieldSheet)
};

struct FieldSheetsCompanion {
    DRELK_SYNCED_WRITE_COLUMNS
    kit::Field<QString> locationUuid{};
    kit::Field<bool> uploaded{};
    KIT_WRITE_RECORD_MEMBERS
    static FieldSheetsCompanion insert(QString uuid, QString data, QString locationUuid);
};

struct DesktopSection {
    DRELK_SYNCED_ROW_COLUMNS
    std::optional<long long> serverId{};
    QString projectUuid{};

    KIT_ROW_MEMBERS(DesktopSection)
};

struct DesktopSectionsCompanion {
    DRELK_SYNCED_WRITE_COLUMNS
    kit::Field<long long> serverId{};
    kit::Field<QString> projectUuid{};
    KIT_WRITE_RECORD_MEMBERS
    static DesktopSectionsCompanion insert(QString uuid, QString data, QString projectUuid);
};

struct DcpTest {
    DRELK_SYNCED_ROW_COLUMNS
    QString locationUuid{};

    KIT_ROW_MEMBERS(DcpTest)
};

struct DcpTestsCompanion {
    DRELK_SYNCED_WRITE_COLUMNS
    kit::Field<QString> locationUuid{};
    KIT_WRITE_RECORD_MEMBERS
    static DcpTestsCompanion insert(QString uuid, QString data, QString locationUuid);
};

struct Claim {
    QString uuid{};
    long long locationId = 0;
    std::optional<QString> deviceUuid{};
    std::optional<QString> deviceName{};
    std::optional<long long> userId{};
    std::optional<QDateTime> expiresAt{};

    KIT_ROW_MEMBERS(Claim)
};

struct ClaimsCompanion {
    kit::Field<QString> uuid{};
    kit::Field<long long> locationId{};
    kit::Field<QString> deviceUuid{};
    kit::Field<QString> deviceName{};
    kit::Field<long long> userId{};
    kit::Field<QDateTime> expiresAt{};
    KIT_WRITE_RECORD_MEMBERS
    static ClaimsCompanion insert(QString uuid, long long locationId);
};

} // namespace drelk
