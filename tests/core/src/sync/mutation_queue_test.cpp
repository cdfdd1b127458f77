// The mutation queue: the merge of changes per row, folding of settled mutations,
// changes made while a mutation is being sent, and the counts that follow commits.

#include "core/src/clock.h"
#include "core/src/db/core_tables.h"
#include "core/src/db/sync_database.h"
#include "core/src/json_values.h"
#include "core/src/sync/mutation_queue.h"
#include "tests/core/src/db/wait_for.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kit;
using testing_support::finish;

namespace {

class QueueDatabase : public SyncDatabase {
public:
    explicit QueueDatabase(const QString& path)
        : SyncDatabase(path, Schema{1, [](Connection& c, int) {
                                        c.executeScript(mutationsTable().createSql().c_str());
                                        c.executeScript(metaTable().createSql().c_str());
                                    }})
    {
    }
    const std::vector<const TableInfo*>& allTables() const override
    {
        static const std::vector<const TableInfo*> tables{&mutationsTable(), &metaTable()};
        return tables;
    }
};

class MutationQueueTest : public ::testing::Test {
protected:
    void enqueue(const char* operation, const char* attributes, std::optional<long long> base = {},
                 const char* uuid = "row-1")
    {
        finish(queue.enqueue(operation, "geo_subsurface_strata", uuid, parseJson(attributes),
                              {.parentUuid = QString("hole-1"), .baseVersion = base}));
    }
    void setStatus(const QString& status)
    {
        finish(db.call([status](Connection& c) {
            c.execute(R"(UPDATE "mutations" SET "status" = ? WHERE rowid = (SELECT max(rowid) FROM "mutations"))",
                      {status});
        }));
    }
    std::vector<Mutation> all()
    {
        return finish(db.call([](Connection& c) {
            return Table<Mutation, MutationsCompanion>(mutationsTable()).select(c);
        }));
    }

    QTemporaryDir dir;
    QueueDatabase db{dir.filePath("queue.sqlite")};
    FakeClock clock;
    MutationQueue queue{db, clock};
};

struct Step {
    const char* operation;
    const char* attributes;
    std::optional<long long> base;
    const char* settleAs = nullptr; // status given to the mutation after this step
};

struct Expected {
    const char* operation;
    const char* attributes;
    std::optional<long long> base;
};

struct MergeCase {
    const char* name;
    std::vector<Step> before;
    Step change;
    std::vector<Expected> after;
    bool sameId = false; // the one mutation left keeps the first one's id and time
};

TEST_F(MutationQueueTest, MergesEachChangeIntoTheRowsQueue)
{
    const MergeCase cases[] = {
        {"update of a row with nothing queued", {}, {"update", R"({"a":1})", 3}, {{"update", R"({"a":1})", 3}}},
        {"delete of a row with nothing queued", {}, {"delete", R"({"x":1})", 4}, {{"delete", "{}", 4}}},
        {"other operations count as updates", {}, {"patch", R"({"a":1})", 2}, {{"update", R"({"a":1})", 2}}},
        {"create then update", {{"create", R"({"a":1})", {}}}, {"update", R"({"b":2})", 5},
         {{"create", R"({"a":1,"b":2})", {}}}, true},
        {"create then create", {{"create", R"({"a":1})", {}}}, {"create", R"({"a":3})", 5},
         {{"create", R"({"a":3})", {}}}, true},
        {"create then delete", {{"create", R"({"a":1})", {}}}, {"delete", "{}", {}}, {}},
        {"update then update", {{"update", R"({"a":1,"b":2})", 1}}, {"update", R"({"b":3})", {}},
         {{"update", R"({"a":1,"b":3})", 1}}, true},
        {"update then update with a version", {{"update", R"({"a":1})", 1}}, {"update", R"({"a":2})", 2},
         {{"update", R"({"a":2})", 2}}, true},
        {"update then delete", {{"update", R"({"a":1})", 1}}, {"delete", "{}", {}}, {{"delete", "{}", 1}}, true},
        {"update then delete with a version", {{"update", R"({"a":1})", 1}}, {"delete", "{}", 7},
         {{"delete", "{}", 7}}, true},
        // A row brought back after its delete is changed on the server, not deleted there.
        {"delete then update", {{"delete", "{}", 2}}, {"update", R"({"a":1})", {}}, {{"update", R"({"a":1})", 2}}, true},
        {"delete then create", {{"delete", "{}", 2}}, {"create", R"({"a":1})", 3}, {{"update", R"({"a":1})", 3}}, true},
        {"delete then delete", {{"delete", "{}", 2}}, {"delete", "{}", {}}, {{"delete", "{}", 2}}, true},
        // ... and a row the server never had is created there.
        {"create, delete, create", {{"create", R"({"a":1})", {}}, {"delete", "{}", {}}}, {"create", R"({"b":2})", {}},
         {{"create", R"({"b":2})", {}}}},
        {"refused create then delete", {{"create", R"({"a":1})", {}, "rejected_validation"}}, {"delete", "{}", {}}, {}},
        {"refused create then update", {{"create", R"({"a":1})", {}, "rejected_validation"}},
         {"update", R"({"b":2})", 9}, {{"create", R"({"a":1,"b":2})", {}}}},
        {"conflicted update then delete", {{"update", R"({"a":1})", 1, "conflict"}}, {"delete", R"({"a":2})", 5},
         {{"delete", "{}", 5}}},
        {"conflicted update then update", {{"update", R"({"a":1,"b":1})", 1, "conflict"}},
         {"update", R"({"b":2})", 6}, {{"update", R"({"a":1,"b":2})", 6}}},
        {"settled mutations fold in order", {{"update", R"({"a":1})", 1, "quarantined"}, {"update", R"({"a":2,"c":3})", 1, "orphaned"}},
         {"update", R"({"b":2})", 6}, {{"update", R"({"a":2,"c":3,"b":2})", 6}}},
        {"an unknown status folds too", {{"update", R"({"a":1})", 1, "held_by_office"}}, {"update", R"({"b":2})", 6},
         {{"update", R"({"a":1,"b":2})", 6}}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        finish(db.call([](Connection& conn) { conn.execute(R"(DELETE FROM "mutations")"); }));
        for (const Step& step : c.before) {
            enqueue(step.operation, step.attributes, step.base);
            if (step.settleAs)
                setStatus(step.settleAs);
        }
        const auto first = all();
        clock.advance(std::chrono::seconds(5));
        enqueue(c.change.operation, c.change.attributes, c.change.base);
        const auto rows = all();
        ASSERT_EQ(rows.size(), c.after.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].operation, c.after[i].operation);
            EXPECT_EQ(parseJson(toStdString(rows[i].attributes)), parseJson(c.after[i].attributes));
            EXPECT_EQ(rows[i].baseVersion, c.after[i].base);
            EXPECT_EQ(rows[i].status, "pending");
            EXPECT_EQ(rows[i].uuid, "row-1");
            EXPECT_EQ(rows[i].parentUuid, QString("hole-1"));
        }
        if (rows.size() == 1 && !first.empty()) {
            EXPECT_EQ(rows[0].clientOperationId == first[0].clientOperationId, c.sameId);
            EXPECT_EQ(rows[0].createdAt == first[0].createdAt, c.sameId);
        }
    }
}

TEST_F(MutationQueueTest, AChangeWhileTheRowsMutationIsSentIsKeptApart)
{
    enqueue("update", R"({"a":1})", 1);
    enqueue("update", R"({"a":1})", 1, "row-2");
    const auto batch = finish(queue.takeForPush(1));
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].uuid, "row-1");

    enqueue("update", R"({"b":2})", {});
    enqueue("update", R"({"c":3})", {}, "row-2"); // not in flight: merged as usual
    auto rows = all();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], batch[0]); // what the server received is what is stored
    EXPECT_EQ(rows[2].uuid, "row-1");
    EXPECT_EQ(rows[2].operation, "update");
    EXPECT_EQ(rows[2].attributes, R"({"b":2})");
    EXPECT_EQ(rows[2].baseVersion, 1);
    EXPECT_EQ(rows[1].attributes, R"({"a":1,"c":3})");

    // The server applied the sent one; the change made meanwhile is still queued.
    finish(queue.discard(batch[0].clientOperationId));
    queue.finishPush(QStringList{batch[0].clientOperationId});
    enqueue("update", R"({"d":4})", {});
    rows = all();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].attributes, R"({"b":2,"d":4})");
}

// A row's second mutation (queued behind one sent without an answer) waits for the next
// batch, which follows the first one's verdict; a refused change folded at the next edit
// reaches the row's pending mutation with it, under that mutation's own values.
TEST_F(MutationQueueTest, ABatchTakesOneMutationOfARowAndFoldsSettledOnesIntoItsNext)
{
    enqueue("update", R"({"a":1})", 1);
    auto first = finish(queue.takeForPush(500));
    finish(queue.keepUnanswered(QStringList{first[0].clientOperationId}));
    queue.finishPush(QStringList{first[0].clientOperationId});
    enqueue("update", R"({"b":2})", {});
    enqueue("update", R"({"c":3})", {}, "row-2");
    const auto batch = finish(queue.takeForPush(500));
    queue.finishPush(QStringList{batch[0].clientOperationId, batch[1].clientOperationId});
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].clientOperationId, first[0].clientOperationId);
    EXPECT_EQ(batch[1].uuid, "row-2");

    // The resent one is refused; the next edit folds it into the row's pending mutation.
    finish(db.call([id = first[0].clientOperationId](Connection& c) {
        c.execute(R"(UPDATE "mutations" SET "status" = 'conflict' WHERE "client_operation_id" = ?)", {id});
    }));
    enqueue("update", R"({"a":5,"d":4})", {});
    std::vector<Mutation> rows;
    for (const Mutation& m : all())
        if (m.uuid == "row-1")
            rows.push_back(m);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "pending");
    EXPECT_EQ(rows[0].attributes, R"({"a":5,"b":2,"d":4})");
}

// A change queued while the row's mutation was on its way, then that one refused and the
// later one held back: the next edit folds both, each older value under the newer one.
TEST_F(MutationQueueTest, FoldingKeepsTheNewerOfTwoQueuedChangesOnTop)
{
    enqueue("update", R"({"depth":21,"comment":"a"})", 1);
    auto sent = finish(queue.takeForPush(500));
    enqueue("update", R"({"depth":30})", {});
    queue.finishPush(QStringList{sent[0].clientOperationId});
    // The one sent stays pending (its answer lost, sent again later); the newer is refused.
    finish(db.call([id = sent[0].clientOperationId](Connection& c) {
        c.execute(R"(UPDATE "mutations" SET "status" = 'rejected_locked' WHERE "client_operation_id" <> ?)", {id});
    }));
    enqueue("update", R"({"comment":"b"})", {});
    const auto rows = all();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "pending");
    EXPECT_EQ(rows[0].attributes, R"({"depth":30,"comment":"b"})");
}

// A change refused after a newer one of its row was queued behind it and sent: the next
// edit, queued behind the one being sent, carries the refused change's fields with the
// newer values, not the refused ones that would overwrite them on the server.
TEST_F(MutationQueueTest, AFoldedChangeStaysUnderTheNewerOneBeingSent)
{
    for (const bool unanswered : {false, true}) {
        SCOPED_TRACE(unanswered ? "answer lost" : "in flight");
        finish(db.call([](Connection& c) { c.execute(R"(DELETE FROM "mutations")"); }));
        enqueue("update", R"({"depth":21})", 1);
        const auto first = finish(queue.takeForPush(500));
        enqueue("update", R"({"comment":"a","depth":30})", {});
        queue.finishPush(QStringList{first[0].clientOperationId});
        finish(db.call([id = first[0].clientOperationId](Connection& c) {
            c.execute(R"(UPDATE "mutations" SET "status" = 'rejected_locked' WHERE "client_operation_id" = ?)", {id});
        }));
        const auto second = finish(queue.takeForPush(500));
        ASSERT_EQ(second.size(), 1u);
        if (unanswered) {
            finish(queue.keepUnanswered(QStringList{second[0].clientOperationId}));
            queue.finishPush(QStringList{second[0].clientOperationId});
        }

        enqueue("update", R"({"comment":"b"})", {});
        const auto rows = all();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].clientOperationId, second[0].clientOperationId);
        EXPECT_EQ(rows[0].attributes, second[0].attributes);
        EXPECT_EQ(rows[1].status, "pending");
        EXPECT_EQ(parseJson(rows[1].attributes.toStdString()), parseJson(R"({"depth":30,"comment":"b"})"));
        queue.finishPush(QStringList{second[0].clientOperationId});
    }
}

// A create sent without an answer and then held back may be on the server: folding it,
// a deletion is still sent, and a change goes as an update carrying the create's values.
// One the server never got (refused) makes a deletion of nothing.
TEST_F(MutationQueueTest, AFoldedCreateTheServerMayHoldIsNotForgotten)
{
    struct Case {
        bool unanswered;
        const char* then;
        const char* operation; // of the one mutation left, or none
        const char* attributes;
    };
    for (const Case& c : {Case{true, "delete", "delete", "{}"}, Case{true, "update", "update", R"({"a":1,"b":2})"},
                          Case{false, "delete", nullptr, nullptr}, Case{false, "update", "create", R"({"a":1,"b":2})"}}) {
        SCOPED_TRACE(std::string(c.unanswered ? "unanswered " : "refused ") + c.then);
        finish(db.call([](Connection& conn) { conn.execute(R"(DELETE FROM "mutations")"); }));
        enqueue("create", R"({"a":1})");
        finish(db.call([unanswered = c.unanswered](Connection& conn) {
            conn.execute(R"(UPDATE "mutations" SET "status" = 'rejected_locked', "unanswered" = ?)", {unanswered});
        }));
        enqueue(c.then, std::string(c.then) == "delete" ? "{}" : R"({"b":2})", {});
        const auto rows = all();
        if (!c.operation) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].operation, c.operation);
        EXPECT_EQ(rows[0].attributes, c.attributes);
        EXPECT_EQ(rows[0].status, "pending");
        EXPECT_FALSE(rows[0].baseVersion);
    }
}

TEST_F(MutationQueueTest, ADeleteWhileTheCreateIsSentIsQueuedAfterIt)
{
    enqueue("create", R"({"a":1})");
    const auto batch = finish(queue.takeForPush(500));
    enqueue("update", R"({"b":2})");
    enqueue("delete", "{}");
    const auto rows = all();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], batch[0]);
    EXPECT_EQ(rows[1].operation, "delete");
    EXPECT_EQ(rows[1].attributes, "{}");
}

TEST_F(MutationQueueTest, PendingAreReadOldestFirstAndUnresolvedAreEveryOtherStatus)
{
    enqueue("update", "{}", {}, "r1");
    enqueue("update", "{}", {}, "r2"); // same second: insertion order
    clock.advance(std::chrono::milliseconds(900));
    enqueue("update", "{}", {}, "r3");
    const auto pending = finish(queue.pending(2));
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].uuid, "r1");
    EXPECT_EQ(pending[1].uuid, "r2");
    EXPECT_EQ(pending[0].createdAt, pending[1].createdAt);
    EXPECT_EQ(pending[0].attempts, 0);
    EXPECT_EQ(pending[0].result, std::nullopt);
    EXPECT_TRUE(finish(queue.hasPending("r3")));
    EXPECT_FALSE(finish(queue.hasPending("r9")));

    setStatus("some_new_verdict");
    const auto unresolved = finish(queue.unresolved());
    ASSERT_EQ(unresolved.size(), 1u);
    EXPECT_EQ(unresolved[0].uuid, "r3");
    EXPECT_FALSE(finish(queue.hasPending("r3")));
}

TEST_F(MutationQueueTest, CountsFollowCommits)
{
    std::vector<long long> pending, unresolved;
    Subscription a = queue.watchPendingCount([&](long long n) { pending.push_back(n); });
    Subscription b = queue.watchUnresolvedCount([&](long long n) { unresolved.push_back(n); });
    finish(db.ready());
    QCoreApplication::processEvents();
    enqueue("update", R"({"a":1})", {}, "r1");
    enqueue("update", R"({"a":2})", {}, "r1"); // merged: the count stays
    enqueue("update", "{}", {}, "r2");
    setStatus("orphaned");
    enqueue("update", "{}", {}, "r3");
    setStatus("not_known_here");
    finish(queue.discard(all().front().clientOperationId));
    EXPECT_EQ(pending, (std::vector<long long>{0, 1, 2, 1, 2, 1, 0}));
    EXPECT_EQ(unresolved, (std::vector<long long>{0, 1, 2}));
}

TEST_F(MutationQueueTest, AFailedEnqueueLeavesEverythingAsItWas)
{
    enqueue("update", R"({"a":1})");
    setStatus("conflict");
    finish(db.call([](Connection& c) { c.execute(R"(UPDATE "mutations" SET "attributes" = '[1]')"); }));
    const auto before = all();
    EXPECT_THROW(enqueue("update", R"({"b":2})"), Json::type_error);
    EXPECT_EQ(all(), before);
    finish(queue.discard("not-there"));
    EXPECT_EQ(all(), before);
}

TEST(Mutations, AnInsertWithTheRequiredColumnsTakesTheDefaults)
{
    QTemporaryDir dir;
    QueueDatabase db(dir.filePath("queue.sqlite"));
    MutationsCompanion row;
    row.clientOperationId = QString("op-1");
    row.subjectType = QString("projects");
    row.operation = QString("create");
    row.uuid = QString("p1");
    row.attributes = QString("{}");
    row.createdAt = QDateTime::fromMSecsSinceEpoch(1767225600900, Qt::UTC);
    const Table<Mutation, MutationsCompanion> table(mutationsTable());
    const auto read = finish(db.call([&](Connection& c) {
        table.insert(c, row);
        return table.single(c, Condition::equals("uuid", "p1"));
    }));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, "pending");
    EXPECT_EQ(read->attempts, 0);
    EXPECT_EQ(read->result, std::nullopt);
    EXPECT_EQ(read->createdAt.toMSecsSinceEpoch(), 1767225600000);
    EXPECT_EQ(read->toJson()["createdAt"], 1767225600000LL);
}

} // namespace
