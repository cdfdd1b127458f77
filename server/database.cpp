#include "server/database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

namespace server {

Database::Database(const std::filesystem::path& file)
    : db_(std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE))
    , file_(file)
{
    db_->setBusyTimeout(5000);
    db_->exec("PRAGMA journal_mode=WAL");
    db_->exec("PRAGMA foreign_keys=ON");
    db_->exec("PRAGMA synchronous=NORMAL");
    SQLite::Transaction schema(*db_);
    db_->exec(R"(
        CREATE TABLE IF NOT EXISTS users (
            uuid TEXT PRIMARY KEY,
            email TEXT NOT NULL UNIQUE,
            name TEXT NOT NULL,
            access_revoked_at INTEGER,
            created_at INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS devices (
            uuid TEXT PRIMARY KEY,
            user_uuid TEXT NOT NULL REFERENCES users(uuid),
            name TEXT NOT NULL,
            platform TEXT NOT NULL,
            os_version TEXT NOT NULL,
            app_version TEXT NOT NULL,
            updated_at INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS tokens (
            hash TEXT PRIMARY KEY,
            user_uuid TEXT NOT NULL REFERENCES users(uuid),
            device_uuid TEXT NOT NULL,
            created_at INTEGER NOT NULL,
            revoked_at INTEGER);
        -- Earlier servers kept one code per address; its codes live minutes and are dropped.
        DROP TABLE IF EXISTS email_codes;
        CREATE TABLE IF NOT EXISTS sign_in_codes (
            id INTEGER PRIMARY KEY,
            email TEXT NOT NULL,
            code_hash TEXT NOT NULL,
            expires_at INTEGER NOT NULL,
            attempts INTEGER NOT NULL DEFAULT 0);
        CREATE INDEX IF NOT EXISTS sign_in_codes_email ON sign_in_codes (email);
        CREATE TABLE IF NOT EXISTS sign_in_counts (
            scope TEXT NOT NULL,
            key TEXT NOT NULL,
            window_start INTEGER NOT NULL,
            count INTEGER NOT NULL,
            PRIMARY KEY (scope, key));
        CREATE TABLE IF NOT EXISTS authorization_codes (
            hash TEXT PRIMARY KEY,
            user_uuid TEXT NOT NULL REFERENCES users(uuid),
            challenge TEXT NOT NULL,
            expires_at INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS settings (
            key TEXT PRIMARY KEY,
            value TEXT NOT NULL);
    )");
    schema.commit();
    // Commits leave their pages in the write-ahead log, for the checkpointer.
    db_->exec("PRAGMA wal_autocheckpoint=0");
    checkpointer_ = std::thread([this] { checkpointUntilClosed(); });
}

Database::~Database()
{
    {
        const std::scoped_lock lock(checkpointMutex_);
        closed_ = true;
    }
    closing_.notify_all();
    checkpointer_.join();
}

// Every second, on a connection of its own, what the log holds goes into the file as far as
// the readers allow (a passive checkpoint: it waits for no one and no one waits for it). The
// writer did this itself on the commit that filled the log, with every other write waiting
// behind it for seconds while a busy disk flushed.
void Database::checkpointUntilClosed()
{
    std::unique_ptr<SQLite::Database> connection;
    std::unique_lock lock(checkpointMutex_);
    while (!closing_.wait_for(lock, std::chrono::seconds(1), [this] { return closed_; })) {
        lock.unlock();
        try {
            if (!connection)
                connection = std::make_unique<SQLite::Database>(file_.string(), SQLite::OPEN_READWRITE);
            connection->exec("PRAGMA wal_checkpoint(PASSIVE)");
        } catch (const SQLite::Exception&) {
            // A full disk or a busy file: tried again a second later.
        }
        lock.lock();
    }
}

void Database::transaction(const std::function<void(SQLite::Database&)>& work)
{
    const std::scoped_lock lock(mutex_);
    const int changesBefore = db_->getTotalChanges();
    try {
        SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
        work(*db_);
        transaction.commit();
    } catch (const SQLite::Exception& failure) {
        if ((failure.getErrorCode() & 0xff) == SQLITE_FULL)
            throw StorageFull(failure.what());
        throw;
    }
    if (db_->getTotalChanges() != changesBefore)
        full_ = false;
}

void Database::read(const std::function<void(SQLite::Database&)>& work)
{
    std::unique_ptr<SQLite::Database> reader;
    {
        const std::scoped_lock lock(readersMutex_);
        if (!readers_.empty()) {
            reader = std::move(readers_.back());
            readers_.pop_back();
        }
    }
    if (!reader) {
        reader = std::make_unique<SQLite::Database>(file_.string(), SQLite::OPEN_READONLY);
        reader->setBusyTimeout(5000);
    }
    {
        SQLite::Transaction snapshot(*reader, SQLite::TransactionBehavior::DEFERRED);
        work(*reader);
        snapshot.commit();
    }
    // A few are kept for the next reads; more, made while many read at once, are closed.
    const std::scoped_lock lock(readersMutex_);
    if (readers_.size() < 32)
        readers_.push_back(std::move(reader));
}

} // namespace server
