#pragma once
// The program's database: one file per server, thirteen tables (the program's ten and the
// core's three) at schema version 8. A new file gets the whole schema; a file of an older
// version is upgraded step by step with its rows kept; a file of a newer version, or one
// that is not a database, is refused and left as it is.

#include "app/db/app_tables.h"
#include "core/src/db/core_tables.h"
#include "core/src/db/sync_database.h"
#include "core/src/sync/mutation.h"

#include <memory>

class QUrl;

namespace drelk {

class AppDatabase : public kit::SyncDatabase {
public:
    static constexpr int schemaVersion = 9;

    // Opens `path` on the database worker; `name` is the database name it was made from.
    explicit AppDatabase(const QString& path, QString name = {});
    ~AppDatabase() override;

    const QString& name() const { return name_; }

    // The thirteen tables, in the order of creation, clearing and forgetting.
    const std::vector<const kit::TableInfo*>& allTables() const override;
    const std::vector<const kit::TableInfo*>& allSchemaEntities() const { return allTables(); }

    // Creation (from version 0) and the upgrade of older files, in one transaction.
    static void migrate(kit::Connection& connection, int fromVersion);

    const kit::Table<Job, JobsCompanion>& jobs() const { return jobs_; }
    const kit::Table<Project, ProjectsCompanion>& projects() const { return projects_; }
    const kit::Table<Investigation, InvestigationsCompanion>& investigations() const { return investigations_; }
    const kit::Table<Location, LocationsCompanion>& locations() const { return locations_; }
    const kit::Table<LogRecord, LogRecordsCompanion>& logRecords() const { return logRecords_; }
    const kit::Table<Photo, PhotosCompanion>& photos() const { return photos_; }
    const kit::Table<FieldSheet, FieldSheetsCompanion>& fieldSheets() const { return fieldSheets_; }
    const kit::Table<DesktopSection, DesktopSectionsCompanion>& desktopSections() const { return desktopSections_; }
    const kit::Table<DcpTest, DcpTestsCompanion>& dcpTests() const { return dcpTests_; }
    const kit::Table<kit::PhotoFile, kit::PhotoFilesCompanion>& photoFiles() const { return photoFiles_; }
    const kit::Table<Claim, ClaimsCompanion>& claims() const { return claims_; }
    const kit::Table<kit::Mutation, kit::MutationsCompanion>& mutations() const { return mutations_; }
    const kit::Table<kit::MetaData, kit::MetaCompanion>& meta() const { return meta_; }

private:
    QString name_;
    kit::Table<Job, JobsCompanion> jobs_{jobsTable()};
    kit::Table<Project, ProjectsCompanion> projects_{projectsTable()};
    kit::Table<Investigation, InvestigationsCompanion> investigations_{investigationsTable()};
    kit::Table<Location, LocationsCompanion> locations_{locationsTable()};
    kit::Table<LogRecord, LogRecordsCompanion> logRecords_{logRecordsTable()};
    kit::Table<Photo, PhotosCompanion> photos_{photosTable()};
    kit::Table<FieldSheet, FieldSheetsCompanion> fieldSheets_{fieldSheetsTable()};
    kit::Table<DesktopSection, DesktopSectionsCompanion> desktopSections_{desktopSectionsTable()};
    kit::Table<DcpTest, DcpTestsCompanion> dcpTests_{dcpTestsTable()};
    kit::Table<kit::PhotoFile, kit::PhotoFilesCompanion> photoFiles_{kit::photoFilesTable()};
    kit::Table<Claim, ClaimsCompanion> claims_{claimsTable()};
    kit::Table<kit::Mutation, kit::MutationsCompanion> mutations_{kit::mutationsTable()};
    kit::Table<kit::MetaData, kit::MetaCompanion> meta_{kit::metaTable()};
};

// The database of a server: the file named by `databaseNameFor` in the documents folder.
std::unique_ptr<AppDatabase> openAppDatabase(const QUrl& origin);

} // namespace drelk
