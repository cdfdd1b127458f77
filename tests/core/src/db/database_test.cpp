// The database layer: calls in order, atomic transactions, watched queries and holds on
// them, commit reports, refused files and a process killed in the middle of a
// transaction.

#include "core/src/db/database.h"
#include "core/src/db/table.h"
#include "tests/core/src/db/wait_for.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kit;

namespace {

// Takes the task as an rvalue, so a named task needs std::move and can be waited for once. The
// test thread goes on handling events until the task ends, and a failure of the task is thrown
// from here, which the EXPECT_THROW checks below rely on.
template <class T>
T wait(QCoro::Task<T>&& task)
{
    return testing_support::finish(std::move(task));
}

// The primary key on "name" lets a test provoke a refused write by adding a name twice. "other"
// gives the watch test a table outside its watched list.
const Schema itemsSchema{1, [](Connection& c, int) {
                             c.executeScript(R"(CREATE TABLE "items" ("name" TEXT NOT NULL PRIMARY KEY);
                                               CREATE TABLE "other" ("name" TEXT NOT NULL))");
                         }};

// Sorted by name, so expected lists are in alphabetical and not insertion order: "kept" added
// before "b" reads back as {"b", "kept"}. Its signature lets it be handed directly to call() and
// watch().
std::vector<QString> names(Connection& c)
{
    std::vector<QString> out;
    c.query(R"(SELECT "name" FROM "items" ORDER BY "name")", {}, [&](const SqlRow& row) { out.push_back(row.text("name")); });
    return out;
}

// A plain INSERT with no conflict clause: a name already in the table breaks the primary key and
// surfaces as DatabaseError.
void addItem(Connection& c, const QString& name) { c.execute(R"(INSERT INTO "items" ("name") VALUES (?))", {name}); }

// GoogleTest builds a new fixture for each test, so each has its own folder and starts without a
// file. The databases are locals of the test bodies and are gone before dir removes the folder.
class DatabaseTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("test.sqlite"); }
    QTemporaryDir dir;
};

TEST_F(DatabaseTest, CallsRunInOrderAndGiveTheirResults)
{
    Database db(path(), itemsSchema);
    // Filled on the worker without a lock: the two calls run one after the other, and the test
    // reads it after waiting for both.
    std::vector<int> order;
    auto first = db.call([&](Connection& c) { addItem(c, "a"); order.push_back(1); });
    auto second = db.call([&](Connection& c) { order.push_back(2); return names(c); });
    wait(std::move(first));
    EXPECT_EQ(wait(std::move(second)), std::vector<QString>{"a"});
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // The settings are read through the connection itself. foreign_keys and synchronous belong to
    // a connection and not to the file, so they hold because the database sets them when it opens;
    // 1 for synchronous is SQLite's NORMAL.
    EXPECT_EQ(wait(db.call([](Connection& c) { return c.queryValue("PRAGMA journal_mode"); })), SqlValue("wal"));
    EXPECT_EQ(wait(db.call([](Connection& c) { return c.queryValue("PRAGMA foreign_keys"); })), SqlValue(1));
    EXPECT_EQ(wait(db.call([](Connection& c) { return c.queryValue("PRAGMA synchronous"); })), SqlValue(1));
}


// An owner about to go waits for its queued work, which reads what it owns, to have run;
// the database goes on taking work after.
TEST_F(DatabaseTest, WaitingForQueuedWorkReturnsOnceItHasRun)
{
    Database db(path(), itemsSchema);
    std::atomic<int> ran = 0;
    // The sleep keeps this call unfinished when waitForQueuedWork() is entered. Without it the
    // work could be over already and the test would pass even if nothing waited.
    auto slow = db.call([&](Connection& c) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        addItem(c, "a");
        ++ran;
    });
    auto next = db.call([&](Connection&) { ++ran; });
    // Neither task is waited for before the count is checked, so a count of 2 can come from this
    // call alone having blocked until both had run.
    db.waitForQueuedWork();
    EXPECT_EQ(ran.load(), 2);
    wait(std::move(slow));
    wait(std::move(next));
    EXPECT_EQ(wait(db.call([](Connection& c) { return names(c); })), std::vector<QString>{"a"});
}
TEST_F(DatabaseTest, AFailedTransactionRollsBackAllOfItAndReachesTheCaller)
{
    Database db(path(), itemsSchema);
    wait(db.call([](Connection& c) { addItem(c, "kept"); }));
    std::vector<QStringList> commits;
    // Registered after "kept" is committed, so that commit is not among the reports counted at the
    // end. The list is declared first because the listener writes to it and must go before it.
    Subscription listening = db.onCommit([&](const QStringList& tables) { commits.push_back(tables); });

    // The nested transaction around "inner" ends normally before the second "kept" fails, yet
    // "inner" must vanish too: finishing a nested part makes nothing permanent until the outer
    // transaction commits.
    EXPECT_THROW(wait(db.transaction([](Connection& c) {
                     addItem(c, "lost");
                     c.transaction([&] { addItem(c, "inner"); });
                     addItem(c, "kept"); // the primary key refuses it
                 })),
                 DatabaseError);
    EXPECT_EQ(wait(db.call(names)), std::vector<QString>{"kept"});

    // A failure inside a nested transaction undoes only that part.
    wait(db.transaction([](Connection& c) {
        // "b" belongs to the outer transaction and "c" to the nested one. The exception is caught
        // inside the outer body, so the outer transaction still commits and leaves "b" beside
        // "kept".
        addItem(c, "b");
        try {
            c.transaction([&] {
                addItem(c, "c");
                throw std::runtime_error("no");
            });
        } catch (const std::runtime_error&) {
        }
    }));
    EXPECT_EQ(wait(db.call(names)), (std::vector<QString>{"b", "kept"}));
    // One report for two transactions: the one that rolled back gives none, and the second gives
    // one for its outer commit, naming the table it wrote.
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0], QStringList{"items"});
}

TEST_F(DatabaseTest, WatchedQueriesRunAgainAfterCommitsToTheirTablesAndEmitOnlyChanges)
{
    Database db(path(), itemsSchema);
    std::vector<std::vector<QString>> seen;
    // Held through a pointer so that the watch can be ended in the middle of the test by reset().
    auto watching = std::make_unique<Subscription>(db.watch<std::vector<QString>>(
        {"items"}, names, [&](const std::vector<QString>& rows) { seen.push_back(rows); }));
    wait(db.ready());
    // Handles events still queued on this thread, so that a first result waiting among them is in
    // seen before the count.
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 1u); // at once, empty
    EXPECT_TRUE(seen[0].empty());

    wait(db.transaction([](Connection& c) { addItem(c, "a"); }));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::vector<QString>{"a"});

    // Two ways to stay silent: "other" is not a watched table, and the UPDATE commits to "items"
    // but leaves its rows at {"a"}, equal to the last result emitted.
    wait(db.call([](Connection& c) { c.execute(R"(INSERT INTO "other" ("name") VALUES ('x'))"); }));
    wait(db.call([](Connection& c) { c.execute(R"(UPDATE "items" SET "name" = "name")"); })); // same rows
    EXPECT_EQ(seen.size(), 2u);

    wait(db.call([](Connection& c) { c.execute(R"(DELETE FROM "items")"); }));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[2].empty());

    watching.reset();
    // This would change the watched rows from none to {"b"}, so an unchanged count shows that the
    // watch has ended.
    wait(db.call([](Connection& c) { addItem(c, "b"); }));
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(DatabaseTest, AnEndedWatchRunsNoQueryOnceItsEndReturns)
{
    // The query reads an object of its owner, which goes as soon as the watch ends: the
    // end waits for a query under way and no query runs after it.
    Database db(path(), itemsSchema);
    wait(db.ready());
    // The query writes through a raw pointer to this vector, which dangles once owned is reset. A
    // run after that point would write to freed memory.
    auto owned = std::make_unique<std::vector<QString>>();
    std::atomic<int> runs = 0;
    std::atomic<bool> inQuery = false, release = false;
    auto watching = std::make_unique<Subscription>(db.watch<std::vector<QString>>(
        {"items"},
        [&, owner = owned.get()](Connection& c) {
            // Run 1 is the watch's first and passes straight through. Run 2, caused by the insert
            // below, stops here until release is set, which holds the query open while the watch
            // is being ended.
            if (++runs == 2) {
                inQuery = true;
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            *owner = names(c);
            inQuery = false;
            return *owner;
        },
        [](const std::vector<QString>&) {}));
    // Not waited for yet: the query that follows this write blocks until release is set further
    // down, so waiting here could hang.
    auto adding = db.call([](Connection& c) { addItem(c, "a"); });
    // Goes on once run 2 is inside the query, so that the reset below meets a query under way and
    // not one still to start.
    while (!inQuery)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The release has to come from another thread, since reset() blocks this one until the query
    // is over. The 50 ms give reset() time to begin while the query is still held.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    watching.reset();
    // False straight after the reset shows that ending the watch waited for the run under way, and
    // did not merely stop later ones.
    EXPECT_FALSE(inQuery);
    owned.reset();
    releaser.join();
    wait(std::move(adding));
    // A commit to the watched table after the end: runs staying at 2 shows that it started no
    // query.
    wait(db.call([](Connection& c) { addItem(c, "b"); }));
    EXPECT_EQ(runs, 2);
}

TEST_F(DatabaseTest, HeldWatchersRunOnceWhenTheLastHoldGoes)
{
    Database db(path(), itemsSchema);
    std::vector<std::vector<QString>> seen;
    int commits = 0;
    auto watching = db.watch<std::vector<QString>>({"items"}, names,
                                                   [&](const std::vector<QString>& rows) { seen.push_back(rows); });
    auto listening = db.onCommit([&](const QStringList&) { ++commits; });
    wait(db.ready());
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 1u);

    // Two overlapping holds. Dropping the inner one must not release the watchers while the outer
    // is in place, which the write of "d" checks.
    auto outer = std::make_unique<Subscription>(db.holdWatchers());
    auto inner = std::make_unique<Subscription>(db.holdWatchers());
    for (const char* name : {"a", "b", "c"})
        wait(db.transaction([name](Connection& c) { addItem(c, name); }));
    inner.reset();
    wait(db.call([](Connection& c) { addItem(c, "d"); }));
    EXPECT_EQ(seen.size(), 1u) << "held while any hold is in place";
    EXPECT_EQ(commits, 4) << "commit listeners still hear of each commit";

    outer.reset();
    // Dropping a hold gives no task to wait for, so this wait turns the event loop until the run
    // that was held back has delivered its rows.
    wait(db.ready());
    ASSERT_EQ(seen.size(), 2u) << "one run for all the held commits";
    EXPECT_EQ(seen[1], (std::vector<QString>{"a", "b", "c", "d"}));
    wait(db.call([](Connection& c) { addItem(c, "e"); }));
    EXPECT_EQ(seen.size(), 3u) << "watching as before once released";
}

TEST_F(DatabaseTest, ABurstOfQueuedWritesRunsEachWatchedQueryOnce)
{
    Database db(path(), itemsSchema);
    std::atomic<int> runs = 0;
    std::vector<std::vector<QString>> seen;
    auto watching = db.watch<std::vector<QString>>(
        {"items"}, [&runs](Connection& c) { ++runs; return names(c); },
        [&](const std::vector<QString>& rows) { seen.push_back(rows); });
    wait(db.ready());
    QCoreApplication::processEvents();
    ASSERT_EQ(runs, 1);

    // The worker is kept busy while the writes queue up behind it.
    std::atomic<bool> release = false;
    auto blocking = db.call([&release](Connection&) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // The tasks are kept so that each write can be waited for and its failure seen. The loop value
    // is captured by copy because the lambdas run after the loop has moved on.
    std::vector<QCoro::Task<void>> writes;
    for (int i = 0; i < 40; ++i)
        writes.push_back(db.call([i](Connection& c) { addItem(c, QString::number(i)); }));
    // Set after the last of the 40 writes is queued. If the worker were let go earlier, it could
    // empty the queue between two writes and run the query more than once.
    release = true;
    wait(std::move(blocking));
    for (auto& write : writes)
        wait(std::move(write));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2) << "one run after the last write of the burst";
    // The first result is the empty table and the second holds the 40 rows, with no partial state
    // between them.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].size(), 40u);

    // A write on its own is seen by the time its caller resumes.
    wait(db.call([](Connection& c) { addItem(c, "alone"); }));
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(DatabaseTest, AFileThatIsNotADatabaseIsRefusedAndLeftAsItIs)
{
    // The file must not be empty, since SQLite takes an empty file for a new database. This text
    // lacks SQLite's header string.
    QByteArray content("This is a text file, not a database.\n");
    content.append(QByteArray(4096, 'x'));
    {
        // The scope closes the file, so its content is flushed before the database opens it.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    {
        Database db(path(), itemsSchema);
        try {
            wait(db.ready());
            FAIL() << "opened";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), "Cannot open " + path() + ": the file is not an SQLite database.");
        }
        // The refusal lasts beyond ready(): a later call on the same object fails too, and does
        // not run on a half-open file.
        EXPECT_THROW(wait(db.call(names)), DatabaseError);
    }
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
    // A "-wal" file beside it would show that the database had begun to use the file in WAL mode
    // before refusing it.
    EXPECT_FALSE(QFile::exists(path() + "-wal"));
}

TEST_F(DatabaseTest, AFileOfANewerSchemaIsRefusedAndLeftAsItIs)
{
    {
        // The scope ends the database before the bytes are read. SQLite moves the WAL into the
        // main file when its last connection closes, so the copy taken below holds the row and the
        // version.
        Database db(path(), itemsSchema);
        wait(db.call([](Connection& c) {
            addItem(c, "a");
            c.setUserVersion(5);
        }));
    }
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    // Closed so that the same QFile can be opened again below and read from its start.
    file.close();
    {
        Database db(path(), itemsSchema);
        try {
            wait(db.ready());
            FAIL() << "opened";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      "Cannot open " + path() +
                          ": the database was made by a newer version of the program (schema version 5; this version "
                          "knows up to 1).");
        }
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(DatabaseTest, AnUpgradeThatFailsLeavesTheFileAtItsVersion)
{
    {
        Database db(path(), itemsSchema);
        wait(db.call([](Connection& c) { addItem(c, "a"); }));
    }
    // Version 2 makes the upgrade step run on a file at version 1. The step creates a table before
    // it throws, so there is a change to undo.
    const Schema broken{2, [](Connection& c, int) {
                            c.executeScript(R"(CREATE TABLE "third" ("x" TEXT))");
                            throw DatabaseError("upgrade failed");
                        }};
    {
        Database db(path(), broken);
        EXPECT_THROW(wait(db.ready()), DatabaseError);
    }
    // Opening with the version 1 schema is a check in itself: had the failed upgrade left the file
    // at 2, it would be refused as newer.
    Database db(path(), itemsSchema);
    EXPECT_EQ(wait(db.call([](Connection& c) { return c.userVersion(); })), 1);
    EXPECT_EQ(wait(db.call(names)), std::vector<QString>{"a"});
    EXPECT_FALSE(wait(db.call([](Connection& c) {
        return c.queryValue(R"(SELECT 1 FROM sqlite_master WHERE name = 'third')").has_value();
    })));
}

// A child process opens the file, starts a transaction, writes, and is killed with
// SIGKILL before it commits. The file must hold what it held before and open again.
TEST_F(DatabaseTest, AProcessKilledInTheMiddleOfATransactionLeavesTheFileAsItWas)
{
    {
        Database db(path(), itemsSchema);
        wait(db.call([](Connection& c) { addItem(c, "before"); }));
    } // the worker thread has ended: the process is single-threaded again for fork()

    // The child sends one byte through this pipe once its writes are done and its transaction is
    // still open, so the kill does not depend on timing.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        // Made with new and not deleted: the child must not unwind into its copy of the test
        // runner, so it sleeps in the loop below until the signal ends it.
        auto* db = new Database(path(), itemsSchema);
        auto task = db->transaction([&](Connection& c) {
            // Many inserts and the deletion of "before": if part of the transaction survived,
            // either an extra row or the missing old one would show it.
            for (int i = 0; i < 2000; ++i)
                addItem(c, QStringLiteral("during-%1").arg(i));
            c.execute(R"(DELETE FROM "items" WHERE "name" = 'before')");
            const char byte = 1;
            // Sent from inside the transaction body, so the commit cannot have begun. _exit()
            // leaves without running the exit handlers copied from the parent.
            if (write(ready[1], &byte, 1) != 1)
                _exit(3);
            for (;;)
                pause();
        });
        for (;;)
            pause();
    }
    // With the parent's copy of the write end closed, a child that dies early makes read() return
    // 0 and fail the test, where it would otherwise block for good.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Waits until the child is gone, and its file locks with it, before the file is opened again.
    // WIFSIGNALED tells the kill from an exit through _exit(3).
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    Database db(path(), itemsSchema);
    EXPECT_EQ(wait(db.call(names)), std::vector<QString>{"before"});
    EXPECT_EQ(wait(db.call([](Connection& c) { return c.queryValue("PRAGMA integrity_check"); })), SqlValue("ok"));
    // Reading back the old row is not enough: a write shows that no lock or unfinished transaction
    // of the child blocks the file.
    wait(db.call([](Connection& c) { addItem(c, "after"); }));
    EXPECT_EQ(wait(db.call(names)), (std::vector<QString>{"after", "before"}));
}

TEST_F(DatabaseTest, TablesCheckWriteRecordsAndBindConditions)
{
    // The columns cover the cases validation tells apart: "label" may be NULL, "count" is not
    // nullable but has a default, "uuid" and "weight" have neither. Being static, the table is
    // usable in the schema lambda without a capture.
    static const TableInfo things{"things",
                                  {{"uuid", "uuid", "TEXT"},
                                   {"label", "label", "TEXT", true},
                                   {"count", "count", "INTEGER", false, "0"},
                                   {"weight", "weight", "INTEGER"}}};
    Database db(path(), Schema{1, [](Connection& c, int) { c.executeScript(things.createSql().c_str()); }});
    // Leaves out "count" so that its default of 0 fills it. A label of nullopt is written as NULL.
    const auto set = [](const char* uuid, std::optional<QString> label) {
        Assignments out;
        out.push_back({"uuid", uuid});
        out.push_back({"label", label});
        out.push_back({"weight", 3});
        return out;
    };
    wait(db.call([&](Connection& c) {
        insertRow(c, things, set("u1", "it's; DROP TABLE things"));
        insertRow(c, things, set("u2", std::nullopt));
    }));
    const auto labels = [&](const Condition& where) {
        return wait(db.call([&](Connection& c) {
            std::vector<QString> out;
            selectRows(c, things, where, [&](const SqlRow& r) { out.push_back(r.optionalText("label").value_or("-")); });
            return out;
        }));
    };
    EXPECT_EQ(labels(Condition::equals("label", "it's; DROP TABLE things")), std::vector<QString>{"it's; DROP TABLE things"});
    // In SQL, "=" with NULL matches no row, so finding u2 shows that an empty value is turned into
    // a test for NULL.
    EXPECT_EQ(labels(Condition::equals("label", SqlValue())), std::vector<QString>{"-"});
    EXPECT_EQ(labels(Condition::equals("uuid", "u1") || Condition::equals("uuid", "u2")).size(), 2u);
    // u1 exists but its count is the default 0, so the two conditions joined match nothing.
    EXPECT_TRUE(labels(Condition::equals("uuid", "u1") && Condition::equals("count", 1)).empty());
    EXPECT_THROW(labels(Condition::equals("nope", 1)), DatabaseError);

    // With true, as for an insert, missing columns are refused as well. "count" is refused
    // although it has a default, because a default fills a column left out and not one given NULL.
    // The refusals follow the table's column order.
    const auto refused = validateIntegrity(things, {{"label", "x"}, {"count", SqlValue()}}, true);
    EXPECT_EQ(refused, (std::vector<InvalidField>{{"uuid", "a required value is missing"},
                                                  {"count", "the column is not nullable"},
                                                  {"weight", "a required value is missing"}}));
    // With false, as for an update, a record may name just the columns it changes.
    EXPECT_TRUE(validateIntegrity(things, {{"count", 2}}, false).empty());
    try {
        // insertRow makes the same check itself and reports the refused fields in one message.
        // "count" is left out here and not listed, since its default covers it.
        wait(db.call([&](Connection& c) { insertRow(c, things, {{"label", "x"}}); }));
        FAIL() << "inserted";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Invalid data: uuid: a required value is missing; weight: a required value is missing");
    }
}

} // namespace
