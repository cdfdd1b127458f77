#include "server/in_process.h"

#include "server/server_app.h"

#include <algorithm>
#include <cstring>

namespace server {
namespace {

// A connection held in memory: reads come from the request bytes, writes are kept.
class MemoryStream final : public httplib::Stream {
public:
    explicit MemoryStream(std::string_view input)
        : input_(input)
    {
    }

    bool is_readable() const override { return position_ < input_.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override
    {
        const size_t count = std::min(size, input_.size() - position_);
        std::memcpy(ptr, input_.data() + position_, count);
        position_ += count;
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        output_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 0;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    std::string& output() { return output_; }

private:
    std::string_view input_;
    size_t position_ = 0;
    std::string output_;
};

// The status, headers and body of the first answer in `bytes`.
Answer parseAnswer(const std::string& bytes)
{
    Answer answer;
    const size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos || bytes.compare(0, 9, "HTTP/1.1 ") != 0)
        return answer;
    answer.status = std::atoi(bytes.c_str() + 9);
    size_t line = bytes.find("\r\n") + 2;
    while (line < headEnd) {
        const size_t end = bytes.find("\r\n", line);
        const size_t colon = bytes.find(':', line);
        if (colon < end) {
            const size_t value = bytes.find_first_not_of(' ', colon + 1);
            answer.headers.emplace(bytes.substr(line, colon - line), bytes.substr(value, end - value));
        }
        line = end + 2;
    }
    answer.body = bytes.substr(headEnd + 4);
    if (const auto length = answer.headers.find("Content-Length"); length != answer.headers.end())
        answer.body.resize(std::min<size_t>(answer.body.size(), std::stoull(length->second)));
    return answer;
}

} // namespace

std::string serveBytes(ServerApp& app, std::string_view request)
{
    MemoryStream stream(request);
    bool closed = false;
    while (!closed && stream.is_readable()) {
        if (!app.http().process_request(stream, false, closed, nullptr))
            break;
    }
    return std::move(stream.output());
}

Answer dispatch(ServerApp& app, const std::string& method, const std::string& target, const httplib::Headers& headers,
                const std::string& body)
{
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return parseAnswer(serveBytes(app, request));
}

} // namespace server
