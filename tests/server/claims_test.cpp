// Hole claims on the local server: one device at a time, expiry, release by the holder
// and by the withdrawal of its user's access, photo commits that honour them, and the
// laboratory results of a claimedHole.
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/local_server.h"

#include <QDateTime>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {

using testing_support::clientOf;
using Json = nlohmann::json;

// Plays two devices of two users against one local server and watches who may hold a hole. The
// fixture signs in a laptop and a tablet and lets the laptop push the hole, which has to exist
// before it can be claimed. Tests take, renew and give back the claim through small request
// helpers, and read the outcome from the status, the answer's fields or the tablet's next pull.
// Pull tests carry the server_time of one answer into the next request, so that each pull shows
// only what changed in between. Expiry is brought about by editing the database instead of
// waiting.
const std::string claimedHole = "0b6f7e4c-5a2d-4e8b-9c1f-2a3b4c5d6e7f";
// Built from claimedHole, so it must stay below it: constants of one file are initialised in the
// order they are written.
const std::string claimPath = "/api/v1/locations/" + claimedHole + "/claim";

class ClaimsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        laptop = testing_support::signInDevice(server, "a@example.com", "1a2b3c4d-0000-4000-8000-00000000000a", "Rig laptop");
        tablet = testing_support::signInDevice(server, "b@example.com", "1a2b3c4d-0000-4000-8000-00000000000b", "Field tablet");
        // A fatal failure in SetUp skips the test body, so no test runs without the hole.
        ASSERT_TRUE(testing_support::pushHole(server, laptop, claimedHole));
    }

    // Any method other than POST and DELETE is sent as a GET. An empty token leaves the
    // Authorization header out.
    httplib::Result send(const char* method, const std::string& path, const std::string& token) const
    {
        auto client = clientOf(server);
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        // The conversion to a string compares the text; two const char pointers would be compared
        // by address.
        if (std::string(method) == "POST")
            return client->Post(path.c_str(), headers, "", "application/json");
        if (std::string(method) == "DELETE")
            return client->Delete(path.c_str(), headers);
        return client->Get(path.c_str(), headers);
    }
    // Claims the hole and checks the status, then hands back the body of a grant or a refusal
    // alike, so callers can read either. A wrong status is recorded without ending the test.
    Json claim(const std::string& token, int status) const
    {
        const auto res = send("POST", claimPath, token);
        // An ASSERT needs a function that returns void, so a missing answer is recorded here and a
        // null value returned.
        EXPECT_TRUE(res);
        if (!res)
            return Json();
        EXPECT_EQ(res->status, status) << res->body;
        return Json::parse(res->body);
    }
    static long long secondsOf(const Json& text)
    {
        return QDateTime::fromString(QString::fromStdString(text.get<std::string>()), Qt::ISODate).toSecsSinceEpoch();
    }

    testing_support::LocalServer server;
    std::string laptop, tablet;
};

TEST_F(ClaimsTest, OneDeviceHoldsTheClaimUntilItGivesItBack)
{
    // Read before the claim is made, so the expiry may come out slightly later than now + 900; the
    // 5 s of tolerance cover that.
    const long long now = QDateTime::currentSecsSinceEpoch();
    const Json taken = claim(laptop, 200);
    EXPECT_FALSE(taken["uuid"].get<std::string>().empty());
    EXPECT_NEAR(secondsOf(taken["expires_at"]), now + 900, 5);

    const Json refused = claim(tablet, 409);
    EXPECT_EQ(refused["error"], "claim_held");
    EXPECT_EQ(refused["held_by_device"], "Rig laptop");
    // A refused attempt leaves the holder's expiry where it was.
    EXPECT_EQ(refused["expires_at"], taken["expires_at"]);

    // The holder renews its own claim; another device's DELETE gives nothing back.
    EXPECT_EQ(claim(laptop, 200)["held_by_device"], nullptr);
    // The DELETE answers 200 although it frees nothing; only the 409 that follows shows that the
    // laptop's claim survived.
    EXPECT_EQ(send("DELETE", claimPath, tablet)->status, 200);
    claim(tablet, 409);

    EXPECT_EQ(send("DELETE", claimPath, laptop)->status, 200);
    EXPECT_EQ(send("DELETE", claimPath, laptop)->status, 200); // nothing left to give back
    claim(tablet, 200);
    EXPECT_EQ(claim(laptop, 409)["held_by_device"], "Field tablet");
}

// A hold taken or given back sends the hole again at the next pull, with its live claim
// or none, so that a device which knew of the hold (from its own refused claim) learns it
// ended; renewing one's own claim sends nothing again.
TEST_F(ClaimsTest, APullCarriesTheHoldsOfTheHolesItSends)
{
    // Pulls as the tablet, the device that does not hold the claim, and gives a null value when no
    // answer came.
    const auto pull = [this](long long since) {
        const auto res = send("GET", "/api/v1/sync/pull?since=" + std::to_string(since), tablet);
        EXPECT_TRUE(res && res->status == 200);
        return res ? Json::parse(res->body) : Json();
    };
    // The server_time arrives as text holding a number and becomes the next since. Starting from
    // it leaves the push made in SetUp out of the later pulls.
    long long cursor = std::stoll(pull(0)["server_time"].get<std::string>());

    const Json taken = claim(laptop, 200);
    Json answer = pull(cursor);
    // Fatal, because the lines below index the first element.
    ASSERT_EQ(answer["locations"].size(), 1u);
    EXPECT_EQ(answer["locations"][0]["uuid"], claimedHole);
    ASSERT_EQ(answer["claims"].size(), 1u);
    const Json& held = answer["claims"][0];
    EXPECT_EQ(held["uuid"], taken["uuid"]);
    // The claim points to its hole by the id used in the same answer, not by the uuid.
    EXPECT_EQ(held["subject_id"], answer["locations"][0]["id"]);
    EXPECT_EQ(held["device_uuid"], "1a2b3c4d-0000-4000-8000-00000000000a");
    EXPECT_EQ(held["device_name"], "Rig laptop");
    EXPECT_EQ(held["expires_at"], taken["expires_at"]);
    // Without moving the cursor on, the next pull would send the hole again for the first claim
    // and hide whether the renewal did.
    cursor = std::stoll(answer["server_time"].get<std::string>());

    claim(laptop, 200);
    EXPECT_TRUE(pull(cursor)["locations"].empty()) << "a renewed claim is no news";

    EXPECT_EQ(send("DELETE", claimPath, laptop)->status, 200);
    // The hole comes without a claim, and that pairing is how the tablet learns that it is free.
    answer = pull(cursor);
    ASSERT_EQ(answer["locations"].size(), 1u);
    EXPECT_TRUE(answer["claims"].empty());
}

TEST_F(ClaimsTest, AnExpiredClaimHoldsNothing)
{
    claim(laptop, 200);
    {
        SQLite::Database db((server.dataFolder() + "/server.sqlite").toStdString(), SQLite::OPEN_READWRITE);
        db.setBusyTimeout(5000);
        // Puts the end one second into the past instead of waiting out the 900 s. No WHERE is
        // needed, as the laptop's claim is the only one made here.
        db.exec("UPDATE claims SET expires_at = strftime('%s', 'now') - 1");
    }
    const Json taken = claim(tablet, 200);
    // The tablet's claim must get an end of its own; keeping the expired one would leave it
    // holding nothing.
    EXPECT_GT(secondsOf(taken["expires_at"]), QDateTime::currentSecsSinceEpoch());
    claim(laptop, 409);
}

TEST_F(ClaimsTest, RefusesStrangersAndHolesItDoesNotHold)
{
    struct Case {
        const char* method;
        std::string path;
        bool signedIn;
        int status;
        std::string error;
    };
    const std::string unknown = "/api/v1/locations/7d1c2b3a-0000-4000-8000-000000000000";
    // Without a token the answer is 401 even for a hole that exists; signed in, an unknown uuid
    // and a malformed one get the same 404. The signed-in requests use the laptop's token, so a
    // claim left on the hole would refuse the tablet at the end.
    const std::vector<Case> cases{
        {"POST", claimPath, false, 401, "unauthenticated"},
        {"DELETE", claimPath, false, 401, "unauthenticated"},
        {"GET", "/api/v1/locations/" + claimedHole + "/lab-results", false, 401, "unauthenticated"},
        {"POST", unknown + "/claim", true, 404, "not_found"},
        {"DELETE", unknown + "/claim", true, 404, "not_found"},
        {"GET", unknown + "/lab-results", true, 404, "not_found"},
        {"POST", "/api/v1/locations/" + claimedHole + "-p/claim", true, 404, "not_found"}, // a project, not a claimedHole
        {"POST", "/api/v1/locations/bad%20uuid/claim", true, 404, "not_found"},
        {"POST", "/api/v1/locations/..%2F" + claimedHole + "/claim", true, 404, "not_found"},
        {"POST", "/api/v1/locations/" + std::string(65, 'a') + "/claim", true, 404, "not_found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        const auto res = send(c.method, c.path, c.signedIn ? laptop : "");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // A body without an error field reads as empty text and fails the comparison instead of
        // throwing.
        EXPECT_EQ(Json::parse(res->body).value("error", ""), c.error);
    }
    // None of them left a claim behind.
    claim(tablet, 200);
}

// Withdrawing a user's access ends their devices' claims at once: another device takes
// the hole, and the devices that know it learn at their next pull that it is free.
TEST_F(ClaimsTest, ARevokedUsersClaimsEndAtOnce)
{
    const auto pull = [this](long long since) {
        const auto res = send("GET", "/api/v1/sync/pull?since=" + std::to_string(since), tablet);
        EXPECT_TRUE(res && res->status == 200);
        return res ? Json::parse(res->body) : Json();
    };
    claim(laptop, 200);
    claim(tablet, 409);
    // Taken after the claim, so only the withdrawal can bring the hole into the next pull.
    const long long cursor = std::stoll(pull(0)["server_time"].get<std::string>());
    ASSERT_TRUE(server.revokeAccess("a@example.com"));
    const Json answer = pull(cursor);
    ASSERT_EQ(answer["locations"].size(), 1u);
    EXPECT_TRUE(answer["claims"].empty()) << answer["claims"].dump();
    claim(tablet, 200);
    // The laptop's old token now gets 403, unlike the 401 for a request with no token.
    EXPECT_EQ(send("POST", claimPath, laptop)->status, 403);
}

// A photo committed on a hole another device holds waits, as the push of the same photo
// row does, until the hold ends.
TEST_F(ClaimsTest, APhotoCommitWaitsWhileAnotherDeviceHoldsTheHole)
{
    claim(tablet, 200);
    const httplib::Headers asLaptop { { "Authorization", "Bearer " + laptop } };
    // The JPEG start and end markers around plain text, 13 bytes in all. The space after \xd8 also
    // ends the escape, which would otherwise take in a following hex digit.
    const std::string bytes = "\xff\xd8 a photo \xff\xd9";
    const std::string heldPhoto = "5d0c2a1e-0000-4000-8000-0000000000c1";
    // Announces the upload, puts the bytes and commits them. Each call gets a new upload but names
    // the same photo uuid, so the second run is a retry of the first.
    const auto commitPhoto = [&] {
        const Json announce { { "subject_type", "geo_subsurface_locations" }, { "subject_uuid", claimedHole },
            { "mime_type", "image/jpeg" }, { "size", static_cast<int>(bytes.size()) } };
        const auto announced = clientOf(server)->Post("/api/v1/media/uploads", asLaptop, announce.dump(), "application/json");
        EXPECT_TRUE(announced && announced->status == 200);
        const Json upload = Json::parse(announced->body);
        const std::string url = upload["upload_url"];
        // Cuts the scheme and host off, as the client is already bound to the server: a URL ending
        // in /storage/x is sent as /storage/x. This request carries no bearer token.
        EXPECT_EQ(clientOf(server)->Put(url.substr(url.find("/storage/")), bytes, "image/jpeg")->status, 200);
        const std::string path = "/api/v1/media/uploads/" + upload["upload_uuid"].get<std::string>() + "/commit";
        return clientOf(server)->Post(path, asLaptop, Json { { "photo_uuid", heldPhoto } }.dump(), "application/json");
    };
    // The announcement and the PUT succeed even while the tablet holds the hole; the refusal comes
    // at the commit.
    const auto refused = commitPhoto();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 409) << refused->body;
    EXPECT_EQ(Json::parse(refused->body).value("error", ""), "held_elsewhere");
    EXPECT_EQ(Json::parse(refused->body).value("message", ""), "This hole is held by Field tablet.");
    // Without since the pull is not limited to changes, so the uuid's absence from the whole body
    // shows that no row exists.
    const auto pulled = send("GET", "/api/v1/sync/pull", tablet);
    EXPECT_EQ(pulled->body.find(heldPhoto), std::string::npos) << "no photo row was made";

    EXPECT_EQ(send("DELETE", claimPath, tablet)->status, 200);
    // The same photo uuid goes through once the hold ends, so the refusal left nothing behind that
    // blocks a retry.
    const auto taken = commitPhoto();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 200) << taken->body;
}

TEST_F(ClaimsTest, LabResultsOfAHole)
{
    const auto res = send("GET", "/api/v1/locations/" + claimedHole + "/lab-results", tablet);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // A hole with no results answers with an empty object under samples, not with null, an array
    // or a 404.
    EXPECT_EQ(Json::parse(res->body), Json({{"samples", Json::object()}}));
}

} // namespace
