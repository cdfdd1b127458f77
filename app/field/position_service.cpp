/*
 * Turns Qt's signal-based positioning into one awaitable answer per request. currentPosition()
 * connects to the source, starts a time limit and the updates, then suspends on a shared FixAnswer
 * that the first valid position, error or timeout fills. On resuming it disconnects, stops the
 * updates and either returns the fix or throws the failure's sentence.
 */
#include "app/field/position_service.h"

#include "core/src/clock.h"

#include <QGeoPositionInfoSource>
#include <QTimer>
#include <coroutine>
#include <stdexcept>

namespace drelk {

namespace {

QString sourceFailure(QGeoPositionInfoSource::Error error)
{
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return QStringLiteral("Location permission was not granted.");
    case QGeoPositionInfoSource::ClosedError:
        return QStringLiteral("The location service is turned off.");
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return QStringLiteral("No position fix came in time; try again in the open.");
    default:
        return QStringLiteral("The position source failed.");
    }
}

// The one answer of a fix request: a position or a failure, whichever comes first. The
// waiting coroutine is resumed from the event loop, not inside the source's signal.
struct FixAnswer {
    std::optional<PositionFix> fix;
    std::optional<QString> failure;
    std::coroutine_handle<> waiting;

    bool done() const { return fix || failure; }
    void give(std::optional<PositionFix> position, std::optional<QString> reason)
    {
        // Later answers are dropped, so a timeout after a fix changes nothing.
        if (done())
            return;
        fix = position;
        failure = reason;
        // The handle is taken out, so the coroutine is resumed at most once. With no one waiting
        // yet nothing is scheduled, and await_ready() finds the answer instead.
        if (auto handle = std::exchange(waiting, {}))
            QTimer::singleShot(0, [handle] { handle.resume(); });
    }
};

struct AwaitAnswer {
    std::shared_ptr<FixAnswer> answer;
    bool await_ready() const { return answer->done(); }
    void await_suspend(std::coroutine_handle<> handle) { answer->waiting = handle; }
    void await_resume() const {}
};

} // namespace

QtPositionService::QtPositionService(kit::Clock& clock, QGeoPositionInfoSource* source)
    : clock_(clock)
    , source_(source)
{
    if (source_) {
        // The QObject parent deletes the source together with this service.
        source_->setParent(this);
        source_->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    }
}

QtPositionService::~QtPositionService() = default;

std::unique_ptr<QtPositionService> QtPositionService::platform(kit::Clock& clock)
{
    return std::make_unique<QtPositionService>(clock, QGeoPositionInfoSource::createDefaultSource(nullptr));
}

// Answers without asking the platform, so a refusal shows only when currentPosition() gets
// AccessError.
QCoro::Task<LocationPermission> QtPositionService::permission()
{
    co_return LocationPermission::granted;
}

QCoro::Task<LocationPermission> QtPositionService::requestPermission()
{
    co_return LocationPermission::granted;
}

QCoro::Task<PositionFix> QtPositionService::currentPosition(std::chrono::milliseconds limit)
{
    if (!source_)
        throw std::runtime_error("No position source is available on this computer.");
    auto answer = std::make_shared<FixAnswer>();
    const QMetaObject::Connection positions =
        connect(source_, &QGeoPositionInfoSource::positionUpdated, this, [answer](const QGeoPositionInfo& info) {
            // An invalid update is no answer; the request waits on for a valid one, an error or
            // the limit.
            if (!info.isValid())
                return;
            PositionFix fix{.latitude = info.coordinate().latitude(), .longitude = info.coordinate().longitude()};
            if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
                fix.accuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
            answer->give(fix, std::nullopt);
        });
    const QMetaObject::Connection errors =
        connect(source_, &QGeoPositionInfoSource::errorOccurred, this,
                [answer](QGeoPositionInfoSource::Error error) { answer->give(std::nullopt, sourceFailure(error)); });
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    const std::unique_ptr<kit::TimerHandle> timer = clock_.after(limit, [answer, seconds] {
        answer->give(std::nullopt, QStringLiteral("No position fix within %1 s; try again in the open.").arg(seconds));
    });
    // Started after both connections are made, so an answer signalled during this call is caught.
    source_->startUpdates();
    // An error the source already holds is taken as the answer here, without waiting for a signal.
    if (!answer->done() && source_->error() != QGeoPositionInfoSource::NoError)
        answer->give(std::nullopt, sourceFailure(source_->error()));

    AwaitAnswer wait{answer};
    co_await wait;
    disconnect(positions);
    disconnect(errors);
    source_->stopUpdates();
    // Thrown only after the clean-up above, so a failed request leaves neither its connections nor
    // running updates behind. Without a failure the fix is set, since done() needs one of the two.
    if (answer->failure)
        throw std::runtime_error(answer->failure->toStdString());
    co_return *answer->fix;
}

} // namespace drelk
