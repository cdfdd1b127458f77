#pragma once
// The server's log: one line per event, to standard error and appended to a file.
// Secrets never go in: tokens and authorisation codes are not logged; e-mail sign-in
// codes are, since this server mails nothing and its log is the mailbox.
//
// A client cannot make it grow without bound: request paths are cut short, refusals
// (answers of 400 and above) repeated from one source are written a few times a minute
// and then summed up in one line, and the file is rotated at a size (server.log becomes
// server.log.1, that one server.log.2; older ones go).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace server {

class ServerLog {
public:
    static constexpr std::size_t maxPathLength = 200;
    static constexpr int refusalsInFull = 5; // a minute, of one status from one source
    static constexpr int keptFiles = 2;

    explicit ServerLog(const std::filesystem::path& file, std::uintmax_t rotateAt = 10 * 1024 * 1024);
    ~ServerLog();
    void write(const std::string& line);
    // An answered request: "METHOD path status from <source>", with " device <uuid>" when its
    // token named one; refusals summed up per source and minute.
    void request(const std::string& source, const std::string& method, const std::string& path, int status,
                 const std::string& device = {});
    // A connection whose TLS handshake failed: "TLS handshake from <source> failed: <reason>",
    // summed up per source and minute as refusals are.
    void handshakeFailed(const std::string& source, const std::string& reason);

    // The path cut to `maxPathLength` characters, the cut marked, control characters as '?'.
    static std::string shortened(const std::string& path);

private:
    void writeLocked(const std::string& line);
    // Counts one more refusal of `status` from `source`; true while it is written in full.
    bool countLocked(const std::string& source, int status);
    static constexpr int handshakeKey = 0; // failed handshakes, counted beside the statuses
    static constexpr int codeRequestKey = 1; // code requests, which anyone may send at will
    void summariseLocked(bool all);
    // Writes the queued lines to the file on a thread of its own, so that no thread that
    // serves connections waits for the disk.
    void writeQueued();
    void writeOut(const std::string& text);

    struct Refusals {
        std::int64_t since = 0; // the second of the first in this minute
        int count = 0;
    };

    std::mutex mutex_;
    const std::filesystem::path file_;
    const std::uintmax_t rotateAt_;
    std::ofstream out_;     // the writer's
    std::uintmax_t size_ = 0; // the writer's
    std::map<std::pair<std::string, int>, Refusals> refusals_;
    // Lines waiting for the writer, at most `maxQueued`: past it, while the disk is slower
    // than the lines come, lines are counted instead and the count is written.
    static constexpr std::size_t maxQueued = 20'000;
    std::vector<std::string> queued_;
    std::uint64_t dropped_ = 0;
    std::uint64_t queuedCount_ = 0;  // lines queued since the start
    std::uint64_t writtenCount_ = 0; // of them, those the writer has written
    bool stopping_ = false;
    std::condition_variable wake_, written_;
    std::thread writer_;
};

} // namespace server
