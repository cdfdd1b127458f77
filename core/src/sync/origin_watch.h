#pragma once
// The connectivity stand-in where the platform cannot say when the network is back: while
// the engine is offline it probes the server's origin after a growing wait (1 s, 2 s, 4 s,
// 8 s, then every 16 s) and, when the origin answers, reports a connection to the engine,
// whose own rule then starts a run a second later. So work saved offline leaves within
// about 20 s of the server's return, without a click.

#include <QObject>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

namespace kit {

class Clock;
class SyncEngine;
class TimerHandle;

class OriginWatch : public QObject {
    Q_OBJECT
public:
    // Completes with true when the server can be reached.
    using Probe = std::function<QCoro::Task<bool>()>;

    static constexpr std::chrono::milliseconds firstWait{1000};
    static constexpr std::chrono::milliseconds longestWait{16000};

    OriginWatch(SyncEngine& engine, Clock& clock, Probe probe, QObject* parent = nullptr);
    ~OriginWatch() override;

    // A TCP connection to the origin's host and port within 5 s.
    static Probe connecting(QString origin);

    // Whether a probe is waiting for its time.
    bool waiting() const { return static_cast<bool>(timer_); }
    std::chrono::milliseconds nextWait() const { return wait_; }

private:
    void follow();
    QCoro::Task<> probeNow();

    SyncEngine& engine_;
    Clock& clock_;
    Probe probe_;
    std::chrono::milliseconds wait_ = firstWait;
    std::unique_ptr<TimerHandle> timer_;
    bool probing_ = false;
};

} // namespace kit
