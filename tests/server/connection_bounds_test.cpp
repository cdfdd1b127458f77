// The server's connections at their bounds, served over TLS in this process with small
// limits: at the connection bound the longest idle connection makes room for a new one, a
// body that stops short is closed at the idle bound of a read, not after minutes, and long
// work waits on a queue of its own, shed with 503 past its depth while others go on.
#include "server/certificates.h"
#include "server/connections.h"
#include "server/server_app.h"
#include "tests/server/fixture/in_process_sign_in.h"

#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using BoundsClock = std::chrono::steady_clock;

int connectTo(int port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// True once the server has closed the socket, waiting for it up to the suite's bound.
bool closedByServer(int socket, std::chrono::milliseconds within = std::chrono::seconds(20))
{
    pollfd wait { socket, POLLIN | POLLRDHUP, 0 };
    if (::poll(&wait, 1, static_cast<int>(within.count())) <= 0)
        return false;
    char byte;
    return ::recv(socket, &byte, 1, MSG_DONTWAIT) <= 0;
}

// The server of one test: its routes over a fresh folder with `limits`, served over TLS on
// a free port from a thread of its own.
class BoundedServer {
public:
    explicit BoundedServer(const server::HttpLimits& limits)
        : app_(folder_.path().toStdString(), server::ServerSettings {}, limits)
        , connections_(app_.service())
    {
        const auto certificates = server::ensureCertificates(folder_.path().toStdString(), { "127.0.0.1" });
        loaded_ = connections_.loadCertificate(certificates.certificate, certificates.privateKey);
        port_ = connections_.listen("127.0.0.1", 0);
        serving_ = std::thread([this] { connections_.serve(); });
    }
    ~BoundedServer()
    {
        connections_.stop();
        serving_.join();
    }
    bool ready() const { return loaded_ && port_ > 0; }
    int port() const { return port_; }
    std::string signIn(const std::string& email) { return testing_support::signInInProcess(app_, folder_.path().toStdString(), email); }

private:
    QTemporaryDir folder_;
    server::ServerApp app_;
    server::Connections connections_;
    bool loaded_ = false;
    int port_ = -1;
    std::thread serving_;
};

// A TLS connection that sends requests and reads what comes back.
class TlsClient {
public:
    explicit TlsClient(int port)
        : context_(SSL_CTX_new(TLS_client_method()), SSL_CTX_free)
    {
        socket_ = connectTo(port);
        ssl_ = SSL_new(context_.get());
        SSL_set_fd(ssl_, socket_);
        connected_ = socket_ >= 0 && SSL_connect(ssl_) == 1;
    }
    ~TlsClient()
    {
        SSL_free(ssl_);
        if (socket_ >= 0)
            ::close(socket_);
    }
    bool connected() const { return connected_; }
    bool send(const std::string& text) { return SSL_write(ssl_, text.data(), static_cast<int>(text.size())) > 0; }
    // The first answer, once it has all come, or what came before the server closed.
    std::string answer()
    {
        std::string bytes;
        char piece[4096];
        for (int count; !whole(bytes) && (count = SSL_read(ssl_, piece, sizeof piece)) > 0;)
            bytes.append(piece, static_cast<size_t>(count));
        return bytes;
    }

private:
    static bool whole(const std::string& bytes)
    {
        const size_t end = bytes.find("\r\n\r\n");
        const size_t length = bytes.find("Content-Length: ");
        return end != std::string::npos && length < end && bytes.size() >= end + 4 + std::stoul(bytes.substr(length + 16));
    }

    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_;
    int socket_ = -1;
    SSL* ssl_ = nullptr;
    bool connected_ = false;
};

TEST(ConnectionBounds, AtTheBoundTheLongestIdleConnectionMakesRoomForANewOne)
{
    server::HttpLimits limits;
    limits.maxConnections = 8;
    limits.reservedConnections = 2;
    // Longer than the test waits: only making room closes a silent connection here.
    limits.headers = std::chrono::seconds(30);
    BoundedServer server(limits);
    ASSERT_TRUE(server.ready());
    // Six silent connections take every place left to connections before their handshake.
    std::vector<int> silent;
    for (int i = 0; i < 6; ++i) {
        silent.push_back(connectTo(server.port()));
        ASSERT_GE(silent.back(), 0);
    }
    // The server has met each (a request on a connection of its own is answered after them).
    {
        TlsClient first(server.port());
        ASSERT_TRUE(first.connected());
        ASSERT_TRUE(first.send("GET /nothing HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
        EXPECT_EQ(first.answer().rfind("HTTP/1.1 404 ", 0), 0u);
    }
    // That one made room by closing the longest silent connection, not by being dropped.
    EXPECT_TRUE(closedByServer(silent[0]));
    silent.push_back(connectTo(server.port()));
    ASSERT_GE(silent.back(), 0);
    TlsClient next(server.port());
    ASSERT_TRUE(next.connected());
    ASSERT_TRUE(next.send("GET /nothing HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(next.answer().rfind("HTTP/1.1 404 ", 0), 0u);
    EXPECT_TRUE(closedByServer(silent[1]));
    // The newest silent connections are still open: the server closed the oldest first.
    for (size_t i = 2; i < silent.size(); ++i)
        EXPECT_FALSE(closedByServer(silent[i], std::chrono::milliseconds(0))) << "silent connection " << i;
    for (const int socket : silent)
        ::close(socket);
}

TEST(ConnectionBounds, ABodyThatStopsShortIsClosedAtTheIdleBoundOfARead)
{
    server::HttpLimits limits;
    limits.readIdle = std::chrono::milliseconds(1000);
    BoundedServer server(limits);
    ASSERT_TRUE(server.ready());
    // A body sent whole but for its last byte: an average rate since its start would hold
    // it for a minute.
    const std::string body = R"({"email":"short@example.com","app":"drelk"})";
    TlsClient client(server.port());
    ASSERT_TRUE(client.connected());
    const auto sent = BoundsClock::now();
    ASSERT_TRUE(client.send("POST /api/v1/auth/email/start HTTP/1.1\r\nHost: a\r\nContent-Type: application/json\r\n"
                            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, body.size() - 1)));
    EXPECT_EQ(client.answer(), "");
    const auto closedAfter = BoundsClock::now() - sent;
    EXPECT_GE(closedAfter, std::chrono::milliseconds(900));
    EXPECT_LT(closedAfter, std::chrono::seconds(9)); // well before the window's 10 s
}

TEST(ConnectionBounds, LongWorkPastItsQueueIsShedWhileOtherRoutesGoOn)
{
    server::HttpLimits limits;
    limits.lengthyQueue = 0; // every long request finds its queue full
    BoundedServer server(limits);
    ASSERT_TRUE(server.ready());
    const std::string token = server.signIn("queues@example.com");
    ASSERT_FALSE(token.empty());
    const struct {
        const char* what;
        std::string request;
        std::string status;
    } cases[] = {
        { "a full pull", "GET /api/v1/sync/pull HTTP/1.1\r\n", "503" },
        { "an AGS check, before its body", "POST /api/v1/ags/check HTTP/1.1\r\nContent-Length: 1000000\r\nExpect: 100-continue\r\n", "503" },
        { "a pull since a cursor", "GET /api/v1/sync/pull?since=0 HTTP/1.1\r\n", "200" },
        { "a push", "POST /api/v1/sync/push HTTP/1.1\r\nContent-Length: 17\r\n\r\n{\"operations\":[]}", "200" },
    };
    for (const auto& c : cases) {
        TlsClient client(server.port());
        ASSERT_TRUE(client.connected()) << c.what;
        std::string request = c.request;
        const size_t bodyAt = request.find("\r\n\r\n");
        const std::string head = "Host: a\r\nAuthorization: Bearer " + token + "\r\nConnection: close\r\n";
        request = bodyAt == std::string::npos ? request + head + "\r\n" : request.insert(bodyAt + 2, head);
        ASSERT_TRUE(client.send(request)) << c.what;
        const std::string answer = client.answer();
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + c.status) << c.what << "\n" << answer.substr(0, 300);
        if (c.status == "503") {
            EXPECT_NE(answer.find("Retry-After: 1\r\n"), std::string::npos) << c.what;
            EXPECT_NE(answer.find("\"busy\""), std::string::npos) << c.what;
            EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << c.what;
        }
    }
}

} // namespace
