// A new hole's identifier is compared, case and spaces aside, with the live holes of its
// investigation, also in a database written before the server kept identifiers indexed.
#include "server/in_process.h"
#include "server/server_app.h"
#include "tests/server/fixture/in_process_sign_in.h"

#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace {

using IdentifierJson = nlohmann::json;

// Runs the same checks on two starting points, chosen by the bool parameter: a database file
// written by hand with the older tables, and one the server made itself. Both end up holding a
// live hole "BH-1" under the investigation with this uuid, which the SQL text below repeats
// literally and must keep equal. SetUp then opens the app on that file, and the test pushes
// creates and a delete through hole and push, reading the verdicts.
const std::string identifierLog = "7e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b";

// The rows an earlier server kept: a project, a log under it and the hole "BH-1".
void writeEarlierDatabase(const std::string& file)
{
    // The connection is local, so the file is closed again before a ServerApp opens it.
    SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The identifier stands only inside the JSON of the data column here, with no column or index
    // for it, so the server has to bring the existing "BH-1" into its comparison when it opens
    // this file.
    db.exec(R"(
        CREATE TABLE sync_rows (uuid TEXT PRIMARY KEY, subject_type TEXT NOT NULL, id INTEGER NOT NULL UNIQUE,
            parent_uuid TEXT, version INTEGER NOT NULL, deleted INTEGER NOT NULL DEFAULT 0, seq INTEGER NOT NULL,
            data TEXT NOT NULL);
        CREATE INDEX sync_rows_seq ON sync_rows (seq);
        CREATE INDEX sync_rows_parent ON sync_rows (parent_uuid);
        CREATE TABLE sync_operations (client_operation_id TEXT PRIMARY KEY, verdict TEXT NOT NULL);
        INSERT INTO sync_rows VALUES ('earlier-project', 'projects', 1, NULL, 1, 0, 1, '{"name":"Harbour"}');
        INSERT INTO sync_rows VALUES ('7e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b', 'geo_subsurface_investigations', 2,
            'earlier-project', 1, 0, 2, '{"name":"Stage 1"}');
        INSERT INTO sync_rows VALUES ('earlier-hole', 'geo_subsurface_locations', 3,
            '7e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b', 1, 0, 3, '{"identifier":"BH-1"}');
    )");
}

class HoleIdentifiers : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        const std::string data = folder.path().toStdString();
        if (GetParam()) {
            writeEarlierDatabase(data + "/server.sqlite");
        } else {
            app = std::make_unique<server::ServerApp>(data, server::ServerSettings {});
            token = testing_support::signInInProcess(*app, data, "holes@example.com");
            // The parents come before the hole in one push. The verdicts are not checked here; a
            // missing "BH-1" would show in the test, whose first case expects a conflict.
            push(IdentifierJson::array({ { { "client_operation_id", "p" }, { "subject_type", "projects" }, { "operation", "create" },
                { "uuid", "fresh-project" }, { "attributes", { { "name", "Harbour" } } } },
                { { "client_operation_id", "l" }, { "subject_type", "geo_subsurface_investigations" },
                    { "operation", "create" }, { "uuid", identifierLog }, { "parent_uuid", "fresh-project" },
                    { "attributes", { { "name", "Stage 1" } } } },
                hole("earlier-hole", "BH-1") }));
            // Closes the first app before the next is built. Assigning alone would construct the
            // second while the first still had the folder open.
            app.reset();
        }
        // Opened again, as after an upgrade.
        app = std::make_unique<server::ServerApp>(data, server::ServerSettings {});
        token = testing_support::signInInProcess(*app, data, "holes@example.com");
        ASSERT_FALSE(token.empty());
    }

    static IdentifierJson hole(const std::string& uuid, const std::string& identifier, const std::string& kind = "create")
    {
        // The operation id joins kind, uuid and identifier, so creating and deleting one hole give
        // different ids: "create-earlier-hole-BH-1" and "delete-earlier-hole-BH-1".
        return { { "client_operation_id", kind + "-" + uuid + "-" + identifier }, { "subject_type", "geo_subsurface_locations" },
            { "operation", kind }, { "uuid", uuid }, { "parent_uuid", identifierLog },
            { "attributes", { { "identifier", identifier }, { "investigation_uuid", identifierLog } } } };
    }

    // The verdict of each operation.
    IdentifierJson push(const IdentifierJson& operations)
    {
        const auto answer = server::dispatch(*app, "POST", "/api/v1/sync/push",
            { { "Authorization", "Bearer " + token }, { "Content-Type", "application/json" } },
            IdentifierJson { { "operations", operations } }.dump());
        EXPECT_EQ(answer.status, 200) << answer.body;
        return IdentifierJson::parse(answer.body, nullptr, false).value("results", IdentifierJson::array());
    }

    QTemporaryDir folder;
    std::unique_ptr<server::ServerApp> app;
    std::string token;
};

TEST_P(HoleIdentifiers, TakenOnesAreRefusedAndFreedOnesTakenAgain)
{
    // The order matters: "BH-2" is free and gets applied, and only that makes the following "bh-2"
    // a conflict. The first two differ from the stored "BH-1" in case and spaces, or not at all.
    const struct {
        const char* identifier;
        const char* status;
    } cases[] = { { " bh-1 ", "conflict" }, { "BH-1", "conflict" }, { "BH-2", "applied" }, { "bh-2", "conflict" } };
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives every case a new uuid, new-hole-0 to new-hole-3, so a conflict can
        // come only from the identifier.
        const IdentifierJson verdicts = push(IdentifierJson::array({ hole("new-hole-" + std::to_string(n++), c.identifier) }));
        ASSERT_EQ(verdicts.size(), 1u);
        EXPECT_EQ(verdicts[0].value("status", ""), c.status) << '"' << c.identifier << '"';
        if (std::string(c.status) == "conflict") {
            EXPECT_EQ(verdicts[0].value("reason", ""), "identifier_taken") << '"' << c.identifier << '"';
        }
    }
    // A deleted hole's identifier is free.
    EXPECT_EQ(push(IdentifierJson::array({ hole("earlier-hole", "BH-1", "delete") }))[0].value("status", ""), "applied");
    // This also shows that the refused creates left no live hole behind, since one of them would
    // still hold the identifier.
    EXPECT_EQ(push(IdentifierJson::array({ hole("new-hole-again", "bh-1") }))[0].value("status", ""), "applied");
}

// Bool() yields false and then true, and the lambda turns them into readable test names.
// GoogleTest needs these names to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(FreshAndEarlierDatabases, HoleIdentifiers, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "EarlierDatabase" : "FreshDatabase"; });

} // namespace
