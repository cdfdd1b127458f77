// Approved laboratory values of a project's samples: entered by the command while the
// server runs, served per project.
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/local_server.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

using testing_support::LocalServer;
using OrderedJson = nlohmann::ordered_json;

namespace {

// Runs the server binary as a second process on the running server's data folder and returns its
// exit code. -1 covers a command that did not start, crashed or took longer than ten seconds, so
// it can't pass for the codes 0, 1 and 2 the tests compare with.
int labValues(const LocalServer& server, const QString& sample, const QString& status, const QString& values)
{
    QProcess admin;
    admin.start(LocalServer::binary(), {"lab-values", "--data", server.dataFolder(), "--sample", sample, "--status",
                                        status, "--values", values});
    // waitForFinished is also true after a crash, when the exit code means nothing, hence the
    // check of exitStatus before exitCode is used.
    return admin.waitForFinished(10000) && admin.exitStatus() == QProcess::NormalExit ? admin.exitCode() : -1;
}

class LabValuesTest : public ::testing::Test {
protected:
    // A fatal failure here keeps gtest from running the test body, so the tests can rely on a
    // token, a hole and three stored samples.
    void SetUp() override
    {
        token = testing_support::signInDevice(server, "lab@example.com", "6f1c3a0e-1f2b-4c3d-8e9f-0a1b2c3d4e5f", "Rig");
        ASSERT_FALSE(token.empty());
        ASSERT_TRUE(testing_support::pushHole(server, token, "hole-1"));
        OrderedJson operations = OrderedJson::array();
        // One push creates three samples under hole-1. Each operation id is derived from the uuid,
        // "op-s1" for s1, which keeps the ids distinct within the push.
        for (const auto& [uuid, number, depth] :
             {std::tuple{"s1", "D1", 1.5}, std::tuple{"s2", "D2", 3.0}, std::tuple{"s3", "U3", 4.5}})
            operations.push_back({{"client_operation_id", std::string("op-") + uuid},
                                  {"subject_type", "geo_subsurface_samples"},
                                  {"operation", "create"},
                                  {"uuid", uuid},
                                  {"parent_uuid", "hole-1"},
                                  {"attributes", {{"sample_number", number}, {"top_depth", depth}}}});
        const auto res = testing_support::clientOf(server)->Post(
            "/api/v1/sync/push", {{"Authorization", "Bearer " + token}}, OrderedJson{{"operations", operations}}.dump(),
            "application/json");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
    }

    // The bearer is a parameter, not the member token, so that a test can also ask with a token
    // the server never gave out.
    httplib::Result get(const std::string& project, const std::string& bearer) const
    {
        return testing_support::clientOf(server)->Get("/api/v1/projects/" + project + "/lab-values",
                                                      {{"Authorization", "Bearer " + bearer}});
    }

    LocalServer server;
    std::string token;
};

} // namespace

TEST_F(LabValuesTest, ServesApprovedValuesOfTheProjectsSamples)
{
    // s2 is entered before s1, yet the answer below lists D1 first: the order served is not the
    // order of entry.
    EXPECT_EQ(labValues(server, "s2", "approved", R"({"liquid_limit_percent":45,"plastic_limit_percent":20})"), 0);
    EXPECT_EQ(labValues(server, "s1", "approved", R"({"moisture_content_percent":18.5})"), 0);
    // A draft is accepted with code 0 but leaves no trace in the answer, which has no entry for
    // U3.
    EXPECT_EQ(labValues(server, "s3", "draft", R"({"ucs_mpa":2})"), 0);
    // A later approval of the same sample replaces the values.
    EXPECT_EQ(labValues(server, "s1", "approved", R"({"moisture_content_percent":19})"), 0);

    const auto res = get("hole-1-p", token);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    // Parsing both sides makes spacing irrelevant, but ordered_json still compares the order of
    // the keys. D1 shows 19, not the 18.5 entered first.
    EXPECT_EQ(OrderedJson::parse(res->body),
              OrderedJson::parse(R"({"samples":[
                  {"location_uuid":"hole-1","sample_number":"D1","top_depth":1.5,
                   "values":{"moisture_content_percent":19}},
                  {"location_uuid":"hole-1","sample_number":"D2","top_depth":3.0,
                   "values":{"liquid_limit_percent":45,"plastic_limit_percent":20}}]})"));
}

TEST_F(LabValuesTest, RefusesUnknownProjectsStrangersAndBadValues)
{
    const auto unknown = get("no-such-project", token);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(OrderedJson::parse(unknown->body)["error"], "not_found");
    EXPECT_EQ(get("hole-1-p", "not-a-token")->status, 401);
    // The three samples exist by now, but a sample without approved values is not listed. The body
    // is compared as text, so its spacing counts too.
    EXPECT_EQ(get("hole-1-p", token)->body, R"({"samples":[]})");

    // Values the command rejects give 1: here an array instead of an object, next a text where a
    // number belongs.
    EXPECT_EQ(labValues(server, "s1", "approved", "[1, 2]"), 1);
    EXPECT_EQ(labValues(server, "s1", "approved", R"({"ucs_mpa":"high"})"), 1);
    // An empty sample name gives 2, which keeps a bad call apart from bad values.
    EXPECT_EQ(labValues(server, "", "approved", "{}"), 2);
}
