// Sign-in under guessing: the bounds on code requests and wrong codes, codes of several
// devices at once, device uuids that stay with their user, and claims that end with the
// session.
#include "server/input_limits.h"
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/local_server.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {

using testing_support::clientOf;
using Json = nlohmann::json;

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

    static std::string wrongFor(const std::vector<std::string>& live)
    {
        for (int n = 0;; ++n) {
            char text[16];
            std::snprintf(text, sizeof text, "%06d", n);
            if (std::find(live.begin(), live.end(), text) == live.end())
                return text;
        }
    }

    static std::string errorCode(const httplib::Result& res)
    {
        const Json body = Json::parse(res->body, nullptr, false);
        return body.is_object() ? body.value("error", std::string()) : std::string();
    }

    // A 429 "too_many_attempts" whose Retry-After is within the window.
    static void expectThrottled(const httplib::Result& res)
    {
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 429) << res->body;
        EXPECT_EQ(errorCode(res), "too_many_attempts");
        const std::string wait = res->get_header_value("Retry-After");
        ASSERT_FALSE(wait.empty());
        EXPECT_GT(std::stoll(wait), 0);
        EXPECT_LE(std::stoll(wait), server::signInWindow);
        EXPECT_FALSE(Json::parse(res->body).value("message", std::string()).empty());
    }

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

TEST_F(SignInLimitsTest, GuessingOneAddressTakesLongerThanAYear)
{
    // Wrong codes are counted for the address over all its codes: asking for new codes
    // gives no new guesses.
    int checked = 0;
    std::optional<httplib::Result> refused;
    std::vector<std::string> live;
    for (int round = 0; round < 10 && !refused; ++round) {
        ASSERT_EQ(askCode("lee@example.com")->status, 200);
        live.push_back(code("lee@example.com"));
        for (int guess = 0; guess < 3 && !refused; ++guess) {
            auto res = verifyOn("lee@example.com", wrongFor(live), officeDevice);
            ASSERT_TRUE(res);
            // A code that dies of its own wrong guesses is answered 429 without a wait.
            if (res->status == 429 && res->has_header("Retry-After"))
                refused.emplace(std::move(res));
            else
                ++checked;
        }
    }
    EXPECT_EQ(checked, server::wrongCodesPerAddress);
    ASSERT_TRUE(refused);
    expectThrottled(*refused);

    // Past the bound even the right code waits: a guess that hits is not told apart.
    ASSERT_EQ(askCode("lee@example.com")->status, 200);
    expectThrottled(verifyOn("lee@example.com", code("lee@example.com"), officeDevice));

    // At the rate just seen, one in `liveCodesPerAddress` of 1,000,000 codes per guess:
    // the expected time to a hit is more than a year (about 3.8 years).
    const double guessesPerYear = checked * (365.0 * 24 * 3600 / server::signInWindow);
    const double guessesToHit = 1'000'000.0 / server::liveCodesPerAddress;
    EXPECT_GT(guessesToHit / guessesPerYear, 1.0);

    // Another address from the same client is not held up.
    ASSERT_EQ(askCode("max@example.com")->status, 200);
    EXPECT_EQ(verifyOn("max@example.com", code("max@example.com"), phoneDevice)->status, 200);
}

TEST_F(SignInLimitsTest, CodeRequestsAreBoundedPerAddressAndPerClient)
{
    for (int i = 0; i < server::codeRequestsPerAddress; ++i)
        ASSERT_EQ(askCode("ned@example.com")->status, 200) << i;
    expectThrottled(askCode("ned@example.com"));
    // The code the real user waits for still signs in.
    EXPECT_EQ(verifyOn("ned@example.com", code("ned@example.com"), officeDevice)->status, 200);

    // One client asking for many addresses meets its own bound.
    for (int i = server::codeRequestsPerAddress; i < server::codeRequestsPerClient; ++i)
        ASSERT_EQ(askCode("user" + std::to_string(i) + "@example.com")->status, 200) << i;
    expectThrottled(askCode("fresh@example.com"));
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

} // namespace
