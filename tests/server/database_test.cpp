// The server's writes from many request threads at once, which it commits together: each
// work is kept, or undone alone when it throws, and its caller hears of it.
#include "server/database.h"

#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(DatabaseWrites, ManyThreadsWritingAtOnceEachKeepOrLoseOnlyTheirOwnWork)
{
    QTemporaryDir folder;
    server::Database database(folder.filePath(QStringLiteral("server.sqlite")).toStdString());
    database.transaction([](SQLite::Database& db) { db.exec("CREATE TABLE written (name TEXT PRIMARY KEY)"); });

    constexpr int threads = 16;
    constexpr int writes = 25;
    // Every third work throws after its insert, which must then be undone.
    auto fails = [](int thread, int write) { return (thread + write) % 3 == 0; };
    std::atomic<int> heard = 0;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            for (int w = 0; w < writes; ++w) {
                try {
                    database.transaction([&](SQLite::Database& db) {
                        SQLite::Statement insert(db, "INSERT INTO written (name) VALUES (?)");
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

} // namespace
