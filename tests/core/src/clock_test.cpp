/*
 * Drives FakeClock by hand with advance: due timers fire in order of due time, and inside a
 * callback now() gives that timer's due time.
 */
#include "core/src/clock.h"

#include <gtest/gtest.h>

using namespace kit;
using namespace std::chrono_literals;

TEST(FakeClock, FiresDueTimersInOrderAndSkipsCancelled)
{
    FakeClock clock;
    const QDateTime start = clock.now();
    std::vector<int> fired;
    std::vector<QDateTime> at;
    auto a = clock.after(2000ms, [&] { fired.push_back(2); at.push_back(clock.now()); });
    auto b = clock.after(500ms, [&] { fired.push_back(1); at.push_back(clock.now()); });
    auto c = clock.after(1000ms, [&] { fired.push_back(99); });
    // Dropping the handle cancels the timer, so 99 must never appear.
    c.reset();
    EXPECT_EQ(clock.pending(), 2);

    clock.advance(1000ms);
    EXPECT_EQ(fired, std::vector<int>{1});
    EXPECT_EQ(at[0], start.addMSecs(500));
    clock.advance(1000ms);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    EXPECT_EQ(at[1], start.addMSecs(2000));
    EXPECT_EQ(clock.now(), start.addMSecs(2000));
    EXPECT_EQ(clock.pending(), 0);
}

TEST(FakeClock, TimerSetByACallbackFiresInTheSameAdvance)
{
    FakeClock clock;
    int count = 0;
    std::unique_ptr<TimerHandle> second;
    auto first = clock.after(100ms, [&] {
        ++count;
        second = clock.after(100ms, [&] { ++count; });
    });
    // The first callback runs at 100 ms and sets a timer due at 200 ms, still within the 250.
    clock.advance(250ms);
    EXPECT_EQ(count, 2);
}
