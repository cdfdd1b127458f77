/*
 * Creates, upgrades and opens one server's database file. The index list and `schemaTables`
 * describe the present schema, and `migrate` turns that description into SQL: everything at once
 * for a new file, or, for an older one, each step its version still lacks, in rising order. The
 * steps use the present table descriptions, so a table made or rebuilt early in a run already has
 * columns that a later step would otherwise add.
 */
#include "app/db/app_database.h"

#include "core/src/db/database_file.h"

#include <QUrl>

namespace drelk {

namespace {

// `columns` goes into the SQL as it stands, so it carries its own quotes and commas; `name` and
// `table` are bare and get their quotes from `quoted`.
struct Index {
    const char* name;
    const char* table;
    const char* columns;
};

// The nine indexes, in the order they are created.
constexpr Index indexes[] = {
    {"idx_locations_investigation", "locations", R"("investigation_uuid")"},
    {"idx_investigations_project", "investigations", R"("project_uuid")"},
    {"idx_records_location", "log_records", R"("location_uuid", "record_type")"},
    {"idx_photos_location", "photos", R"("location_uuid")"},
    {"idx_field_sheets_location", "field_sheets", R"("location_uuid")"},
    {"idx_desktop_sections_project", "desktop_sections", R"("project_uuid")"},
    {"idx_dcp_tests_location", "dcp_tests", R"("location_uuid")"},
    {"idx_mutations_uuid", "mutations", R"("uuid")"},
    {"idx_mutations_status", "mutations", R"("status", "created_at")"},
};

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

// Finds the index by the text of its name; a name not in the list creates nothing and raises no
// error. An index that exists is left alone, so a step may ask for one that `rebuild` has just
// made.
void createIndex(kit::Connection& c, const char* name)
{
    for (const Index& index : indexes)
        if (std::string_view(index.name) == name)
            c.executeScript(("CREATE INDEX IF NOT EXISTS " + quoted(index.name) + " ON " + quoted(index.table) + " (" +
                             index.columns + ")")
                                .c_str());
}

void createTable(kit::Connection& c, const kit::TableInfo& table) { c.executeScript(table.createSql().c_str()); }

// Makes the table anew with its current columns and constraints and copies every row
// across; `newColumn` (if any) is not copied and takes its default. Its indexes are made
// again.
void rebuild(kit::Connection& c, const kit::TableInfo& table, const char* newColumn = nullptr)
{
    const std::string name = table.name;
    const std::string fresh = name + "_rebuilt";
    std::string create = table.createSql();
    // Swaps the first quoted table name for the temporary one. The 2 counts the quote marks: for
    // `projects`, 10 characters are replaced. If the SQL lacked the quoted name, `replace` would
    // throw.
    create.replace(create.find(quoted(table.name)), name.size() + 2, quoted(fresh.c_str()));
    std::string columns;
    // The copy names every present column except `newColumn`, so the old table must already have
    // all of those.
    for (const kit::ColumnInfo& column : table.columns)
        if (!newColumn || std::string_view(column.name) != newColumn)
            columns += (columns.empty() ? "" : ", ") + quoted(column.name);
    c.executeScript(create.c_str());
    // The old table has to go before the rename, to free its name. Its indexes go with it, so they
    // can only be made again afterwards.
    c.executeScript(("INSERT INTO " + quoted(fresh.c_str()) + " (" + columns + ") SELECT " + columns + " FROM " +
                     quoted(table.name) + "; DROP TABLE " + quoted(table.name) + "; ALTER TABLE " +
                     quoted(fresh.c_str()) + " RENAME TO " + quoted(table.name))
                        .c_str());
    for (const Index& index : indexes)
        if (name == index.table)
            createIndex(c, index.name);
}

const std::vector<const kit::TableInfo*>& schemaTables()
{
    static const std::vector<const kit::TableInfo*> tables{
        &jobsTable(),       &projectsTable(),         &investigationsTable(), &locationsTable(), &logRecordsTable(),
        &photosTable(),     &fieldSheetsTable(),      &desktopSectionsTable(), &dcpTestsTable(), &kit::photoFilesTable(),
        &claimsTable(),     &kit::mutationsTable(),   &kit::metaTable()};
    return tables;
}

} // namespace

// `migrate` is static, so the base can be given it before this class's own members exist.
AppDatabase::AppDatabase(const QString& path, QString name)
    : kit::SyncDatabase(path, kit::Schema{schemaVersion, &AppDatabase::migrate}), name_(std::move(name))
{
}

// The tables are members of this class: queued work that reads them runs before they go.
AppDatabase::~AppDatabase() { finishWork(); }

const std::vector<const kit::TableInfo*>& AppDatabase::allTables() const { return schemaTables(); }

void AppDatabase::migrate(kit::Connection& c, int from)
{
    // Version 0 would also pass every `from < n` test below, hence the return once the whole
    // schema is made.
    if (from == 0) {
        kit::discardUnfinishedCreation(c, schemaTables());
        for (const kit::TableInfo* table : schemaTables())
            createTable(c, *table);
        for (const Index& index : indexes)
            createIndex(c, index.name);
        return;
    }
    if (from < 2)
        createTable(c, kit::photoFilesTable());
    if (from < 3)
        rebuild(c, investigationsTable(), "project_uuid");
    if (from < 4) {
        createTable(c, projectsTable());
        // Files from versions 1 and 2 got `project_uuid` from the rebuild above; adding it again
        // would fail, so only version 3 needs the ALTER.
        if (from == 3)
            c.executeScript(R"(ALTER TABLE "investigations" ADD COLUMN "project_uuid" TEXT)");
        createIndex(c, "idx_investigations_project");
    }
    if (from < 5) {
        createTable(c, fieldSheetsTable());
        createIndex(c, "idx_field_sheets_location");
    }
    if (from < 6) {
        rebuild(c, projectsTable());
        rebuild(c, investigationsTable());
        createIndex(c, "idx_investigations_project");
    }
    if (from < 7) {
        createTable(c, desktopSectionsTable());
        createIndex(c, "idx_desktop_sections_project");
    }
    if (from < 8) {
        createTable(c, dcpTestsTable());
        createIndex(c, "idx_dcp_tests_location");
    }
    // The rebuild also makes both indexes of `mutations` again, so no `createIndex` follows.
    if (from < 9)
        rebuild(c, kit::mutationsTable(), "unanswered");
}

std::unique_ptr<AppDatabase> openAppDatabase(const QUrl& origin)
{
    const QString name = kit::databaseNameFor(origin);
    return std::make_unique<AppDatabase>(kit::databaseFilePath(name), name);
}

} // namespace drelk
