// Projects and investigations made on a device reach the server without a number and are
// numbered there: the next project number of the workspace, the next investigation number of
// its project after the project's number, kept across restarts; a number the device sent is kept.
#include "server/in_process.h"
#include "server/server_app.h"
#include "tests/server/fixture/in_process_sign_in.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>

namespace {

using NumberJson = nlohmann::json;

// Runs the server inside the test process: create and apply push operations through
// server::dispatch, and pulledNumbers reads back what the server made of them. All state that must
// outlast a restart lies in folder; app and token are replaced by each start().
class ServerNumbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        start();
    }

    void start()
    {
        // The old app has to be gone before a new one opens the same folder. Assigning alone would
        // build the new one while the old still runs.
        app.reset();
        app = std::make_unique<server::ServerApp>(folder.path().toStdString(), server::ServerSettings {});
        // Each start signs in anew and replaces the token that the later requests send.
        token = testing_support::signInInProcess(*app, folder.path().toStdString(), "numbers@example.com");
        ASSERT_FALSE(token.empty());
    }

    // A create of `subject` with the attributes, applied.
    void create(const std::string& subject, const std::string& uuid, const NumberJson& attributes,
                const std::string& parent = {})
    {
        NumberJson operation { { "client_operation_id", "create-" + uuid }, { "subject_type", subject },
            { "operation", "create" }, { "uuid", uuid }, { "attributes", attributes } };
        // Projects are created without a parent, and for them the key is left out rather than sent
        // empty.
        if (!parent.empty())
            operation["parent_uuid"] = parent;
        apply(operation);
    }

    // The operation pushed alone, applied.
    void apply(const NumberJson& operation)
    {
        const auto answer = server::dispatch(*app, "POST", "/api/v1/sync/push",
            { { "Authorization", "Bearer " + token }, { "Content-Type", "application/json" } },
            NumberJson { { "operations", NumberJson::array({ operation }) } }.dump());
        ASSERT_EQ(answer.status, 200) << answer.body;
        const NumberJson results = NumberJson::parse(answer.body, nullptr, false).value("results", NumberJson::array());
        // One operation was sent, so one result is due; the check also guards the access to
        // results[0].
        ASSERT_EQ(results.size(), 1u) << answer.body;
        // The 200 answers for the request as a whole. Whether the operation itself was taken shows
        // in its own status.
        EXPECT_EQ(results[0].value("status", ""), "applied") << answer.body;
    }

    // Uuid to "number" of the rows of `list` that a pull since `since` brings.
    std::map<std::string, NumberJson> pulledNumbers(const std::string& list, long long since = 0)
    {
        const auto answer = server::dispatch(*app, "GET", "/api/v1/sync/pull?since=" + std::to_string(since),
                                             { { "Authorization", "Bearer " + token } });
        EXPECT_EQ(answer.status, 200) << answer.body;
        std::map<std::string, NumberJson> numbers;
        const NumberJson pulled = NumberJson::parse(answer.body, nullptr, false);
        // A row without a number is stored as null, which equals no expected text, so the
        // comparison in the test fails rather than the lookup.
        for (const NumberJson& row : pulled.value(list, NumberJson::array()))
            numbers[row.value("uuid", "")] = row.value("number", NumberJson());
        // server_time arrives as text. It is kept so that the next pull can ask for later changes
        // only.
        lastPull = std::stoll(pulled.value("server_time", std::string("0")));
        return numbers;
    }

    QTemporaryDir folder;
    std::unique_ptr<server::ServerApp> app;
    std::string token;
    long long lastPull = 0;
};

TEST_F(ServerNumbers, ProjectsGetTheNextNumberOfTheWorkspaceAndKeepASentOne)
{
    // The numbers depend on the order of the cases. A sent "J-77" uses up no number, so the blank
    // one after it gets P-0003, not P-0004. Two spaces count as no number, just like an empty
    // text.
    const struct {
        const char* uuid;
        NumberJson attributes;
        const char* number;
    } cases[] = {
        { "project-without", { { "name", "Harbour" } }, "P-0001" },
        { "project-empty", { { "name", "Quarry" }, { "number", "" } }, "P-0002" },
        { "project-sent", { { "name", "Depot" }, { "number", "J-77" } }, "J-77" },
        { "project-blank", { { "name", "Wharf" }, { "number", "  " } }, "P-0003" },
    };
    for (const auto& c : cases) {
        create("projects", c.uuid, c.attributes);
        // Pulling since the last pull shows that the number comes with the new row itself.
        // lastPull is passed by value, so its update inside the call does not affect the request.
        const auto numbers = pulledNumbers("projects", lastPull);
        // Stops here with the uuid in the message, where at() would throw for a missing row.
        ASSERT_TRUE(numbers.contains(c.uuid)) << c.uuid;
        EXPECT_EQ(numbers.at(c.uuid), c.number) << c.uuid;
    }

    // The count survives a restart, and an update that sends no number keeps the given one.
    start();
    // Three numbers were given before the restart, so this one must be P-0004; a count held in
    // memory would begin again at P-0001.
    create("projects", "project-after-restart", { { "name", "Airport" } });
    // Goes through apply because create builds only "create" operations. The empty number must
    // neither clear P-0001 nor draw a new one.
    apply({ { "client_operation_id", "rename" }, { "subject_type", "projects" }, { "operation", "update" },
        { "uuid", "project-without" }, { "attributes", { { "name", "Harbour East" }, { "number", "" } } } });
    // Pulls from 0, so that the result holds both the new project and the renamed one.
    const auto numbers = pulledNumbers("projects");
    EXPECT_EQ(numbers.at("project-after-restart"), "P-0004");
    EXPECT_EQ(numbers.at("project-without"), "P-0001");
}

TEST_F(ServerNumbers, InvestigationsAreNumberedWithinTheirProject)
{
    // One project numbered by the server, P-0001, and one with a sent number, so both kinds are
    // seen as the prefix of an investigation number.
    create("projects", "north", { { "name", "North" } });
    create("projects", "south", { { "name", "South" }, { "number", "S-9" } });
    // The type name used in a push; the pull below lists the same rows under "investigations".
    const std::string investigations = "geo_subsurface_investigations";
    create(investigations, "north-1", { { "title", "Stage 1" } }, "north");
    create(investigations, "north-2", { { "title", "Stage 2" }, { "number", "" } }, "north");
    create(investigations, "south-1", { { "title", "Stage 1" } }, "south");
    create(investigations, "south-sent", { { "title", "Stage 2" }, { "number", "S-9-02" } }, "south");
    create(investigations, "south-3", { { "title", "Stage 3" } }, "south");
    const auto numbers = pulledNumbers("investigations");
    EXPECT_EQ(numbers.at("north-1"), "P-0001-01");
    EXPECT_EQ(numbers.at("north-2"), "P-0001-02");
    // The count starts again at 01 in south, although north already has two investigations.
    EXPECT_EQ(numbers.at("south-1"), "S-9-01");
    EXPECT_EQ(numbers.at("south-sent"), "S-9-02");
    // "S-9-02" is taken by the one sent with it.
    EXPECT_EQ(numbers.at("south-3"), "S-9-03");
}

} // namespace
