/*
 * Queues log lines under one mutex and lets a single writer thread put them in the file and on
 * standard error. Callers that log requests or failed handshakes go on at once, while `write`
 * waits until its own line has been flushed. Repeated refusals are counted per source and status,
 * and a count is closed by a later log call or by the destructor, as no timer runs. The stream and
 * its size belong to the writer once it has started, so it uses them without the lock.
 */
#include "server/server_log.h"

#include "server/server_clock.h"

#include <iostream>

namespace server {
namespace {

// 1234567 as "1,234,567".
std::string grouped(int number)
{
    // Commas go in from the right, so earlier positions stay valid: "1234567" becomes "1234,567",
    // then "1,234,567".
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
    // `file_size` reports failure as the largest value, which would otherwise force a rotation at
    // once.
    if (size_ == static_cast<std::uintmax_t>(-1))
        size_ = 0;
    // Started last, because the writer uses `out_` and `size_` without the lock from here on.
    writer_ = std::thread([this] { writeQueued(); });
}

ServerLog::~ServerLog()
{
    {
        const std::scoped_lock lock(mutex_);
        // Open counts are summed up before `stopping_` is set, so the writer still finds their
        // lines in the queue and drains them before it ends.
        summariseLocked(true);
        stopping_ = true;
    }
    wake_.notify_all();
    writer_.join();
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

// An event's line is never dropped, and is in the file when this returns (a sign-in code
// must be there once its request is answered); the caller is a worker, which may wait.
void ServerLog::write(const std::string& line)
{
    std::unique_lock lock(mutex_);
    summariseLocked(false);
    // Pushed directly rather than through `writeLocked`, which drops lines once the queue is full.
    queued_.push_back(isoUtc(nowSeconds()) + ' ' + line);
    const std::uint64_t mine = ++queuedCount_;
    wake_.notify_one();
    // Lines leave the queue in order, so a total of at least `mine` means this line has been
    // written.
    written_.wait(lock, [&] { return writtenCount_ >= mine; });
}

bool ServerLog::countLocked(const std::string& source, int status)
{
    Refusals& seen = refusals_[{ source, status }];
    if (seen.count == 0)
        seen.since = nowSeconds();
    // The first five in a window return true; the sixth and later ones are only counted.
    return ++seen.count <= refusalsInFull;
}

void ServerLog::request(const std::string& source, const std::string& method, const std::string& path, int status,
                        const std::string& device)
{
    const std::scoped_lock lock(mutex_);
    summariseLocked(false);
    // Code requests are answered 200, but anyone may send them for ever new addresses: they
    // are summed up as refusals are (each code itself is written, by its route).
    const bool codeRequest = method == "POST" && path == "/api/v1/auth/email/start" && status < 400;
    // Real statuses counted here are 400 and above, so the keys 0 and 1 cannot collide with them.
    // Other answers skip the count and are written each time.
    if ((status >= 400 || codeRequest) && !countLocked(source, codeRequest ? codeRequestKey : status))
        return;
    writeLocked(method + " " + shortened(path) + " " + std::to_string(status) + " from " + shortened(source)
                + (device.empty() ? std::string() : " device " + shortened(device)));
}

void ServerLog::handshakeFailed(const std::string& source, const std::string& reason)
{
    const std::scoped_lock lock(mutex_);
    summariseLocked(false);
    if (countLocked(source, handshakeKey))
        writeLocked("TLS handshake from " + shortened(source) + " failed: " + shortened(reason));
}

void ServerLog::summariseLocked(bool all)
{
    const std::int64_t now = nowSeconds();
    for (auto it = refusals_.begin(); it != refusals_.end();) {
        // The minute runs from the first refusal, not the latest, so a steady stream is still
        // summed up.
        if (!all && now - it->second.since < 60) {
            ++it;
            continue;
        }
        // The first five were written already: a count of 12 gives "7 more", and a count of 5 or
        // less gives no line.
        const int more = it->second.count - refusalsInFull;
        if (more > 0)
            writeLocked("... and " + grouped(more) + " more "
                        + (it->first.second == handshakeKey      ? std::string("failed TLS handshakes")
                              : it->first.second == codeRequestKey ? std::string("code requests")
                                                                   : std::to_string(it->first.second))
                        + " from " + it->first.first + " in the last minute");
        it = refusals_.erase(it);
    }
}

void ServerLog::writeLocked(const std::string& line)
{
    if (queued_.size() >= maxQueued) {
        // Dropped lines stay out of `queuedCount_`; counting them would make `write` wait for
        // lines that never come.
        ++dropped_;
        return;
    }
    queued_.push_back(isoUtc(nowSeconds()) + ' ' + line);
    ++queuedCount_;
    wake_.notify_one();
}

void ServerLog::writeQueued()
{
    std::vector<std::string> lines;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queued_.empty() || dropped_ > 0; });
        // Stopping alone does not end the loop: queued lines and a pending dropped count go out
        // first.
        if (queued_.empty() && dropped_ == 0 && stopping_)
            return;
        // The swap takes the whole batch, so the slow disk work runs without the lock and callers
        // can keep queueing.
        lines.swap(queued_);
        const std::uint64_t dropped = std::exchange(dropped_, 0);
        lock.unlock();
        for (const std::string& text : lines)
            writeOut(text);
        if (dropped > 0)
            writeOut(isoUtc(nowSeconds()) + " ... and " + std::to_string(dropped) + " more lines, not written while the disk was slow");
        out_.flush();
        lock.lock();
        // Raised only after the flush, since this total is what releases the callers waiting in
        // `write`. The dropped notice is not part of it.
        writtenCount_ += lines.size();
        lines.clear();
        written_.notify_all();
    }
}

void ServerLog::writeOut(const std::string& text)
{
    // The 1 is for the newline. An empty file is not rotated, so a line longer than the limit
    // still gets written.
    if (size_ + text.size() + 1 > rotateAt_ && size_ > 0) {
        out_.close();
        std::error_code ignored;
        // Oldest first: ".1" moves to ".2" before the current file takes ".1". A rename that
        // fails, as when there is no older file yet, is ignored.
        for (int i = keptFiles; i > 1; --i)
            std::filesystem::rename(file_.string() + "." + std::to_string(i - 1), file_.string() + "." + std::to_string(i), ignored);
        std::filesystem::rename(file_, file_.string() + ".1", ignored);
        out_.open(file_, std::ios::app);
        size_ = 0;
    }
    out_ << text << '\n';
    size_ += text.size() + 1;
    std::cerr << text << '\n';
}

} // namespace server
