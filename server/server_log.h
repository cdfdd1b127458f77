#pragma once
// The server's log: one line per event, to standard error and appended to a file.
// Secrets never go in: tokens and authorisation codes are not logged; e-mail sign-in
// codes are, since this server mails nothing and its log is the mailbox.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace server {

class ServerLog {
public:
    explicit ServerLog(const std::filesystem::path& file);
    void write(const std::string& line);

private:
    std::mutex mutex_;
    std::ofstream out_;
};

} // namespace server
