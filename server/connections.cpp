#include "server/connections.h"

#include "server/server_app.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace server {
namespace {

using Clock = std::chrono::steady_clock;

// One TLS connection as httplib's request handling reads and writes it. Every wait for
// the client ends at a deadline: while the request's line and headers come, the one set
// for them; while its body comes or its answer goes, the time the minimum rate allows for
// the bytes so far.
class TlsStream final : public httplib::Stream {
public:
    TlsStream(SSL* ssl, int socket, const ConnectionLimits& limits)
        : ssl_(ssl)
        , socket_(socket)
        , limits_(limits)
    {
    }

    // A request begins: its line and headers are due by `deadline`.
    void beginHeaders(Clock::time_point deadline)
    {
        phase_ = Phase::Headers;
        headersDue_ = deadline;
        transferred_ = 0;
    }
    // The headers have been read: the body follows at the minimum rate.
    void beginBody() { begin(Phase::Body); }

    bool handshake()
    {
        for (;;) {
            ERR_clear_error();
            const int done = SSL_accept(ssl_);
            if (done == 1)
                return true;
            if (!waitAfter(done))
                return false;
        }
    }

    // Waits, at most `idle`, for the first byte of the next request.
    bool awaitRequest(std::chrono::milliseconds idle)
    {
        if (SSL_pending(ssl_) > 0)
            return true;
        pollfd wait { socket_, POLLIN, 0 };
        return ::poll(&wait, 1, static_cast<int>(idle.count())) > 0;
    }

    // A wait for the client ran past its deadline.
    bool overdue() const { return overdue_; }

    void close()
    {
        ERR_clear_error();
        SSL_shutdown(ssl_); // one try: a client that stalls here is not waited for
    }

    bool is_readable() const override { return SSL_pending(ssl_) > 0 || poll(POLLIN); }
    bool is_writable() const override { return poll(POLLOUT); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (phase_ == Phase::Answer)
            begin(Phase::Body); // the body after a "100 Continue"
        if (phase_ == Phase::Headers && transferred_ >= limits_.maxHeaderBytes)
            return -1;
        for (;;) {
            ERR_clear_error();
            const int count = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT32_MAX)));
            if (count > 0) {
                transferred_ += static_cast<size_t>(count);
                return count;
            }
            if (SSL_get_error(ssl_, count) == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (!waitAfter(count))
                return -1;
        }
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (phase_ != Phase::Answer)
            begin(Phase::Answer);
        for (;;) {
            ERR_clear_error();
            const int count = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT32_MAX)));
            if (count > 0) {
                transferred_ += static_cast<size_t>(count);
                return count;
            }
            if (!waitAfter(count))
                return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(getsockname, ip, port); }
    // The socket is served here only; httplib's own checks of its number do not apply.
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    enum class Phase { Headers, Body, Answer };

    void begin(Phase phase)
    {
        phase_ = phase;
        started_ = Clock::now();
        transferred_ = 0;
    }

    Clock::time_point deadline() const
    {
        if (phase_ == Phase::Headers)
            return headersDue_;
        const auto allowed = std::chrono::duration<double>(double(transferred_ + 1) / double(limits_.minRate));
        return started_ + limits_.grace + std::chrono::duration_cast<Clock::duration>(allowed);
    }

    // Waits until the socket can take the step that `result` of an OpenSSL call needs;
    // false on an error or at the deadline.
    bool waitAfter(int result)
    {
        switch (SSL_get_error(ssl_, result)) {
        case SSL_ERROR_WANT_READ: return poll(POLLIN) || markOverdue();
        case SSL_ERROR_WANT_WRITE: return poll(POLLOUT) || markOverdue();
        default: return false;
        }
    }

    bool markOverdue()
    {
        overdue_ = Clock::now() >= deadline();
        return false;
    }

    bool poll(short events) const
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline() - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd wait { socket_, events, 0 };
        return ::poll(&wait, 1, static_cast<int>(std::min<long long>(left, INT32_MAX))) > 0;
    }

    void address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const
    {
        sockaddr_in6 any {};
        socklen_t length = sizeof any;
        ip.clear();
        port = 0;
        if (get(socket_, reinterpret_cast<sockaddr*>(&any), &length) != 0)
            return;
        char text[INET6_ADDRSTRLEN] = {};
        if (any.sin6_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&any);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else {
            inet_ntop(AF_INET6, &any.sin6_addr, text, sizeof text);
            port = ntohs(any.sin6_port);
        }
        ip = text;
    }

    SSL* ssl_;
    int socket_;
    const ConnectionLimits& limits_;
    Phase phase_ = Phase::Headers;
    Clock::time_point headersDue_;
    Clock::time_point started_;
    size_t transferred_ = 0;
    bool overdue_ = false;
};

} // namespace

Connections::Connections(RouteServer& http, ConnectionLimits limits)
    : http_(http)
    , limits_(limits)
{
}

Connections::~Connections()
{
    if (listener_ >= 0)
        ::close(listener_);
    SSL_CTX_free(tls_);
}

bool Connections::loadCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key)
{
    tls_ = SSL_CTX_new(TLS_server_method());
    if (!tls_)
        return false;
    SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION);
    SSL_CTX_set_options(tls_, SSL_OP_NO_COMPRESSION);
    return SSL_CTX_use_certificate_chain_file(tls_, certificate.c_str()) == 1
        && SSL_CTX_use_PrivateKey_file(tls_, key.c_str(), SSL_FILETYPE_PEM) == 1 && SSL_CTX_check_private_key(tls_) == 1;
}

int Connections::listen(const std::string& host, int port)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return -1;
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1
        || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener_, static_cast<int>(limits_.maxConnections)) != 0)
        return -1;
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

void Connections::serve()
{
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || open_.size() < limits_.maxConnections; });
            if (stopping_)
                break;
        }
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE || errno == ENOBUFS
                || errno == ENOMEM) {
                if (errno != EINTR && errno != ECONNABORTED)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            break; // the listener was shut down by stop()
        }
        const int yes = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        {
            const std::scoped_lock lock(mutex_);
            if (stopping_) {
                ::close(socket);
                break;
            }
            open_.insert(socket);
        }
        std::thread([this, socket] {
            serveConnection(socket);
            const std::scoped_lock lock(mutex_);
            open_.erase(socket);
            ::close(socket);
            changed_.notify_all();
        }).detach();
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_.empty(); });
}

void Connections::stop()
{
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
    if (listener_ >= 0)
        ::shutdown(listener_, SHUT_RDWR);
    // Reads end at once; an answer being made is still written.
    for (const int socket : open_)
        ::shutdown(socket, SHUT_RD);
    changed_.notify_all();
}

void Connections::serveConnection(int socket)
{
    SSL* ssl = SSL_new(tls_);
    if (!ssl)
        return;
    SSL_set_fd(ssl, socket);
    TlsStream stream(ssl, socket, limits_);
    stream.beginHeaders(Clock::now() + limits_.headers);
    if (stream.handshake()) {
        for (int served = 0; served < limits_.maxRequests; ++served) {
            if (served > 0) {
                if (!stream.awaitRequest(limits_.idle))
                    break;
                stream.beginHeaders(Clock::now() + limits_.headers);
            }
            bool stopping = false;
            {
                const std::scoped_lock lock(mutex_);
                stopping = stopping_;
            }
            const bool last = stopping || served + 1 == limits_.maxRequests;
            bool closed = false;
            const bool answered
                = http_.process_request(stream, last, closed, [&stream](httplib::Request&) { stream.beginBody(); });
            if (!answered || closed || last || stream.overdue())
                break;
        }
        stream.close();
    }
    SSL_free(ssl);
}

} // namespace server
