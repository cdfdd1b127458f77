/*
 * Gives the server's time through a replaceable function held in one static, falling back to the
 * system clock while that function is empty, and formats such times as UTC text.
 */
#include "server/server_clock.h"

#include <chrono>
#include <ctime>

namespace server {

namespace {

std::function<std::int64_t()>& serverClock()
{
    static std::function<std::int64_t()> clock;
    return clock;
}

} // namespace

std::int64_t nowSeconds()
{
    if (const auto& clock = serverClock())
        return clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void setServerClock(std::function<std::int64_t()> clock)
{
    // An empty function brings the system clock back, since `nowSeconds` tests it on each call.
    serverClock() = std::move(clock);
}

std::string isoUtc(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc {};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace server
