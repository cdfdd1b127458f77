#include "server/server_log.h"

#include "server/server_clock.h"

#include <iostream>

namespace server {
namespace {

// 1234567 as "1,234,567".
std::string grouped(int number)
{
    std::string digits = std::to_string(number);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

} // namespace

ServerLog::ServerLog(const std::filesystem::path& file, std::uintmax_t rotateAt)
    : file_(file)
    , rotateAt_(rotateAt)
    , out_(file, std::ios::app)
{
    std::error_code ignored;
    size_ = std::filesystem::file_size(file, ignored);
    if (size_ == static_cast<std::uintmax_t>(-1))
        size_ = 0;
}

ServerLog::~ServerLog()
{
    const std::scoped_lock lock(mutex_);
    summariseLocked(true);
}

std::string ServerLog::shortened(const std::string& path)
{
    // Control characters a decoded path may hold would forge lines of their own.
    std::string shown = path.substr(0, maxPathLength);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    if (path.size() > maxPathLength)
        shown += "... (" + std::to_string(path.size()) + " characters)";
    return shown;
}

void ServerLog::write(const std::string& line)
{
    const std::scoped_lock lock(mutex_);
    summariseLocked(false);
    writeLocked(line);
}

void ServerLog::request(const std::string& source, const std::string& method, const std::string& path, int status)
{
    const std::scoped_lock lock(mutex_);
    summariseLocked(false);
    if (status >= 400) {
        Refusals& seen = refusals_[{ source, status }];
        if (seen.count == 0)
            seen.since = nowSeconds();
        if (++seen.count > refusalsInFull)
            return;
    }
    writeLocked(method + " " + shortened(path) + " " + std::to_string(status));
}

void ServerLog::summariseLocked(bool all)
{
    const std::int64_t now = nowSeconds();
    for (auto it = refusals_.begin(); it != refusals_.end();) {
        if (!all && now - it->second.since < 60) {
            ++it;
            continue;
        }
        const int more = it->second.count - refusalsInFull;
        if (more > 0)
            writeLocked("... and " + grouped(more) + " more " + std::to_string(it->first.second) + " from " + it->first.first
                        + " in the last minute");
        it = refusals_.erase(it);
    }
}

void ServerLog::writeLocked(const std::string& line)
{
    const std::string text = isoUtc(nowSeconds()) + ' ' + line;
    if (size_ + text.size() + 1 > rotateAt_ && size_ > 0) {
        out_.close();
        std::error_code ignored;
        for (int i = keptFiles; i > 1; --i)
            std::filesystem::rename(file_.string() + "." + std::to_string(i - 1), file_.string() + "." + std::to_string(i), ignored);
        std::filesystem::rename(file_, file_.string() + ".1", ignored);
        out_.open(file_, std::ios::app);
        size_ = 0;
    }
    out_ << text << std::endl;
    size_ += text.size() + 1;
    std::cerr << text << std::endl;
}

} // namespace server
