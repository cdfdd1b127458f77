// The server with its disk full: pushes and uploads are answered 507 with a message, the
// cause is logged once until a write succeeds again, and what was stored before stays.
#include "server/database.h"
#include "server/in_process.h"
#include "server/server_app.h"
#include "tests/server/fixture/in_process_sign_in.h"

#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using Json = nlohmann::json;

class FullDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        token = testing_support::signInInProcess(app, folder.path().toStdString(), "full-disk@example.com");
        ASSERT_FALSE(token.empty());
    }

    server::Answer postJson(const std::string& target, const Json& body)
    {
        server::Headers headers { { "Content-Type", "application/json" } };
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        return server::dispatch(app, "POST", target, headers, body.dump());
    }

    // A push of a project with `count` investigations under it, each carrying a long note.
    server::Answer push(const std::string& name, int count)
    {
        Json operations = Json::array({ { { "client_operation_id", name }, { "subject_type", "projects" },
            { "operation", "create" }, { "uuid", name }, { "attributes", { { "name", name } } } } });
        for (int i = 0; i < count; ++i) {
            const std::string uuid = name + "-" + std::to_string(i);
            operations.push_back({ { "client_operation_id", uuid }, { "subject_type", "geo_subsurface_investigations" },
                { "operation", "create" }, { "uuid", uuid }, { "parent_uuid", name },
                { "attributes", { { "name", uuid }, { "notes", std::string(2000, 'n') } } } });
        }
        return postJson("/api/v1/sync/push", { { "operations", operations } });
    }

    // The storage address of a new photo upload of `size` bytes (its announcement).
    std::string announce(size_t size)
    {
        const auto announced = postJson("/api/v1/media/uploads",
            { { "subject_type", "geo_subsurface_photos" }, { "subject_uuid", "3c1d2e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f" },
                { "mime_type", "image/jpeg" }, { "size", size } });
        EXPECT_EQ(announced.status, 200) << announced.body;
        const std::string url = Json::parse(announced.body, nullptr, false).value("upload_url", "");
        return url.substr(std::min(url.size(), url.find("/storage/")));
    }

    // The bytes of a photo upload to its storage address.
    server::Answer store(const std::string& target, size_t size)
    {
        return server::dispatch(app, "PUT", target, { { "Content-Type", "image/jpeg" } }, std::string(size, '\xff'));
    }

    // The database may grow by `pages` pages of what it has now (SQLite's size bound, as a
    // full disk would stop it).
    void allowPages(int pages)
    {
        app.context().db.transaction([pages](SQLite::Database& db) {
            SQLite::Statement count(db, "PRAGMA page_count");
            count.executeStep();
            db.exec("PRAGMA max_page_count = " + std::to_string(count.getColumn(0).getInt() + pages));
        });
    }

    std::string serverLog() const
    {
        std::ifstream in(folder.filePath(QStringLiteral("server.log")).toStdString());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    int fullDiskLines() const
    {
        const std::string log = serverLog();
        int lines = 0;
        for (size_t at = log.find("The disk is full"); at != std::string::npos; at = log.find("The disk is full", at + 1))
            ++lines;
        return lines;
    }

    QTemporaryDir folder;
    server::ServerApp app { folder.path().toStdString(), {} };
    std::string token;
};

TEST_F(FullDiskTest, PushesAndUploadsAreAnswered507AndTheCauseIsLoggedOnce)
{
    ASSERT_EQ(push("kept", 1).status, 200);
    const std::string photo = announce(512 * 1024);
    allowPages(0);
    const struct {
        const char* what;
        std::function<server::Answer()> request;
    } writes[] = {
        { "push", [this] { return push("lost", 200); } },
        { "second push", [this] { return push("lost-again", 200); } },
        { "upload", [&] { return store(photo, 512 * 1024); } },
    };
    for (const auto& write : writes) {
        const server::Answer answer = write.request();
        EXPECT_EQ(answer.status, 507) << write.what << ": " << answer.body;
        const Json body = Json::parse(answer.body, nullptr, false);
        EXPECT_EQ(body.value("error", ""), "insufficient_storage") << write.what;
        EXPECT_NE(body.value("message", "").find("disk is full"), std::string::npos) << write.what;
    }
    EXPECT_EQ(fullDiskLines(), 1);

    // What was stored before is still served; once there is room, writes succeed, and the
    // next full disk is logged again.
    const auto pulled = server::dispatch(app, "GET", "/api/v1/sync/pull", { { "Authorization", "Bearer " + token } });
    ASSERT_EQ(pulled.status, 200);
    EXPECT_NE(pulled.body.find("\"kept\""), std::string::npos);
    EXPECT_EQ(pulled.body.find("\"lost\""), std::string::npos);
    allowPages(100000);
    EXPECT_EQ(push("lost", 200).status, 200);
    EXPECT_EQ(store(photo, 512 * 1024).status, 200);
    allowPages(0);
    EXPECT_EQ(push("later", 200).status, 507);
    EXPECT_EQ(fullDiskLines(), 2);
}

// A pull is written out in pieces and sent from them: a workspace of many pieces comes whole,
// also while the database may grow no more.
TEST_F(FullDiskTest, APullOfManyPiecesComesWholeWhileTheDatabaseIsFull)
{
    ASSERT_EQ(push("large", 400).status, 200);
    allowPages(0);
    const auto pulled = server::dispatch(app, "GET", "/api/v1/sync/pull", { { "Authorization", "Bearer " + token } });
    ASSERT_EQ(pulled.status, 200);
    EXPECT_GT(pulled.body.size(), 800'000u);
    const Json answer = Json::parse(pulled.body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << pulled.body.substr(0, 200);
    ASSERT_EQ(answer["investigations"].size(), 400u);
    for (const Json& investigation : answer["investigations"])
        ASSERT_EQ(investigation.value("notes", ""), std::string(2000, 'n'));
    EXPECT_EQ(answer["projects"].size(), 1u);
    EXPECT_TRUE(answer["server_time"].is_string());
}

// The bytes of an upload go to a file before they are stored: a full disk met there is
// answered 507 too, not by a closed connection, and the upload still takes its bytes later.
TEST_F(FullDiskTest, AnUploadWhoseBytesMeetAFullDiskIsAnswered507)
{
    const std::string photo = announce(512 * 1024);
    // The files the next bodies go to write where every write finds no room.
    const std::filesystem::path incoming = folder.filePath(QStringLiteral("incoming")).toStdString();
    for (int i = 1; i <= 16; ++i)
        std::filesystem::create_symlink("/dev/full", incoming / ("body-" + std::to_string(i)));
    const server::Answer full = store(photo, 512 * 1024);
    EXPECT_EQ(full.status, 507) << full.body;
    EXPECT_EQ(Json::parse(full.body, nullptr, false).value("error", ""), "insufficient_storage");
    for (int i = 1; i <= 16; ++i)
        std::filesystem::remove(incoming / ("body-" + std::to_string(i)));
    EXPECT_EQ(store(photo, 512 * 1024).status, 200) << "nothing of the first try was kept";
}

} // namespace
