#include "server/connections.h"

#include "server/http_session.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <openssl/ssl.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <malloc.h>

#include <algorithm>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

using tcp = asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

namespace {

// How much later a deadline falls for a client on a slow link: four of its round trips as
// the system measures them (a handshake, or a window of a body, takes a few), at most a
// minute. On a local network it is nothing; on a link of 4 s it is 16 s.
std::chrono::milliseconds slackOf(tcp::socket& socket)
{
    tcp_info info {};
    socklen_t size = sizeof info;
    if (::getsockopt(socket.native_handle(), IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return std::chrono::milliseconds(0);
    const auto fourTrips = std::chrono::milliseconds(4 * static_cast<long long>(info.tcpi_rtt) / 1000);
    return std::min(fourTrips, std::chrono::milliseconds(60000));
}

} // namespace

template <>
struct StreamOps<TlsStream> {
    static void expireAt(TlsStream& stream, SessionClock::time_point due)
    {
        beast::tcp_stream& tcp = beast::get_lowest_layer(stream);
        tcp.expires_at(due + slackOf(tcp.socket()));
    }
    static void cancel(TlsStream& stream) { beast::get_lowest_layer(stream).cancel(); }

    template <class Then>
    static void handshake(TlsStream& stream, Then then)
    {
        stream.async_handshake(asio::ssl::stream_base::server, [then = std::move(then)](beast::error_code ec) mutable {
            then(!ec, ec == beast::error::timeout ? std::string("no handshake before the deadline") : ec.message());
        });
    }

    // The TLS close, then the socket's; a client that stalls it meets the deadline set.
    template <class Then>
    static void shutdown(TlsStream& stream, Then then)
    {
        stream.async_shutdown([&stream, then = std::move(then)](beast::error_code) mutable {
            beast::get_lowest_layer(stream).close();
            then();
        });
    }
};

namespace {

// A connection before its first byte: a socket and its deadline, no TLS state yet.
struct Waiting {
    explicit Waiting(tcp::socket accepted)
        : socket(std::move(accepted))
        , timer(socket.get_executor())
    {
    }
    tcp::socket socket;
    asio::steady_timer timer;
};

class Ticket;

// A connection that has sent its first byte, waiting for its turn to start TLS.
struct Starting {
    std::shared_ptr<Waiting> waiting;
    std::shared_ptr<Ticket> ticket;
    std::string remote;
    SessionClock::time_point due;
};

// Free memory the allocator keeps after a peak (connections, bodies, answers) beyond this
// is given back to the system.
constexpr std::size_t keptFreeMemory = 32 * 1024 * 1024;

} // namespace

// Members in the order they must outlive one another: the TLS context, the counters and
// the workers outlive the connections that the I/O context destroys.
struct Connections::State {
    explicit State(HttpService& service)
        : service(service)
        , decisions(2, service.limits().decisionQueue)
        , routes(std::max(4u, std::thread::hardware_concurrency()), service.limits().routeQueue)
        , lengthy(std::max(2u, std::thread::hardware_concurrency() / 2), service.limits().lengthyQueue)
    {
    }

    void accept();
    void opened(tcp::socket socket);
    // Starts TLS on the connection now, or once fewer connections are starting.
    void queueStart(Starting start);
    void launch(const Starting& start);
    // A starting connection is past its first head, or gone: the next waiting one starts.
    void finishedStarting();
    // Closes the connection idle the longest (of those before their first byte only, when
    // `waitingOnly`); false when none is idle.
    bool closeOldest(bool waitingOnly);
    void trimEachSecond();

    HttpService& service;
    std::atomic<std::size_t> open = 0;
    std::atomic<std::size_t> established = 0; // of them, past their handshake and first head
    std::atomic<bool> stopping = false;
    asio::ssl::context tls { asio::ssl::context::tls_server };
    WorkQueue decisions;
    WorkQueue routes;
    WorkQueue lengthy;
    const Workers workers { decisions, routes, lengthy };
    // Under `listsMutex`: idle connections, the longest idle first, before their first byte
    // and kept alive between requests; connections starting, the oldest first, their
    // count, and those waiting to start.
    std::mutex listsMutex;
    std::list<Ticket*> waitingIdle;
    std::list<Ticket*> keptIdle;
    std::list<Ticket*> startingList;
    std::size_t startingCount = 0;
    std::deque<Starting> toStart;
    asio::io_context io { 2 };
    tcp::acceptor acceptor { io };
    asio::steady_timer retry { io };
    asio::steady_timer ending { io };
    asio::steady_timer trim { io };
};

namespace {

// One open connection, counted while it lives, listed while it is idle or starting.
class Ticket : public ConnectionTicket {
public:
    explicit Ticket(Connections::State& state)
        : state_(state)
    {
        ++state_.open;
    }
    ~Ticket() override
    {
        bool counted = false;
        {
            const std::lock_guard lock(state_.listsMutex);
            unlist();
            std::swap(counted, counted_);
        }
        if (counted)
            state_.finishedStarting();
        if (established_)
            --state_.established;
        --state_.open;
    }

    void starting(std::function<void()> close) override
    {
        const std::lock_guard lock(state_.listsMutex);
        closeWith(std::move(close));
        listIn(state_.startingList);
    }
    void established() override
    {
        bool counted = false;
        {
            const std::lock_guard lock(state_.listsMutex);
            unlist();
            std::swap(counted, counted_);
            established_ = true;
        }
        ++state_.established;
        if (counted)
            state_.finishedStarting();
    }
    void idle() override
    {
        const std::lock_guard lock(state_.listsMutex);
        listIn(established_ ? state_.keptIdle : state_.waitingIdle);
    }
    void busy() override
    {
        const std::lock_guard lock(state_.listsMutex);
        unlist();
    }

    // Under the lists mutex from here on.
    void closeWith(std::function<void()> close) { close_ = std::move(close); }
    // Takes the ticket off its list and gives what closes it.
    std::function<void()> takeClose()
    {
        unlist();
        return close_;
    }
    SessionClock::time_point since() const { return since_; }
    // Counted among the starting connections.
    void count() { counted_ = true; }

private:
    void listIn(std::list<Ticket*>& list)
    {
        unlist();
        since_ = SessionClock::now();
        list_ = &list;
        place_ = list.insert(list.end(), this);
    }
    void unlist()
    {
        if (list_)
            list_->erase(place_);
        list_ = nullptr;
    }

    Connections::State& state_;
    bool established_ = false;
    bool counted_ = false;
    std::list<Ticket*>* list_ = nullptr;
    std::list<Ticket*>::iterator place_;
    std::function<void()> close_;
    SessionClock::time_point since_;
};

} // namespace

bool Connections::State::closeOldest(bool waitingOnly)
{
    std::function<void()> close;
    {
        const std::lock_guard lock(listsMutex);
        std::list<Ticket*>* from = &waitingIdle;
        if (!waitingOnly && !keptIdle.empty() && (waitingIdle.empty() || keptIdle.front()->since() < waitingIdle.front()->since()))
            from = &keptIdle;
        if (from->empty())
            return false;
        close = from->front()->takeClose();
    }
    if (close)
        close();
    return true;
}

void Connections::State::accept()
{
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        if (stopping)
            return;
        if (ec) {
            // Out of descriptors or memory: accepting again shortly, not in a busy loop.
            retry.expires_after(std::chrono::milliseconds(50));
            retry.async_wait([this](beast::error_code) {
                if (!stopping)
                    accept();
            });
            return;
        }
        // At the bound the longest idle connection makes room; connections that have not
        // finished their handshake and first head leave room for those that have.
        const HttpLimits& limits = service.limits();
        const std::size_t all = open, done = established;
        const std::size_t starting = all > done ? all - done : 0;
        bool room = true;
        if (all >= limits.maxConnections)
            room = closeOldest(false);
        else if (starting >= limits.maxConnections - limits.reservedConnections)
            room = closeOldest(true);
        if (room)
            opened(std::move(socket));
        accept();
    });
}

void Connections::State::opened(tcp::socket socket)
{
    beast::error_code ec;
    const auto peer = socket.remote_endpoint(ec);
    std::string remote = ec ? std::string() : peer.address().to_string();
    socket.set_option(tcp::no_delay(true), ec);
    auto ticket = std::make_shared<Ticket>(*this);
    const auto due = SessionClock::now() + service.limits().headers;
    auto waiting = std::make_shared<Waiting>(std::move(socket));
    // Closed at its deadline, or to make room, whether it waits for its first byte or for its turn.
    waiting->timer.expires_at(due + slackOf(waiting->socket));
    waiting->timer.async_wait([waiting](beast::error_code timedOut) {
        if (!timedOut) {
            beast::error_code ignored;
            waiting->socket.close(ignored);
        }
    });
    {
        const std::lock_guard lock(listsMutex);
        ticket->closeWith([waiting] {
            asio::post(waiting->socket.get_executor(), [waiting] {
                beast::error_code ignored;
                waiting->socket.close(ignored);
            });
        });
    }
    ticket->idle();
    waiting->socket.async_wait(tcp::socket::wait_read, [this, start = Starting { waiting, ticket, remote, due }](beast::error_code failed) {
        start.ticket->busy();
        if (!failed)
            queueStart(start);
    });
}

void Connections::State::queueStart(Starting start)
{
    std::function<void()> slowest;
    {
        const std::lock_guard lock(listsMutex);
        if (startingCount < service.limits().maxStarting) {
            ++startingCount;
            start.ticket->count();
        } else {
            toStart.push_back(std::move(start));
            if (!startingList.empty() && SessionClock::now() - startingList.front()->since() > service.limits().slowStart)
                slowest = startingList.front()->takeClose();
        }
    }
    if (slowest)
        slowest();
    if (start.ticket)
        launch(start);
}

void Connections::State::launch(const Starting& start)
{
    start.waiting->timer.cancel();
    if (!start.waiting->socket.is_open())
        return;
    auto session = std::make_shared<HttpSession<TlsStream>>(TlsStream(beast::tcp_stream(std::move(start.waiting->socket)), tls),
                                                            service, &workers, start.remote, start.ticket);
    session->start(start.due);
}

void Connections::State::finishedStarting()
{
    std::vector<Starting> next;
    {
        const std::lock_guard lock(listsMutex);
        --startingCount;
        while (startingCount < service.limits().maxStarting && !toStart.empty()) {
            ++startingCount;
            toStart.front().ticket->count();
            next.push_back(std::move(toStart.front()));
            toStart.pop_front();
        }
    }
    for (auto& start : next) {
        auto executor = start.waiting->socket.get_executor();
        asio::post(executor, [this, start = std::move(start)] { launch(start); });
    }
}

void Connections::State::trimEachSecond()
{
    trim.expires_after(std::chrono::seconds(1));
    trim.async_wait([this](beast::error_code ec) {
        if (ec || stopping)
            return;
        decisions.post([] {
            if (mallinfo2().fordblks > keptFreeMemory)
                malloc_trim(0);
        });
        trimEachSecond();
    });
}

Connections::Connections(HttpService& service)
    : state_(std::make_unique<State>(service))
{
}

Connections::~Connections() = default;

bool Connections::loadCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key)
{
    beast::error_code ec;
    SSL_CTX* context = state_->tls.native_handle();
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION);
    // An idle connection gives its TLS buffers back.
    SSL_CTX_set_mode(context, SSL_MODE_RELEASE_BUFFERS);
    state_->tls.use_certificate_chain_file(certificate.string(), ec);
    if (ec)
        return false;
    state_->tls.use_private_key_file(key.string(), asio::ssl::context::pem, ec);
    return !ec && SSL_CTX_check_private_key(context) == 1;
}

int Connections::listen(const std::string& address, int port)
{
    beast::error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    if (ec)
        return -1;
    const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    auto& acceptor = state_->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return -1;
    return acceptor.local_endpoint().port();
}

void Connections::serve()
{
    State& state = *state_;
    state.accept();
    state.trimEachSecond();
    std::thread second([&state] { state.io.run(); });
    state.io.run();
    second.join();
    state.decisions.join();
    state.routes.join();
    state.lengthy.join();
}

void Connections::stop()
{
    State& state = *state_;
    state.stopping = true;
    asio::post(state.io, [&state] {
        beast::error_code ignored;
        state.acceptor.close(ignored);
        state.retry.cancel();
        state.trim.cancel();
        // Answers being made get a moment; then every connection ends with the I/O context.
        state.ending.expires_after(std::chrono::seconds(1));
        state.ending.async_wait([&state](beast::error_code) { state.io.stop(); });
    });
}

} // namespace server
