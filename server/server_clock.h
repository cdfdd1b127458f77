#pragma once
// The server's time: seconds since the epoch by its clock, and their ISO 8601 text.
#include <cstdint>
#include <functional>
#include <string>

namespace server {

// Seconds since the epoch by the server's clock: the system's, unless `setServerClock`
// gave another (a simulation runs the server on its own fake time).
std::int64_t nowSeconds();
void setServerClock(std::function<std::int64_t()> clock);

// A moment as ISO 8601 text in UTC, such as "2026-12-17T08:30:00Z".
std::string isoUtc(std::int64_t seconds);

} // namespace server
