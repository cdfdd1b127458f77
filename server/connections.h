#pragma once
// The server's HTTPS connections: each on a thread of its own, so that many more
// connections may be open than there are processors, and each request held to deadlines
// that a slow or stalled client cannot stretch: the TLS handshake and a request's line and
// headers within a bounded time, its body and its answer at a minimum rate, and a kept-alive
// connection closed when idle. httplib's own connection handling times out only a single
// read that gets no byte at all, and serves one connection per worker of a small pool, so a
// few clients sending a byte now and then held every worker; its request parsing and
// routing are kept.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace server {

class RouteServer;

struct ConnectionLimits {
    // From a connection's accept to the end of its handshake and first request's headers,
    // and from a later request's first byte to the end of its headers.
    std::chrono::milliseconds headers { 10000 };
    // The bytes of a request's line and headers together.
    std::size_t maxHeaderBytes = 64 * 1024;
    // A kept-alive connection waiting for its next request.
    std::chrono::milliseconds idle { 5000 };
    // A body or an answer is read or written at `minRate` bytes a second at least, after
    // the first `grace`.
    std::chrono::milliseconds grace { 10000 };
    std::size_t minRate = 16 * 1024;
    // Connections open at once; later ones wait in the listening queue.
    std::size_t maxConnections = 512;
    // Requests on one connection before it is closed.
    int maxRequests = 100;
};

class Connections {
public:
    explicit Connections(RouteServer& http, ConnectionLimits limits = {});
    ~Connections();
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    // The server certificate (with its chain) and its key, in PEM files.
    bool loadCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key);
    // Listens on `host`:`port` (0: any free port); the port taken, or -1.
    int listen(const std::string& host, int port);
    // Accepts and serves connections until stop(); returns once every connection has ended.
    void serve();
    // Stops accepting; answers being made are still sent, then each connection closes.
    // May be called from any thread.
    void stop();

private:
    void serveConnection(int socket);

    RouteServer& http_;
    const ConnectionLimits limits_;
    SSL_CTX* tls_ = nullptr;
    int listener_ = -1;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<int> open_;
    bool stopping_ = false;
};

} // namespace server
