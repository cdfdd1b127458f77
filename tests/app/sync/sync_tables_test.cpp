// Pull answers, verdicts and conflicts written into a real program database.

#include "app/db/app_database.h"
#include "app/sync/sync_tables.h"
#include "core/src/clock.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/sync/mutation_queue.h"
#include "tests/core/src/db/wait_for.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Condition;
using kit::Connection;
using kit::Json;
using testing_support::finish;

namespace {

// Feeds hand-written server answers, verdicts and conflicts through the table writer and reads the
// rows back from a database file made for each test. The fixture wraps each step in a transaction
// of its own, so a test sees what was committed by the step before. Two things decide most
// outcomes: whether a local row is dirty, and whether the pull is incremental or full. This fixed
// instant stands for the present in pulls, pruning and conflicts, so ages and expiries come out
// the same on every run.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);

// ISO text in UTC, the form in which the documents carry their times; daysAgo(31) lies one day
// beyond the thirty-day limit and daysAgo(29) one day inside it.
QString daysAgo(int days) { return now.addDays(-days).toString(Qt::ISODate); }

class SyncTablesTest : public ::testing::Test {
protected:
    SyncTablesTest()
        : database(folder.filePath("test.sqlite"))
        , tables(database)
        , queue(database, clock)
    {
        // Waits until the database is ready, so that no test body starts on tables that are still
        // being set up.
        finish(database.ready());
    }

    template <class F>
    auto run(F work)
    {
        // Blocks until the transaction has finished. An exception thrown by the work comes out
        // here, which is what the test of malformed answers relies on.
        return finish(database.transaction(std::move(work)));
    }
    int pull(const Json& answer, bool incremental = true)
    {
        // Incremental unless told otherwise; passing false makes it a full pull, where absence
        // from the answer can mean removal.
        return run([&](Connection& c) { return tables.applyPull(c, answer, incremental, now); });
    }
    void exec(const char* sql, const kit::SqlValues& values = {})
    {
        run([&](Connection& c) { c.execute(sql, values); });
    }
    long long count(const char* sql, const kit::SqlValues& values = {})
    {
        return run([&](Connection& c) {
            // The value is dereferenced unchecked and read as an integer, so the query must yield
            // a row with an integer in it, as count(*) does even on an empty table.
            const auto value = c.queryValue(sql, values);
            return std::get<long long>(value->variant());
        });
    }
    template <class Row, class Companion>
    std::optional<Row> row(const kit::Table<Row, Companion>& table, const QString& uuid)
    {
        // An empty optional means that no row has this uuid, so tests use the result directly as a
        // check of existence.
        return run([&](Connection& c) { return table.single(c, Condition::equals("uuid", uuid)); });
    }

    // A pending change of each row.
    void queueChanges(const QStringList& uuids)
    {
        // Every change is typed as a strata change, even when the uuid is a hole's. Tests that
        // expect a hole's change to be orphaned therefore show that it is found by uuid and not by
        // subject type.
        for (const QString& uuid : uuids)
            exec(R"(INSERT INTO mutations (client_operation_id, subject_type, operation, uuid, attributes, created_at)
                    VALUES (?, 'geo_subsurface_strata', 'update', ?, '{}', 0))",
                 {"m-" + uuid, uuid});
    }
    std::vector<QString> orphaned()
    {
        return run([](Connection& c) {
            std::vector<QString> out;
            // Sorted by rowid, which is the order of queueing here, so tests can compare against a
            // plain list.
            c.query(R"(SELECT uuid FROM mutations WHERE status = 'orphaned' ORDER BY rowid)", {},
                    [&out](const kit::SqlRow& r) { out.push_back(r.text("uuid")); });
            return out;
        });
    }

    // An investigation (server id 10) with one clean hole "h1" (server id 100).
    void seedHole(bool dirtyHole = false)
    {
        // The server ids 10 and 100 match what hole("h1", 100) sends, so a pulled hole finds this
        // investigation and lands on this row.
        exec(R"(INSERT INTO investigations (uuid, data, server_id) VALUES ('i1', '{}', 10))");
        exec(R"(INSERT INTO locations (uuid, data, server_id, investigation_uuid, dirty)
                VALUES ('h1', '{"hole_id":"local"}', 100, 'i1', ?))",
             {dirtyHole});
    }

    // Members are built in this order and destroyed in reverse: the folder outlives the database
    // file inside it, and the clock exists before the queue that is constructed with it.
    QTemporaryDir folder;
    AppDatabase database;
    SyncTables tables;
    kit::FakeClock clock;
    kit::MutationQueue queue;
};

// The smallest hole the pull accepts, plus a version. The default investigation id is the one
// seeded by the tests; another id, such as 99, makes a hole whose investigation is unknown.
Json hole(const char* uuid, long long id, long long investigationId = 10)
{
    return Json{{"uuid", uuid}, {"id", id}, {"investigation_id", investigationId}, {"version", 3}};
}

TEST_F(SyncTablesTest, StoresEveryTableAndCountsJobsInvestigationsAndHoles)
{
    Json answer = {
        {"jobs", {{{"uuid", "j1"}, {"id", 1}}, {{"uuid", "j2"}, {"id", 2}, {"updated_at", "2026-01-02T03:04:05Z"}}}},
        {"projects", {{{"uuid", "p1"}, {"id", 1}}, {{"uuid", "p2"}, {"id", 2}}, {{"uuid", "p3"}, {"id", 3}}}},
        {"investigations", {{{"uuid", "i1"}, {"id", 10}, {"geo_job_id", 2}, {"project_uuid", "p1"}}}},
        {"locations",
         {hole("h1", 100), hole("h2", 101), hole("h3", 102), hole("h4", 103), hole("hx", 104, 99)}},
    };
    // An empty list stands where an object belongs; the stored document below has an empty object
    // instead, while the filled test_pit_data passes through unchanged.
    answer["locations"][0]["borehole_data"] = Json::array();
    answer["locations"][0]["test_pit_data"] = {{"x", 1}};
    answer["locations"][0]["records"] = {{"strata", {{{"uuid", "r1"}, {"version", 2}, {"depth", 1.5}}}}};
    answer["locations"][0]["photos"] = {{{"uuid", "ph1"}}};
    answer["locations"][0]["references"] = {{{"uuid", "s1"}, {"title", "Sheet"}}};

    // 2 jobs + 1 investigation + 4 holes = 7. The 3 projects are not counted, nor is "hx", which
    // is skipped because no investigation has the id 99.
    EXPECT_EQ(pull(answer), 7);

    const auto h1 = row(database.locations(), "h1");
    ASSERT_TRUE(h1);
    // Records, photos and references are taken out of the hole's document, since each goes to a
    // table of its own; leaving them in would keep a second copy that later edits do not touch.
    EXPECT_EQ(kit::decodeDocument(h1->data),
              (Json{{"uuid", "h1"}, {"id", 100}, {"investigation_id", 10}, {"version", 3},
                    {"borehole_data", Json::object()}, {"test_pit_data", {{"x", 1}}}}));
    EXPECT_EQ(h1->investigationUuid, "i1");
    EXPECT_EQ(h1->version, 3);
    EXPECT_EQ(h1->serverId, 100);
    EXPECT_FALSE(row(database.locations(), "hx")) << "a hole of an unknown investigation is skipped";

    const auto record = row(database.logRecords(), "r1");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->recordType, "strata");
    EXPECT_EQ(record->locationUuid, "h1");
    EXPECT_EQ(record->version, 2);
    // Photos and sheets that come from the server count as uploaded, which later allows a full
    // pull to drop them.
    EXPECT_TRUE(row(database.photos(), "ph1")->uploaded);
    EXPECT_TRUE(row(database.fieldSheets(), "s1")->uploaded);
    const auto investigation = row(database.investigations(), "i1");
    EXPECT_EQ(investigation->jobId, 2);
    EXPECT_EQ(investigation->projectUuid, "p1");
    // 97445 s after the fixed present: one day (86400) plus 3 h 4 min 5 s (11045).
    EXPECT_EQ(row(database.jobs(), "j2")->updatedAt, QDateTime::fromSecsSinceEpoch(1767323045));
}

TEST_F(SyncTablesTest, DirtyRowsKeepTheirContentAndLearnOnlyTheServerId)
{
    exec(R"(INSERT INTO investigations (uuid, data, server_id) VALUES ('i1', '{}', 10))");
    // The hole has no server id yet, so the pull has to recognise it by uuid.
    exec(R"(INSERT INTO locations (uuid, data, investigation_uuid, dirty) VALUES ('h1', '{"mine":1}', 'i1', 1))");
    exec(R"(INSERT INTO log_records (uuid, data, record_type, location_uuid, dirty)
            VALUES ('r1', '{"mine":1}', 'strata', 'h1', 1), ('r2', '{"mine":2}', 'strata', 'h1', 0))");
    Json h = hole("h1", 100);
    // One answer reaches a dirty and an untouched record of the same hole: "r1" keeps its local
    // text, "r2" is replaced. The decision is made row by row and does not follow the dirty hole.
    h["records"] = {{"strata", {{{"uuid", "r1"}, {"theirs", 1}}, {{"uuid", "r2"}, {"theirs", 2}}}}};
    pull({{"locations", {h}}});

    const auto stored = row(database.locations(), "h1");
    EXPECT_EQ(stored->data, R"({"mine":1})");
    EXPECT_EQ(stored->serverId, 100);
    EXPECT_TRUE(stored->dirty);
    EXPECT_EQ(row(database.logRecords(), "r1")->data, R"({"mine":1})");
    EXPECT_EQ(kit::decodeDocument(row(database.logRecords(), "r2")->data), (Json{{"uuid", "r2"}, {"theirs", 2}}));
}

TEST_F(SyncTablesTest, DeletedJobTakesItsHolesAndOrphansTheirChanges)
{
    exec(R"(INSERT INTO jobs (uuid, data, server_id) VALUES ('j1', '{}', 5))");
    // The chain is linked in two ways: the investigation names its job by server id (5), while the
    // hole and the record name their parents by uuid.
    exec(R"(INSERT INTO investigations (uuid, data, server_id, job_id) VALUES ('i1', '{}', 10, 5))");
    exec(R"(INSERT INTO locations (uuid, data, investigation_uuid, dirty) VALUES ('h1', '{}', 'i1', 1))");
    exec(R"(INSERT INTO log_records (uuid, data, record_type, location_uuid, dirty)
            VALUES ('r1', '{}', 'strata', 'h1', 1))");
    queueChanges({"h1", "r1"});
    pull({{"jobs", {{{"uuid", "j1"}, {"id", 5}, {"deleted_at", "2026-01-01T00:00:00Z"}}}}});

    EXPECT_EQ(count("SELECT count(*) FROM jobs"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM investigations"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM locations"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM log_records"), 0);
    // Even dirty rows go with a deleted job. Their changes stay in the queue as orphaned, so the
    // user's work is not silently lost with the rows.
    EXPECT_EQ(orphaned(), (std::vector<QString>{"h1", "r1"}));
}

TEST_F(SyncTablesTest, DeletedPhotosAndSheetsTakeTheirBytes)
{
    seedHole();
    exec(R"(INSERT INTO photos (uuid, data, location_uuid, uploaded) VALUES ('ph1', '{}', 'h1', 1))");
    exec(R"(INSERT INTO field_sheets (uuid, data, location_uuid) VALUES ('s1', '{}', 'h1'))");
    // Photos and sheets share this table of bytes, keyed by uuid. "other" belongs to neither and
    // must survive, which shows that the removal goes by uuid and is no general sweep.
    exec(R"(INSERT INTO photo_files (uuid, bytes) VALUES ('ph1', x'01'), ('s1', x'02'), ('other', x'03'))");
    Json h = hole("h1", 100);
    // The mark here is true and not a time: its presence deletes the row, and other tests send a
    // date or plain text.
    h["photos"] = {{{"uuid", "ph1"}, {"deleted_at", true}}};
    h["references"] = {{{"uuid", "s1"}, {"deleted_at", true}}};
    pull({{"locations", {h}}});

    EXPECT_FALSE(row(database.photos(), "ph1"));
    EXPECT_FALSE(row(database.fieldSheets(), "s1"));
    EXPECT_EQ(count("SELECT count(*) FROM photo_files"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM photo_files WHERE uuid = 'other'"), 1);
}

TEST_F(SyncTablesTest, FullPullDropsWhatTheServerNoLongerSendsButKeepsLocalWork)
{
    seedHole();
    // None of the three projects is in the answer below. "p-named" survives although it is not
    // dirty, because kept local rows name it; "p-dirty" survives by its own flag; "p-gone" has
    // neither.
    exec(R"(INSERT INTO projects (uuid, data) VALUES ('p-named', '{}'), ('p-gone', '{}'), ('p-dirty', '{}'))");
    exec(R"(UPDATE projects SET dirty = 1 WHERE uuid = 'p-dirty')");
    exec(R"(INSERT INTO investigations (uuid, data, project_uuid, dirty) VALUES ('i-local', '{}', 'p-named', 1))");
    exec(R"(INSERT INTO log_records (uuid, data, record_type, location_uuid) VALUES ('r-gone', '{}', 'strata', 'h1'))");
    // The new photo is not marked dirty here; having uploaded = 0 is what saves it, since its
    // bytes exist nowhere but on this device.
    exec(R"(INSERT INTO photos (uuid, data, location_uuid, uploaded)
            VALUES ('ph-gone', '{}', 'h1', 1), ('ph-new', '{}', 'h1', 0))");
    exec(R"(INSERT INTO field_sheets (uuid, data, location_uuid, uploaded)
            VALUES ('s-gone', '{}', 'h1', 1), ('s-new', '{}', 'h1', 0))");
    exec(R"(INSERT INTO photo_files (uuid, bytes) VALUES ('ph-gone', x'01'), ('ph-new', x'02'), ('s-new', x'03'))");
    // For sections the missing server id marks a row the server has never seen; "d-gone" has one,
    // so its absence from the answer means it was removed there.
    exec(R"(INSERT INTO desktop_sections (uuid, data, project_uuid, server_id)
            VALUES ('d-gone', '{}', 'p-named', 7), ('d-new', '{}', 'p-named', NULL))");
    exec(R"(INSERT INTO dcp_tests (uuid, data, location_uuid) VALUES ('t-gone', '{}', 'h1'))");
    exec(R"(INSERT INTO jobs (uuid, data, server_id) VALUES ('j-gone', '{}', 3))");

    // The hole itself is still sent, but without records, photos, sheets or tests, so in a full
    // pull its uploaded or unchanged children go while it stays.
    pull({{"investigations", {{{"uuid", "i1"}, {"id", 10}}}}, {"locations", {hole("h1", 100)}}}, false);

    EXPECT_EQ(count("SELECT count(*) FROM jobs"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM dcp_tests"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM log_records"), 0);
    EXPECT_FALSE(row(database.photos(), "ph-gone"));
    EXPECT_TRUE(row(database.photos(), "ph-new")) << "a photo not yet uploaded survives";
    EXPECT_FALSE(row(database.fieldSheets(), "s-gone"));
    EXPECT_TRUE(row(database.fieldSheets(), "s-new"));
    EXPECT_EQ(count("SELECT count(*) FROM photo_files WHERE uuid IN ('ph-new', 's-new')"), 2);
    // Together with the line above this shows that the bytes of "ph-gone" went with its row.
    EXPECT_EQ(count("SELECT count(*) FROM photo_files"), 2);
    EXPECT_FALSE(row(database.desktopSections(), "d-gone"));
    EXPECT_TRUE(row(database.desktopSections(), "d-new"));
    EXPECT_TRUE(row(database.projects(), "p-named"));
    EXPECT_TRUE(row(database.projects(), "p-dirty"));
    EXPECT_FALSE(row(database.projects(), "p-gone"));
    EXPECT_TRUE(row(database.investigations(), "i-local"));
}

TEST_F(SyncTablesTest, PullWithoutTheHoleForgetsACleanCopyOnlyWhenFull)
{
    seedHole();
    // The change is queued while the row's dirty flag stays 0. The full pull below goes by the
    // flag: it drops the hole and orphans the change.
    queueChanges({"h1"});
    exec(R"(INSERT INTO investigations (uuid, data, server_id) VALUES ('i2', '{}', 20))");
    // An incremental answer lists what changed, so a hole missing from it is merely unchanged.
    pull({{"investigations", {{{"uuid", "i1"}, {"id", 10}}}}}, true);
    EXPECT_TRUE(row(database.locations(), "h1"));
    pull({{"investigations", {{{"uuid", "i1"}, {"id", 10}}}}}, false);
    EXPECT_FALSE(row(database.locations(), "h1"));
    EXPECT_FALSE(row(database.investigations(), "i2"));
    EXPECT_EQ(orphaned(), (std::vector<QString>{"h1"}));
}

TEST_F(SyncTablesTest, ClosedJobsAndFinalInvestigationsArePrunedAfterThirtyDays)
{
    // OLD and RECENT in the job text are replaced by dates 31 and 29 days back.
    struct Case {
        const char* job;
        bool dirtyHole;
        bool jobKept;
        bool holeKept;
    };
    // A dirty hole keeps both itself and its closed job. A recent completion outweighs an old
    // cancellation, and an unreadable completion date beside a recent cancellation does not cause
    // removal. A job with neither date is open and stays.
    const std::vector<Case> cases{
        {R"({"completed_at":"OLD"})", false, false, false},
        {R"({"completed_at":"OLD"})", true, true, true},
        {R"({"cancelled_at":"OLD"})", false, false, false},
        {R"({"completed_at":"RECENT","cancelled_at":"OLD"})", false, true, true},
        {R"({"completed_at":"soon","cancelled_at":"RECENT"})", false, true, true},
        {R"({})", false, true, true},
    };
    for (const Case& test : cases) {
        // Each case inserts the same uuids again, so the rows kept by the case before must go
        // first.
        exec("DELETE FROM jobs");
        exec("DELETE FROM investigations");
        exec("DELETE FROM locations");
        const QString job = QString::fromUtf8(test.job).replace("OLD", daysAgo(31)).replace("RECENT", daysAgo(29));
        exec(R"(INSERT INTO jobs (uuid, data, server_id) VALUES ('j1', ?, 5))", {job});
        exec(R"(INSERT INTO investigations (uuid, data, server_id, job_id) VALUES ('i1', '{}', 10, 5))");
        exec(R"(INSERT INTO locations (uuid, data, investigation_uuid, dirty) VALUES ('h1', '{}', 'i1', ?))",
             {test.dirtyHole});
        run([&](Connection& c) { tables.pruneClosedJobs(c, now); });
        EXPECT_EQ(row(database.jobs(), "j1").has_value(), test.jobKept) << test.job;
        EXPECT_EQ(row(database.locations(), "h1").has_value(), test.holeKept) << test.job;
    }

    // These investigations have no job, so their own status and last update decide. The open one
    // stays after 400 days: age alone does not prune.
    exec(R"(INSERT INTO investigations (uuid, data) VALUES ('final', ?), ('open', ?), ('recent', ?))",
         {QString(R"({"status":"final","updated_at":"%1"})").arg(daysAgo(31)),
          QString(R"({"status":"open","updated_at":"%1"})").arg(daysAgo(400)),
          QString(R"({"status":"final","updated_at":"%1"})").arg(daysAgo(29))});
    run([&](Connection& c) { tables.pruneClosedJobs(c, now); });
    EXPECT_FALSE(row(database.investigations(), "final"));
    EXPECT_TRUE(row(database.investigations(), "open"));
    EXPECT_TRUE(row(database.investigations(), "recent"));
}

TEST_F(SyncTablesTest, ClaimsOfSeenHolesAreReplacedAndExpiredOnesGo)
{
    seedHole();
    // Three holds on three holes: one on the seeded hole, one on a hole that no answer mentions,
    // and one that ran out a second ago. A NULL expiry never counts as lapsed.
    exec(R"(INSERT INTO claims (uuid, location_id, expires_at) VALUES ('c-old', 100, NULL), ('c-other', 200, NULL),
            ('c-lapsed', 300, ?))",
         {now.addSecs(-1)});
    // An answer that says nothing of claims keeps the hole's hold (one learnt from a refusal).
    pull({{"locations", {hole("h1", 100)}}});
    EXPECT_TRUE(row(database.claims(), "c-old"));
    // Claims name their hole by server id in subject_id. Now that the answer has a claims list,
    // the hold on hole 100 is replaced by what the list says, while that on hole 200, which was
    // not in the answer, is kept.
    pull({{"locations", {hole("h1", 100)}},
          {"claims", {{{"uuid", "c-new"}, {"subject_id", 100}, {"device_name", "Tablet"},
                       {"expires_at", "2026-01-01T01:00:00Z"}}}}});
    EXPECT_FALSE(row(database.claims(), "c-old"));
    EXPECT_FALSE(row(database.claims(), "c-lapsed"));
    EXPECT_TRUE(row(database.claims(), "c-other"));
    const auto claim = row(database.claims(), "c-new");
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->deviceName, "Tablet");
    // One hour after the fixed present, 3600 s.
    EXPECT_EQ(claim->expiresAt, now.addSecs(3600));
}

TEST_F(SyncTablesTest, SectionsAndDcpTestsFollowTheirOwnDeletionRules)
{
    exec(R"(INSERT INTO desktop_sections (uuid, data, project_uuid, dirty)
            VALUES ('d-dirty', '{}', 'p', 1), ('d-clean', '{}', 'p', 0))");
    exec(R"(INSERT INTO dcp_tests (uuid, data, location_uuid, dirty) VALUES ('t-dirty', '{}', 'h', 1))");
    // A version written as 2.0 is accepted as 2, since it is a whole number; a fraction such as
    // 1.5 in an id is refused in the test of malformed answers.
    pull({{"desktop_sections", {{{"uuid", "d-dirty"}, {"deleted_at", "x"}}, {{"uuid", "d-clean"}, {"deleted_at", "x"}},
                                {{"uuid", "d-new"}, {"id", 4}, {"project_uuid", "p"}, {"version", 2.0}}}},
          {"dcp_tests", {{{"uuid", "t-dirty"}, {"location_uuid", nullptr}}, {{"uuid", "t-new"}, {"location_uuid", "h"}}}}});
    // A deletion mark does not remove a dirty section, so the local work remains.
    EXPECT_TRUE(row(database.desktopSections(), "d-dirty"));
    EXPECT_FALSE(row(database.desktopSections(), "d-clean"));
    EXPECT_EQ(row(database.desktopSections(), "d-new")->version, 2);
    // A DCP test sent without a hole is removed even when dirty, unlike a section.
    EXPECT_FALSE(row(database.dcpTests(), "t-dirty"));
    EXPECT_TRUE(row(database.dcpTests(), "t-new"));
}

TEST_F(SyncTablesTest, LaboratoryResultsAreCachedPerHole)
{
    exec(R"(INSERT INTO meta (key, value) VALUES ('lab_results:a', '{}'), ('lab_results:b', '{}'),
            ('lab_results:c', '{}'), ('other', 'x'))");
    // Three keys, three outcomes: "a" has results and is overwritten, "b" comes empty and its
    // entry is deleted, "c" is not mentioned and is left as it was.
    pull({{"lab_results", {{"a", {{"S1", {{"w", 12}}}}}, {"b", Json::object()}}}}, true);
    // Compares the exact stored text, so the wrapping "samples" object and the compact form
    // without spaces are both part of what is checked.
    EXPECT_EQ(count("SELECT count(*) FROM meta WHERE key = 'lab_results:a' AND value = '{\"samples\":{\"S1\":{\"w\":12}}}'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM meta WHERE key = 'lab_results:b'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM meta WHERE key = 'lab_results:c'"), 1) << "an incremental pull keeps it";
    pull({{"lab_results", {{"a", {{"S1", 1}}}}}}, false);
    // The full pull also drops "c", leaving "a" alone; keys without the lab_results prefix are not
    // touched.
    EXPECT_EQ(count("SELECT count(*) FROM meta WHERE key LIKE 'lab_results:%'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM meta WHERE key = 'other'"), 1);
}

TEST_F(SyncTablesTest, MalformedAnswersFailAndWriteNothing)
{
    seedHole();
    // Each answer breaks one rule: a missing id, uuid or parent, a number sent as text, a
    // fractional id, a list in place of an object, or a list element that is no object. The last
    // one starts with a valid job, so it fails after there was something to write.
    const std::vector<Json> answers{
        {{"jobs", {{{"uuid", "j"}}}}},
        {{"projects", {{{"id", 1}}}}},
        {{"investigations", {{{"uuid", "i"}, {"id", "10"}}}}},
        {{"investigations", {{{"uuid", "i"}, {"id", 10}, {"geo_job_id", 1.5}}}}},
        {{"locations", {{{"uuid", "h1"}, {"id", 100}}}}},
        {{"locations", {{{"uuid", "h1"}, {"id", 100}, {"investigation_id", 10}, {"records", Json::array()}}}}},
        {{"locations", {{{"uuid", "h1"}, {"id", 100}, {"investigation_id", 10}, {"version", "3"}}}}},
        {{"claims", {{{"uuid", "c"}}}}},
        {{"desktop_sections", {{{"uuid", "d"}, {"id", 1}}}}},
        {{"dcp_tests", {{{"uuid", "t"}, {"location_uuid", 4}}}}},
        {{"jobs", {{{"uuid", "j"}, {"id", 1}}}}, {"locations", {Json::array()}}},
    };
    for (const Json& answer : answers) {
        EXPECT_ANY_THROW(pull(answer)) << answer.dump();
        // For the last answer this shows the rollback: the valid job ahead of the bad hole must
        // not stay behind.
        EXPECT_EQ(count("SELECT count(*) FROM jobs"), 0) << answer.dump();
    }
    // Some wrong shapes are tolerated: a table, a photo list or a record list that is no list is
    // treated as empty, and the hole beside it is still stored, hence 1.
    EXPECT_EQ(pull({{"jobs", "not a list"}, {"locations", {{{"uuid", "h1"}, {"id", 100}, {"investigation_id", 10},
                                                            {"photos", 5}, {"records", {{"strata", 5}}}}}}}),
              1);
}

TEST_F(SyncTablesTest, AppliedVerdictsWriteIdsAndVersionsWhereTheTableKeepsThem)
{
    exec(R"(INSERT INTO projects (uuid, data, dirty) VALUES ('p', '{}', 1))");
    exec(R"(INSERT INTO locations (uuid, data, investigation_uuid, dirty) VALUES ('h', '{}', 'i', 1))");
    exec(R"(INSERT INTO photos (uuid, data, location_uuid, dirty, uploaded) VALUES ('ph', '{"a":1}', 'h', 1, 0))");
    exec(R"(INSERT INTO log_records (uuid, data, record_type, location_uuid, dirty) VALUES ('r', '{}', 'strata', 'h', 1))");
    const auto apply = [&](const char* subject, const char* uuid, std::optional<long long> id, bool still,
                           std::optional<long long> version) {
        // `still` says whether further changes of the row are waiting; the row's dirty flag ends
        // up equal to it.
        kit::Mutation m{.subjectType = subject, .uuid = uuid};
        run([&](Connection& c) { tables.applied(c, m, id, still, version); });
    };
    apply("geo_subsurface_locations", "h", 42, false, 1);
    auto h = row(database.locations(), "h");
    EXPECT_EQ(h->serverId, 42);
    EXPECT_EQ(h->version, 1);
    EXPECT_FALSE(h->dirty);
    // Without an id in the verdict the known one stays, and the row remains dirty because another
    // change is still to be sent.
    apply("geo_subsurface_locations", "h", std::nullopt, true, std::nullopt);
    h = row(database.locations(), "h");
    EXPECT_EQ(h->serverId, 42);
    EXPECT_TRUE(h->dirty);

    apply("projects", "p", 5, false, 7);
    // The verdict carried version 7, but for projects it is not written, so the row stays at 0
    // while the server id is taken.
    EXPECT_EQ(row(database.projects(), "p")->version, 0);
    EXPECT_EQ(row(database.projects(), "p")->serverId, 5);
    apply("geo_subsurface_photos", "ph", 9, false, 2);
    const auto photo = row(database.photos(), "ph");
    EXPECT_EQ(photo->version, 2);
    // The verdict settles the photo's record, not its bytes: marking it uploaded here would let a
    // full pull drop bytes that were never sent.
    EXPECT_FALSE(photo->uploaded);
    EXPECT_EQ(photo->data, R"({"a":1})");
    apply("geo_subsurface_strata", "r", 9, false, 4);
    EXPECT_EQ(row(database.logRecords(), "r")->version, 4);
    // The row may have gone by the time its verdict arrives, so a missing uuid must pass quietly.
    EXPECT_NO_THROW(apply("geo_subsurface_strata", "missing", 1, false, 1));
}

class ConflictTest : public SyncTablesTest {
protected:
    ConflictTest()
    {
        // A dirty section at version 3 whose name appears twice, at the top and inside its
        // document, so that tests can see both being renamed in the copy.
        exec(R"(INSERT INTO desktop_sections (uuid, data, project_uuid, dirty, version, server_id)
                VALUES ('d', '{"uuid":"d","id":4,"name":"North","kind":"fence","document":{"name":"North","holes":["a"]}}',
                        'p', 1, 3, 4))");
    }
    bool resolve(const char* subject, const Json& verdict)
    {
        kit::Mutation m{.subjectType = subject, .uuid = "d"};
        // True means the conflict was settled here; false leaves it to the user's review.
        return run([&](Connection& c) { return tables.resolveConflict(c, m, verdict, queue, now); });
    }
};

TEST_F(ConflictTest, SectionConflictKeepsTheLocalWorkAsACopy)
{
    EXPECT_TRUE(resolve("desktop_sections", {{"server_record", {{"name", "Theirs"}, {"kind", "fence"},
                                                               {"document", {{"name", "Theirs"}}}}},
                                             {"server_version", 8}}));
    const auto settled = row(database.desktopSections(), "d");
    // The server's record carries no uuid or id, so those come from the local row. The merge goes
    // by top-level key: the server's document replaces the local one whole, and "holes" does not
    // survive in it.
    EXPECT_EQ(kit::decodeDocument(settled->data),
              (Json{{"uuid", "d"}, {"id", 4}, {"name", "Theirs"}, {"kind", "fence"}, {"document", {{"name", "Theirs"}}}}));
    EXPECT_EQ(settled->version, 8);
    EXPECT_FALSE(settled->dirty);

    const auto copies = run([&](Connection& c) {
        // The original is no longer dirty, so the one dirty section left is the copy.
        return database.desktopSections().select(c, Condition::equals("dirty", true));
    });
    ASSERT_EQ(copies.size(), 1u);
    const Json copy = kit::decodeDocument(copies[0].data);
    EXPECT_EQ(copy["name"], "North (copy from this computer)");
    EXPECT_EQ(copy["document"], (Json{{"name", "North (copy from this computer)"}, {"holes", {"a"}}}));
    // The copy has a uuid of its own, written in both row and document, and no server id, so the
    // server will take it as a new section.
    EXPECT_EQ(copy["uuid"], kit::toStdString(copies[0].uuid));
    EXPECT_EQ(copies[0].projectUuid, "p");
    EXPECT_FALSE(copies[0].serverId);

    // The copy reaches the server as an ordinary create under the same project; without this
    // queued change it would stay on this device.
    const auto pending = finish(queue.pending(10));
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].operation, "create");
    EXPECT_EQ(pending[0].uuid, copies[0].uuid);
    EXPECT_EQ(pending[0].parentUuid, "p");
    EXPECT_EQ(kit::decodeDocument(pending[0].attributes)["kind"], "fence");
}

TEST_F(ConflictTest, KeysMissingInTheServerCopyKeepTheLocalValue)
{
    // Neither document nor kind is sent, so both keep their local values; the whole local document
    // stays, its old name included.
    EXPECT_TRUE(resolve("desktop_sections", {{"server_record", {{"name", "Theirs"}}}}));
    const auto settled = row(database.desktopSections(), "d");
    const Json document = kit::decodeDocument(settled->data);
    EXPECT_EQ(document["name"], "Theirs");
    EXPECT_EQ(document["kind"], "fence");
    EXPECT_EQ(document["document"], (Json{{"name", "North"}, {"holes", {"a"}}}));
    EXPECT_EQ(settled->version, 3) << "no server version keeps the row's own";
}

TEST_F(ConflictTest, OtherConflictsAreLeftForReview)
{
    // Two reasons to decline: a subject other than a section, and a section verdict without the
    // server's record, which leaves nothing to settle on. Neither may write a copy or queue a
    // change.
    EXPECT_FALSE(resolve("geo_subsurface_locations", {{"server_record", Json::object()}}));
    EXPECT_FALSE(resolve("desktop_sections", {{"server_version", 3}}));
    EXPECT_EQ(count("SELECT count(*) FROM desktop_sections"), 1);
    EXPECT_TRUE(finish(queue.pending(10)).empty());
}

} // namespace
