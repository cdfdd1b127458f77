#pragma once
// The server's SQLite file: one connection shared by the request threads, one request's
// work at a time, each inside a transaction so a failed request leaves nothing half
// written. Every statement's text is fixed; values are bound.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace SQLite {
class Database;
}

namespace server {

class Database {
public:
    explicit Database(const std::filesystem::path& file);
    ~Database();

    // Runs `work` alone on the connection inside one transaction; a throw rolls it back
    // and passes on.
    void transaction(const std::function<void(SQLite::Database&)>& work);

private:
    std::mutex mutex_;
    std::unique_ptr<SQLite::Database> db_;
};

} // namespace server
