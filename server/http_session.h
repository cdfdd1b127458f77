#pragma once
// One HTTP/1.1 connection, over TLS or in memory: Boost.Beast reads each request's line
// and headers (within their bounds and deadline), the service decides on them before any
// of the body is read, the body is read at a minimum rate into memory (its share of the
// body budget taken first) or into a file, the route runs, and the answer is written at
// a minimum rate. Work that blocks (the database, checks, files) runs on the worker pool,
// never on a thread that serves connections. Only server/connections.cpp and
// server/in_process.cpp include this; `StreamOps<Stream>` gives each its deadlines, its
// handshake and its close.
#include "server/http_service.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using SessionClock = std::chrono::steady_clock;

// Specialised for each kind of stream: expireAt(stream, time), handshake(stream, then(ok)),
// shutdown(stream, then()).
template <class Stream>
struct StreamOps;

template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    // `pool` null: blocking work runs at once, on the thread that serves the connection.
    HttpSession(Stream stream, HttpService& service, asio::thread_pool* pool, std::string remote, std::shared_ptr<void> ticket = {})
        : stream_(std::move(stream))
        , service_(service)
        , pool_(pool)
        , remote_(std::move(remote))
        , ticket_(std::move(ticket))
    {
    }

    // The handshake and the first request's headers are due by `due`.
    void start(SessionClock::time_point due)
    {
        Ops::expireAt(stream_, due);
        Ops::handshake(stream_, [self = this->shared_from_this(), due](bool done) {
            if (done)
                self->readHeaders(due);
        });
    }

private:
    using Ops = StreamOps<Stream>;
    using Self = std::shared_ptr<HttpSession>;

    const HttpLimits& limits() const { return service_.limits(); }

    // Runs `work` where it may block, then `then` back on the connection's executor.
    template <class Work, class Then>
    void offload(Work work, Then then)
    {
        if (!pool_) {
            work();
            asio::post(stream_.get_executor(), std::move(then));
            return;
        }
        asio::post(*pool_, [work = std::move(work), then = std::move(then), executor = stream_.get_executor()]() mutable {
            work();
            asio::post(executor, std::move(then));
        });
    }

    void readHeaders(SessionClock::time_point due)
    {
        head_.emplace();
        head_->header_limit(static_cast<std::uint32_t>(limits().maxHeaderBytes));
        // The body's bound is the route's, set once the route is known.
        head_->body_limit(boost::none);
        Ops::expireAt(stream_, due);
        http::async_read_header(stream_, buffer_, *head_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->onHeaders(ec);
        });
    }

    // A kept-alive connection: its next request's first byte within the idle time, its
    // headers within their own deadline from then.
    void awaitNext()
    {
        req_ = Request();
        res_ = Response();
        answer_ = AnswerBytes();
        chunk_ = std::string();
        route_ = nullptr;
        if (buffer_.size() > 0) {
            readHeaders(SessionClock::now() + limits().headers);
            return;
        }
        buffer_.shrink_to_fit();
        Ops::expireAt(stream_, SessionClock::now() + limits().idle);
        stream_.async_read_some(buffer_.prepare(512), [self = this->shared_from_this()](beast::error_code ec, std::size_t count) {
            if (ec)
                return self->close();
            self->buffer_.commit(count);
            self->readHeaders(SessionClock::now() + self->limits().headers);
        });
    }

    static bool isParseError(const beast::error_code& ec)
    {
        return ec.category() == http::make_error_code(http::error::bad_target).category()
            && ec != http::error::end_of_stream && ec != http::error::partial_message;
    }

    // An answer made before the body was read: the connection closes after it.
    void refuse(int status)
    {
        res_ = Response();
        sendRefusal(res_, status);
        bodyUnread_ = true;
        writeAnswer();
    }

    // Request bytes the server will not read: what follows an unreadable line or headers is
    // dropped for a moment only, a body refused on its headers for longer.
    std::chrono::milliseconds discardTime() const { return req_.method.empty() ? std::chrono::milliseconds(1000) : limits().grace; }

    void onHeaders(beast::error_code ec)
    {
        req_.remote_addr = remote_;
        if (ec == http::error::header_limit)
            return refuse(head_->get().target().empty() ? 414 : 431); // the line itself, or the headers after it
        if (ec)
            return isParseError(ec) ? refuse(400) : close();
        const auto& head = head_->get();
        req_.method = std::string(head.method_string());
        req_.target = std::string(head.target());
        for (const auto& field : head)
            req_.headers.emplace(std::string(field.name_string()), std::string(field.value()));
        keepAlive_ = head_->keep_alive();
        if (req_.target.size() > limits().maxTarget)
            return refuse(414);
        // One Host, required of HTTP/1.1; a transfer coding other than chunked alone is not
        // one the server reads. Beast has refused two lengths and a length with chunked.
        const size_t hosts = head.count(http::field::host);
        if (hosts > 1 || (hosts == 0 && head.version() >= 11) || (head.count(http::field::transfer_encoding) && !head_->chunked()))
            return refuse(400);
        if (!HttpService::readTarget(req_))
            return refuse(400);
        const auto declared = head_->content_length();
        const bool hasBody = head_->chunked() || (declared && *declared > 0);
        const std::optional<std::uint64_t> length = declared ? std::optional<std::uint64_t>(*declared) : std::nullopt;
        offload([self = this->shared_from_this(), length] { self->route_ = self->service_.decide(self->req_, length, self->res_); },
                [self = this->shared_from_this(), hasBody] { self->decided(hasBody); });
    }

    void decided(bool hasBody)
    {
        if (!route_) {
            bodyUnread_ = hasBody;
            return writeAnswer();
        }
        if (!hasBody)
            return dispatch();
        const auto declared = head_->content_length();
        const size_t bound = route_->options.maxBody;
        if (!route_->options.bodyToFile) {
            const size_t share = declared ? static_cast<size_t>(*declared) : bound;
            if (!service_.budget().take(share))
                return refuse(503);
            share_ = share;
        }
        const auto expect = head_->get().find(http::field::expect);
        if (expect != head_->get().end() && beast::iequals(expect->value(), "100-continue") && head_->get().version() >= 11) {
            static const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
            Ops::expireAt(stream_, SessionClock::now() + limits().grace);
            asio::async_write(stream_, asio::buffer(goOn), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec)
                    return self->close();
                self->readBody();
            });
            return;
        }
        readBody();
    }

    void readBody()
    {
        const size_t bound = route_->options.maxBody;
        bodyStarted_ = SessionClock::now();
        bodyBytes_ = 0;
        if (route_->options.bodyToFile) {
            file_.emplace(std::move(*head_));
            file_->body_limit(bound);
            req_.bodyFile = service_.incomingFile();
            beast::error_code ec;
            file_->get().body().open(req_.bodyFile.c_str(), beast::file_mode::write, ec);
            if (ec)
                return refuse(507);
            readBodyPiece(*file_);
        } else {
            memory_.emplace(std::move(*head_));
            memory_->body_limit(bound);
            if (const auto declared = memory_->content_length())
                memory_->get().body().reserve(static_cast<size_t>(*declared));
            readBodyPiece(*memory_);
        }
        head_.reset();
    }

    template <class Parser>
    void readBodyPiece(Parser& parser)
    {
        Ops::expireAt(stream_, bodyStarted_ + limits().grace + std::chrono::milliseconds(bodyBytes_ * 1000 / limits().minRate));
        http::async_read_some(stream_, buffer_, parser, [self = this->shared_from_this(), &parser](beast::error_code ec, std::size_t count) {
            self->bodyBytes_ += count;
            if (ec == http::error::body_limit)
                return self->refuse(413);
            if (ec)
                return isParseError(ec) ? self->refuse(400) : self->close();
            if (!parser.is_done())
                return self->readBodyPiece(parser);
            if (self->memory_)
                self->req_.body = std::move(self->memory_->get().body());
            if (self->file_)
                self->file_->get().body().file().close(ec);
            self->dispatch();
        });
    }

    void dispatch()
    {
        offload([self = this->shared_from_this()] { self->service_.answer(*self->route_, self->req_, self->res_); },
                [self = this->shared_from_this()] { self->writeAnswer(); });
    }

    void releaseBody()
    {
        if (share_) {
            service_.budget().giveBack(share_);
            share_ = 0;
        }
        memory_.reset();
        file_.reset();
        req_.body = std::string();
        if (!req_.bodyFile.empty()) {
            std::error_code ignored;
            std::filesystem::remove(req_.bodyFile, ignored);
            req_.bodyFile.clear();
        }
    }

    void writeAnswer()
    {
        releaseBody();
        service_.logAnswer(req_, res_);
        closing_ = bodyUnread_ || !keepAlive_ || ++served_ >= limits().maxRequests;
        answer_ = service_.frame(req_, res_, closing_);
        closing_ = closing_ || answer_.cut;
        // Written in pieces of at most 64 KB, each at the minimum rate; a source's pieces are
        // read on a worker, one at a time, as they are sent.
        constexpr size_t step = 64 * 1024;
        slices_.clear();
        slices_.push_back({ answer_.head, 0, 0 });
        for (const auto& piece : answer_.body) {
            if (!piece.text.empty()) {
                for (size_t at = 0; at < piece.text.size(); at += step)
                    slices_.push_back({ piece.text.substr(at, step), 0, 0 });
            } else {
                for (std::uint64_t at = 0; at < piece.length; at += step)
                    slices_.push_back({ {}, piece.offset + at, std::min<std::uint64_t>(step, piece.length - at) });
            }
        }
        answerStarted_ = SessionClock::now();
        sent_ = 0;
        writeSlice(0);
    }

    void writeSlice(size_t index)
    {
        if (index == slices_.size())
            return answered();
        const AnswerBytes::Piece& piece = slices_[index];
        if (piece.text.empty() && piece.length > 0) {
            offload(
                [self = this->shared_from_this(), piece] {
                    try {
                        self->chunk_ = self->answer_.source->read(piece.offset, static_cast<size_t>(piece.length));
                    } catch (...) {
                        self->chunk_.clear();
                    }
                },
                [self = this->shared_from_this(), index, length = piece.length] {
                    // A source that gives less than it promised ends the connection.
                    if (self->chunk_.size() != length)
                        return self->close();
                    self->writeBytes(self->chunk_, index);
                });
            return;
        }
        writeBytes(piece.text, index);
    }

    void writeBytes(std::string_view bytes, size_t index)
    {
        Ops::expireAt(stream_, answerStarted_ + limits().grace + std::chrono::milliseconds(sent_ * 1000 / limits().minRate));
        asio::async_write(stream_, asio::buffer(bytes.data(), bytes.size()),
                          [self = this->shared_from_this(), index](beast::error_code ec, std::size_t count) {
                              if (ec)
                                  return self->close();
                              self->sent_ += count;
                              self->writeSlice(index + 1);
                          });
    }

    void answered()
    {
        if (!closing_)
            return awaitNext();
        if (bodyUnread_ && !answer_.cut) {
            discarded_ = buffer_.size();
            buffer_.consume(buffer_.size());
            discardUntil_ = SessionClock::now() + discardTime();
            return discard();
        }
        close();
    }

    // The refused body is read and dropped, so that a client that sends it all before it
    // reads gets the answer rather than a reset connection.
    void discard()
    {
        if (discarded_ >= limits().maxDiscard)
            return close();
        if (!spare_)
            spare_ = std::make_unique<std::array<char, 16 * 1024>>();
        Ops::expireAt(stream_, discardUntil_);
        stream_.async_read_some(asio::buffer(*spare_), [self = this->shared_from_this()](beast::error_code ec, std::size_t count) {
            if (ec)
                return self->close();
            self->discarded_ += count;
            self->discard();
        });
    }

    void close()
    {
        releaseBody();
        if (closed_)
            return;
        closed_ = true;
        Ops::expireAt(stream_, SessionClock::now() + std::chrono::seconds(1));
        Ops::shutdown(stream_, [self = this->shared_from_this()] {});
    }

    Stream stream_;
    HttpService& service_;
    asio::thread_pool* pool_;
    const std::string remote_;
    std::shared_ptr<void> ticket_;

    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> head_;
    std::optional<http::request_parser<http::string_body>> memory_;
    std::optional<http::request_parser<http::file_body>> file_;
    Request req_;
    Response res_;
    const Route* route_ = nullptr;
    AnswerBytes answer_;
    std::vector<AnswerBytes::Piece> slices_;
    std::string chunk_;
    std::unique_ptr<std::array<char, 16 * 1024>> spare_;

    size_t share_ = 0;
    bool keepAlive_ = true;
    bool bodyUnread_ = false;
    bool closing_ = false;
    bool closed_ = false;
    int served_ = 0;
    SessionClock::time_point bodyStarted_;
    SessionClock::time_point answerStarted_;
    SessionClock::time_point discardUntil_;
    std::uint64_t bodyBytes_ = 0;
    std::uint64_t sent_ = 0;
    std::uint64_t discarded_ = 0;
};

} // namespace server
