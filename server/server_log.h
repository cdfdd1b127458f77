#pragma once
// The server's log: one line per event, to standard error and appended to a file.
// Secrets never go in: tokens and authorisation codes are not logged; e-mail sign-in
// codes are, since this server mails nothing and its log is the mailbox.
//
// A client cannot make it grow without bound: request paths are cut short, refusals
// (answers of 400 and above) repeated from one source are written a few times a minute
// and then summed up in one line, and the file is rotated at a size (server.log becomes
// server.log.1, that one server.log.2; older ones go).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace server {

class ServerLog {
public:
    static constexpr std::size_t maxPathLength = 200;
    static constexpr int refusalsInFull = 5; // a minute, of one status from one source
    static constexpr int keptFiles = 2;

    explicit ServerLog(const std::filesystem::path& file, std::uintmax_t rotateAt = 10 * 1024 * 1024);
    ~ServerLog();
    void write(const std::string& line);
    // An answered request: "METHOD path status", refusals summed up per source and minute.
    void request(const std::string& source, const std::string& method, const std::string& path, int status);

    // The path cut to `maxPathLength` characters, the cut marked, control characters as '?'.
    static std::string shortened(const std::string& path);

private:
    void writeLocked(const std::string& line);
    void summariseLocked(bool all);

    struct Refusals {
        std::int64_t since = 0; // the second of the first in this minute
        int count = 0;
    };

    std::mutex mutex_;
    const std::filesystem::path file_;
    const std::uintmax_t rotateAt_;
    std::ofstream out_;
    std::uintmax_t size_ = 0;
    std::map<std::pair<std::string, int>, Refusals> refusals_;
};

} // namespace server
