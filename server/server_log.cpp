#include "server/server_log.h"

#include "server/server_clock.h"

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
    const std::string stamp = isoUtc(nowSeconds());
    const std::scoped_lock lock(mutex_);
    out_ << stamp << ' ' << line << std::endl;
    std::cerr << stamp << ' ' << line << std::endl;
}

} // namespace server
