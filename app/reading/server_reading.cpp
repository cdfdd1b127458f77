/*
 * Runs one reading job as a coroutine: it starts the job, then reads an answer, waits on the clock
 * and polls again until the answer says done or carries an error, the time limit passes or the
 * caller cancels. The steps supplied by the caller send the start and interpret the answers, so
 * the loop knows nothing of their layout. `ClockWait` joins the clock's callback timer to
 * `co_await`, and the overload taking `kit::Api` only wraps its `request` as the poll function.
 */
#include "app/reading/server_reading.h"

#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/clock.h"

#include <QTimer>
#include <coroutine>
#include <memory>

namespace drelk {

namespace {

// Suspends the awaiting coroutine for `delay` on the clock. Destroying the wait (the
// coroutine being destroyed) cancels the timer.
class ClockWait {
public:
    ClockWait(kit::Clock& clock, std::chrono::milliseconds delay)
        : clock_(clock)
        , delay_(delay)
    {
    }
    // Never ready, so even a zero delay goes through the clock.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        timer_ = clock_.after(delay_, [this, handle] {
            // The resumed coroutine ends this wait while the timer is still delivering its
            // callback, so the timer is let go only once the event loop is back.
            QTimer::singleShot(0, [timer = std::shared_ptr<kit::TimerHandle>(timer_.release())] {});
            handle.resume();
        });
    }
    void await_resume() const noexcept { }

private:
    kit::Clock& clock_;
    std::chrono::milliseconds delay_;
    std::unique_ptr<kit::TimerHandle> timer_;
};

ReadingOutcome failed(QString text) { return ReadingOutcome { .answer = std::nullopt, .failure = std::move(text) }; }

} // namespace

QCoro::Task<ReadingOutcome> runServerReading(kit::Api& api, kit::Clock& clock, ReadingSteps steps,
                                             std::function<bool()> cancelled,
                                             std::function<void(const QString&)> onText, ReadingTimes times)
{
    // The poll holds `api` by reference, and `clock` is a reference too, so both must outlive the
    // task.
    auto running = runServerReading([&api](QString path) { return api.request(std::move(path)); }, clock,
                                    std::move(steps), std::move(cancelled), std::move(onText), times);
    co_return co_await std::move(running);
}

QCoro::Task<ReadingOutcome> runServerReading(ReadingPoll poll, kit::Clock& clock, ReadingSteps steps,
                                             std::function<bool()> cancelled,
                                             std::function<void(const QString&)> onText, ReadingTimes times)
{
    // Both callbacks may be empty: without `cancelled` the job cannot be stopped, without `onText`
    // nothing is shown.
    const auto stopped = [&cancelled] { return cancelled && cancelled(); };
    const auto show = [&onText](const QString& text) {
        if (onText)
            onText(text);
    };
    try {
        show(sendingText);
        auto starting = steps.start();
        kit::Json latest = co_await std::move(starting);
        if (stopped())
            co_return ReadingOutcome {};
        QString path;
        // An `ApiException` passes on to the outer handlers, which show its message; any other
        // standard exception leaves `path` empty and ends as an unreadable answer.
        try {
            path = steps.pathOf(latest);
        } catch (const kit::ApiException&) {
            throw;
        } catch (const std::exception&) {
        }
        // An answer without what the steps read would leave the loop nothing to poll.
        if (path.isEmpty())
            co_return failed(readingUnreadable);
        const QDateTime deadline = clock.now().addMSecs(times.limit.count());
        while (!stopped()) {
            ReadingProgress progress;
            bool readable = true;
            try {
                progress = steps.progress(latest);
            } catch (const kit::ApiException&) {
                throw;
            } catch (const std::exception&) {
                readable = false;
            }
            if (!readable)
                co_return failed(readingUnreadable);
            // An error wins over `done` when an answer carries both.
            if (progress.error)
                co_return failed(*progress.error);
            if (progress.done)
                co_return ReadingOutcome { .answer = std::move(latest), .failure = std::nullopt };
            // The limit is tested after the answer is read, so a job that is done in a late answer
            // still succeeds. It is tested once per pass, and a poll already sent is not cut
            // short.
            if (clock.now() > deadline)
                co_return failed(readingTimedOut);
            show(progress.message);
            ClockWait waiting(clock, times.interval);
            co_await std::move(waiting);
            if (stopped())
                co_return ReadingOutcome {};
            auto polling = poll(path);
            latest = co_await std::move(polling);
        }
    } catch (const kit::OfflineException& failure) {
        // After cancelling, a failure is dropped and the outcome stays empty.
        if (!stopped())
            co_return failed(QStringLiteral("The server could not be reached. ") + failure.message);
    } catch (const kit::ApiException& failure) {
        if (!stopped())
            co_return failed(failure.message);
    }
    co_return ReadingOutcome {};
}

} // namespace drelk
