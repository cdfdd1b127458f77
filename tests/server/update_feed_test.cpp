// The local server's update feed: releases published by the server command, the newest
// of a platform and channel offered against the current version, required updates, and
// the file served with its published digest and size.
#include "server/crypto.h"
#include "server/update_routes.h"
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/local_server.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {

using testing_support::clientOf;
using Json = nlohmann::json;

// Runs the server's own publish command against the data folder of a live local server, then
// checks over HTTP what clients are offered. Each test signs in a device first, because the feed
// is asked with its bearer token. Publishing writes a temporary build and passes it to the
// command, and the feed helper returns the parsed answer. Published releases stay for the rest of
// a test, so later checks depend on the earlier publish calls. The last test needs no server and
// checks the version comparison alone.
class UpdateFeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        token = testing_support::signInDevice(server, "a@example.com", "1a2b3c4d-0000-4000-8000-00000000000a", "Laptop");
    }
    // Runs "drelk-server publish-update" with a file of `bytes`; its standard output.
    std::string publish(const QString& version, const QByteArray& bytes, QStringList extra = {}) const
    {
        // The version becomes part of the file name, which the test later expects at the end of
        // the download address.
        const QString path = files.filePath(QStringLiteral("drelk-") + version + QStringLiteral(".AppImage"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the buffered bytes, so the command, a separate process, reads the whole
        // file.
        file.close();
        QProcess command;
        command.start(testing_support::LocalServer::binary(),
            QStringList{"publish-update", "--data", server.dataFolder(), "--platform", "linux", "--channel", "stable",
                        "--version", version, "--file", path} + extra);
        EXPECT_TRUE(command.waitForFinished(10000));
        EXPECT_EQ(command.exitCode(), 0) << command.readAllStandardError().toStdString();
        return command.readAllStandardOutput().toStdString();
    }
    Json feed(const std::string& query) const
    {
        const auto res = clientOf(server)->Get(("/api/v1/apps/drelk/update?" + query).c_str(),
            httplib::Headers{{"Authorization", "Bearer " + token}});
        // EXPECT rather than ASSERT, since ASSERT needs a function returning void; the check below
        // keeps a failed request from being dereferenced.
        EXPECT_TRUE(res);
        if (!res)
            return {};
        EXPECT_EQ(res->status, 200) << res->body;
        return Json::parse(res->body);
    }

    testing_support::LocalServer server;
    QTemporaryDir files;
    std::string token;
};

TEST_F(UpdateFeedTest, OffersTheNewestReleaseAndServesItsFile)
{
    // With nothing published the answer holds this one key and no "latest". The inner parentheses
    // keep the macro from splitting at the comma.
    EXPECT_EQ(feed("platform=linux&channel=stable&current=1.0.0"), (Json{{"update_available", false}}));
    const QByteArray build("#!/bin/sh\necho new build\n");
    const std::string said = publish("1.10.0", build, {"--notes", "Faster sync."});
    const std::string digest = server::sha256Hex(build.toStdString());
    EXPECT_NE(said.find(digest), std::string::npos) << said;
    // Published after 1.10.0 though lower, so the order of publishing differs from the order of
    // versions.
    publish("1.9.9", "older", {"--required"});
    publish("2.0.0", "other channel");
    // Only the platform and channel asked for count.
    Json answer = feed("platform=windows&channel=stable&current=1.0.0");
    EXPECT_EQ(answer["update_available"], false);

    answer = feed("platform=linux&channel=stable&current=1.9.9");
    EXPECT_EQ(answer["update_available"], true);
    EXPECT_EQ(answer["required"], false) << "1.9.9 is required only below it";
    const Json latest = answer["latest"];
    EXPECT_EQ(latest["version"], "2.0.0");

    // 1.2 is below the required 1.9.9, so the update is required even though the newest release,
    // 2.0.0, was published without the flag.
    answer = feed("platform=linux&channel=stable&current=1.2");
    EXPECT_EQ(answer["required"], true);
    EXPECT_EQ(feed("platform=linux&channel=stable&current=2.0.0.0")["update_available"], false);

    // The file behind the address, without a token.
    answer = feed("platform=linux&channel=stable&current=1.0");
    const std::string url = answer["latest"]["url"];
    const std::string prefix = server.origin().toStdString();
    // Must hold before going on, as the path is cut from the address by the prefix's length.
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    EXPECT_TRUE(url.ends_with("/drelk-2.0.0.AppImage")) << url;
    const auto file = clientOf(server)->Get(url.substr(prefix.size()).c_str());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, "other channel");
    EXPECT_EQ(answer["latest"]["sha256"], server::sha256Hex("other channel"));
    EXPECT_EQ(answer["latest"]["size_bytes"], 13);
    // The address names the server's own origin, whatever Host header a client sent.
    const auto spoofed = clientOf(server)->Get("/api/v1/apps/drelk/update?platform=linux&channel=stable&current=1.0",
        {{"Authorization", "Bearer " + token}, {"Host", "evil.example"}});
    ASSERT_TRUE(spoofed && spoofed->status == 200);
    EXPECT_EQ(Json::parse(spoofed->body)["latest"]["url"], url);
    // Keeps the release's folder and swaps only the file name, which must match too.
    const auto wrongName = clientOf(server)->Get(url.substr(prefix.size(), url.rfind('/') - prefix.size()) + "/x.exe");
    ASSERT_TRUE(wrongName);
    EXPECT_EQ(wrongName->status, 404);
    // Unlike the download, the feed refuses a request without a token.
    const auto anonymous = clientOf(server)->Get("/api/v1/apps/drelk/update?platform=linux&channel=stable&current=1");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 401);
}

TEST(ReleaseVersions, compareByTheFirstFourNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Numbers compare as numbers (10 above 9), a fifth part and suffixes such as "-beta" are
    // ignored, and "x" counts as 0. The result must be exactly -1, 0 or 1.
    for (const Case& c : {Case{"1.10.0", "1.9.9", 1}, Case{"2.0", "2.0.0.0", 0}, Case{"1.2.3-beta", "1.2.3", 0},
             Case{"1.2.3.4.5", "1.2.3.4.9", 0}, Case{"1.2", "1.2.1", -1}, Case{"x.3", "0.3+build", 0}})
        EXPECT_EQ(server::compareReleaseVersions(c.a, c.b), c.sign) << c.a << " " << c.b;
}

} // namespace
