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

#include <malloc.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

using tcp = asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

template <>
struct StreamOps<TlsStream> {
    static void expireAt(TlsStream& stream, SessionClock::time_point due) { beast::get_lowest_layer(stream).expires_at(due); }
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
    // Closes the connection idle the longest (of those before their first byte only, when
    // `waitingOnly`); false when none is idle.
    bool closeOldest(bool waitingOnly);
    void trimEachSecond();

    HttpService& service;
    std::atomic<std::size_t> open = 0;
    std::atomic<std::size_t> established = 0; // of them, past their TLS handshake
    std::atomic<bool> stopping = false;
    asio::ssl::context tls { asio::ssl::context::tls_server };
    WorkQueue decisions;
    WorkQueue routes;
    WorkQueue lengthy;
    const Workers workers { decisions, routes, lengthy };
    // Idle connections, the longest idle first: before their first byte, and kept alive
    // between requests.
    std::mutex idleMutex;
    std::list<Ticket*> waitingIdle;
    std::list<Ticket*> keptIdle;
    asio::io_context io { 2 };
    tcp::acceptor acceptor { io };
    asio::steady_timer retry { io };
    asio::steady_timer ending { io };
    asio::steady_timer trim { io };
};

namespace {

// One open connection, counted while it lives, listed while it is idle.
class Ticket : public ConnectionTicket {
public:
    explicit Ticket(Connections::State& state)
        : state_(state)
    {
        ++state_.open;
    }
    ~Ticket() override
    {
        busy();
        if (established_)
            --state_.established;
        --state_.open;
    }

    void established() override
    {
        established_ = true;
        ++state_.established;
    }
    void idle(std::function<void()> close) override
    {
        const std::lock_guard lock(state_.idleMutex);
        unlist();
        close_ = std::move(close);
        since_ = SessionClock::now();
        list_ = established_ ? &state_.keptIdle : &state_.waitingIdle;
        place_ = list_->insert(list_->end(), this);
    }
    void busy() override
    {
        const std::lock_guard lock(state_.idleMutex);
        unlist();
        close_ = nullptr;
    }

    // Under the idle mutex: takes the ticket off its list and gives what closes it.
    std::function<void()> takeClose()
    {
        unlist();
        return std::move(close_);
    }
    SessionClock::time_point since() const { return since_; }

private:
    void unlist()
    {
        if (list_)
            list_->erase(place_);
        list_ = nullptr;
    }

    Connections::State& state_;
    bool established_ = false;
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
        const std::lock_guard lock(idleMutex);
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
        // finished their handshake leave room for those that have.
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
    waiting->timer.expires_at(due);
    waiting->timer.async_wait([waiting](beast::error_code timedOut) {
        if (!timedOut) {
            beast::error_code ignored;
            waiting->socket.cancel(ignored);
        }
    });
    ticket->idle([waiting] {
        asio::post(waiting->socket.get_executor(), [waiting] {
            beast::error_code ignored;
            waiting->socket.cancel(ignored);
        });
    });
    waiting->socket.async_wait(tcp::socket::wait_read, [this, waiting, ticket, remote, due](beast::error_code failed) {
        waiting->timer.cancel();
        ticket->busy();
        if (failed)
            return;
        auto session = std::make_shared<HttpSession<TlsStream>>(TlsStream(beast::tcp_stream(std::move(waiting->socket)), tls),
                                                                service, &workers, remote, ticket);
        session->start(due);
    });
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
