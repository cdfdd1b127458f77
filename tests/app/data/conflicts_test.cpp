// Settling conflicts: "Keep mine" and "Take theirs".

#include "tests/app/data/repository_fixture.h"

#include "core/src/db/core_tables.h"

namespace drelk_testing {
namespace {

// Fixture for changes the server has refused. The helper queues a real change first and then sets
// its status and verdict by SQL, so no server is needed.
class Conflicts : public RepositoryTest {
protected:
    // Queues a change of `uuid` and marks it conflicted with `verdict`.
    kit::Mutation conflicted(const QString& subject, const QString& uuid, const Json& verdict, long long baseVersion = 7)
    {
        // The parent "h1" and the base version go in with the change; tests compare against both
        // after it is queued again.
        awaitTask(queue.enqueue("update", subject, uuid, {{"remarks", "mine"}}, {QStringLiteral("h1"), baseVersion}));
        // Marks each queued change of the uuid and returns the first, so a test that wants one
        // particular change must have no other queued for that row.
        exec("UPDATE mutations SET status = 'conflict', result = ? WHERE uuid = ?", {kit::toQString(verdict.dump()), uuid});
        return mutationsOf(uuid).at(0);
    }
};

// Each case queues a change made against version 7 and keeps it. A verdict with the number 9 gives
// base 9; an empty verdict, or one with "9" as text, falls back to 7.
TEST_F(Conflicts, KeepMineRequeuesOnTheServersVersionElseOnItsOwn)
{
    // The server's version when the verdict gives one, else the version the change was
    // made against, so a verdict without it still lets the user keep the change.
    const std::vector<std::pair<Json, std::optional<long long>>> cases{
        {{{"server_version", 9}}, 9},
        {Json::object(), 7},
        {{{"server_version", "9"}}, 7},
    };
    for (const auto& [verdict, base] : cases) {
        SCOPED_TRACE(verdict.dump());
        // The cases share the uuid "r1", so a change left from the last case would be counted in
        // this one.
        exec("DELETE FROM mutations");
        const auto mutation = conflicted("geo_subsurface_strata", "r1", verdict);
        awaitTask(repo.keepMine(mutation));
        const auto queued = mutationsOf("r1");
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].status, "pending");
        EXPECT_EQ(queued[0].baseVersion, base);
        EXPECT_EQ(queued[0].parentUuid, "h1");
        EXPECT_EQ(queued[0].attributes, mutation.attributes);
        // The change goes out as a new operation under its own id, while its parent and attributes
        // stay as they were.
        EXPECT_NE(queued[0].clientOperationId, mutation.clientOperationId);
    }
}

// Two refused changes of one row (the second made while the first was on its way): keeping
// or trying again the older one sends both, the newer values over the older.
TEST_F(Conflicts, SendingAnOlderChangeAgainKeepsTheNewerOnesOverIt)
{
    // Both ways of sending a change again must merge in the same manner, so the same steps run for
    // each.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep mine" : "try again");
        exec("DELETE FROM mutations");
        awaitTask(queue.enqueue("update", "geo_subsurface_locations", "h1", {{"remarks", "older"}, {"final_depth", 6}},
                                {QStringLiteral("i1"), 1}));
        // Needs no WHERE, as the queue holds just the older change at this point.
        exec("UPDATE mutations SET status = 'rejected_locked', result = '{}'");
        // Taken before the second row is added, so this is certain to be the older change.
        const kit::Mutation older = mutationsOf("h1").at(0);
        // Copies the single row there is, creation time included, under another operation id and
        // with new attributes. It stands for a change the server refused separately.
        exec("INSERT INTO mutations (client_operation_id, subject_type, operation, uuid, parent_uuid, base_version, "
             "attributes, status, result, attempts, created_at) SELECT 'newer', subject_type, operation, uuid, "
             "parent_uuid, base_version, '{\"remarks\":\"newer\"}', 'rejected_locked', '{}', 1, created_at FROM "
             "mutations");
        awaitTask(keep ? repo.keepMine(older) : repo.tryAgain(older));
        const auto queued = mutationsOf("h1");
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].status, "pending");
        // The two became one: "remarks" is in both and takes the newer value, while "final_depth"
        // is in the older one alone and keeps its 6.
        EXPECT_EQ(kit::parseJson(kit::toStdString(queued[0].attributes)), (Json{{"remarks", "newer"}, {"final_depth", 6}}));
    }
}

// Runs the same settlement for each subject, because the table does not follow from the subject's
// name: strata go to log_records and references to field_sheets.
TEST_F(Conflicts, TakeTheirsWritesTheSubjectsOwnTable)
{
    // Carries nested "records" and "photos" like a full answer for a hole, to see what of it ends
    // up in the stored document.
    const Json server = {{"uuid", "x1"}, {"remarks", "theirs"}, {"records", Json::array()}, {"photos", Json::array()}};
    const std::vector<std::pair<const char*, const char*>> cases{
        {"geo_subsurface_locations", "INSERT INTO locations (uuid, data, investigation_uuid, dirty) VALUES ('x1', '{}', 'i', 1)"},
        {"geo_subsurface_photos", "INSERT INTO photos (uuid, data, location_uuid, dirty) VALUES ('x1', '{}', 'h', 1)"},
        {"geo_subsurface_strata", "INSERT INTO log_records (uuid, data, record_type, location_uuid, dirty) VALUES ('x1', '{}', 'strata', 'h', 1)"},
        {"geo_subsurface_references", "INSERT INTO field_sheets (uuid, data, location_uuid, dirty) VALUES ('x1', '{}', 'h', 1)"},
        {"geo_subsurface_dcp_tests", "INSERT INTO dcp_tests (uuid, data, location_uuid, dirty) VALUES ('x1', '{}', 'h', 1)"},
        {"projects", "INSERT INTO projects (uuid, data, dirty) VALUES ('x1', '{}', 1)"},
        {"geo_subsurface_investigations", "INSERT INTO investigations (uuid, data, dirty) VALUES ('x1', '{}', 1)"},
        {"desktop_sections", "INSERT INTO desktop_sections (uuid, data, project_uuid, dirty) VALUES ('x1', '{}', 'p', 1)"},
    };
    for (const auto& [subject, insert] : cases) {
        SCOPED_TRACE(subject);
        // Each case uses the uuid "x1" and reads its table without a filter, so rows left from
        // another case would mix in.
        for (const char* table : {"locations", "photos", "log_records", "field_sheets", "dcp_tests", "projects",
                                  "investigations", "desktop_sections", "mutations"})
            exec(std::string("DELETE FROM ") + table);
        exec(insert);
        awaitTask(repo.takeTheirs(conflicted(subject, "x1", {{"server_record", server}, {"server_version", 12}})));
        EXPECT_TRUE(mutations().empty());
        // "INSERT INTO " is 12 characters long, so the table's name starts at index 12 and runs to
        // the next space: for "INSERT INTO photos (" that space is at 18, which gives 6
        // characters, "photos".
        const std::string table = std::string(insert).substr(12, std::string(insert).find(' ', 12) - 12);
        const auto stored = awaitTask(db.call([table](kit::Connection& c) {
            std::tuple<QString, long long, bool> out;
            c.query("SELECT data, version, dirty FROM " + table, {}, [&out](const kit::SqlRow& r) {
                out = {r.text("data"), r.integer("version"), r.flag("dirty")};
            });
            return out;
        }));
        const Json document = kit::decodeDocument(std::get<0>(stored));
        EXPECT_EQ(document["remarks"], "theirs");
        // A hole's document is stored without its nested records; the other tables keep the field
        // as it came.
        EXPECT_EQ(document.contains("records"), table != "locations");
        // The row takes the verdict's server_version, so a later edit builds on the version just
        // accepted.
        EXPECT_EQ(std::get<1>(stored), 12);
        EXPECT_FALSE(std::get<2>(stored));
    }
}

// The verdict names a version but brings no record, so there is nothing to write over the row.
TEST_F(Conflicts, TakeTheirsWithoutServerCopyLeavesTheRowCleanForThePull)
{
    exec("INSERT INTO log_records (uuid, data, version, record_type, location_uuid, dirty) VALUES ('r1', '{\"a\":1}', 3, 'strata', 'h1', 1)");
    awaitTask(repo.takeTheirs(conflicted("geo_subsurface_strata", "r1", {{"server_version", 9}})));
    EXPECT_TRUE(mutations().empty());
    const auto stored = row(db.logRecords(), "r1");
    EXPECT_EQ(stored->data, R"({"a":1})");
    // Stays 3 rather than 9: the data is still the old one, and version 9 would claim content this
    // device does not have.
    EXPECT_EQ(stored->version, 3);
    // A row still marked dirty would look like it had local changes waiting, though its change has
    // left the queue.
    EXPECT_FALSE(stored->dirty);
}

// Discarding a new record the server never took removes it here at once; a record the
// server has, or one with another change still queued, stays.
TEST_F(Conflicts, DiscardingANewRecordTheServerNeverTookRemovesItAtOnce)
{
    // The version tells whether the server has the record (0 for never), alsoQueued adds a second
    // change, and stays is the outcome expected for the row.
    struct Case {
        const char* name;
        const char* operation;
        long long version;
        bool alsoQueued;
        bool stays;
    };
    // The first and last case differ just in the later change, which alone is enough to keep the
    // row. The middle one stays because it has a server version, 3.
    for (const Case& c : {Case{"never sent", "create", 0, false, false}, Case{"on the server", "update", 3, false, true},
                          Case{"changed since", "create", 0, true, true}}) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM mutations");
        exec("DELETE FROM log_records");
        exec("INSERT INTO log_records (uuid, data, version, record_type, location_uuid, dirty) VALUES ('r1', '{}', ?, "
             "'strata', 'h1', 1)",
             {c.version});
        awaitTask(queue.enqueue(c.operation, "geo_subsurface_strata", "r1", {{"bottom_depth", 2}}, {QStringLiteral("h1"), std::nullopt}));
        // Has to run before the later change is queued, since without a WHERE it would refuse that
        // one too.
        exec("UPDATE mutations SET status = 'rejected_locked', result = '{}'");
        const kit::Mutation refused = mutationsOf("r1").at(0);
        if (c.alsoQueued)
            awaitTask(queue.enqueue("update", "geo_subsurface_strata", "r1", {{"remarks", "later"}}, {QStringLiteral("h1"), std::nullopt}));
        awaitTask(repo.takeTheirs(refused));
        EXPECT_EQ(row(db.logRecords(), "r1").has_value(), c.stays);
    }
}

// This device deleted the row and the server refused the deletion: the row is gone here,
// so taking theirs leaves the next pull to be a full one, which brings the row back.
TEST_F(Conflicts, TakeTheirsOfARefusedDeletionBringsTheRowBackWithTheNextPull)
{
    // A cursor must be stored beforehand, or finding none at the end would prove nothing.
    awaitTask(db.call([](kit::Connection& c) { kit::writeMeta(c, QStringLiteral("sync.cursor"), QStringLiteral("c9")); }));
    const Json server = {{"uuid", "r1"}, {"remarks", "theirs"}};
    // No log_records row is inserted: the deletion has already taken it from this device, and just
    // the queued change knows of it.
    awaitTask(queue.enqueue("delete", "geo_subsurface_strata", "r1", Json::object(), {QStringLiteral("h1"), 7}));
    exec("UPDATE mutations SET status = 'conflict', result = ? WHERE uuid = 'r1'",
         {kit::toQString(Json{{"server_record", server}, {"server_version", 9}}.dump())});
    awaitTask(repo.takeTheirs(mutationsOf("r1").at(0)));
    EXPECT_TRUE(mutations().empty());
    EXPECT_FALSE(awaitTask(db.call([](kit::Connection& c) { return kit::readMeta(c, QStringLiteral("sync.cursor")); })))
        << "the pull cursor is dropped";
}

// The other side deleted the row: taking theirs removes it here, a hole with its records.
TEST_F(Conflicts, TakeTheirsOfADeletionRemovesTheRow)
{
    exec("INSERT INTO locations (uuid, data, investigation_uuid, dirty) VALUES ('x1', '{}', 'i', 1)");
    exec("INSERT INTO log_records (uuid, data, record_type, location_uuid, dirty) VALUES ('r1', '{}', 'strata', 'x1', 0)");
    // Belongs to another hole, so it shows that the removal stops at the records of "x1".
    exec("INSERT INTO log_records (uuid, data, record_type, location_uuid, dirty) VALUES ('r2', '{}', 'strata', 'x2', 0)");
    // The deletion reaches the device as an ordinary server record with "deleted_at" set.
    const Json server = {{"uuid", "x1"}, {"deleted_at", "2026-12-17T08:00:00Z"}};
    awaitTask(repo.takeTheirs(conflicted("geo_subsurface_locations", "x1", {{"server_record", server}, {"server_version", 4}})));
    EXPECT_TRUE(mutations().empty());
    EXPECT_FALSE(row(db.locations(), "x1"));
    EXPECT_FALSE(row(db.logRecords(), "r1"));
    EXPECT_TRUE(row(db.logRecords(), "r2"));
}

} // namespace
} // namespace drelk_testing
