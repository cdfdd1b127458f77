// The program's database: creation at version 9, the upgrade of every older version with
// its rows kept, refused files, and the rows and write records of its tables.

#include "app/db/app_database.h"
#include "core/src/db/connection.h"
#include "tests/core/src/db/wait_for.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace drelk;
using kit::Condition;
using kit::Connection;
using kit::SqlRow;
using kit::SqlValue;
using testing_support::finish;

namespace {

// In the order the tables are created, which is also the order of allSchemaEntities(). A new file
// is compared with this list position by position, so a new table has to be entered at its proper
// place and not just anywhere.
const QStringList allTableNames{"jobs",     "projects",         "investigations", "locations",   "log_records",
                                "photos",   "field_sheets",     "desktop_sections", "dcp_tests", "photo_files",
                                "claims",   "mutations",        "meta"};
// In order of creation too, for the same comparison.
const QStringList allIndexNames{"idx_locations_investigation", "idx_investigations_project", "idx_records_location",
                                "idx_photos_location",         "idx_field_sheets_location",  "idx_desktop_sections_project",
                                "idx_dcp_tests_location",      "idx_mutations_uuid",         "idx_mutations_status"};

QStringList schemaNames(Connection& c, const char* type)
{
    QStringList out;
    // Ordering by rowid gives the order of creation in a new file. The name filter leaves out
    // SQLite's own entries, such as the automatic indexes behind primary keys.
    c.query("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite%' ORDER BY rowid", {type},
            [&](const SqlRow& r) { out << r.text("name"); });
    return out;
}

// The schema of a file written at an older version, as that version made it: the table
// set of the version, "investigations" without "project_uuid" before 4, "projects" and
// "investigations" without their flag check before 6 (rebuilt at 6), and "mutations"
// without "unanswered" before 9.
void writeOldSchema(Connection& c, int version)
{
    // Cuts the first check on "dirty" out of a CREATE statement. The text has to match what
    // createSql() writes to the letter: if it is not found, erase() gets a position past the end
    // and throws std::out_of_range, so a change of wording there stops the tests instead of
    // quietly building the wrong old schema.
    const auto withoutFlagCheck = [](std::string sql) {
        const std::string check = R"( CHECK ("dirty" IN (0, 1)))";
        sql.erase(sql.find(check), check.size());
        return sql;
    };
    const auto create = [&](const kit::TableInfo& table) { c.executeScript(table.createSql().c_str()); };
    create(jobsTable());
    {
        // A copy of today's table, so dropping a column here leaves the real definition alone. For
        // versions 1 to 3 both changes apply: no "project_uuid" and no flag check.
        kit::TableInfo investigations = investigationsTable();
        if (version < 4)
            std::erase_if(investigations.columns,
                          [](const kit::ColumnInfo& col) { return std::string_view(col.name) == "project_uuid"; });
        const std::string sql = investigations.createSql();
        c.executeScript((version < 6 ? withoutFlagCheck(sql) : sql).c_str());
    }
    create(locationsTable());
    create(logRecordsTable());
    create(photosTable());
    create(claimsTable());
    {
        // Copied for the same reason, and here one column is taken out.
        kit::TableInfo mutations = kit::mutationsTable();
        if (version < 9)
            std::erase_if(mutations.columns,
                          [](const kit::ColumnInfo& col) { return std::string_view(col.name) == "unanswered"; });
        c.executeScript(mutations.createSql().c_str());
    }
    create(kit::metaTable());
    // From here on each block adds what came with a version. Nothing is tied to version 3, so
    // versions 2 and 3 get the same schema.
    if (version >= 2)
        create(kit::photoFilesTable());
    if (version >= 4) {
        // The index below needs "project_uuid" on "investigations", which the block above keeps
        // from the same version 4 on.
        const std::string sql = projectsTable().createSql();
        c.executeScript((version < 6 ? withoutFlagCheck(sql) : sql).c_str());
        c.executeScript(R"(CREATE INDEX "idx_investigations_project" ON "investigations" ("project_uuid"))");
    }
    if (version >= 5) {
        create(fieldSheetsTable());
        c.executeScript(R"(CREATE INDEX "idx_field_sheets_location" ON "field_sheets" ("location_uuid"))");
    }
    if (version >= 7) {
        create(desktopSectionsTable());
        c.executeScript(R"(CREATE INDEX "idx_desktop_sections_project" ON "desktop_sections" ("project_uuid"))");
    }
    if (version >= 8) {
        create(dcpTestsTable());
        c.executeScript(R"(CREATE INDEX "idx_dcp_tests_location" ON "dcp_tests" ("location_uuid"))");
    }
    // These two indexes are on tables that exist from version 1, so they are made without a
    // condition.
    c.executeScript(R"(CREATE INDEX "idx_mutations_uuid" ON "mutations" ("uuid");
                       CREATE INDEX "idx_locations_investigation" ON "locations" ("investigation_uuid"))");
    // The stored version is what tells the program which upgrade steps a file still needs. Without
    // it the file would keep SQLite's default of 0 and not pass for an old one.
    c.setUserVersion(version);
}

// One row in every table the version has.
void writeOldRows(Connection& c, int version)
{
    // The values differ from the defaults where the upgrade test looks for them, such as "dirty"
    // 1, "job_id" 11 and the location's version 4, so a column lost in a rebuild would show. The
    // mutation leaves out "unanswered", which these versions don't have.
    c.executeScript(R"(
        INSERT INTO "jobs" ("uuid", "data", "server_id", "updated_at") VALUES ('j1', '{"job":1}', 11, 1700000000);
        INSERT INTO "investigations" ("uuid", "data", "version", "dirty", "server_id", "job_id")
            VALUES ('i1', '{"name":"Site"}', 0, 1, 21, 11);
        INSERT INTO "locations" ("uuid", "data", "version", "investigation_uuid", "server_id")
            VALUES ('l1', '{"hole":"BH1"}', 4, 'i1', 31);
        INSERT INTO "log_records" ("uuid", "data", "record_type", "location_uuid") VALUES ('r1', '{}', 'strata', 'l1');
        INSERT INTO "photos" ("uuid", "data", "location_uuid", "uploaded") VALUES ('ph1', '{}', 'l1', 1);
        INSERT INTO "claims" ("uuid", "location_id", "device_name") VALUES ('c1', 31, 'Tablet');
        INSERT INTO "mutations" ("client_operation_id", "subject_type", "operation", "uuid", "attributes", "created_at")
            VALUES ('op1', 'geo_subsurface_locations', 'update', 'l1', '{"a":1}', 1700000000);
        INSERT INTO "meta" ("key", "value") VALUES ('sync.cursor', '2026-01-01T00:00:00Z');
    )");
    if (version >= 2)
        c.executeScript(R"(INSERT INTO "photo_files" ("uuid", "bytes") VALUES ('ph1', x'FFD8'))");
    // The investigation was inserted above without a project, because its column exists just from
    // version 4; here it is linked once the project is there.
    if (version >= 4)
        c.executeScript(R"(INSERT INTO "projects" ("uuid", "data", "server_id") VALUES ('p1', '{"number":"P-1"}', 41);
                           UPDATE "investigations" SET "project_uuid" = 'p1')");
    if (version >= 5)
        c.executeScript(R"(INSERT INTO "field_sheets" ("uuid", "data", "location_uuid") VALUES ('f1', '{}', 'l1'))");
    if (version >= 7)
        c.executeScript(
            R"(INSERT INTO "desktop_sections" ("uuid", "data", "project_uuid") VALUES ('s1', '{"kind":"section"}', 'p1'))");
}

// Each test gets a temporary directory of its own, deleted with the fixture. The databases are
// local to the test bodies, so they are closed before the directory goes.
class AppDatabaseTest : public ::testing::Test {
protected:
    // The same path on each call, so a test can close a database and open the same file again.
    QString path() const { return dir.filePath("drelk-test.sqlite"); }
    QTemporaryDir dir;
};

TEST_F(AppDatabaseTest, ANewFileGetsTheWholeSchemaAtVersion9)
{
    AppDatabase db(path(), "drelk-test");
    // The callback gets the connection from the database, and finish() waits for its result. Names
    // and version are read in one call, so they describe the same state.
    const auto [tables, indexes, version] = finish(db.call([](Connection& c) {
        return std::make_tuple(schemaNames(c, "table"), schemaNames(c, "index"), c.userVersion());
    }));
    // Order counts here: a new file has its tables in the order of the list.
    EXPECT_EQ(tables, allTableNames);
    EXPECT_EQ(indexes, allIndexNames);
    EXPECT_EQ(version, 9);
    QStringList listed;
    for (const kit::TableInfo* table : db.allSchemaEntities())
        listed << table->name;
    EXPECT_EQ(listed, allTableNames);
    EXPECT_EQ(db.name(), "drelk-test");
}

TEST_F(AppDatabaseTest, EveryOlderVersionIsUpgradedWithItsRowsKept)
{
    // Each version goes straight to 9 in a file of its own, so a step that works just after the
    // one before it can't hide behind a shared file.
    for (int version = 1; version <= 8; ++version) {
        SCOPED_TRACE(version);
        const QString file = dir.filePath(QStringLiteral("v%1.sqlite").arg(version));
        {
            // The block closes this plain connection before AppDatabase opens the same file.
            kit::Connection c(file);
            writeOldSchema(c, version);
            writeOldRows(c, version);
        }
        AppDatabase db(file);
        const auto state = finish(db.call([](Connection& c) {
            return std::make_tuple(schemaNames(c, "table"), schemaNames(c, "index"), c.userVersion());
        }));
        // Both lists are sorted before they are compared, because an upgraded file has its tables
        // in another order: those of version 1 come first and the later ones follow as they are
        // added. The expected names are sorted in a copy, since the list itself must keep its
        // order.
        QStringList expectedTables = allTableNames;
        expectedTables.sort();
        QStringList tables = std::get<0>(state);
        tables.sort();
        EXPECT_EQ(tables, expectedTables);
        EXPECT_EQ(std::get<2>(state), 9);
        // The indexes of the upgrade; those on tables every version has come with the creation.
        for (const char* index : {"idx_investigations_project", "idx_field_sheets_location",
                                  "idx_desktop_sections_project", "idx_dcp_tests_location"})
            EXPECT_TRUE(std::get<1>(state).contains(index)) << index;

        // The tuple is read by position below: 0 jobs, 1 investigations, 2 locations, 3 log
        // records, 4 photos, 5 claims, 6 mutations, 7 meta, 8 projects, 9 field sheets, 10 desktop
        // sections, 11 photo files. Add new tables at the end.
        const auto rows = finish(db.call([&db](Connection& c) {
            return std::make_tuple(db.jobs().select(c), db.investigations().select(c), db.locations().select(c),
                                   db.logRecords().select(c), db.photos().select(c), db.claims().select(c),
                                   db.mutations().select(c), db.meta().select(c), db.projects().select(c),
                                   db.fieldSheets().select(c), db.desktopSections().select(c), db.photoFiles().select(c));
        }));
        const auto& investigations = std::get<1>(rows);
        // Stops here on a wrong count, as the next lines index the first row.
        ASSERT_EQ(investigations.size(), 1u);
        EXPECT_EQ(investigations[0].data, R"({"name":"Site"})");
        EXPECT_TRUE(investigations[0].dirty);
        EXPECT_EQ(investigations[0].serverId, 21);
        EXPECT_EQ(investigations[0].jobId, 11);
        // Files from before version 4 gain the column in the upgrade, and their rows have no
        // project in it.
        EXPECT_EQ(investigations[0].projectUuid, version >= 4 ? std::optional<QString>("p1") : std::nullopt);
        EXPECT_EQ(std::get<0>(rows).size(), 1u);
        ASSERT_EQ(std::get<2>(rows).size(), 1u);
        EXPECT_EQ(std::get<2>(rows)[0].version, 4);
        EXPECT_EQ(std::get<3>(rows).size(), 1u);
        EXPECT_EQ(std::get<4>(rows).size(), 1u);
        EXPECT_EQ(std::get<5>(rows).size(), 1u);
        ASSERT_EQ(std::get<6>(rows).size(), 1u);
        // The flag is added at version 9, so a mutation queued before that has to read as false.
        EXPECT_FALSE(std::get<6>(rows)[0].unanswered);
        EXPECT_EQ(std::get<7>(rows).size(), 1u);
        // A table the upgrade itself creates starts empty; one the old version had keeps its
        // single row.
        EXPECT_EQ(std::get<8>(rows).size(), version >= 4 ? 1u : 0u);
        EXPECT_EQ(std::get<9>(rows).size(), version >= 5 ? 1u : 0u);
        EXPECT_EQ(std::get<10>(rows).size(), version >= 7 ? 1u : 0u);
        EXPECT_EQ(std::get<11>(rows).size(), version >= 2 ? 1u : 0u);

        // The rebuilt tables carry the flag check.
        EXPECT_THROW(finish(db.call([](Connection& c) {
                         c.execute(R"(UPDATE "investigations" SET "dirty" = 2)");
                     })),
                     kit::DatabaseError);
        // An INSERT and not an UPDATE, because "projects" is empty in files from before version 4,
        // and an UPDATE that touches no row would raise nothing.
        EXPECT_THROW(finish(db.call([](Connection& c) {
                         c.execute(R"(INSERT INTO "projects" ("uuid", "data", "dirty") VALUES ('p9', '{}', 2))");
                     })),
                     kit::DatabaseError);
    }
}

TEST_F(AppDatabaseTest, AFileOfANewerVersionIsRefusedAndLeftAsItIs)
{
    {
        // Opening creates the file at version 9; it is then marked as 10, one more than the
        // program knows. The block closes the database before the bytes are read.
        AppDatabase db(path());
        finish(db.call([](Connection& c) { c.setUserVersion(10); }));
    }
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        AppDatabase db(path());
        // The constructor doesn't report the refusal; it comes out when ready() is waited for.
        EXPECT_THROW(finish(db.ready()), kit::DatabaseError);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares the whole file byte by byte, so even a rewritten header would be noticed.
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(AppDatabaseTest, DefaultsAndChecksOfTheFlags)
{
    AppDatabase db(path());
    // Just the required values are given, so the flags and the version read back are the defaults.
    // They differ by table: a new photo starts as not uploaded, a new field sheet as uploaded.
    const auto [photo, sheet] = finish(db.call([&db](Connection& c) {
        db.photos().insert(c, PhotosCompanion::insert("ph1", "{}", "l1"));
        db.fieldSheets().insert(c, FieldSheetsCompanion::insert("f1", "{}", "l1"));
        return std::make_pair(*db.photos().single(c, Condition::equals("uuid", "ph1")),
                              *db.fieldSheets().single(c, Condition::equals("uuid", "f1")));
    }));
    EXPECT_FALSE(photo.uploaded);
    EXPECT_TRUE(sheet.uploaded);
    EXPECT_EQ(photo.localPath, std::nullopt);
    EXPECT_EQ(photo.version, 0);
    EXPECT_FALSE(photo.dirty);
    // SQLite has no boolean type, so the check is what limits the flag to 0 and 1. The photo
    // inserted above gives the UPDATE a row to fail on.
    EXPECT_THROW(finish(db.call([](Connection& c) {
                     c.execute(R"(UPDATE "photos" SET "uploaded" = 2)");
                 })),
                 kit::DatabaseError);
}

TEST_F(AppDatabaseTest, WriteRecordsAreCheckedBeforeTheyAreWritten)
{
    AppDatabase db(path());
    try {
        finish(db.call([&db](Connection& c) {
            // Filled field by field, since this way a required value can be left out; the server
            // id is not set.
            JobsCompanion job;
            job.uuid = QString("j1");
            job.data = QString("{}");
            db.jobs().insert(c, job);
        }));
        // Reached just if the insert went through; FAIL() then ends the test.
        FAIL() << "inserted";
    } catch (const kit::InvalidDataError& e) {
        // The error names the field as the row type does, "serverId", not the column "server_id".
        EXPECT_EQ(e.fields(), (std::vector<kit::InvalidField>{{"serverId", "a required value is missing"}}));
    }
    // A project may lack a server id, unlike a job, so the same omission is accepted and reads
    // back as absent.
    const auto project = finish(db.call([&db](Connection& c) {
        db.projects().insert(c, ProjectsCompanion::insert("p1", "{}"));
        return db.projects().single(c, Condition::equals("uuid", "p1"));
    }));
    EXPECT_EQ(project->serverId, std::nullopt);

    LogRecordsCompanion onlyDirty;
    onlyDirty.dirty = true;
    // Without the second argument a missing value is no error, which suits an update that sets a
    // few columns. With true the record is judged as an insert: the required fields are reported
    // together, while those with a default, such as the version, may be missing.
    EXPECT_TRUE(db.logRecords().validateIntegrity(onlyDirty).empty());
    EXPECT_EQ(db.logRecords().validateIntegrity(onlyDirty, true),
              (std::vector<kit::InvalidField>{{"uuid", "a required value is missing"},
                                              {"data", "a required value is missing"},
                                              {"recordType", "a required value is missing"},
                                              {"locationUuid", "a required value is missing"}}));

    PhotosCompanion photo = PhotosCompanion::insert("ph1", "{}", "l1");
    // Assigning nullopt gives the column an explicit null, which is not the same as leaving it
    // unset. "localPath" may be null, so this passes; "locationUuid" may not, and its message
    // differs from the one for a missing value.
    photo.localPath = std::nullopt;
    EXPECT_TRUE(db.photos().validateIntegrity(photo, true).empty());
    photo.locationUuid = std::nullopt;
    EXPECT_EQ(db.photos().validateIntegrity(photo, true),
              (std::vector<kit::InvalidField>{{"locationUuid", "the column is not nullable"}}));
}

TEST_F(AppDatabaseTest, InsertOrUpdateOverwritesExactlyTheGivenColumns)
{
    AppDatabase db(path());
    // The 900 milliseconds are there to be lost: times are stored in whole seconds, so the row
    // reads back as 12:00:00.
    const auto updatedAt = QDateTime(QDate(2026, 3, 4), QTime(12, 0, 0, 900), Qt::UTC);
    const auto row = finish(db.call([&](Connection& c) {
        auto first = LogRecordsCompanion::insert("r1", R"({"a":1})", "strata", "l1");
        // Set in the first record but not in the second, so it has to survive the update as 3. The
        // data, type and location are given again and are replaced.
        first.version = 3;
        db.logRecords().insert(c, first);
        auto second = LogRecordsCompanion::insert("r1", R"({"a":2})", "samples", "l2");
        second.dirty = true;
        second.updatedAt = updatedAt;
        db.logRecords().insertOnConflictUpdate(c, second);
        return *db.logRecords().single(c, Condition::equals("uuid", "r1"));
    }));
    // The time is compared as an instant, so the expected UTC value equals the local one that is
    // read back.
    EXPECT_EQ(row, (LogRecord{.uuid = "r1",
                              .data = R"({"a":2})",
                              .version = 3,
                              .dirty = true,
                              .updatedAt = QDateTime(QDate(2026, 3, 4), QTime(12, 0, 0), Qt::UTC),
                              .recordType = "samples",
                              .locationUuid = "l2"}));
    // The JSON gives the time in milliseconds, 1772625600 seconds times 1000, and keeps the
    // document as an escaped text instead of nesting it.
    EXPECT_EQ(row.toJson().dump(),
              R"({"uuid":"r1","data":"{\"a\":2}","version":3,"dirty":true,"updatedAt":1772625600000,)"
              R"("recordType":"samples","locationUuid":"l2"})");
    EXPECT_EQ(row.updatedAt->timeSpec(), Qt::LocalTime);
}

TEST_F(AppDatabaseTest, NullableColumnsReadBackAbsentAndRowsCompareByEveryField)
{
    AppDatabase db(path());
    const auto [location, claims] = finish(db.call([&db](Connection& c) {
        db.locations().insert(c, LocationsCompanion::insert("l1", "{}", "i1"));
        auto claim = ClaimsCompanion::insert("c1", 31);
        claim.userId = 5;
        db.claims().insert(c, claim);
        db.claims().insert(c, ClaimsCompanion::insert("c2", 31));
        // Both claims are on location 31, so the select returns two rows; the last check relies on
        // that as well.
        return std::make_pair(*db.locations().single(c, Condition::equals("uuid", "l1")),
                              db.claims().select(c, Condition::equals("location_id", 31)));
    }));
    EXPECT_EQ(location.serverId, std::nullopt);
    ASSERT_EQ(claims.size(), 2u);
    // A copy differs from the row by "userId" alone, then gets the old value back. That shows the
    // field takes part in the comparison and that nothing else was changed.
    Claim other = claims[0];
    other.userId = 6;
    EXPECT_NE(claims[0], other);
    other.userId = 5;
    EXPECT_EQ(claims[0], other);
    EXPECT_EQ(claims[1].toString(),
              "Claim(uuid: c2, locationId: 31, deviceUuid: null, deviceName: null, userId: null, expiresAt: null)");
    // single() throws when more than one row matches and does not pick one of them.
    EXPECT_THROW(finish(db.call([&db](Connection& c) { return db.claims().single(c, Condition::equals("location_id", 31)); })),
                 kit::DatabaseError);
}

} // namespace
