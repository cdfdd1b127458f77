#pragma once
// The program's ten tables beside the core ones: their columns, the row class one row is
// read into, and the write record (companion) through which rows are inserted and
// updated. Times are whole seconds since the epoch, read back as local times; flags are
// 0 or 1 under a check.

#include "core/src/db/table.h"

#include <QDateTime>
#include <optional>

namespace drelk {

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
    QString uuid{};
    QString data{};
    long long version = 0;
    bool dirty = false;
    std::optional<QDateTime> updatedAt{};
    long long serverId = 0;

    static Job read(const kit::SqlRow& row);
    kit::Json toJson() const;
    QString toString() const;
    bool operator==(const Job&) const = default;
};

struct JobsCompanion {
    kit::Field<QString> uuid{};
    kit::Field<QString> data{};
    kit::Field<long long> version{};
    kit::Field<bool> dirty{};
    kit::Field<QDateTime> updatedAt{};
    kit::Field<long long> serverId{};
    std::optional<long long> rowid{};

    // A new row: the columns that must be given; set the others afterwards.
    static JobsCompanion insert(QString uuid, QString data, long long serverId);
    kit::Assignments assignments() const;
};

struct Project {
    QString uuid{};
    QString data{};
    long long version = 0;
    bool dirty = false;
    std::optional<QDateTime> updatedAt{};
    std::optional<long long> serverId{};

    static Project read(const kit::SqlRow& row);
    kit::Json toJson() const;
    QString toString() const;
    bool operator==(const Project&) const = default;
};

struct ProjectsCompanion {
    kit::Field<QString> uuid{};
    kit::Field<QString> data{};
    kit::Field<long long> version{};
    kit::Field<bool> dirty{};
    kit::Field<QDateTime> updatedAt{};
    kit::Field<long long> serverId{};
    std::optional<long long> rowid{};

    // A new row: the columns that must be given; set the others afterwards.
    static ProjectsCompanion insert(QString uuid, QString data);
    kit::Assignments assignments() const;
};

struct Investigation {
    QString uuid{};
    QString data{};
    long long version = 0;
    bool dirty = false;
    std::optional<QDateTime> updatedAt{};
    std::optional<long long> serverId{};
    std::optional<QString> projectUuid{};
    std::optional<long long> jobId{};

    static Investigation read(const kit::SqlRow& row);
    kit::Json toJson() const;
    QString toString() const;
    bool operator==(const Investigation&) const = default;
};

struct InvestigationsCompanion {
    kit::Field<QString> uuid{};
    kit::Field<QString> data{};
    kit::Field<long long> version{};
    kit::Field<bool> dirty{};
    kit::Field<QDateTime> updatedAt{};
    kit::Field<long long> serverId{};
    kit::Field<QString> projectUuid{};
    kit::Field<long long> jobId{};
    std::optional<long long> rowid{};

    // A new row: the columns that must be given; set the others afterwards.
    static InvestigationsCompanion insert(QString uuid, QString data);
    kit::Assignments assignments() const;
};

struct Location {
    QString uuid{};
    QString data{};
    long long version = 0;
    bool dirty = false;
    std::optional<QDateTime> updatedAt{};
    std::optional<long long> serverId{};
    QString investigationUuid{};

    static Location read(const kit::SqlRow& row);
    kit::Json toJson() const;
    QString toString() const;
    bool operator==(const Location&) const = default;
};

struct LocationsCompanion {
    kit::Field<QString> uuid{};
    kit::Field<QString> data{};
    kit::Field<long long> version{};
    kit::Field<bool> dirty{};
    kit::Field<QDateTime> updatedAt{};
    kit::Field<long long> serverId{};
    kit::Field<QString> investigationUuid{};
    std::optional<long long> rowid{};

    // A new row: the columns that must be given; set the others afterwards.
    static LocationsCompanion insert(QString uuid, QString data, QString investigationUuid);
    kit::Assignments assignments() const;
};

struct LogRecord {
    QString uuid{};
    QString data{};
    long long version = 0;
    bool dirty = false;
    std::optional<QDateTime> updatedAt{};
    QString recordType{};
    QString locationUuid{};

    static LogRecord read(const kit::SqlRow& row);
    kit::Json toJson() const;
    QString toString() const;
    bool operator==(const LogRecord&) const = default;
};

struct LogRecordsCompanion {
    kit::Field<QString> uuid{};
    kit::Field<QString> data{};
    kit::Field<long long> version{};
    kit::Field<bool> dirty{};
    kit::Field<QDateTime> updatedAt{};
    kit::Field<QString> recordType{};
    kit::Field<QString> locationUuid{};
    std::optional<long long> rowid{};

    // A new row: the columns that must be given; set the others afterwards.
    static LogRecordsCompanion insert(QString uuid, QString data, QString recordType, QString locationUuid);
    kit::Assignments assignments() const;
};

struct Photo {
    QString uuid{};
    QString data{};
    long long version = 0;
    bool dirty = false;
    std::optional<QDateTime> updatedAt{};
    QString locationUuid{};
    std::optional<QString> localPath{};
    bool uploaded = false;

    static Photo read(const kit::SqlRow& row);
    kit::Json toJson() const;
    QString toString() const;
    bool operator==(const Photo&) const = default;
};

struct PhotosCompanion {
    kit::Field<QString> uuid{};
    kit::Field<QString> data{};
    kit::Field<long long> version{};
    kit::Field<bool> dirty{};
    kit::Field<QDateTime> updatedAt{};
    kit::Field<QString> locationUuid{};
    kit::Field<QString> localPath{};
    kit::Field<bool> uploaded{};
    std::optional<long long> rowid{};

    // A new row: the columns that must be given; set the others afterwards.
    static PhotosCompanion insert(QString uuid, QString data, QString locationUuid);
    kit::Assignments assignments() const;
};

struct FieldSheet {
    QString uuid{};
    QString data{};
    long long version = 0;
    bool dirty = false;
    std::optional<QDateTime> updatedAt{};
    QString locationUuid{};
    bool uploaded = false;

    static FieldSheet read(const kit::SqlRow& row);
    kit::Json toJson() const;
    QString toString() const;
    bool operator==(const FieldSheet&) const = default;
};

struct FieldSheetsCompanion {
    kit::Field<QString> uuid{};
    kit::Field<QString> data{};
    kit::Field<long long> version{};
    kit::Field<bool> dirty{};
    kit::Field<QDateTime> updatedAt{};
    kit::Field<QString> locationUuid{};
    kit::Field<bool> uploaded{};
    std::optional<long long> rowid{};

    // A new row: the columns that must be given; set the others afterwards.
    static FieldSheetsCompanion insert(QString uuid, QString data, QString locationUuid);
    kit::Assignments assignments() const;
};

struct DesktopSection {
    QString uuid{};
    QString data{};
    long long version = 0;
    bool dirty = false;
    std::optional<QDateTime> updatedAt{};
    std::optional<long long> serverId{};
    QString projectUuid{};

    static DesktopSection read(const kit::SqlRow& row);
    kit::Json toJson() const;
    QString toString() const;
    bool operator==(const DesktopSection&) const = default;
};

struct DesktopSectionsCompanion {
    kit::Field<QString> uuid{};
    kit::Field<QString> data{};
    kit::Field<long long> version{};
    kit::Field<bool> dirty{};
    kit::Field<QDateTime> updatedAt{};
    kit::Field<long long> serverId{};
    kit::Field<QString> projectUuid{};
    std::optional<long long> rowid{};

    // A new row: the columns that must be given; set the others afterwards.
    static DesktopSectionsCompanion insert(QString uuid, QString data, QString projectUuid);
    kit::Assignments assignments() const;
};

struct DcpTest {
    QString uuid{};
    QString data{};
    long long version = 0;
    bool dirty = false;
    std::optional<QDateTime> updatedAt{};
    QString locationUuid{};

    static DcpTest read(const kit::SqlRow& row);
    kit::Json toJson() const;
    QString toString() const;
    bool operator==(const DcpTest&) const = default;
};

struct DcpTestsCompanion {
    kit::Field<QString> uuid{};
    kit::Field<QString> data{};
    kit::Field<long long> version{};
    kit::Field<bool> dirty{};
    kit::Field<QDateTime> updatedAt{};
    kit::Field<QString> locationUuid{};
    std::optional<long long> rowid{};

    // A new row: the columns that must be given; set the others afterwards.
    static DcpTestsCompanion insert(QString uuid, QString data, QString locationUuid);
    kit::Assignments assignments() const;
};

struct Claim {
    QString uuid{};
    long long locationId = 0;
    std::optional<QString> deviceUuid{};
    std::optional<QString> deviceName{};
    std::optional<long long> userId{};
    std::optional<QDateTime> expiresAt{};

    static Claim read(const kit::SqlRow& row);
    kit::Json toJson() const;
    QString toString() const;
    bool operator==(const Claim&) const = default;
};

struct ClaimsCompanion {
    kit::Field<QString> uuid{};
    kit::Field<long long> locationId{};
    kit::Field<QString> deviceUuid{};
    kit::Field<QString> deviceName{};
    kit::Field<long long> userId{};
    kit::Field<QDateTime> expiresAt{};
    std::optional<long long> rowid{};

    // A new row: the columns that must be given; set the others afterwards.
    static ClaimsCompanion insert(QString uuid, long long locationId);
    kit::Assignments assignments() const;
};

} // namespace drelk
