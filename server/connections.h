#pragma once
// The server's HTTPS connections, event-driven on Boost.Asio: a few threads serve every
// connection, so an idle or silent one costs a socket and a few kilobytes, not a thread.
// A connection that sends nothing is not given a TLS session until its first byte comes,
// and it must finish its handshake and first request's headers within the header
// deadline; the requests on it are read and answered by server/http_session.h, their
// route handlers run on workers: a few for decisions that read the database, the route
// workers, and fewer for long work. At the connection bound the longest idle connection
// is closed to make room, and connections still in their handshake leave a reserve for
// those past it.
#include <filesystem>
#include <memory>
#include <string>

namespace server {

class HttpService;

class Connections {
public:
    explicit Connections(HttpService& service);
    ~Connections();
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    // The server certificate (with its chain) and its key, in PEM files.
    bool loadCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key);
    // Listens on `address` (an IPv4 or IPv6 address) and `port` (0: any free port); the port
    // taken, or -1.
    int listen(const std::string& address, int port);
    // Serves connections until stop(); returns once the threads have ended.
    void serve();
    // Stops accepting; answers being made get a moment to be sent. May be called from any thread.
    void stop();

    // What serves the connections, in server/connections.cpp.
    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace server
