#include "server/database.h"

#include "server/input_limits.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <utility>

namespace server {

namespace {

// SQLite counts the memory it takes under one mutex for the whole process, which every
// request thread's allocations then waited on; the server reads no such count. It can only
// be turned off before SQLite starts (a process that started it already keeps counting).
std::unique_ptr<SQLite::Database> openWriter(const std::filesystem::path& file)
{
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    return std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
}

// A full disk, met by SQLite, as the server's own failure.
std::exception_ptr storageFullOr(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SQLite::Exception& error) {
        if ((error.getErrorCode() & 0xff) == SQLITE_FULL)
            return std::make_exception_ptr(StorageFull(error.what()));
    } catch (...) {
    }
    return failure;
}

} // namespace

Database::Database(const std::filesystem::path& file)
    : db_(openWriter(file))
    , file_(file)
{
    db_->setBusyTimeout(5000);
    db_->exec("PRAGMA journal_mode=WAL");
    db_->exec("PRAGMA foreign_keys=ON");
    db_->exec("PRAGMA synchronous=NORMAL");
    SQLite::Transaction schema(*db_);
    // Earlier servers counted sign-in events over fixed windows, also per client address;
    // those counts are dropped, which also ends the hour they locked everyone out for.
    if (SQLite::Statement(*db_, "SELECT 1 FROM pragma_table_info('sign_in_counts') WHERE name = 'window_start'").executeStep())
        db_->exec("DROP TABLE sign_in_counts");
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
            attempts INTEGER NOT NULL DEFAULT 0,
            attempt_hash TEXT);
        CREATE INDEX IF NOT EXISTS sign_in_codes_email ON sign_in_codes (email);
        CREATE TABLE IF NOT EXISTS sign_in_counts (
            scope TEXT NOT NULL,
            key TEXT NOT NULL,
            count INTEGER NOT NULL,
            last_at INTEGER NOT NULL,
            forget_at INTEGER NOT NULL DEFAULT 0,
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
    // Earlier servers bound codes to no device and found the forgotten counts by reading
    // every count; their codes are checked as before, their counts forgotten on time.
    if (!SQLite::Statement(*db_, "SELECT 1 FROM pragma_table_info('sign_in_codes') WHERE name = 'attempt_hash'").executeStep())
        db_->exec("ALTER TABLE sign_in_codes ADD COLUMN attempt_hash TEXT");
    if (!SQLite::Statement(*db_, "SELECT 1 FROM pragma_table_info('sign_in_counts') WHERE name = 'forget_at'").executeStep()) {
        db_->exec("ALTER TABLE sign_in_counts ADD COLUMN forget_at INTEGER NOT NULL DEFAULT 0");
        SQLite::Statement forgetting(*db_, "UPDATE sign_in_counts SET forget_at = last_at + count * ?");
        forgetting.bind(1, static_cast<int64_t>(signInCountLeak));
        forgetting.exec();
    }
    db_->exec("CREATE INDEX IF NOT EXISTS sign_in_codes_expiry ON sign_in_codes (expires_at)");
    db_->exec("CREATE INDEX IF NOT EXISTS sign_in_counts_forgotten ON sign_in_counts (forget_at)");
    schema.commit();
    // Commits leave their pages in the write-ahead log, for the checkpointer, which the
    // commit that takes the log past its bound wakes at once.
    db_->exec("PRAGMA wal_autocheckpoint=0");
    {
        SQLite::Statement size(*db_, "PRAGMA page_size");
        size.executeStep();
        pageSize_ = size.getColumn(0).getInt64();
    }
    sqlite3_wal_hook(
        db_->getHandle(),
        [](void* self, sqlite3*, const char*, int pages) {
            static_cast<Database*>(self)->noteLogPages(pages);
            return SQLITE_OK;
        },
        this);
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
// Under a steady load some reader always holds the log's end, so the log would only grow:
// once it passes `walBound`, and once it stops growing (the load has ended), the checkpoint
// waits for the readers, up to a second, and empties the log and cuts its file to nothing.
void Database::checkpointUntilClosed()
{
    std::unique_ptr<SQLite::Database> connection;
    const std::filesystem::path wal = file_.string() + "-wal";
    std::uintmax_t lastSize = 0;
    std::unique_lock lock(checkpointMutex_);
    for (;;) {
        closing_.wait_for(lock, std::chrono::seconds(1), [this] { return closed_ || logFull_; });
        if (closed_)
            return;
        const bool full = std::exchange(logFull_, false);
        lock.unlock();
        try {
            if (!connection) {
                connection = std::make_unique<SQLite::Database>(file_.string(), SQLite::OPEN_READWRITE);
                connection->setBusyTimeout(1000);
            }
            std::error_code unknown;
            const std::uintmax_t size = std::filesystem::file_size(wal, unknown);
            const bool cut = full || (!unknown && size > 0 && (size > walBound || size == lastSize));
            connection->exec(cut ? "PRAGMA wal_checkpoint(TRUNCATE)" : "PRAGMA wal_checkpoint(PASSIVE)");
            lastSize = unknown ? 0 : size;
        } catch (const SQLite::Exception&) {
            // A full disk or a busy file: tried again a second later.
        }
        if (full) {
            {
                const std::scoped_lock writers(queueMutex_);
                cutting_ = false;
            }
            written_.notify_all();
        }
        lock.lock();
    }
}

void Database::noteLogPages(int pages)
{
    if (static_cast<std::uintmax_t>(pages) * static_cast<std::uintmax_t>(pageSize_) <= walBound)
        return;
    // The next writes wait for the cut, which would otherwise wait for a gap between them.
    cutting_ = true;
    {
        const std::scoped_lock lock(checkpointMutex_);
        logFull_ = true;
    }
    closing_.notify_all();
}

void Database::transaction(const std::function<void(SQLite::Database&)>& work)
{
    Work mine { &work, {}, false };
    std::unique_lock lock(queueMutex_);
    queue_.push_back(&mine);
    while (!mine.done) {
        if (writing_ || cutting_) {
            written_.wait(lock);
            continue;
        }
        // The connection is free: this thread writes every work waiting, its own among them.
        writing_ = true;
        std::vector<Work*> works(queue_.begin(), queue_.end());
        queue_.clear();
        lock.unlock();
        const std::size_t settled = writeTogether(works);
        lock.lock();
        for (std::size_t i = 0; i < settled; ++i)
            works[i]->done = true;
        queue_.insert(queue_.begin(), works.begin() + static_cast<std::ptrdiff_t>(settled), works.end());
        writing_ = false;
        written_.notify_all();
    }
    if (mine.failure)
        std::rethrow_exception(mine.failure);
}

std::size_t Database::writeTogether(const std::vector<Work*>& works)
{
    SQLite::Database& db = *db_;
    const int changesBefore = db.getTotalChanges();
    std::size_t next = 0;
    bool undoneUnderWork = false;
    try {
        db.exec("BEGIN IMMEDIATE");
        for (; next < works.size(); ++next) {
            Work& work = *works[next];
            db.exec("SAVEPOINT work");
            try {
                (*work.run)(db);
                db.exec("RELEASE work");
            } catch (...) {
                work.failure = storageFullOr(std::current_exception());
                // Some failures (a full disk among them) undo the whole transaction: the
                // works before are lost with it, the ones after wait for the next.
                undoneUnderWork = sqlite3_get_autocommit(db.getHandle()) != 0;
                if (undoneUnderWork)
                    throw;
                db.exec("ROLLBACK TO work");
                db.exec("RELEASE work");
            }
        }
        db.exec("COMMIT");
    } catch (...) {
        const std::exception_ptr failure = storageFullOr(std::current_exception());
        if (!sqlite3_get_autocommit(db.getHandle())) {
            try {
                db.exec("ROLLBACK");
            } catch (const SQLite::Exception&) {
                // The connection is broken: nothing of the transaction was committed.
            }
        }
        // Nothing was kept; a failure of the transaction itself (its start, a savepoint,
        // the commit) is every work's.
        const std::size_t settled = undoneUnderWork ? next + 1 : works.size();
        for (std::size_t i = 0; i < settled; ++i)
            if (!works[i]->failure)
                works[i]->failure = failure;
        return settled;
    }
    if (db.getTotalChanges() != changesBefore)
        full_ = false;
    return works.size();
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
