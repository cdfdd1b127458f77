/*
 * Runs a request through an HTTP session with no socket. dispatch builds the request text,
 * serveBytes feeds it to an HttpSession over a MemoryStream and runs a private io_context on the
 * calling thread until no work is left, and parseAnswer cuts the collected bytes into status,
 * headers and body. The stream only points at the request and the output string, so both must
 * outlive the run.
 */
#include "server/in_process.h"

#include "server/http_session.h"
#include "server/server_app.h"

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/bind_handler.hpp>

#include <algorithm>

namespace server {
namespace {

// A connection held in memory: reads come from the request bytes, writes are kept.
class MemoryStream {
public:
    using executor_type = asio::io_context::executor_type;

    MemoryStream(executor_type executor, std::string_view input, std::string& output)
        : executor_(executor)
        , input_(input)
        , output_(&output)
    {
    }

    executor_type get_executor() const { return executor_; }

    template <class Buffers, class Token>
    auto async_read_some(const Buffers& buffers, Token&& token)
    {
        return asio::async_initiate<Token, void(beast::error_code, std::size_t)>(
            [this](auto handler, const Buffers& into) {
                // Copies as much as fits and moves on: 10 bytes of input read through a 4-byte
                // buffer give 4, 4 and 2, and the next read reports end of file. An empty buffer
                // gives 0 without that error.
                const size_t count = asio::buffer_copy(into, asio::buffer(input_.data() + position_, input_.size() - position_));
                position_ += count;
                beast::error_code ec;
                if (count == 0 && asio::buffer_size(into) > 0)
                    ec = asio::error::eof;
                // Asio handlers must not run inside the call that starts the operation; posting
                // leaves them to io.run().
                asio::post(executor_, beast::bind_front_handler(std::move(handler), ec, count));
            },
            token, buffers);
    }

    template <class Buffers, class Token>
    auto async_write_some(const Buffers& buffers, Token&& token)
    {
        return asio::async_initiate<Token, void(beast::error_code, std::size_t)>(
            [this](auto handler, const Buffers& from) {
                const size_t count = asio::buffer_size(from);
                const size_t start = output_->size();
                output_->resize(start + count);
                asio::buffer_copy(asio::buffer(output_->data() + start, count), from);
                asio::post(executor_, beast::bind_front_handler(std::move(handler), beast::error_code(), count));
            },
            token, buffers);
    }

private:
    executor_type executor_;
    std::string_view input_;
    size_t position_ = 0;
    std::string* output_;
};

} // namespace

// Deadlines do not apply in memory: the input is all there.
template <>
struct StreamOps<MemoryStream> {
    static void expireAt(MemoryStream&, SessionClock::time_point) { }
    static void cancel(MemoryStream&) { }
    template <class Then>
    static void handshake(MemoryStream&, Then then)
    {
        then(true, std::string());
    }
    template <class Then>
    static void shutdown(MemoryStream&, Then then)
    {
        then();
    }
};

namespace {

// The status, headers and body of the first answer in `bytes`.
Answer parseAnswer(const std::string& bytes)
{
    Answer answer;
    const size_t headEnd = bytes.find("\r\n\r\n");
    // Bytes without a complete head or the expected version give a default Answer, not an
    // exception.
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
        // The last header line ends where headEnd points, so this step lands at headEnd + 2 and
        // stops the loop.
        line = end + 2;
    }
    answer.body = bytes.substr(headEnd + 4);
    // Cuts off whatever follows the first answer: with a length of 5 and 12 bytes left, 5 stay.
    // The minimum keeps resize from padding a body that came up short.
    if (const auto length = answer.headers.find("Content-Length"); length != answer.headers.end())
        answer.body.resize(std::min<size_t>(answer.body.size(), std::stoull(length->second)));
    return answer;
}

} // namespace

std::string serveBytes(ServerApp& app, std::string_view request)
{
    asio::io_context io(1);
    std::string output;
    std::make_shared<HttpSession<MemoryStream>>(MemoryStream(io.get_executor(), request, output), app.service(), nullptr, "127.0.0.1")
        ->start(SessionClock::now());
    io.run();
    return output;
}

Answer dispatch(ServerApp& app, const std::string& method, const std::string& target, const Headers& headers,
                const std::string& body)
{
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    // The length counts bytes, so a body may hold line breaks or zero bytes. Connection: close
    // asks the session to end after this one answer.
    request += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return parseAnswer(serveBytes(app, request));
}

} // namespace server
