// Sign-in under guessing: code requests and wrong codes of one address wait longer each
// time, on the server's clock, without holding up other addresses or the owner for long;
// the operator clears the counts; codes of several devices at once, device uuids that stay
// with their user, and claims that end with the session.
#include "server/database.h"
#include "server/in_process.h"
#include "server/input_limits.h"
#include "server/server_app.h"
#include "server/server_clock.h"
#include "server/server_log.h"
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/in_process_sign_in.h"
#include "tests/server/fixture/local_server.h"

#include <QProcess>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sstream>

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

    // A request as a device sends it: with the cookie the server gave it, when it has one.
    server::Headers headersWith(const std::string& cookie) const
    {
        server::Headers headers = json;
        if (!cookie.empty())
            headers.emplace("Cookie", cookie);
        return headers;
    }

    server::Answer ask(const std::string& email, const std::string& cookie = {})
    {
        return server::dispatch(*app, "POST", "/api/v1/auth/email/start", headersWith(cookie),
            Json { { "email", email }, { "app", "drelk" } }.dump());
    }

    server::Answer verify(const std::string& email, const std::string& code, const std::string& cookie = {})
    {
        const Json body { { "email", email }, { "code", code }, { "app", "drelk" }, { "device_uuid", officeDevice },
            { "device_name", "Office" }, { "platform", "linux" } };
        return server::dispatch(*app, "POST", "/api/v1/auth/email/verify", headersWith(cookie), body.dump());
    }

    // The cookie an answer gives, as the device sends it back ("name=value").
    static std::string cookieOf(const server::Answer& answer)
    {
        const auto it = answer.headers.find("Set-Cookie");
        return it == answer.headers.end() ? std::string() : it->second.substr(0, it->second.find(';'));
    }

    // The rows the sign-in tables hold.
    int signInRows() const
    {
        SQLite::Database db((folder() / "server.sqlite").string(), SQLite::OPEN_READONLY);
        SQLite::Statement count(db, "SELECT (SELECT COUNT(*) FROM sign_in_codes) + (SELECT COUNT(*) FROM sign_in_counts)");
        count.executeStep();
        return count.getColumn(0).getInt();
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

// Someone guessing at an address the moment each wait ends, and asking for codes of it,
// neither holds up nor ends the code of the device that asked for it: with the cookie its
// request was answered with, the owner's right code is taken at once.
TEST_F(SignInDelaysTest, TheOwnersCodeFromTheDeviceThatAskedIsTakenWhateverOthersDo)
{
    const server::Answer asked = ask("joy@example.com");
    ASSERT_EQ(asked.status, 200);
    const std::string owner = cookieOf(asked);
    ASSERT_FALSE(owner.empty());
    const std::string right = code("joy@example.com");
    EXPECT_NE(asked.headers.find("Set-Cookie")->second.find("HttpOnly"), std::string::npos);

    // Wrong guesses without a cookie, past the free ones; more code requests than an address
    // keeps live codes; and a guesser's own cookie, whose codes its wrong guesses end.
    guessWrong("joy@example.com", server::freeWrongCodes + 6);
    for (int i = 0; i <= server::liveCodesPerAddress; ++i)
        askWhenTaken("joy@example.com");
    const server::Answer guesserAsked = ask("joy@example.com");
    const std::string guesser = cookieOf(guesserAsked);
    ASSERT_NE(guesser, owner);
    const server::Answer guessed = verify("joy@example.com", wrongFor({ right, code("joy@example.com") }), guesser);
    EXPECT_EQ(guessed.status, 429) << "past the free wrong codes, one wrong guess ends the guesser's codes: " << guessed.body;
    ASSERT_EQ(verify("joy@example.com", wrongFor({ right }), guesser).status, 429);
    const server::Answer waiting = verify("joy@example.com", right);
    EXPECT_EQ(waiting.status, 429) << "without its cookie the right code waits as a guess would";
    EXPECT_GT(retryAfter(waiting), 0);

    const server::Answer taken = verify("joy@example.com", right, owner);
    EXPECT_EQ(taken.status, 200) << taken.body;
    EXPECT_NE(verify("joy@example.com", right, owner).status, 200) << "a code signs in once";
}

// A device's own typos end only its own codes, after the allowed number of them.
TEST_F(SignInDelaysTest, ADevicesWrongCodesEndItsOwnCodesOnly)
{
    const std::string other = cookieOf(ask("ivy@example.com"));
    const std::string othersCode = code("ivy@example.com");
    const std::string typist = cookieOf(ask("ivy@example.com"));
    const std::string typistsCode = code("ivy@example.com");
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(verify("ivy@example.com", wrongFor({ othersCode, typistsCode }), typist).status, 422) << i;
    const server::Answer last = verify("ivy@example.com", wrongFor({ othersCode, typistsCode }), typist);
    EXPECT_EQ(last.status, 429);
    EXPECT_EQ(Json::parse(last.body).value("message", ""), "Too many wrong codes. Ask for a new one.");
    EXPECT_EQ(verify("ivy@example.com", typistsCode, typist).status, 422) << "its code died";
    EXPECT_EQ(verify("ivy@example.com", othersCode, other).status, 200) << "the other device's code lives";
}

// A guesser who asks for codes with a cookie of its own, and guesses with it, each as soon as
// the server takes it: within a day it gets few guesses, each at one of its few codes.
TEST_F(SignInDelaysTest, AGuesserWithCodesOfItsOwnNeedsYearsToHit)
{
    const std::int64_t end = now + 24 * 3600;
    std::string cookie;
    int guesses = 0;
    while (now < end) {
        server::Answer asked = ask("kit@example.com", cookie);
        if (asked.status == 429) {
            now += retryAfter(asked);
            continue;
        }
        ASSERT_EQ(asked.status, 200) << asked.body;
        cookie = cookieOf(asked);
        for (int answer = 422; answer == 422 && now < end; ++guesses)
            answer = verify("kit@example.com", wrongFor({ code("kit@example.com") }), cookie).status;
    }
    const double yearsToHit = 1'000'000.0 / server::liveCodesPerAddress / (guesses * 365.0);
    EXPECT_GT(yearsToHit, 4.0) << guesses << " guesses a day";
}

// Code requests for ever new addresses leave nothing once their codes have expired and their
// counts are forgotten.
TEST_F(SignInDelaysTest, TheSignInRowsOfAddressesThatNeverSignedInArePruned)
{
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(ask("passer-" + std::to_string(i) + "@example.com").status, 200);
    EXPECT_EQ(signInRows(), 100);
    now += server::signInCountLeak;
    ASSERT_EQ(ask("last@example.com").status, 200);
    EXPECT_EQ(signInRows(), 2) << "only the last address's code and count are left";
}

// Code requests for ever new addresses from one client: each code is in the log, the
// requests themselves are summed up a minute later as refusals are.
TEST_F(SignInDelaysTest, CodeRequestsFromOneClientAreSummedUpInTheLog)
{
    constexpr int requests = 60;
    for (int i = 0; i < requests; ++i)
        ASSERT_EQ(ask("new-" + std::to_string(i) + "@example.com").status, 200);
    now += 61;
    askWhenTaken("later@example.com");
    EXPECT_EQ(code("new-" + std::to_string(requests - 1) + "@example.com").size(), 6u);
    EXPECT_EQ(code("later@example.com").size(), 6u);
    std::ifstream in(folder() / "server.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    size_t lines = 0;
    for (size_t at = log.find("POST /api/v1/auth/email/start 200"); at != std::string::npos;
         at = log.find("POST /api/v1/auth/email/start 200", at + 1))
        ++lines;
    EXPECT_LE(lines, static_cast<size_t>(server::ServerLog::refusalsInFull + 1)) << log;
    EXPECT_NE(log.find("... and " + std::to_string(requests - server::ServerLog::refusalsInFull) + " more code requests from 127.0.0.1"),
        std::string::npos)
        << log;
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
