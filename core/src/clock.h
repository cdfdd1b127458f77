#pragma once
// The time source of the program. Code that asks for "now" or waits takes a `Clock`,
// so tests move time with `FakeClock` instead of sleeping.

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace kit {

// A pending single-shot wait; destroying the handle cancels it.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    // The current time in UTC.
    virtual QDateTime now() const = 0;
    // Calls `callback` once, `delay` from now, on the caller's event loop.
    virtual std::unique_ptr<TimerHandle> after(std::chrono::milliseconds delay, std::function<void()> callback) = 0;

    // The process-wide system clock (QTimer on the calling thread's event loop).
    static Clock& system();
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    std::unique_ptr<TimerHandle> after(std::chrono::milliseconds delay, std::function<void()> callback) override;
};

// Time stands still until `advance` moves it; due timers fire, in order of due time,
// as time passes them.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC));
    ~FakeClock() override;

    QDateTime now() const override { return now_; }
    std::unique_ptr<TimerHandle> after(std::chrono::milliseconds delay, std::function<void()> callback) override;

    void set(const QDateTime& time) { now_ = time.toUTC(); }
    void advance(std::chrono::milliseconds by);
    // Number of timers waiting.
    int pending() const;

private:
    struct Entry;
    class Handle;
    QDateTime now_;
    long long nextId_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace kit
