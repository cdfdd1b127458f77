/*
 * Turns the repository's callback streams into single awaited values. Each function builds a
 * FirstValue around one watch call and awaits it: suspension opens the subscription, the first
 * delivery stores the value and posts the resumption, and resuming cancels the subscription. The
 * posted step needs a running Qt event loop.
 */
#include "app/import/first_value.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QTimer>
#include <coroutine>

namespace drelk {

namespace {

// Subscribes when awaited and resumes with the first value. The resumption is posted to
// the event loop, so the stream's callback has returned before its subscription ends.
template <class T>
class FirstValue {
public:
    using Watch = std::function<kit::Subscription(std::function<void(const T&)>)>;
    explicit FirstValue(Watch watch)
        : watch_(std::move(watch))
    {
    }
    // Never ready at once, because the subscription is opened only in await_suspend.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The callback captures this, so the object must stay in place while it is subscribed. A
        // stream may deliver before watch_ returns, when subscription_ is not yet assigned; the
        // posted resumption covers that case too.
        subscription_ = watch_([this, handle](const T& value) {
            // Further values can arrive before the posted resumption runs. They are ignored, since
            // resuming the same handle twice is undefined behaviour.
            if (value_)
                return;
            value_ = value;
            QTimer::singleShot(0, QCoreApplication::instance(), [handle] { handle.resume(); });
        });
    }
    T await_resume()
    {
        // Cancelling comes before the value is moved out, so the stream is ended by the time the
        // caller goes on.
        subscription_.cancel();
        return std::move(*value_);
    }

private:
    Watch watch_;
    kit::Subscription subscription_;
    std::optional<T> value_;
};

} // namespace

QCoro::Task<std::optional<LocationOnDevice>> firstLocation(Repository& repository, QString holeUuid)
{
    // The lambda refers to the coroutine's own parameters, which stay alive in its frame until the
    // await is over; the repository must outlive it as well.
    FirstValue<std::optional<LocationOnDevice>> first([&](auto sink) { return repository.watchLocation(holeUuid, sink); });
    co_return co_await std::move(first);
}

QCoro::Task<std::vector<LocationOnDevice>> firstLocations(Repository& repository, QString investigationUuid)
{
    FirstValue<std::vector<LocationOnDevice>> first(
        [&](auto sink) { return repository.watchLocations(investigationUuid, sink); });
    co_return co_await std::move(first);
}

QCoro::Task<Repository::HolesByInvestigation> firstHoles(Repository& repository)
{
    FirstValue<Repository::HolesByInvestigation> first([&](auto sink) { return repository.watchHoles(sink); });
    co_return co_await std::move(first);
}

QCoro::Task<kit::Json> firstRecords(Repository& repository, QString holeUuid)
{
    FirstValue<kit::Json> first([&](auto sink) { return repository.watchAllRecords(holeUuid, sink); });
    co_return co_await std::move(first);
}

QCoro::Task<std::vector<FieldSheet>> firstFieldSheets(Repository& repository, QString holeUuid)
{
    FirstValue<std::vector<FieldSheet>> first([&](auto sink) { return repository.watchFieldSheets(holeUuid, sink); });
    co_return co_await std::move(first);
}

} // namespace drelk
