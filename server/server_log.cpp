#include "server/server_log.h"

#include <chrono>
#include <ctime>
#include <iostream>

namespace server {

ServerLog::ServerLog(const std::filesystem::path& file)
    : out_(file, std::ios::app)
{
}

void ServerLog::write(const std::string& line)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc {};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    const std::scoped_lock lock(mutex_);
    out_ << stamp << ' ' << line << std::endl;
    std::cerr << stamp << ' ' << line << std::endl;
}

} // namespace server
