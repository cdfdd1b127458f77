/*
 * Reads and writes small text values through the system keychain, and changes over to a table in
 * memory when no usable backend answers. That change is one-way and shared by the whole process:
 * once the flag is set, later reads and writes skip the keychain. The operation that discovers the
 * missing backend does not fail but finishes against the memory table.
 */
#include "core/src/device_store.h"

#include <QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>
#include <stdexcept>
#include <vector>

namespace kit {
namespace {

const QString service = QStringLiteral("drelk");

// The run's stand-in when no protected store is available.
struct Fallback {
    bool active = false;
    QHash<QString, QString> values;
    std::vector<std::function<void(const QString&)>> listeners;
};

Fallback& fallback()
{
    static Fallback instance;
    return instance;
}

const QString unavailableNotice = QStringLiteral(
    "This computer has no protected store for sign-in details, so you will need to sign in again next time.");

void becomeUnavailable()
{
    auto& state = fallback();
    if (state.active)
        return;
    // Set before the listeners are called, so that a second operation failing the same way returns
    // above and nobody is told twice.
    state.active = true;
    for (const auto& listener : state.listeners)
        listener(unavailableNotice);
}

// These errors lead to the memory table; others, apart from a missing entry, are thrown to the
// caller.
bool isMissingBackend(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented || error == QKeychain::OtherError;
}

struct JobDeleter {
    // The job may still be emitting its finished signal when the waiting coroutine lets go of it,
    // so deletion is left to the event loop.
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, JobDeleter> makeJob(const QString& key)
{
    std::unique_ptr<JobType, JobDeleter> job(new JobType(service));
    // The error and the text are read after the job has finished, and the unique_ptr owns it, so
    // it must not delete itself.
    job->setAutoDelete(false);
    // Makes QtKeychain report an error instead of storing the value unprotected.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

} // namespace

QCoro::Task<std::optional<QString>> MemoryDeviceStore::read(QString key)
{
    const auto found = values_.constFind(key);
    co_return found == values_.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

QCoro::Task<> MemoryDeviceStore::write(QString key, std::optional<QString> value)
{
    if (value)
        values_.insert(key, *value);
    else
        values_.remove(key);
    co_return;
}

// Holds no state of its own: all instances share the keychain service and the memory table behind
// the free functions.
QCoro::Task<std::optional<QString>> PlatformDeviceStore::read(QString key)
{
    auto step0 = readDeviceValue(std::move(key));
    co_return co_await std::move(step0);
}

QCoro::Task<> PlatformDeviceStore::write(QString key, std::optional<QString> value)
{
    auto step1 = writeDeviceValue(std::move(key), std::move(value));
    co_await std::move(step1);
}

QCoro::Task<std::optional<QString>> readDeviceValue(QString key)
{
    if (!fallback().active) {
        auto job = makeJob<QKeychain::ReadPasswordJob>(key);
        job->start();
        // Waiting after start() relies on the job reporting its end from the event loop, not from
        // within start().
        auto finished = qCoro(job.get(), &QKeychain::Job::finished);
        co_await std::move(finished);
        if (job->error() == QKeychain::NoError)
            co_return job->textData();
        if (job->error() == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (!isMissingBackend(job->error()))
            throw std::runtime_error("Could not read the protected store: " + job->errorString().toStdString());
        becomeUnavailable();
    }
    // Reached when the keychain is missing, now or since earlier. Values saved before the change
    // are not in this table, so they read as absent until written again.
    const auto& values = fallback().values;
    const auto found = values.constFind(key);
    co_return found == values.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

QCoro::Task<> writeDeviceValue(QString key, std::optional<QString> value)
{
    if (!fallback().active) {
        if (value) {
            auto job = makeJob<QKeychain::WritePasswordJob>(key);
            job->setTextData(*value);
            job->start();
            auto finished = qCoro(job.get(), &QKeychain::Job::finished);
            co_await std::move(finished);
            if (job->error() == QKeychain::NoError)
                co_return;
            if (!isMissingBackend(job->error()))
                throw std::runtime_error("Could not write the protected store: " + job->errorString().toStdString());
        } else {
            auto job = makeJob<QKeychain::DeletePasswordJob>(key);
            job->start();
            auto finished = qCoro(job.get(), &QKeychain::Job::finished);
            co_await std::move(finished);
            // Deleting a key that is not there counts as done, just as removing it from the memory
            // table does.
            if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
                co_return;
            if (!isMissingBackend(job->error()))
                throw std::runtime_error("Could not write the protected store: " + job->errorString().toStdString());
        }
        becomeUnavailable();
    }
    // A write that has just met a missing keychain lands here as well, so its value is not lost: a
    // later read in this run finds it.
    if (value)
        fallback().values.insert(key, *value);
    else
        fallback().values.remove(key);
}

void onDeviceStoreUnavailable(std::function<void(const QString&)> listener)
{
    if (fallback().active)
        listener(unavailableNotice);
    // A listener told above is kept too, but is not called again, because becomeUnavailable()
    // returns early once the flag is set.
    fallback().listeners.push_back(std::move(listener));
}

} // namespace kit
