// The server's writes from many request threads at once, which it commits together: each
// work is kept, or undone alone when it throws, and its caller hears of it; what it answered
// as kept is there after its process is killed.
#include "server/database.h"
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/local_server.h"

#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks server::Database at two levels. The first two tests drive one Database object from
// several threads through transaction and read, and compare the table or the log file with what
// the threads did. The last starts a real server process, pushes holes to it over HTTP, ends it
// with SIGKILL, restarts it and pulls. Each test joins its worker threads before the final checks,
// so what they gathered is complete and can be read without a lock.
TEST(DatabaseWrites, ManyThreadsWritingAtOnceEachKeepOrLoseOnlyTheirOwnWork)
{
    QTemporaryDir folder;
    server::Database database(folder.filePath(QStringLiteral("server.sqlite")).toStdString());
    database.transaction([](SQLite::Database& db) { db.exec("CREATE TABLE written (name TEXT PRIMARY KEY)"); });

    constexpr int threads = 16;
    constexpr int writes = 25;
    // Every third work throws after its insert, which must then be undone.
    auto fails = [](int thread, int write) { return (thread + write) % 3 == 0; };
    // Raised by 16 threads, so it must be atomic. SQLite::Exception derives from
    // std::runtime_error as well, so a work that SQLite refused but that should have been kept
    // would push this above the expected count.
    std::atomic<int> heard = 0;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            for (int w = 0; w < writes; ++w) {
                try {
                    database.transaction([&](SQLite::Database& db) {
                        SQLite::Statement insert(db, "INSERT INTO written (name) VALUES (?)");
                        // A name such as "3/7" belongs to one thread and one write, so the primary
                        // key adds no failures of its own.
                        insert.bind(1, std::to_string(t) + "/" + std::to_string(w));
                        insert.exec();
                        if (fails(t, w))
                            throw std::runtime_error("refused");
                    });
                } catch (const std::runtime_error&) {
                    ++heard;
                }
            }
        });
    for (auto& writer : writers)
        writer.join();

    std::set<std::string> expected;
    int failing = 0;
    for (int t = 0; t < threads; ++t)
        for (int w = 0; w < writes; ++w) {
            // The same rule the writers used. Of the 16 * 25 = 400 works it picks 134, so 266
            // names must remain; a rollback that took a neighbour's insert with it would leave
            // fewer.
            if (fails(t, w))
                ++failing;
            else
                expected.insert(std::to_string(t) + "/" + std::to_string(w));
        }
    std::set<std::string> kept;
    database.read([&](SQLite::Database& db) {
        SQLite::Statement rows(db, "SELECT name FROM written");
        while (rows.executeStep())
            kept.insert(rows.getColumn(0).getString());
    });
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(heard.load(), failing);
}

// Under writes and readers that never stop, some reader always holds the write-ahead log's
// end: the log is still cut back once past its bound, and emptied once the writes end.
TEST(DatabaseWrites, TheWriteAheadLogIsCutBackUnderLoadAndEmptiedWhenItEnds)
{
    QTemporaryDir folder;
    const std::string file = folder.filePath(QStringLiteral("server.sqlite")).toStdString();
    const std::filesystem::path wal = file + "-wal";
    server::Database database(file);
    database.transaction([](SQLite::Database& db) { db.exec("CREATE TABLE pieces (bytes BLOB)"); });
    // The error_code overload does not throw, so a log file that does not exist counts as 0 bytes,
    // the same as an emptied one.
    const auto walSize = [&] {
        std::error_code none;
        const std::uintmax_t size = std::filesystem::file_size(wal, none);
        return none ? 0 : size;
    };
    std::atomic<bool> loading = true;
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back([&] {
            while (loading)
                database.read([](SQLite::Database& db) { SQLite::Statement(db, "SELECT COUNT(*) FROM pieces").executeStep(); });
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::uintmax_t largest = 0;
    bool cutUnderLoad = false;
    while (!cutUnderLoad && std::chrono::steady_clock::now() < deadline) {
        database.transaction([](SQLite::Database& db) { db.exec("INSERT INTO pieces VALUES (randomblob(65536))"); });
        const std::uintmax_t size = walSize();
        // The log counts as cut once it has been past walBound and is then found at less than half
        // its peak: after a peak of 10 MB, a size under 5 MB. The half keeps a small change in
        // size from passing for a cut.
        cutUnderLoad = largest > server::Database::walBound && size < largest / 2;
        largest = std::max(largest, size);
    }
    // Must come before the joins, as the readers loop until this turns false.
    loading = false;
    for (auto& reader : readers)
        reader.join();
    EXPECT_TRUE(cutUnderLoad) << "the log reached " << largest << " bytes and was never cut back";
    EXPECT_LT(largest, 4 * server::Database::walBound);
    // The log may be emptied some time after the last write, so its size is polled every 20 ms,
    // until at most 20 seconds past the first deadline.
    while (walSize() > 0 && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(walSize(), 0u) << "the log of an idle database is emptied";
}

TEST(DatabaseWrites, PushesAnsweredWhileOthersWereWrittenSurviveTheServerKilled)
{
    testing_support::LocalServer server;
    const std::string token = testing_support::signInDevice(server, "kill@example.com", "3f0c2b1a-9e8d-4c7b-a6f5-e4d3c2b1a090", "Rig");
    ASSERT_FALSE(token.empty());
    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&, c] {
            // Pushes until the server is gone.
            for (int p = 0;; ++p) {
                const std::string hole = "kill-" + std::to_string(c) + "-" + std::to_string(p);
                if (!testing_support::pushHole(server, token, hole))
                    return;
                // Reached only after the push was answered, so the set holds no hole whose answer
                // was lost in the kill. The lock is shared with loaded, which reads the size while
                // clients insert.
                const std::scoped_lock lock(mutex);
                acknowledged.insert(hole);
            }
        });
    // Killed in the middle of the load, once 64 pushes have been answered.
    const auto loaded = [&] {
        const std::scoped_lock lock(mutex);
        return acknowledged.size() >= 64;
    };
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !loaded() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(static_cast<pid_t>(server.processId()), SIGKILL);
    for (auto& client : clients)
        client.join();
    // More than 8 answers from 8 clients means that at least one client was answered twice. It
    // guards against a slow run that reached the deadline with almost nothing to check.
    ASSERT_GT(acknowledged.size(), 8u);

    server.restart();
    auto client = testing_support::clientOf(server);
    // The token was issued before the kill, so the sign-in has to survive it as well.
    const auto pulled = client->Get("/api/v1/sync/pull", { { "Authorization", "Bearer " + token } });
    ASSERT_TRUE(pulled && pulled->status == 200);
    const auto answer = nlohmann::json::parse(pulled->body);
    std::set<std::string> held;
    for (const auto& hole : answer.at("locations"))
        held.insert(hole.value("uuid", ""));
    // Checked in one direction only: a hole may be held though its answer never arrived, since the
    // kill can fall between the commit and the answer.
    for (const std::string& hole : acknowledged)
        EXPECT_TRUE(held.count(hole)) << hole << " was answered as kept and is lost";
}

} // namespace
