#include "core/src/db/database.h"

#include <QDir>
#include <QObject>
#include <QtDebug>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <sqlite3.h>
#include <thread>

namespace kit {

namespace {

// SQLite's folder for temporary files is process-wide; it is set once, before the first
// file is opened.
void setTemporaryDirectoryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QByteArray folder = QDir::toNativeSeparators(QDir::tempPath()).toUtf8();
        sqlite3_temp_directory = sqlite3_mprintf("%s", folder.constData());
    });
}

} // namespace

struct Database::Worker {
    struct Watcher {
        quint64 id;
        QStringList tables;
        std::function<std::shared_ptr<const void>(Connection&)> query;
        std::function<bool(const void*, const void*)> same;
        std::function<void(const std::shared_ptr<const void>&)> publish;
        // Set false by the subscription's end, under `queryRunning`: no query of a
        // watcher whose subscription ended runs after the end returns.
        std::shared_ptr<bool> alive;
        std::shared_ptr<const void> last;
        // The result on its way to the UI thread: a newer one replaces it there, so a UI
        // thread that falls behind takes the latest result once, not every one in turn.
        struct Outbox {
            std::mutex mutex;
            std::shared_ptr<const void> value;
            bool posted = false;
        };
        std::shared_ptr<Outbox> outbox = std::make_shared<Outbox>();
    };

    Worker(const QString& path, Schema schema) : path(path), schema(std::move(schema)), context(new QObject) {}

    // Queues a job for the worker thread.
    void enqueue(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    // Hands `fn` to the UI thread.
    void deliver(std::function<void()> fn) { QMetaObject::invokeMethod(context.get(), std::move(fn), Qt::QueuedConnection); }

    void loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty())
                    break;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
            // Whatever the job was, queries held back for the jobs after it run once they are done.
            if (connection)
                runPendingWatchers();
        }
        watchers.clear();
        connection.reset();
    }

    void open()
    {
        setTemporaryDirectoryOnce();
        try {
            connection = std::make_unique<Connection>(path);
            const int version = connection->userVersion();
            if (schema.upgrade && version > schema.version)
                throw DatabaseError(QStringLiteral("Cannot open %1: the database was made by a newer version of the "
                                                   "program (schema version %2; this version knows up to %3).")
                                        .arg(path)
                                        .arg(version)
                                        .arg(schema.version)
                                        .toStdString());
            connection->executeScript("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
            if (schema.upgrade && version < schema.version) {
                // Rebuilding tables wants foreign-key enforcement off, which SQLite only
                // allows outside a transaction.
                connection->executeScript("PRAGMA foreign_keys = OFF");
                connection->transaction([&] {
                    schema.upgrade(*connection, version);
                    connection->setUserVersion(schema.version);
                });
            }
            connection->executeScript("PRAGMA foreign_keys = ON");
            connection->takeCommittedTables();
        } catch (...) {
            openError = std::current_exception();
            connection.reset();
        }
    }

    void run(bool transactional, const std::function<void(Connection&)>& work, const std::function<void(std::exception_ptr)>& done)
    {
        std::exception_ptr error = openError;
        if (!error) {
            try {
                if (transactional)
                    connection->transaction([&] { work(*connection); });
                else
                    work(*connection);
            } catch (...) {
                error = std::current_exception();
            }
            afterCommits();
        }
        deliver([done, error] { done(error); });
    }

    bool runWatcher(Watcher& watcher)
    {
        std::shared_ptr<const void> result;
        {
            // A query reads what its owner keeps (a repository, a store): once the
            // subscription has ended, the owner may be gone.
            std::lock_guard running(queryRunning);
            if (!*watcher.alive)
                return false;
            try {
                result = watcher.query(*connection);
            } catch (const std::exception& e) {
                qWarning("A watched query failed: %s", e.what());
                return false;
            }
        }
        if (watcher.last && watcher.same(watcher.last.get(), result.get()))
            return false;
        watcher.last = result;
        {
            std::lock_guard sending(watcher.outbox->mutex);
            watcher.outbox->value = result;
            if (std::exchange(watcher.outbox->posted, true))
                return true;
        }
        deliver([alive = watcher.alive, publish = watcher.publish, outbox = watcher.outbox] {
            std::shared_ptr<const void> value;
            {
                std::lock_guard taking(outbox->mutex);
                value = std::move(outbox->value);
                outbox->posted = false;
            }
            if (*alive && value)
                publish(value);
        });
        return true;
    }

    void runWatchersOver(const std::vector<QString>& touched)
    {
        for (Watcher& watcher : watchers) {
            const bool reads = std::any_of(touched.begin(), touched.end(),
                                           [&](const QString& table) { return watcher.tables.contains(table); });
            if (reads)
                runWatcher(watcher);
        }
    }

    static void addTables(std::vector<QString>& into, const std::vector<QString>& tables)
    {
        for (const QString& table : tables)
            if (std::find(into.begin(), into.end(), table) == into.end())
                into.push_back(table);
    }

    bool jobsWaiting()
    {
        std::lock_guard lock(mutex);
        return !jobs.empty();
    }

    // Runs the watched queries over the tables that the commits touched since they last
    // ran, once no job waits: a burst of queued writes runs each query once, after the
    // last of them, while a write on its own is seen before its caller resumes.
    void runPendingWatchers()
    {
        if (pendingTables.empty() || holds > 0 || jobsWaiting())
            return;
        runWatchersOver(std::exchange(pendingTables, {}));
    }

    // Keeps the tables that the last job's commits touched for the watched queries (for
    // the release, while watchers are held), runs them when no job waits, then tells the
    // commit listeners.
    void afterCommits()
    {
        const std::vector<QString> touched = connection->takeCommittedTables();
        if (touched.empty()) {
            runPendingWatchers();
            return;
        }
        addTables(holds > 0 ? heldTables : pendingTables, touched);
        runPendingWatchers();
        QStringList tables(touched.begin(), touched.end());
        deliver([this, tables] {
            const auto listeners = commitListeners;
            for (const auto& [id, alive, listener] : listeners)
                if (*alive)
                    listener(tables);
        });
    }

    QString path;
    Schema schema;
    std::unique_ptr<QObject> context;

    std::mutex mutex;
    std::mutex queryRunning; // held while a watched query runs
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread;

    // Worker thread only.
    std::unique_ptr<Connection> connection;
    std::exception_ptr openError;
    std::vector<Watcher> watchers;
    // Holds on the watchers, and the tables committed to while one was in place.
    int holds = 0;
    std::vector<QString> heldTables;
    // Tables committed to whose watched queries have not run again yet.
    std::vector<QString> pendingTables;

    // UI thread only.
    std::vector<std::tuple<quint64, std::shared_ptr<bool>, std::function<void(const QStringList&)>>> commitListeners;
    quint64 nextId = 1;
};

void DatabaseCall::await_suspend(std::coroutine_handle<> handle)
{
    database_.post(transactional_, std::move(work_), [this, handle](std::exception_ptr error) {
        error_ = error;
        handle.resume();
    });
}

Database::Database(const QString& path, Schema schema) : worker_(std::make_shared<Worker>(path, std::move(schema)))
{
    Worker* worker = worker_.get();
    worker->enqueue([worker] { worker->open(); });
    worker->thread = std::thread([worker] { worker->loop(); });
}

Database::~Database()
{
    finishWork();
    worker_->context.reset();
}

void Database::finishWork()
{
    if (!worker_->thread.joinable())
        return;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stopping = true;
    }
    worker_->wake.notify_one();
    // Queued work still runs, so no write that was asked for is dropped.
    worker_->thread.join();
}

void Database::waitForQueuedWork()
{
    if (!worker_->thread.joinable() || std::this_thread::get_id() == worker_->thread.get_id())
        return;
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    worker_->enqueue([&] {
        std::lock_guard lock(mutex);
        done = true;
        ran.notify_one();
    });
    std::unique_lock lock(mutex);
    ran.wait(lock, [&] { return done; });
}

QString Database::path() const { return worker_->path; }

QCoro::Task<void> Database::runErased(bool transactional, std::function<void(Connection&)> work)
{
    // A named awaiter, not a temporary of the co_await (see `call`).
    DatabaseCall pending(*this, transactional, std::move(work));
    co_await pending;
}

QCoro::Task<void> Database::ready()
{
    DatabaseCall pending = submit(false, [](Connection&) {});
    co_await pending;
}

void Database::post(bool transactional, std::function<void(Connection&)> work, std::function<void(std::exception_ptr)> done)
{
    Worker* worker = worker_.get();
    worker->enqueue([worker, transactional, work = std::move(work), done = std::move(done)] {
        worker->run(transactional, work, done);
    });
}

Subscription Database::watchErased(QStringList tables, std::function<std::shared_ptr<const void>(Connection&)> query,
                                   std::function<bool(const void*, const void*)> same,
                                   std::function<void(const std::shared_ptr<const void>&)> publish)
{
    Worker* worker = worker_.get();
    const quint64 id = worker->nextId++;
    auto alive = std::make_shared<bool>(true);
    worker->enqueue([worker, watcher = Worker::Watcher{id, std::move(tables), std::move(query), std::move(same),
                                                        std::move(publish), alive, nullptr}]() mutable {
        if (!worker->connection)
            return;
        worker->watchers.push_back(std::move(watcher));
        worker->runWatcher(worker->watchers.back());
    });
    return Subscription([weak = std::weak_ptr<Worker>(worker_), id, alive] {
        auto worker = weak.lock();
        if (!worker) {
            *alive = false;
            return;
        }
        {
            // Waits for a run of this watcher's query to end, so that what the query
            // reads may go once this returns.
            std::lock_guard running(worker->queryRunning);
            *alive = false;
        }
        worker->enqueue([w = worker.get(), id] {
            std::erase_if(w->watchers, [id](const Worker::Watcher& watcher) { return watcher.id == id; });
        });
    });
}

Subscription Database::holdWatchers()
{
    worker_->enqueue([w = worker_.get()] { ++w->holds; });
    return Subscription([weak = std::weak_ptr<Worker>(worker_)] {
        if (auto worker = weak.lock())
            worker->enqueue([w = worker.get()] {
                if (--w->holds > 0 || !w->connection)
                    return;
                Worker::addTables(w->pendingTables, std::exchange(w->heldTables, {}));
                w->runPendingWatchers();
            });
    });
}

Subscription Database::onCommit(std::function<void(const QStringList& tables)> listener)
{
    const quint64 id = worker_->nextId++;
    auto alive = std::make_shared<bool>(true);
    worker_->commitListeners.emplace_back(id, alive, std::move(listener));
    return Subscription([weak = std::weak_ptr<Worker>(worker_), id, alive] {
        *alive = false;
        if (auto worker = weak.lock())
            std::erase_if(worker->commitListeners, [id](const auto& entry) { return std::get<0>(entry) == id; });
    });
}

} // namespace kit
