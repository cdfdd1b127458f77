// The laboratory, the files the server is asked to read, and survey imports on the
// local server.
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/local_server.h"
#include "tests/server/fixture/tagged_photo.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace {

using testing_support::clientOf;
using OrderedJson = nlohmann::ordered_json;

// Drives a local server's API as one signed-in device and checks both the answers and what a later
// read gives back. Every test starts from a server holding one hole, which SetUp pushes, and adds
// the samples, references or locations it needs with pushChild, since the endpoints refuse uuids
// the server does not hold. JSON exchanges go through call and file uploads through upload; both
// give a status and a decoded body. Imports are followed by reading the job or survey again under
// the id from the first answer.
const std::string readingsHole = "5c1d2e3f-0000-4000-8000-000000000001";
// Stands as the investigation in the import paths and as the parent of the second location, so it
// has to be the uuid of an investigation that exists once SetUp has run.
const std::string holeLog = readingsHole + "-i";

class Readings : public ::testing::Test {
protected:
    // The order matters: the token comes from the sign-in, and the update needs the hole pushed
    // before it. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        // Set before the server is constructed, because a process takes its environment when it is
        // launched and would not see a later change.
        qputenv("DRELK_TEST_FAULTS", "1");
        server = std::make_unique<testing_support::LocalServer>();
        token = testing_support::signInDevice(*server, "a@example.com", "1a2b3c4d-0000-4000-8000-00000000000a", "Rig laptop");
        ASSERT_TRUE(testing_support::pushHole(*server, token, readingsHole));
        // The survey test depends on this identifier: the photo "BH 01.jpg" has to find this hole
        // although one name has a space and the other a hyphen.
        ASSERT_TRUE(testing_support::pushUpdate(*server, token, "geo_subsurface_locations", readingsHole, R"({"identifier": "BH-01"})"));
    }
    // Clears the variable so that servers started by later tests in the same program do not
    // inherit it.
    void TearDown() override { qunsetenv("DRELK_TEST_FAULTS"); }

    httplib::Headers auth() const { return { { "Authorization", "Bearer " + token } }; }

    // The status and decoded body of a JSON exchange.
    std::pair<int, OrderedJson> call(const char* method, const std::string& path, const OrderedJson& body = nullptr) const
    {
        auto client = clientOf(*server);
        // A null body is sent as empty text; dump() would turn it into the four letters "null".
        const std::string text = body.is_null() ? "" : body.dump();
        // Any method name other than these three ends up as a GET, which drops the body.
        httplib::Result res = std::string(method) == "POST" ? client->Post(path.c_str(), auth(), text, "application/json")
            : std::string(method) == "PUT"                  ? client->Put(path.c_str(), auth(), text, "application/json")
            : std::string(method) == "PATCH"                ? client->Patch(path.c_str(), auth(), text, "application/json")
                                                            : client->Get(path.c_str(), auth());
        // Status 0 means that no answer came. No HTTP status equals it, so the caller's status
        // check fails instead of an empty result being dereferenced.
        if (!res)
            return { 0, OrderedJson() };
        // With exceptions off, a body that is not JSON becomes a discarded value rather than
        // ending the test with a throw.
        return { res->status, OrderedJson::parse(res->body, nullptr, false) };
    }
    // All files go under the same part name, as an array field does. The default suits survey
    // photos; the log and gint imports pass "file".
    std::pair<int, OrderedJson> upload(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files,
                                const char* part = "images[]") const
    {
        httplib::MultipartFormDataItems items;
        // The pairs hold name then bytes, while a multipart item takes part name, content, file
        // name and type, hence the changed order.
        for (const auto& [name, bytes] : files)
            items.push_back({ part, bytes, name, "application/octet-stream" });
        auto res = clientOf(*server)->Post(path.c_str(), auth(), items);
        if (!res)
            return { 0, OrderedJson() };
        return { res->status, OrderedJson::parse(res->body, nullptr, false) };
    }
    // Creates one record through the sync endpoint. The operation id is built from the uuid, so
    // each uuid should be pushed once per server. The assertions leave only this function, and the
    // calling test goes on after a failure.
    void pushChild(const std::string& subject, const std::string& uuid, const std::string& parent, const OrderedJson& attributes) const
    {
        // The extra pair of braces makes "operations" an array holding one object; without it the
        // value would be the object itself.
        const OrderedJson body { { "operations",
                            { { { "client_operation_id", "op-" + uuid }, { "subject_type", subject }, { "operation", "create" },
                                { "uuid", uuid }, { "parent_uuid", parent }, { "attributes", attributes } } } } };
        const auto [status, answer] = call("POST", "/api/v1/sync/push", body);
        // The status covers the batch as a whole; each operation has a result of its own, so that
        // is checked separately.
        ASSERT_EQ(status, 200);
        ASSERT_EQ(answer["results"][0]["status"], "applied") << answer.dump();
    }

    std::unique_ptr<testing_support::LocalServer> server;
    std::string token;
};

TEST_F(Readings, LaboratoryRequestsAreCheckedNumberedAndListed)
{
    pushChild("geo_subsurface_samples", "s1", readingsHole, { { "sample_number", "1" } });
    pushChild("geo_subsurface_samples", "s2", readingsHole, { { "sample_number", "2" } });
    const auto [optionsStatus, options] = call("GET", "/api/v1/lab/options");
    ASSERT_EQ(optionsStatus, 200);
    EXPECT_EQ(options["available"], true);
    // The ids come from the server's own catalogue, so the test does not depend on particular
    // laboratories or methods.
    const std::string lab = options["laboratories"][0]["id"];
    const std::string method = options["methods"][0]["id"];

    // Three things are wrong at once: the laboratory, a date with month 13, and the sample
    // "ghost". All three must be reported together, each under its own field.
    const auto [refused, errors] = call("POST", "/api/v1/lab/requests",
                                        { { "laboratory", "nowhere" }, { "priority", "normal" }, { "due_at", "2025-13-40" },
                                          { "samples", { { { "sample", "s1" }, { "methods", { method } } },
                                                         { { "sample", "ghost" }, { "methods", { method } } } } } });
    EXPECT_EQ(refused, 422);
    EXPECT_EQ(errors["errors"]["samples"][0], "Sample ghost is not on the server. Sync, then send it.");
    EXPECT_TRUE(errors["errors"].contains("laboratory"));
    EXPECT_TRUE(errors["errors"].contains("due_at"));

    const OrderedJson request { { "laboratory", lab }, { "priority", "normal" }, { "due_at", "2025-03-07" },
                         { "samples", { { { "sample", "s1" }, { "methods", { method } } } } } };
    const auto [sent, answer] = call("POST", "/api/v1/lab/requests", request);
    ASSERT_EQ(sent, 201) << answer.dump();
    // The first number is still free, so the refused request above used none up.
    EXPECT_EQ(answer["request"]["number"], "LR-0001");
    EXPECT_EQ(answer["samples"]["s1"][0]["status"], "expected");
    // Sending an identical body again makes a second request with the next number; it is not taken
    // as a repeat of the first.
    const auto [second, again] = call("POST", "/api/v1/lab/requests", request);
    EXPECT_EQ(again["request"]["number"], "LR-0002");
    const auto [listed, results] = call("GET", "/api/v1/locations/" + readingsHole + "/lab-results");
    EXPECT_EQ(listed, 200);
    // Two requests with one method each give s1 two results. The sample s2 is on the server but
    // was never sent, so it has no entry at all.
    EXPECT_EQ(results["samples"]["s1"].size(), 2u);
    EXPECT_FALSE(results["samples"].contains("s2"));

    // Comes last because it closes the laboratory for the rest of this server's life. The whole
    // answer is compared, so no laboratories or methods may be listed beside the flag.
    const OrderedJson closed { { "available", false } };
    EXPECT_EQ(call("PUT", "/api/v1/test/lab-catalogue", closed).first, 200);
    EXPECT_EQ(call("GET", "/api/v1/lab/options").second, closed);
}

TEST_F(Readings, FilesThisServerDoesNotReadAreRefusedWithTheReason)
{
    // This format is turned down at the upload itself, with no job created, unlike the PDF below.
    const auto [gint, refusal] = upload("/api/v1/imports/gint", { { "site.gpj", "gint" } }, "file");
    EXPECT_EQ(gint, 422);
    EXPECT_EQ(refusal["message"], "This server cannot read these files; export the log as AGS 4.");

    // The PDF is accepted as a job, hence 201, but the job has already failed in the first answer.
    // A client therefore has to look at the job's status and not only at the HTTP status.
    const auto [started, job] = upload("/api/v1/investigations/" + holeLog + "/log-imports", { { "logs.pdf", "%PDF-1.4" } }, "file");
    ASSERT_EQ(started, 201);
    EXPECT_EQ(job["status"], "failed");
    const auto [polled, again] = call("GET", "/api/v1/investigations/" + holeLog + "/log-imports/" + job["id"].get<std::string>());
    EXPECT_EQ(polled, 200);
    EXPECT_EQ(again["error"], job["error"]);
    EXPECT_EQ(upload("/api/v1/investigations/unknown-holeLog/log-imports", { { "logs.pdf", "%PDF" } }, "file").first, 404);

    pushChild("geo_subsurface_references", "sheet-1", readingsHole, { { "title", "Sheet 1" } });
    const std::string ai = "/api/v1/locations/" + readingsHole + "/ai-imports";
    // One unknown uuid, sheet-9, refuses the whole request although sheet-1 is held by the server.
    EXPECT_EQ(call("POST", ai, { { "reference_uuids", { "sheet-1", "sheet-9" } } }).first, 422);
    EXPECT_EQ(call("POST", "/api/v1/locations/unknown-readingsHole/ai-imports", { { "reference_uuids", { "sheet-1" } } }).first, 404);
    const auto [read, sheets] = call("POST", ai, { { "reference_uuids", { "sheet-1" } } });
    ASSERT_EQ(read, 201);
    EXPECT_EQ(sheets["ai_import"]["status"], "failed");
    // Reading the import again must give exactly the answer that creating it gave, so the two
    // bodies are compared whole.
    EXPECT_EQ(call("GET", ai + "/" + sheets["ai_import"]["uuid"].get<std::string>()).second, sheets);
}

} // namespace

namespace {

std::string taggedPhoto(const QTemporaryDir& folder, const QString& name, const QStringList& tags)
{
    return testing_support::taggedPhoto(folder, name, tags).toStdString();
}

} // namespace

TEST_F(Readings, SurveyPhotosGiveTheHolesTheirPositions)
{
    const std::string second = "5c1d2e3f-0000-4000-8000-000000000002";
    // BH02 hangs under the investigation, not under the first hole. It has an easting and no
    // northing, and the checks at the end need that half-filled grid position.
    pushChild("geo_subsurface_locations", second, holeLog, { { "identifier", "BH02" }, { "easting", 4000.5 } });
    QTemporaryDir folder;
    // EXIF keeps the size of a coordinate apart from its hemisphere, so 27.4705123 with S is
    // expected back as -27.4705123. Altitude reference 0 means above sea level.
    const std::string bh01 = taggedPhoto(folder, "BH 01.jpg",
        { "-GPSLatitude=27.4705123", "-GPSLatitudeRef=S", "-GPSLongitude=153.0260456", "-GPSLongitudeRef=E",
          "-GPSAltitude=12.346", "-GPSAltitudeRef=0" });
    const std::string other = taggedPhoto(folder, "IMG_7.jpg", { "-GPSLatitude=27.471", "-GPSLatitudeRef=S",
                                                                 "-GPSLongitude=153.027", "-GPSLongitudeRef=E" });
    const std::string base = "/api/v1/investigations/" + holeLog + "/survey-imports";
    // The third file has no readable image behind its first bytes. It must fail as an item of its
    // own without spoiling the upload or the other two.
    const auto [started, first] = upload(base, { { "BH 01.jpg", bh01 }, { "IMG_7.jpg", other }, { "plan p1.png", "\x89PNG page" } });
    ASSERT_EQ(started, 201) << first.dump();
    const std::string survey = base + "/" + first["survey_import"]["uuid"].get<std::string>();

    // Starts as an object because value() throws when called on a null.
    OrderedJson reading = OrderedJson::object();
    // The photos are read after the upload has been answered, so the test polls: at most 100
    // rounds of 50 ms, about 5 seconds of waiting.
    for (int i = 0; i < 100 && reading.value("status", "") != "completed"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reading = call("GET", survey).second["survey_import"];
    }
    ASSERT_EQ(reading["status"], "completed") << reading.dump();
    const OrderedJson& items = reading["items"];
    // The items are addressed by index from here on, which relies on them keeping the order of the
    // upload.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["status"], "completed");
    // A millionth of a degree of latitude is about 0.1 m on the ground.
    EXPECT_NEAR(items[0]["effective_result"]["latitude"].get<double>(), -27.4705123, 1e-6);
    EXPECT_NEAR(items[0]["effective_result"]["longitude"].get<double>(), 153.0260456, 1e-6);
    EXPECT_NEAR(items[0]["effective_result"]["elevation"].get<double>(), 12.346, 1e-3);
    EXPECT_EQ(items[0]["validation"]["ready_to_apply"], true);
    EXPECT_EQ(items[1]["validation"]["ready_to_apply"], false); // IMG_7 names no readingsHole
    EXPECT_EQ(items[2]["status"], "failed");

    const std::string move = survey + "/items/" + items[1]["uuid"].get<std::string>();
    // The review takes the server's numeric id, not the uuid. The last row of the pull is expected
    // to be BH02, which was pushed last.
    const long long holeId = call("GET", "/api/v1/sync/pull").second["locations"].back()["id"];
    // Version 7 is not the item's current one, so the change is refused as a conflict. The same
    // target passes below with the version that was read from the item.
    EXPECT_EQ(call("PATCH", move, { { "review_version", 7 }, { "target_location_id", holeId } }).first, 409);
    const auto [moved, after] = call("PATCH", move, { { "review_version", items[1]["review_version"] }, { "target_location_id", holeId },
                                                      { "reviewed_result", items[1]["effective_result"] } });
    ASSERT_EQ(moved, 200) << after.dump();
    EXPECT_EQ(after["survey_import"]["items"][1]["validation"]["ready_to_apply"], true);

    EXPECT_EQ(call("POST", survey + "/apply", { { "items", { { { "uuid", items[2]["uuid"] }, { "fields", OrderedJson::array() } } } } }).first, 422);
    // More fields are named than a photo can fill; the message still counts positions, one for
    // each item, so two items give 2.
    const OrderedJson six = { "latitude", "longitude", "easting", "northing", "ground_level", "bearing" };
    const auto [applied, message] = call("POST", survey + "/apply",
        { { "items", { { { "uuid", items[0]["uuid"] }, { "fields", six } }, { { "uuid", items[1]["uuid"] }, { "fields", six } } } } });
    ASSERT_EQ(applied, 200) << message.dump();
    EXPECT_EQ(message["message"], "2 positions written.");
    // Kept in a named value because the loop below walks a part of it; a temporary would be gone
    // before the first round.
    const OrderedJson pulled = call("GET", "/api/v1/sync/pull").second;
    for (const OrderedJson& row : pulled.at("locations")) {
        if (row["uuid"] == second) {
            EXPECT_NEAR(row["latitude"].get<double>(), -27.471, 1e-6);
            // The surveyed easting stays: a photo's position never removes a grid position.
            EXPECT_EQ(row["easting"], 4000.5);
            // A northing that is absent and one that is null both count as not set.
            EXPECT_FALSE(row.contains("northing") && !row["northing"].is_null());
        } else {
            // The remaining row is BH-01, whose altitude tag became its ground level. IMG_7 had no
            // altitude tag, so the branch above checks none.
            EXPECT_NEAR(row["ground_level"].get<double>(), 12.346, 1e-3);
        }
    }
}
