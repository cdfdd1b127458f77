#pragma once
// The server's SQLite file: one connection shared by the request threads for writing, one
// request's work at a time, each inside a savepoint of its own so a failed request leaves
// nothing half written; reads that write nothing run beside it and each other, on
// connections of their own. Every statement's text is fixed; values are bound.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace SQLite {
class Database;
}

namespace server {

// The disk, or the size the database may take, is full: nothing of the work was kept.
class StorageFull : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Database {
public:
    explicit Database(const std::filesystem::path& file);
    ~Database();

    // Runs `work` alone on the connection and returns once what it wrote is committed; a
    // throw rolls it back and passes on, as `StorageFull` when the disk is full. The works
    // of requests that came while another was being written are run one after another by
    // one of their threads and committed together: each request's own commit, and its
    // thread's turn at the connection, had become the wait of all the others under load.
    void transaction(const std::function<void(SQLite::Database&)>& work);

    // Runs `work` on a read-only connection of its own, beside other reads and the writer
    // (the file is in WAL mode), inside one transaction: it sees the database as one commit
    // left it.
    void read(const std::function<void(SQLite::Database&)>& work);

    // The folder the database file is in.
    std::filesystem::path folder() const { return file_.parent_path(); }

    // Marks the disk full; true the first time since a transaction last wrote something.
    bool noteFull() { return !full_.exchange(true); }

    // The size the write-ahead log is cut back from, within a second or so of passing it.
    static constexpr std::uintmax_t walBound = 16 * 1024 * 1024;

private:
    struct Work {
        const std::function<void(SQLite::Database&)>* run;
        std::exception_ptr failure;
        bool done = false; // under queueMutex_
    };
    // Runs the works in one transaction and commits it. Gives how many of them, from the
    // first, are settled (kept, or failed with their failure); the others it did not come
    // to, the transaction having been undone under an earlier one.
    std::size_t writeTogether(const std::vector<Work*>& works);
    void checkpointUntilClosed();
    // A commit left `pages` pages in the write-ahead log.
    void noteLogPages(int pages);

    std::atomic<bool> full_ = false;
    std::mutex queueMutex_;
    std::condition_variable written_;
    std::deque<Work*> queue_; // works waiting for the connection
    bool writing_ = false;    // a thread is running works on it
    std::atomic<bool> cutting_ = false; // writes wait while the log is cut back
    std::unique_ptr<SQLite::Database> db_;
    const std::filesystem::path file_;
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<SQLite::Database>> readers_; // idle read connections
    std::mutex checkpointMutex_;
    std::condition_variable closing_; // also told when the log is past its bound
    bool closed_ = false;
    bool logFull_ = false;
    std::int64_t pageSize_ = 4096;
    std::thread checkpointer_;
};

} // namespace server
