#pragma once
// One SQLite database file, served by one connection on a worker thread of its own.
// Calls are carried out one at a time in the order they were made and answered on the
// thread that made the `Database` (the UI thread) as `QCoro::Task`s. The file is opened
// on the worker when the `Database` is made; a failure to open (or to bring the schema up
// to date) is the error of every call.
//
// Commits report the tables they touched: watched queries name the tables they read, run
// again after a commit that touched one of them, and publish only when their result
// changed. While more calls wait in the queue, the queries wait for the last of them and
// run once; a result still on its way to the UI thread is replaced by a newer one, so a
// burst of writes is one new result. `onCommit` listeners hear of every commit.

#include "core/src/db/connection.h"
#include "core/src/db/subscription.h"

#include <QStringList>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace kit {

class Database;

// What a database file must hold. `version` is the schema version the program knows
// ("PRAGMA user_version"); `upgrade(connection, fromVersion)` brings an older file (0 for
// a new one) to it, inside one transaction. A file of a newer version is refused
// untouched.
struct Schema {
    int version = 0;
    std::function<void(Connection&, int fromVersion)> upgrade;
};

// The awaitable of one call; see `Database::call` and `Database::transaction`.
class DatabaseCall {
public:
    DatabaseCall(Database& database, bool transactional, std::function<void(Connection&)> work)
        : database_(database), transactional_(transactional), work_(std::move(work))
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const
    {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    Database& database_;
    bool transactional_;
    std::function<void(Connection&)> work_;
    std::exception_ptr error_;
};

class Database {
public:
    // Opens `path` (creating it when missing) with WAL journal, foreign keys on and
    // synchronous=NORMAL, and brings its schema up to date.
    explicit Database(const QString& path, Schema schema = {});
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString path() const;

    // Completes once the file is open and up to date, or fails with the reason it is not.
    QCoro::Task<void> ready();

    // Inside a coroutine, keep the task of `call`/`transaction` in a local and then
    // co_await it (`auto done = db.call(...); co_await std::move(done);`): GCC 12 destroys a
    // lambda that is a temporary of a co_await operand twice.
    //
    // Runs `work` on the worker without a transaction of its own (each write commits by
    // itself) and gives its result.
    template <class F>
    auto call(F&& work) -> QCoro::Task<std::invoke_result_t<std::decay_t<F>&, Connection&>>
    {
        return run(false, std::decay_t<F>(std::forward<F>(work)));
    }
    // Runs `work` on the worker in one transaction: either all it did is committed, or a
    // failure rolls all of it back and reaches the caller.
    template <class F>
    auto transaction(F&& work) -> QCoro::Task<std::invoke_result_t<std::decay_t<F>&, Connection&>>
    {
        return run(true, std::decay_t<F>(std::forward<F>(work)));
    }

    // A query over `tables`: `onResult` gets its result at once and again after commits
    // touching one of the tables whose result differs from the last one emitted (several
    // commits in a row may give one result). A query
    // that fails is reported with qWarning and emits nothing.
    template <class T>
    Subscription watch(QStringList tables, std::function<T(Connection&)> query, std::function<void(const T&)> onResult)
    {
        return watchErased(
            std::move(tables),
            [query = std::move(query)](Connection& c) -> std::shared_ptr<const void> {
                return std::make_shared<const T>(query(c));
            },
            [](const void* a, const void* b) { return *static_cast<const T*>(a) == *static_cast<const T*>(b); },
            [onResult = std::move(onResult)](const std::shared_ptr<const void>& value) {
                onResult(*static_cast<const T*>(value.get()));
            });
    }

    // Until the returned handle goes, commits do not run the watched queries again; then
    // each query over a table committed to meanwhile runs once. For a run of many writes
    // that its callers take as one change. Holds may overlap; commit listeners still hear
    // of every commit.
    Subscription holdWatchers();

    // Hears of every commit with the tables it touched, on the UI thread.
    Subscription onCommit(std::function<void(const QStringList& tables)> listener);

    DatabaseCall submit(bool transactional, std::function<void(Connection&)> work)
    {
        return DatabaseCall(*this, transactional, std::move(work));
    }

    // Blocks until the worker has run every job queued before the call; the worker goes
    // on. For an owner of queued work that is about to go while its work may still read
    // it (its results are still delivered later, to whatever awaits them).
    void waitForQueuedWork();

protected:
    // Runs the work still queued and stops the worker. A class that adds tables calls
    // it first in its destructor, so that queued work never reaches tables already gone.
    void finishWork();

private:
    friend class DatabaseCall;
    struct Worker;

    template <class F>
    auto run(bool transactional, F work) -> QCoro::Task<std::invoke_result_t<F&, Connection&>>
    {
        using T = std::invoke_result_t<F&, Connection&>;
        if constexpr (std::is_void_v<T>) {
            return runErased(transactional, std::move(work));
        } else {
            auto out = std::make_shared<std::optional<T>>();
            return valueOf<T>(runErased(transactional, [work = std::move(work), out](Connection& c) mutable {
                                  out->emplace(work(c));
                              }),
                              out);
        }
    }
    template <class T>
    static QCoro::Task<T> valueOf(QCoro::Task<void> done, std::shared_ptr<std::optional<T>> out)
    {
        co_await done;
        co_return std::move(**out);
    }
    QCoro::Task<void> runErased(bool transactional, std::function<void(Connection&)> work);

    Subscription watchErased(QStringList tables, std::function<std::shared_ptr<const void>(Connection&)> query,
                             std::function<bool(const void*, const void*)> same,
                             std::function<void(const std::shared_ptr<const void>&)> publish);
    void post(bool transactional, std::function<void(Connection&)> work, std::function<void(std::exception_ptr)> done);

    std::shared_ptr<Worker> worker_;
};

} // namespace kit
