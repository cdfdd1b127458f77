/*
 * Probes the server's origin while the engine is offline and tells the engine once it can be
 * reached. Each `changed` signal of the engine and each failed probe lead to `follow`, which arms
 * one timer at a time; the timer runs `probeNow`, which either reports the connection or lengthens
 * the wait and calls `follow` again. Once the engine is no longer offline, the timer is dropped
 * and the wait starts over.
 */
#include "core/src/sync/origin_watch.h"

#include "core/src/clock.h"
#include "core/src/sync/sync_engine.h"

#include <QCoroAbstractSocket>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

namespace kit {

OriginWatch::OriginWatch(SyncEngine& engine, Clock& clock, Probe probe, QObject* parent)
    : QObject(parent)
    , engine_(engine)
    , clock_(clock)
    , probe_(std::move(probe))
{
    connect(&engine_, &SyncEngine::changed, this, &OriginWatch::follow);
    follow();
}

OriginWatch::~OriginWatch() = default;

OriginWatch::Probe OriginWatch::connecting(QString origin)
{
    return [origin = std::move(origin)]() -> QCoro::Task<bool> {
        const QUrl url(origin);
        const int port = url.port(url.scheme() == QLatin1String("http") ? 80 : 443);
        QTcpSocket socket;
        auto connecting = qCoro(socket).connectToHost(url.host(), static_cast<quint16>(port), QIODevice::ReadWrite,
            QAbstractSocket::AnyIPProtocol, std::chrono::seconds(5));
        const bool reached = co_await std::move(connecting);
        socket.abort();
        co_return reached;
    };
}

void OriginWatch::follow()
{
    if (!engine_.offline()) {
        timer_.reset();
        wait_ = firstWait;
        return;
    }
    // The `changed` that ends a run, or the probe's own failure, calls this again, so returning
    // here loses nothing.
    if (engine_.syncing() || timer_ || probing_)
        return;
    QPointer<OriginWatch> self(this);
    timer_ = clock_.after(wait_, [self] {
        if (!self)
            return;
        self->timer_.reset();
        [](QPointer<OriginWatch> watch) -> QCoro::Task<> {
            auto probing = watch->probeNow();
            co_await std::move(probing);
        }(self);
    });
}

QCoro::Task<> OriginWatch::probeNow()
{
    QPointer<OriginWatch> self(this);
    probing_ = true;
    bool reached = false;
    try {
        auto probing = probe_();
        reached = co_await std::move(probing);
    } catch (const std::exception& failure) {
        qWarning("Probing the server: %s", failure.what());
    }
    // The watch may have been destroyed during the await, so no member is touched before this
    // check.
    if (!self)
        co_return;
    probing_ = false;
    if (reached) {
        // The engine runs a second later; a run that still finds no server brings the next probe.
        engine_.connectivityChanged({QStringLiteral("other")});
        co_return;
    }
    // 1000 ms grows to 2000, 4000, 8000 and 16000; the next doubling, 32000, is cut back to 16000.
    wait_ = std::min(wait_ * 2, longestWait);
    follow();
}

} // namespace kit
