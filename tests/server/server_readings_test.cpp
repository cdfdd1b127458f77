// The laboratory, the files the server is asked to read, and survey imports on the
// local server.
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/local_server.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace {

using testing_support::clientOf;
using Json = nlohmann::ordered_json;

const std::string hole = "5c1d2e3f-0000-4000-8000-000000000001";
const std::string log = hole + "-i";

class Readings : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("DRELK_TEST_FAULTS", "1");
        server = std::make_unique<testing_support::LocalServer>();
        token = testing_support::signInDevice(*server, "a@example.com", "1a2b3c4d-0000-4000-8000-00000000000a", "Rig laptop");
        ASSERT_TRUE(testing_support::pushHole(*server, token, hole));
        ASSERT_TRUE(testing_support::pushUpdate(*server, token, "geo_subsurface_locations", hole, R"({"identifier": "BH-01"})"));
    }
    void TearDown() override { qunsetenv("DRELK_TEST_FAULTS"); }

    httplib::Headers auth() const { return { { "Authorization", "Bearer " + token } }; }

    // The status and decoded body of a JSON exchange.
    std::pair<int, Json> call(const char* method, const std::string& path, const Json& body = nullptr) const
    {
        auto client = clientOf(*server);
        const std::string text = body.is_null() ? "" : body.dump();
        httplib::Result res = std::string(method) == "POST" ? client->Post(path.c_str(), auth(), text, "application/json")
            : std::string(method) == "PUT"                  ? client->Put(path.c_str(), auth(), text, "application/json")
            : std::string(method) == "PATCH"                ? client->Patch(path.c_str(), auth(), text, "application/json")
                                                            : client->Get(path.c_str(), auth());
        if (!res)
            return { 0, Json() };
        return { res->status, Json::parse(res->body, nullptr, false) };
    }
    std::pair<int, Json> upload(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files,
                                const char* part = "images[]") const
    {
        httplib::MultipartFormDataItems items;
        for (const auto& [name, bytes] : files)
            items.push_back({ part, bytes, name, "application/octet-stream" });
        auto res = clientOf(*server)->Post(path.c_str(), auth(), items);
        if (!res)
            return { 0, Json() };
        return { res->status, Json::parse(res->body, nullptr, false) };
    }
    void pushChild(const std::string& subject, const std::string& uuid, const std::string& parent, const Json& attributes) const
    {
        const Json body { { "operations",
                            { { { "client_operation_id", "op-" + uuid }, { "subject_type", subject }, { "operation", "create" },
                                { "uuid", uuid }, { "parent_uuid", parent }, { "attributes", attributes } } } } };
        const auto [status, answer] = call("POST", "/api/v1/sync/push", body);
        ASSERT_EQ(status, 200);
        ASSERT_EQ(answer["results"][0]["status"], "applied") << answer.dump();
    }

    std::unique_ptr<testing_support::LocalServer> server;
    std::string token;
};

TEST_F(Readings, LaboratoryRequestsAreCheckedNumberedAndListed)
{
    pushChild("geo_subsurface_samples", "s1", hole, { { "sample_number", "1" } });
    pushChild("geo_subsurface_samples", "s2", hole, { { "sample_number", "2" } });
    const auto [optionsStatus, options] = call("GET", "/api/v1/lab/options");
    ASSERT_EQ(optionsStatus, 200);
    EXPECT_EQ(options["available"], true);
    const std::string lab = options["laboratories"][0]["id"];
    const std::string method = options["methods"][0]["id"];

    const auto [refused, errors] = call("POST", "/api/v1/lab/requests",
                                        { { "laboratory", "nowhere" }, { "priority", "normal" }, { "due_at", "2025-13-40" },
                                          { "samples", { { { "sample", "s1" }, { "methods", { method } } },
                                                         { { "sample", "ghost" }, { "methods", { method } } } } } });
    EXPECT_EQ(refused, 422);
    EXPECT_EQ(errors["errors"]["samples"][0], "Sample ghost is not on the server. Sync, then send it.");
    EXPECT_TRUE(errors["errors"].contains("laboratory"));
    EXPECT_TRUE(errors["errors"].contains("due_at"));

    const Json request { { "laboratory", lab }, { "priority", "normal" }, { "due_at", "2025-03-07" },
                         { "samples", { { { "sample", "s1" }, { "methods", { method } } } } } };
    const auto [sent, answer] = call("POST", "/api/v1/lab/requests", request);
    ASSERT_EQ(sent, 201) << answer.dump();
    EXPECT_EQ(answer["request"]["number"], "LR-0001");
    EXPECT_EQ(answer["samples"]["s1"][0]["status"], "expected");
    const auto [second, again] = call("POST", "/api/v1/lab/requests", request);
    EXPECT_EQ(again["request"]["number"], "LR-0002");
    const auto [listed, results] = call("GET", "/api/v1/locations/" + hole + "/lab-results");
    EXPECT_EQ(listed, 200);
    EXPECT_EQ(results["samples"]["s1"].size(), 2u);
    EXPECT_FALSE(results["samples"].contains("s2"));

    const Json closed { { "available", false } };
    EXPECT_EQ(call("PUT", "/api/v1/test/lab-catalogue", closed).first, 200);
    EXPECT_EQ(call("GET", "/api/v1/lab/options").second, closed);
}

TEST_F(Readings, FilesThisServerDoesNotReadAreRefusedWithTheReason)
{
    const auto [gint, refusal] = upload("/api/v1/imports/gint", { { "site.gpj", "gint" } }, "file");
    EXPECT_EQ(gint, 422);
    EXPECT_EQ(refusal["message"], "This server cannot read these files; export the log as AGS 4.");

    const auto [started, job] = upload("/api/v1/investigations/" + log + "/log-imports", { { "logs.pdf", "%PDF-1.4" } }, "file");
    ASSERT_EQ(started, 201);
    EXPECT_EQ(job["status"], "failed");
    const auto [polled, again] = call("GET", "/api/v1/investigations/" + log + "/log-imports/" + job["id"].get<std::string>());
    EXPECT_EQ(polled, 200);
    EXPECT_EQ(again["error"], job["error"]);
    EXPECT_EQ(upload("/api/v1/investigations/unknown-log/log-imports", { { "logs.pdf", "%PDF" } }, "file").first, 404);

    pushChild("geo_subsurface_references", "sheet-1", hole, { { "title", "Sheet 1" } });
    const std::string ai = "/api/v1/locations/" + hole + "/ai-imports";
    EXPECT_EQ(call("POST", ai, { { "reference_uuids", { "sheet-1", "sheet-9" } } }).first, 422);
    EXPECT_EQ(call("POST", "/api/v1/locations/unknown-hole/ai-imports", { { "reference_uuids", { "sheet-1" } } }).first, 404);
    const auto [read, sheets] = call("POST", ai, { { "reference_uuids", { "sheet-1" } } });
    ASSERT_EQ(read, 201);
    EXPECT_EQ(sheets["ai_import"]["status"], "failed");
    EXPECT_EQ(call("GET", ai + "/" + sheets["ai_import"]["uuid"].get<std::string>()).second, sheets);
}

} // namespace
