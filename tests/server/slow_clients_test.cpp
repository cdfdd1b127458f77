// The local server under slow and stalled clients: connections that send a byte now and
// then, or nothing at all, hold up no other client and are closed by the server's
// deadlines.
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/local_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using testing_support::LocalServer;

namespace {

using SlowClock = std::chrono::steady_clock;

// The bytes a TLS client opens with, made on memory buffers: sent slowly over a bare TCP
// connection they make a handshake that never ends.
std::string clientHello(SSL_CTX* context)
{
    SSL* ssl = SSL_new(context);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_connect(ssl);
    std::string bytes(static_cast<size_t>(BIO_pending(out)), '\0');
    BIO_read(out, bytes.data(), static_cast<int>(bytes.size()));
    SSL_free(ssl);
    return bytes;
}

enum class Stall { Handshake, Headers, IdleAfterAnswer };

// One slow client: a connection that sends the next byte of its text at each tick.
class SlowConnection {
public:
    SlowConnection(int port, Stall stall, SSL_CTX* context)
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        if (stall == Stall::Handshake) {
            text_ = clientHello(context);
        } else {
            ssl_ = SSL_new(context);
            SSL_set_fd(ssl_, socket_);
            if (SSL_connect(ssl_) != 1)
                return;
            if (stall == Stall::IdleAfterAnswer) {
                const std::string request = "GET /nothing-here HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
                if (SSL_write(ssl_, request.data(), int(request.size())) <= 0)
                    return;
                // The whole answer: what comes until the server has sent nothing for a moment.
                char answer[4096];
                int received = 0;
                for (;;) {
                    pollfd wait { socket_, POLLIN, 0 };
                    if (SSL_pending(ssl_) == 0 && ::poll(&wait, 1, received > 0 ? 300 : 5000) <= 0)
                        break;
                    const int count = SSL_read(ssl_, answer, sizeof answer);
                    if (count <= 0)
                        return;
                    received += count;
                }
                if (received == 0)
                    return;
            } else {
                // Headers that never end.
                text_ = "GET /api/v1/sync/pull HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(4000, 'a');
            }
        }
        opened_ = true;
    }
    ~SlowConnection()
    {
        if (ssl_)
            SSL_free(ssl_);
        if (socket_ >= 0)
            ::close(socket_);
    }

    bool opened() const { return opened_; }

    // Sends the next byte, if any; true once the server has closed the connection (it
    // answers none of these, so anything from it is its close).
    bool tick()
    {
        pollfd wait { socket_, POLLIN | POLLRDHUP, 0 };
        if (::poll(&wait, 1, 0) > 0)
            return true;
        if (sent_ < text_.size()) {
            const char* next = text_.data() + sent_++;
            const bool written = ssl_ ? SSL_write(ssl_, next, 1) == 1 : ::send(socket_, next, 1, MSG_NOSIGNAL) == 1;
            return !written;
        }
        return false;
    }

private:
    int socket_ = -1;
    SSL* ssl_ = nullptr;
    std::string text_;
    size_t sent_ = 0;
    bool opened_ = false;
};

TEST(SlowClients, TricklingAndIdleConnectionsNeitherHoldUpOthersNorStayOpen)
{
    LocalServer server;
    const std::string token = server.signIn(QStringLiteral("slow-clients@example.com")).toStdString();
    ASSERT_FALSE(token.empty());
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);

    // 50 connections sending a byte every 0.25 s, in the handshake or in the headers, and
    // a few that fall silent after one answer.
    const struct {
        Stall stall;
        int count;
    } slowKinds[] = { { Stall::Handshake, 20 }, { Stall::Headers, 30 }, { Stall::IdleAfterAnswer, 4 } };
    std::vector<std::unique_ptr<SlowConnection>> slow;
    for (const auto& kind : slowKinds)
        for (int i = 0; i < kind.count; ++i) {
            slow.push_back(std::make_unique<SlowConnection>(server.port(), kind.stall, context.get()));
            ASSERT_TRUE(slow.back()->opened()) << "slow connection " << slow.size();
        }
    const auto opened = SlowClock::now();
    // Milliseconds from the start until each was closed; -1 while open.
    std::vector<std::atomic<long>> closedAfter(slow.size());
    for (auto& closed : closedAfter)
        closed = -1;
    std::atomic<bool> done = false;
    std::thread trickle([&] {
        while (!done) {
            for (size_t i = 0; i < slow.size(); ++i)
                if (closedAfter[i] < 0 && slow[i]->tick())
                    closedAfter[i] = long(std::chrono::duration_cast<std::chrono::milliseconds>(SlowClock::now() - opened).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });

    // Meanwhile other clients are answered at once (well within a second on an idle
    // machine; the bound leaves room for a loaded one with sanitizers).
    for (int round = 0; round < 6; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        auto client = testing_support::clientOf(server);
        client->set_connection_timeout(10);
        client->set_read_timeout(10);
        const auto started = SlowClock::now();
        const auto res = client->Get("/api/v1/sync/pull", { { "Authorization", "Bearer " + token } });
        const double seconds = std::chrono::duration<double>(SlowClock::now() - started).count();
        ASSERT_TRUE(res) << "round " << round;
        EXPECT_EQ(res->status, 200) << "round " << round;
        EXPECT_LT(seconds, 2.5) << "round " << round;
    }

    // The server closes each of them at its deadline (10 s for a handshake and headers,
    // 5 s of idleness), not when the client gives up.
    while (SlowClock::now() - opened < std::chrono::seconds(22)
           && std::any_of(closedAfter.begin(), closedAfter.end(), [](const auto& closed) { return closed < 0; }))
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    done = true;
    trickle.join();
    for (size_t i = 0; i < slow.size(); ++i) {
        EXPECT_GE(closedAfter[i], 0) << "slow connection " << i << " was never closed";
        EXPECT_LT(closedAfter[i], 20000) << "slow connection " << i;
    }
}

} // namespace
