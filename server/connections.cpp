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

#include <algorithm>
#include <thread>
#include <vector>

namespace server {

using tcp = asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

template <>
struct StreamOps<TlsStream> {
    static void expireAt(TlsStream& stream, SessionClock::time_point due) { beast::get_lowest_layer(stream).expires_at(due); }

    template <class Then>
    static void handshake(TlsStream& stream, Then then)
    {
        stream.async_handshake(asio::ssl::stream_base::server, [then = std::move(then)](beast::error_code ec) mutable { then(!ec); });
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

} // namespace

// Members in the order they must outlive one another: the TLS context and the counters
// outlive the connections that the I/O context destroys.
struct Connections::State {
    explicit State(HttpService& service)
        : service(service)
        , workers(std::max(4u, std::thread::hardware_concurrency()))
    {
    }

    void accept();
    void opened(tcp::socket socket);

    HttpService& service;
    std::atomic<std::size_t> open = 0;
    std::atomic<bool> stopping = false;
    asio::ssl::context tls { asio::ssl::context::tls_server };
    asio::thread_pool workers;
    asio::io_context io { 2 };
    tcp::acceptor acceptor { io };
    asio::steady_timer retry { io };
    asio::steady_timer ending { io };
};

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
        if (open < service.limits().maxConnections)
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
    ++open;
    std::shared_ptr<void> ticket(nullptr, [this](void*) { --open; });
    const auto due = SessionClock::now() + service.limits().headers;
    auto waiting = std::make_shared<Waiting>(std::move(socket));
    waiting->timer.expires_at(due);
    waiting->timer.async_wait([waiting](beast::error_code timedOut) {
        if (!timedOut) {
            beast::error_code ignored;
            waiting->socket.cancel(ignored);
        }
    });
    waiting->socket.async_wait(tcp::socket::wait_read, [this, waiting, ticket, remote, due](beast::error_code failed) {
        waiting->timer.cancel();
        if (failed)
            return;
        auto session = std::make_shared<HttpSession<TlsStream>>(TlsStream(beast::tcp_stream(std::move(waiting->socket)), tls),
                                                                service, &workers, remote, ticket);
        session->start(due);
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
    std::thread second([&state] { state.io.run(); });
    state.io.run();
    second.join();
    state.workers.join();
}

void Connections::stop()
{
    State& state = *state_;
    state.stopping = true;
    asio::post(state.io, [&state] {
        beast::error_code ignored;
        state.acceptor.close(ignored);
        state.retry.cancel();
        // Answers being made get a moment; then every connection ends with the I/O context.
        state.ending.expires_after(std::chrono::seconds(1));
        state.ending.async_wait([&state](beast::error_code) { state.io.stop(); });
    });
}

} // namespace server
