// Sign-in under guessing: code requests and wrong codes of one address wait longer each
// time, on the server's clock, without holding up other addresses or the owner for long;
// the operator clears the counts; codes of several devices at once, device uuids that stay
// with their user, and claims that end with the session.
#include "server/database.h"
#include "server/in_process.h"
#include "server/input_limits.h"
#include "server/server_app.h"
#include "server/server_clock.h"
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/in_process_sign_in.h"
#include "tests/server/fixture/local_server.h"

#include <QProcess>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {

using testing_support::clientOf;
using Json = nlohmann::json;

// A six-digit code that is none of `live`.
std::string wrongFor(const std::vector<std::string>& live)
{
    for (int n = 0;; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "%06d", n);
        if (std::find(live.begin(), live.end(), text) == live.end())
            return text;
    }
}

const std::string officeDevice = "3c1d0a7e-0000-4000-8000-0000000000a1";
const std::string phoneDevice = "3c1d0a7e-0000-4000-8000-0000000000b2";

class SignInLimitsTest : public ::testing::Test {
protected:
    SignInLimitsTest()
        : client(clientOf(server))
    {
        client->set_keep_alive(true);
    }

    httplib::Result askCode(const std::string& email)
    {
        return client->Post("/api/v1/auth/email/start", Json { { "email", email }, { "app", "drelk" } }.dump(), "application/json");
    }

    httplib::Result verifyOn(const std::string& email, const std::string& code, const std::string& device)
    {
        const Json body { { "email", email }, { "code", code }, { "app", "drelk" }, { "device_uuid", device },
            { "device_name", "Device " + device.substr(device.size() - 2) }, { "platform", "linux" } };
        return client->Post("/api/v1/auth/email/verify", body.dump(), "application/json");
    }

    std::string code(const std::string& email) const { return server.lastCode(QString::fromStdString(email)).toStdString(); }

    testing_support::LocalServer server;
    std::unique_ptr<httplib::SSLClient> client;
};

TEST_F(SignInLimitsTest, EachDeviceThatAskedKeepsItsOwnCode)
{
    // The office asks, then the phone: both codes sign in, each on its own device.
    ASSERT_EQ(askCode("kim@example.com")->status, 200);
    const std::string office = code("kim@example.com");
    ASSERT_EQ(askCode("kim@example.com")->status, 200);
    const std::string phone = code("kim@example.com");
    EXPECT_EQ(verifyOn("kim@example.com", office, officeDevice)->status, 200);
    EXPECT_EQ(verifyOn("kim@example.com", phone, phoneDevice)->status, 200);
    EXPECT_EQ(verifyOn("kim@example.com", office, officeDevice)->status, 422) << "each code signs in once";

    // An address holds a bounded number of live codes: a further request replaces the oldest.
    std::vector<std::string> codes;
    for (int i = 0; i <= server::liveCodesPerAddress; ++i) {
        ASSERT_EQ(askCode("kim@example.com")->status, 200);
        codes.push_back(code("kim@example.com"));
    }
    if (std::count(codes.begin(), codes.end(), codes.front()) == 1) {
        EXPECT_EQ(verifyOn("kim@example.com", codes.front(), officeDevice)->status, 422) << "the oldest code was replaced";
    }
    EXPECT_EQ(verifyOn("kim@example.com", codes.back(), officeDevice)->status, 200);
}

// Every client of a server on loopback has the same client address: what one of them
// does to other addresses holds up no one's sign-in.
TEST_F(SignInLimitsTest, CodeRequestsAndWrongCodesForOtherAddressesHoldUpNoOne)
{
    for (int i = 0; i < 110; ++i) {
        const std::string email = "made-up-" + std::to_string(i) + "@example.com";
        ASSERT_EQ(askCode(email)->status, 200) << i;
        ASSERT_EQ(verifyOn(email, wrongFor({ code(email) }), officeDevice)->status, 422) << i;
    }
    ASSERT_EQ(askCode("fresh@example.com")->status, 200);
    EXPECT_EQ(verifyOn("fresh@example.com", code("fresh@example.com"), phoneDevice)->status, 200);
    // Nor do the counts of a run before a restart.
    server.restart();
    client = clientOf(server);
    ASSERT_EQ(askCode("later@example.com")->status, 200);
    EXPECT_EQ(verifyOn("later@example.com", code("later@example.com"), phoneDevice)->status, 200);
}

TEST_F(SignInLimitsTest, ADeviceUuidStaysWithItsUserAndItsClaimsEndWithTheSession)
{
    const std::string hole = "6d2e4f10-0000-4000-8000-00000000c1a1";
    ASSERT_EQ(askCode("ana@example.com")->status, 200);
    const auto ana = verifyOn("ana@example.com", code("ana@example.com"), officeDevice);
    ASSERT_EQ(ana->status, 200);
    const std::string anaToken = Json::parse(ana->body).at("token");
    EXPECT_EQ(Json::parse(ana->body)["device"]["uuid"], officeDevice);
    ASSERT_TRUE(testing_support::pushHole(server, anaToken, hole));
    const std::string holdPath = "/api/v1/locations/" + hole + "/claim";
    ASSERT_EQ(client->Post(holdPath, { { "Authorization", "Bearer " + anaToken } }, "", "application/json")->status, 200);

    // Another user signing in with the same device uuid gets a new one, and none of Ana's claims.
    ASSERT_EQ(askCode("bob@example.com")->status, 200);
    const auto bob = verifyOn("bob@example.com", code("bob@example.com"), officeDevice);
    ASSERT_EQ(bob->status, 200);
    const std::string bobToken = Json::parse(bob->body).at("token");
    const std::string bobDevice = Json::parse(bob->body)["device"]["uuid"];
    EXPECT_NE(bobDevice, officeDevice);
    EXPECT_EQ(bobDevice.size(), officeDevice.size());
    const httplib::Headers asBob { { "Authorization", "Bearer " + bobToken } };
    EXPECT_EQ(client->Delete(holdPath, asBob)->status, 200);
    const auto taken = client->Post(holdPath, asBob, "", "application/json");
    EXPECT_EQ(taken->status, 409) << "Ana's claim stays hers: " << taken->body;
    // Ana signing in again on her device keeps its uuid.
    ASSERT_EQ(askCode("ana@example.com")->status, 200);
    const auto again = verifyOn("ana@example.com", code("ana@example.com"), officeDevice);
    EXPECT_EQ(Json::parse(again->body)["device"]["uuid"], officeDevice);

    // Signing out ends the device's claims: the hole is free for Bob.
    ASSERT_EQ(client->Delete("/api/v1/auth/tokens", { { "Authorization", "Bearer " + anaToken } })->status, 200);
    EXPECT_EQ(client->Post(holdPath, asBob, "", "application/json")->status, 200);
}

// The server in this process on a clock the test moves: the waits are seen to the second.
class SignInDelaysTest : public ::testing::Test {
protected:
    SignInDelaysTest()
    {
        server::setServerClock([this] { return now.load(); });
        app = std::make_unique<server::ServerApp>(folder(), server::ServerSettings {});
    }

    ~SignInDelaysTest() override
    {
        app.reset();
        server::setServerClock(nullptr);
    }

    std::filesystem::path folder() const { return data.path().toStdString(); }

    server::Answer ask(const std::string& email)
    {
        return server::dispatch(*app, "POST", "/api/v1/auth/email/start", json, Json { { "email", email }, { "app", "drelk" } }.dump());
    }

    server::Answer verify(const std::string& email, const std::string& code)
    {
        const Json body { { "email", email }, { "code", code }, { "app", "drelk" }, { "device_uuid", officeDevice },
            { "device_name", "Office" }, { "platform", "linux" } };
        return server::dispatch(*app, "POST", "/api/v1/auth/email/verify", json, body.dump());
    }

    std::string code(const std::string& email) const { return testing_support::lastLoggedCode(folder(), email); }

    // The seconds of an answer's Retry-After; 0 when it has none.
    static std::int64_t retryAfter(const server::Answer& answer)
    {
        const auto it = answer.headers.find("Retry-After");
        return it == answer.headers.end() ? 0 : std::stoll(it->second);
    }

    // Asks for a code for `email` as soon as the server takes the request.
    void askWhenTaken(const std::string& email)
    {
        server::Answer answer = ask(email);
        if (answer.status == 429) {
            now += retryAfter(answer);
            answer = ask(email);
        }
        ASSERT_EQ(answer.status, 200) << answer.body;
    }

    // Sends wrong codes for `email` as a guesser does, each as soon as the server takes it,
    // asking for a new code whenever the live ones died or expired, until `count` were
    // checked (or the clock reached `until`); gives the wait the server set before each.
    std::vector<std::int64_t> guessWrong(const std::string& email, int count, std::int64_t until = INT64_MAX)
    {
        std::vector<std::int64_t> waits;
        std::int64_t wait = 0;
        askWhenTaken(email);
        while (static_cast<int>(waits.size()) < count && now < until) {
            const server::Answer answer = verify(email, wrongFor({ code(email) }));
            if (answer.status == 429 && retryAfter(answer) > 0) {
                EXPECT_EQ(wait, 0) << "a wait is set once, at the guess before";
                wait = retryAfter(answer);
                now += wait;
                continue;
            }
            if (Json::parse(answer.body).value("error", "") == "code_expired") {
                askWhenTaken(email);
                continue;
            }
            waits.push_back(wait);
            wait = 0;
            if (answer.status == 429) // the live codes died of their wrong guesses
                askWhenTaken(email);
            else
                EXPECT_EQ(answer.status, 422) << answer.body;
        }
        return waits;
    }

    QTemporaryDir data;
    std::atomic<std::int64_t> now = 1'900'000'000;
    std::unique_ptr<server::ServerApp> app;
    const server::Headers json { { "Content-Type", "application/json" } };
};

TEST_F(SignInDelaysTest, WrongCodesForOneAddressWaitLongerEachTimeAndTheOwnerStillSignsIn)
{
    // The free wrong codes wait for nothing; then 1, 2, 4 … seconds, up to 8 minutes.
    const std::vector<std::int64_t> waits = guessWrong("lee@example.com", 24);
    const std::vector<std::int64_t> expected { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 480, 480, 480,
        480, 480 };
    EXPECT_EQ(waits, expected);

    // The owner's right code waits as a guess would (a hit is not told apart), then signs in.
    askWhenTaken("lee@example.com");
    const server::Answer early = verify("lee@example.com", code("lee@example.com"));
    EXPECT_EQ(early.status, 429) << early.body;
    EXPECT_EQ(Json::parse(early.body).value("error", ""), "too_many_attempts");
    EXPECT_EQ(retryAfter(early), 480);
    EXPECT_EQ(Json::parse(early.body).value("message", ""), "Too many wrong codes. Try again in 8 minutes.");
    now += 479;
    EXPECT_EQ(verify("lee@example.com", code("lee@example.com")).status, 429);
    now += 1;
    EXPECT_EQ(verify("lee@example.com", code("lee@example.com")).status, 200);

    // Another address is not held up.
    askWhenTaken("max@example.com");
    EXPECT_EQ(verify("max@example.com", code("max@example.com")).status, 200);

    // The counts are forgotten one an hour: a day later the owner's typos are free again.
    now += 24 * 3600;
    EXPECT_EQ(guessWrong("lee@example.com", 5), std::vector<std::int64_t>(5, 0));
}

TEST_F(SignInDelaysTest, AGuesserOfOneAddressNeedsYearsToHit)
{
    // The fastest guesser the server lets through, for a day of its clock.
    const std::int64_t start = now;
    const auto guesses = static_cast<double>(guessWrong("kim@example.com", 1'000'000, start + 24 * 3600).size());
    // The free ones, nine after waits of 1 to 256 seconds, then one every 8 minutes.
    EXPECT_LE(guesses, server::freeWrongCodes + 9 + 24 * 3600 / server::longestSignInDelay);
    // Each guess matches one of at most `liveCodesPerAddress` codes in 1,000,000.
    const double yearsToHit = 1'000'000.0 / server::liveCodesPerAddress / (guesses * 365);
    EXPECT_GT(yearsToHit, 4.0);
}

TEST_F(SignInDelaysTest, CodeRequestsForOneAddressWaitLongerEachTime)
{
    for (int i = 0; i < server::freeCodeRequests; ++i)
        ASSERT_EQ(ask("ned@example.com").status, 200) << i;
    for (const std::int64_t wait : { 1, 2, 4 }) {
        const server::Answer refused = ask("ned@example.com");
        EXPECT_EQ(refused.status, 429);
        EXPECT_EQ(retryAfter(refused), wait);
        EXPECT_EQ(Json::parse(refused.body).value("message", ""), "Too many sign-in codes were asked for. Try again in "
                      + std::to_string(wait) + (wait == 1 ? " second." : " seconds."));
        EXPECT_EQ(ask("other@example.com").status, 200) << "another address asks at once";
        now += wait;
        EXPECT_EQ(ask("ned@example.com").status, 200);
    }
    // The code the real user waits for still signs in.
    EXPECT_EQ(verify("ned@example.com", code("ned@example.com")).status, 200);
}

TEST_F(SignInDelaysTest, TheOperatorClearsTheCountsOfOneAddressOrOfAll)
{
    guessWrong("ana@example.com", 22);
    guessWrong("bob@example.com", 22);
    guessWrong("ana@example.com", 1); // while Bob's wait runs
    askWhenTaken("ana@example.com");
    askWhenTaken("bob@example.com");
    ASSERT_EQ(verify("ana@example.com", code("ana@example.com")).status, 429);
    ASSERT_EQ(verify("bob@example.com", code("bob@example.com")).status, 429);

    // The command works on the folder of a running server.
    const auto clear = [&](const QStringList& arguments) {
        QProcess command;
        command.start(testing_support::LocalServer::binary(),
            QStringList { QStringLiteral("clear-sign-in-limits"), QStringLiteral("--data"), data.path() } + arguments);
        return command.waitForFinished(10000) && command.exitStatus() == QProcess::NormalExit && command.exitCode() == 0;
    };
    ASSERT_TRUE(clear({ QStringLiteral("--email"), QStringLiteral("Ana@Example.com") }));
    EXPECT_EQ(verify("ana@example.com", code("ana@example.com")).status, 200);
    EXPECT_EQ(verify("bob@example.com", code("bob@example.com")).status, 429) << "another address keeps its wait";
    ASSERT_TRUE(clear({}));
    EXPECT_EQ(verify("bob@example.com", code("bob@example.com")).status, 200);
}

TEST(SignInCountsOfAnEarlierServer, AreDroppedOnUpgrade)
{
    // An earlier server counted per client address over an hour: 100 from "127.0.0.1",
    // which is every client of a loopback server, held up every new sign-in.
    QTemporaryDir data;
    const std::filesystem::path folder = data.path().toStdString();
    {
        SQLite::Database db((folder / "server.sqlite").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE sign_in_counts (scope TEXT NOT NULL, key TEXT NOT NULL, window_start INTEGER NOT NULL, "
                "count INTEGER NOT NULL, PRIMARY KEY (scope, key))");
        db.exec("INSERT INTO sign_in_counts VALUES ('code_request_client', '127.0.0.1', strftime('%s', 'now'), 100), "
                "('wrong_code_client', '127.0.0.1', strftime('%s', 'now'), 100)");
    }
    server::ServerApp app(folder, server::ServerSettings {});
    EXPECT_FALSE(testing_support::signInInProcess(app, folder, "upgraded@example.com").empty());
}

} // namespace
