/*
 * Runs delayed callbacks either on real Qt timers or on a clock that tests move by hand. With the
 * system clock the returned handle owns the timer, so destroying it stops the wait. The fake clock
 * keeps shared entries in a list and hands out handles holding weak references; a destroyed handle
 * only marks its entry, and `advance` drops marked entries.
 */
#include "core/src/clock.h"

#include <QTimer>
#include <algorithm>

namespace kit {

namespace {

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(std::chrono::milliseconds delay, std::function<void()> callback)
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [cb = std::move(callback)] { cb(); });
        timer_.start(delay);
    }

private:
    QTimer timer_;
};

} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

std::unique_ptr<TimerHandle> SystemClock::after(std::chrono::milliseconds delay, std::function<void()> callback)
{
    return std::make_unique<QtTimerHandle>(delay, std::move(callback));
}

struct FakeClock::Entry {
    long long id;
    QDateTime due;
    std::function<void()> callback;
    bool cancelled = false;
};

class FakeClock::Handle final : public TimerHandle {
public:
    explicit Handle(std::weak_ptr<Entry> entry)
        : entry_(std::move(entry))
    {
    }
    ~Handle() override
    {
        if (auto e = entry_.lock())
            e->cancelled = true;
    }

private:
    std::weak_ptr<Entry> entry_;
};

FakeClock::FakeClock(QDateTime start)
    : now_(start.toUTC())
{
}

FakeClock::~FakeClock() = default;

std::unique_ptr<TimerHandle> FakeClock::after(std::chrono::milliseconds delay, std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>(Entry{nextId_++, now_.addMSecs(delay.count()), std::move(callback)});
    entries_.push_back(entry);
    return std::make_unique<Handle>(entry);
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const QDateTime target = now_.addMSecs(by.count());
    for (;;) {
        std::erase_if(entries_, [](const auto& e) { return e->cancelled; });
        // Equal due times fire in the order they were created, since ids only grow.
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
            return a->due != b->due ? a->due < b->due : a->id < b->id;
        });
        if (next == entries_.end() || (*next)->due > target)
            break;
        // Removed from the list before the call, because the callback may add timers and so
        // invalidate `next`. One added at 3 s with a 4 s delay is due at 7 s and still fires
        // within an advance from 0 to 10 s.
        auto entry = *next;
        entries_.erase(next);
        // `set` may have moved the time past a due time; firing late must not turn the clock back.
        now_ = std::max(now_, entry->due);
        entry->callback();
    }
    now_ = target;
}

int FakeClock::pending() const
{
    return int(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->cancelled; }));
}

} // namespace kit
