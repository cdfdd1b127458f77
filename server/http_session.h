#pragma once
// One HTTP/1.1 connection, over TLS or in memory: each request's line and headers are
// read within their bounds (a small one until its token is known good), their memory from
// the header budget, and their deadline; the service decides on them before any of the
// body is read, at once where no database is needed and otherwise on the workers kept for
// decisions; the body is read at a minimum rate into memory (its share of its pool taken
// as its bytes arrive) or into a file, the route runs on the route workers or, for long
// work, on the workers kept for that, and the answer is written at a minimum rate. No
// thread that serves connections waits on the database, checks or files. Only
// server/connections.cpp and server/in_process.cpp include this; `StreamOps<Stream>` gives
// each its deadlines, its handshake and its close.
#include "server/http_service.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <boost/system/errc.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using SessionClock = std::chrono::steady_clock;

// Specialised for each kind of stream: expireAt(stream, time), cancel(stream) (of what is
// pending on it), handshake(stream, then(ok, why not)), shutdown(stream, then()).
template <class Stream>
struct StreamOps;

// A pool of worker threads whose waiting work is counted, so that a request is refused
// rather than queued without end.
class WorkQueue {
public:
    WorkQueue(std::size_t threads, std::size_t depth)
        : pool_(threads)
        , depth_(depth)
    {
    }
    bool full() const { return waiting_ >= depth_; }
    template <class Work>
    void post(Work work)
    {
        ++waiting_;
        asio::post(pool_, [this, work = std::move(work)]() mutable {
            --waiting_;
            work();
        });
    }
    void join() { pool_.join(); }

private:
    asio::thread_pool pool_;
    const std::size_t depth_;
    std::atomic<std::size_t> waiting_ = 0;
};

// The workers of a server: decisions that read the database (tokens, keys), routes, and
// long routes, which cannot take the route workers.
struct Workers {
    WorkQueue& decisions;
    WorkQueue& routes;
    WorkQueue& lengthy;
};

// What a connection tells the place that keeps it: it starts its handshake, and `close`
// ends it while it starts or waits idle; its first request's line and headers are read;
// it waits idle between requests; it is busy again.
class ConnectionTicket {
public:
    virtual ~ConnectionTicket() = default;
    virtual void starting(std::function<void()> close) { (void)close; }
    virtual void established() { }
    virtual void idle() { }
    virtual void busy() { }
};

// A request body in memory that holds its share of a pool as its bytes arrive, not on the
// declared length, and stops the read when the pool refuses more.
struct BudgetedBody {
    struct value_type {
        std::string text;
        BodyShare* share = nullptr;
    };

    static std::uint64_t size(const value_type& body) { return body.text.size(); }

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body)
            : body_(body)
        {
        }
        void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec)
        {
            declared_ = length ? static_cast<std::size_t>(*length) : 0;
            ec = {};
        }
        template <class Buffers>
        std::size_t put(const Buffers& buffers, beast::error_code& ec)
        {
            std::string& text = body_.text;
            const std::size_t count = asio::buffer_size(buffers);
            const std::size_t needed = text.size() + count;
            if (needed > text.capacity()) {
                std::size_t capacity = std::max(needed, text.capacity() + text.capacity() / 2);
                if (declared_ >= needed)
                    capacity = std::min(capacity, declared_);
                if (body_.share && !body_.share->hold(capacity)) {
                    ec = boost::system::errc::make_error_code(boost::system::errc::not_enough_memory);
                    return 0;
                }
                // Not text.reserve(capacity): libstdc++ gives at least twice the old capacity,
                // past the declared length and the share held (a 37 MB body took 64 MB, with
                // the old 32 MB beside it). An empty string's reserve takes what is asked.
                std::string grown;
                grown.reserve(capacity);
                grown.append(text);
                text.swap(grown);
            }
            const std::size_t at = text.size();
            text.resize(needed);
            asio::buffer_copy(asio::buffer(text.data() + at, count), buffers);
            ec = {};
            return count;
        }
        void finish(beast::error_code& ec) { ec = {}; }

    private:
        value_type& body_;
        std::size_t declared_ = 0;
    };
};

template <class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    // `workers` null: blocking work runs at once, on the thread that serves the connection.
    HttpSession(Stream stream, HttpService& service, const Workers* workers, std::string remote,
                std::shared_ptr<ConnectionTicket> ticket = {})
        : stream_(std::move(stream))
        , service_(service)
        , workers_(workers)
        , remote_(std::move(remote))
        , ticket_(std::move(ticket))
    {
    }
    ~HttpSession() { releaseHead(); }

    // The handshake and the first request's headers are due by `due`.
    void start(SessionClock::time_point due)
    {
        if (ticket_)
            ticket_->starting([weak = std::weak_ptr<HttpSession>(this->shared_from_this()), executor = stream_.get_executor()] {
                asio::post(executor, [weak] {
                    if (const auto self = weak.lock(); self && (self->idle_ || !self->ready_))
                        Ops::cancel(self->stream_);
                });
            });
        Ops::expireAt(stream_, due);
        Ops::handshake(stream_, [self = this->shared_from_this(), due](bool done, const std::string& failure) {
            if (!done) {
                self->service_.logHandshakeFailure(self->remote_, failure);
                return;
            }
            self->readHeaders(due);
        });
    }

private:
    using Ops = StreamOps<Stream>;
    using Self = std::shared_ptr<HttpSession>;
    enum class Work { Decision, Route, Lengthy };

    const HttpLimits& limits() const { return service_.limits(); }

    WorkQueue* queueOf(Work kind) const
    {
        if (!workers_)
            return nullptr;
        return &(kind == Work::Decision ? workers_->decisions : kind == Work::Route ? workers_->routes : workers_->lengthy);
    }

    // Runs `work` where it may block, then `then` back on the connection's executor.
    template <class Job, class Then>
    void offload(Work kind, Job work, Then then)
    {
        WorkQueue* queue = queueOf(kind);
        if (!queue) {
            work();
            asio::post(stream_.get_executor(), std::move(then));
            return;
        }
        queue->post([work = std::move(work), then = std::move(then), executor = stream_.get_executor()]() mutable {
            work();
            asio::post(executor, std::move(then));
        });
    }

    bool queueFull(Work kind) const
    {
        const WorkQueue* queue = queueOf(kind);
        return queue && queue->full();
    }

    void readHeaders(SessionClock::time_point due)
    {
        head_.emplace();
        // The head is bounded as it is read (readHead); the parser sees it whole.
        head_->header_limit(static_cast<std::uint32_t>(limits().maxHeaderBytes + 4));
        // The body's bound is the route's, set once the route is known.
        head_->body_limit(boost::none);
        req_.remote_addr = remote_;
        signedHead_ = false;
        scanned_ = 0;
        Ops::expireAt(stream_, due);
        readHead();
    }

    // Reads until the buffer holds the whole line and headers, within the bound of the
    // moment (the larger one once the Authorization header names a live token), the memory
    // of each piece taken from the header budget beyond the connection's own.
    void readHead()
    {
        const auto bytes = buffer_.data();
        const std::string_view text(static_cast<const char*>(bytes.data()), bytes.size());
        const size_t end = text.find("\r\n\r\n", scanned_ > 3 ? scanned_ - 3 : 0);
        if (end != std::string_view::npos)
            return headRead(end + 4);
        scanned_ = text.size();
        const size_t bound = signedHead_ ? limits().maxHeaderBytes : limits().maxOpenHeaderBytes;
        if (text.size() >= bound) {
            const std::string authorization = signedHead_ ? std::string() : authorizationIn(text);
            if (authorization.empty() || text.size() >= limits().maxHeaderBytes)
                return refuse(text.find("\r\n") == std::string_view::npos ? 414 : 431);
            if (queueFull(Work::Decision))
                return refuse(503);
            offload(
                Work::Decision, [self = this->shared_from_this(), authorization] { self->signedHead_ = self->service_.authorizes(authorization); },
                [self = this->shared_from_this()] { self->signedHead_ ? self->readHead() : self->refuse(431); });
            return;
        }
        const size_t room = std::min(bound, text.size() + 4096);
        if (!holdHead(std::max(room, buffer_.capacity())))
            return refuse(503);
        buffer_.max_size(std::max(room, buffer_.capacity()));
        stream_.async_read_some(buffer_.prepare(room - text.size()), [self = this->shared_from_this()](beast::error_code ec, std::size_t count) {
            if (ec)
                return self->close();
            self->buffer_.commit(count);
            self->readHead();
        });
    }

    // The connection's buffer holds `bytes`: what passes its own share comes from the budget.
    bool holdHead(size_t bytes)
    {
        const size_t wanted = bytes > limits().ownHeaderBytes ? bytes - limits().ownHeaderBytes : 0;
        if (wanted <= headHeld_)
            return true;
        if (!service_.headerBudget().take(wanted - headHeld_))
            return false;
        headHeld_ = wanted;
        return true;
    }

    void releaseHead()
    {
        if (headHeld_ > 0)
            service_.headerBudget().giveBack(headHeld_);
        headHeld_ = 0;
    }

    // The first `size` bytes of the buffer are the whole head.
    void headRead(size_t size)
    {
        buffer_.max_size(std::numeric_limits<std::size_t>::max());
        const auto bytes = buffer_.data();
        const std::string_view text(static_cast<const char*>(bytes.data()), size);
        // A header line folded onto the next is not taken.
        if (text.find("\r\n ") != std::string_view::npos || text.find("\r\n\t") != std::string_view::npos)
            return refuse(400);
        beast::error_code ec;
        buffer_.consume(head_->put(asio::buffer(bytes.data(), size), ec));
        onHeaders(ec);
    }

    // A kept-alive connection: its next request's first byte within the idle time, its
    // headers within their own deadline from then. While it waits, the connections may
    // close it to make room.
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
        releaseHead();
        Ops::expireAt(stream_, SessionClock::now() + limits().idle);
        idle_ = true;
        if (ticket_)
            ticket_->idle();
        stream_.async_read_some(buffer_.prepare(512), [self = this->shared_from_this()](beast::error_code ec, std::size_t count) {
            self->idle_ = false;
            if (self->ticket_)
                self->ticket_->busy();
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
    std::chrono::milliseconds discardTime() const { return req_.method.empty() ? std::chrono::milliseconds(200) : limits().grace; }

    void onHeaders(beast::error_code ec)
    {
        if (ec)
            return isParseError(ec) ? refuse(400) : close();
        if (!ready_ && ticket_)
            ticket_->established();
        ready_ = true;
        const auto& head = head_->get();
        req_.method = std::string(head.method_string());
        req_.target = std::string(head.target());
        for (const auto& field : head)
            req_.headers.emplace(std::string(field.name_string()), std::string(field.value()));
        keepAlive_ = head_->keep_alive();
        if (req_.target.size() > limits().maxTarget)
            return refuse(414);
        // One Host, required of HTTP/1.1; one Content-Length, even where two agree (Beast has
        // refused two that differ, and a length with chunked); of transfer codings only
        // "chunked" alone, the one the server reads.
        const size_t hosts = head.count(http::field::host);
        const size_t codings = head.count(http::field::transfer_encoding);
        const bool chunkedAlone = codings == 1 && beast::iequals(head[http::field::transfer_encoding], "chunked");
        if (hosts > 1 || (hosts == 0 && head.version() >= 11) || head.count(http::field::content_length) > 1
            || (codings > 0 && !chunkedAlone))
            return refuse(400);
        if (!HttpService::readTarget(req_))
            return refuse(400);
        const auto declared = head_->content_length();
        const bool hasBody = head_->chunked() || (declared && *declared > 0);
        const std::optional<std::uint64_t> length = declared ? std::optional<std::uint64_t>(*declared) : std::nullopt;
        const HeaderDecision decision = service_.decideOnHeaders(req_, length, res_);
        route_ = decision.route;
        client_ = remote_;
        if (!decision.lookup)
            return decided(hasBody);
        if (queueFull(Work::Decision))
            return refuse(503);
        offload(
            Work::Decision,
            [self = this->shared_from_this()] {
                if (!self->service_.decideOnData(*self->route_, self->req_, self->res_, self->client_))
                    self->route_ = nullptr;
            },
            [self = this->shared_from_this(), hasBody] { self->decided(hasBody); });
    }

    void decided(bool hasBody)
    {
        if (!route_) {
            bodyUnread_ = hasBody;
            return writeAnswer();
        }
        work_ = route_->options.lengthy && route_->options.lengthy(req_) ? Work::Lengthy : Work::Route;
        if (queueFull(work_))
            return refuse(503);
        if (!hasBody)
            return dispatch();
        if (!route_->options.bodyToFile) {
            const auto declared = head_->content_length();
            const bool signedIn = route_->options.auth;
            const bool large = signedIn ? route_->options.maxBody > maxJsonBody : !declared || *declared > limits().smallBody;
            share_.start(service_.budget().poolFor(signedIn, large), client_);
        }
        const auto expect = head_->get().find(http::field::expect);
        if (expect != head_->get().end() && beast::iequals(expect->value(), "100-continue") && head_->get().version() >= 11) {
            static const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
            Ops::expireAt(stream_, SessionClock::now() + limits().readIdle);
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
        windowStart_ = SessionClock::now();
        windowBytes_ = 0;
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
            memory_->get().body().share = &share_;
            readBodyPiece(*memory_);
        }
        head_.reset();
    }

    // Each read of the body comes within the idle bound, and each window's share of the
    // minimum rate within the window from the end of the last.
    template <class Parser>
    void readBodyPiece(Parser& parser)
    {
        const auto now = SessionClock::now();
        const std::uint64_t quota = limits().minRate * static_cast<std::uint64_t>(limits().window.count()) / 1000;
        if (windowBytes_ >= quota) {
            windowStart_ = now;
            windowBytes_ = 0;
        }
        Ops::expireAt(stream_, std::min(now + limits().readIdle, windowStart_ + limits().window));
        http::async_read_some(stream_, buffer_, parser, [self = this->shared_from_this(), &parser](beast::error_code ec, std::size_t count) {
            self->windowBytes_ += count;
            if (ec == http::error::body_limit)
                return self->refuse(413);
            if (ec == boost::system::errc::not_enough_memory)
                return self->refuse(503);
            // A body going to a file on a full disk (or past the disk quota).
            if (ec == boost::system::errc::no_space_on_device || ec == boost::system::error_code(EDQUOT, boost::system::system_category()))
                return self->refuse(507);
            if (ec)
                return isParseError(ec) ? self->refuse(400) : self->close();
            if (!parser.is_done())
                return self->readBodyPiece(parser);
            if (self->memory_)
                self->req_.body = std::move(self->memory_->get().body().text);
            if (self->file_)
                self->file_->get().body().file().close(ec);
            self->dispatch();
        });
    }

    void dispatch()
    {
        offload(work_, [self = this->shared_from_this()] { self->service_.answer(*self->route_, self->req_, self->res_); },
                [self = this->shared_from_this()] { self->writeAnswer(); });
    }

    void releaseBody()
    {
        share_.release();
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
                Work::Route, [self = this->shared_from_this(), piece] {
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
        releaseHead();
        if (closed_)
            return;
        closed_ = true;
        Ops::expireAt(stream_, SessionClock::now() + std::chrono::seconds(1));
        Ops::shutdown(stream_, [self = this->shared_from_this()] {});
    }

    Stream stream_;
    HttpService& service_;
    const Workers* workers_;
    const std::string remote_;
    std::shared_ptr<ConnectionTicket> ticket_;

    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> head_;
    std::optional<http::request_parser<BudgetedBody>> memory_;
    std::optional<http::request_parser<http::file_body>> file_;
    Request req_;
    Response res_;
    const Route* route_ = nullptr;
    AnswerBytes answer_;
    std::vector<AnswerBytes::Piece> slices_;
    std::string chunk_;
    std::unique_ptr<std::array<char, 16 * 1024>> spare_;

    std::string client_; // whose share a body takes: the caller's user, or the client's address
    BodyShare share_;
    size_t headHeld_ = 0; // of the header budget
    size_t scanned_ = 0;  // bytes of the head searched for its end
    bool signedHead_ = false;
    bool idle_ = false;
    bool ready_ = false; // its first request's line and headers were read
    Work work_ = Work::Route;
    bool keepAlive_ = true;
    bool bodyUnread_ = false;
    bool closing_ = false;
    bool closed_ = false;
    int served_ = 0;
    SessionClock::time_point windowStart_;
    SessionClock::time_point answerStarted_;
    SessionClock::time_point discardUntil_;
    std::uint64_t windowBytes_ = 0;
    std::uint64_t sent_ = 0;
    std::uint64_t discarded_ = 0;
};

} // namespace server
