// The update service against the local server's feed: releases published with the
// server's command, checked, downloaded over https with the digest checked, kept for the
// same build and forgotten for another one; the failures with their texts and nothing
// left behind; the safe forms of the download (file name, https only, size bound, idle
// time-out) and the second digest check before installing.
#include "app/desktop/updater/linux_installer.h"
#include "app/desktop/updater/update_indicator.h"
#include "app/desktop/updater/workspace_updater.h"
#include "core/src/api.h"
#include "core/src/clock.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/core/src/await_task.h"
#include "tests/server/fixture/local_server.h"
#include "tests/server/fixture/scripted_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

namespace {

using drelk::UpdateState;
using testing_support::awaitTask;

// The platform's installer, recording what it was asked to start.
struct RecordingInstaller final : drelk::UpdateInstaller {
    explicit RecordingInstaller(const QString& folder) : linux(folder) {}
    QString downloadFolder() override { return linux.downloadFolder(); }
    bool verify(const QString& file, const QString& sha256) override { return linux.verify(file, sha256); }
    // Reports success without starting anything, because the builds in these tests are byte
    // patterns and not programs.
    bool install(const QString& file) override
    {
        started << file;
        return true;
    }
    QString installNote(const QString& file) const override { return linux.installNote(file); }
    drelk::LinuxInstaller linux;
    QStringList started;
};

// A signed-in computer's view of the local server's feed, with the service over it.
struct Feed {
    // Each member leans on those above it: the CA file and the origin come from the running
    // server, the installer takes the path of `downloads`, and the service is given the installer
    // and the clock. Keep the service last.
    testing_support::LocalServer server;
    testing_support::TrustedCa trust{server.caFile()};
    kit::Api api{server.origin()};
    QTemporaryDir files;
    QTemporaryDir downloads;
    RecordingInstaller installer{downloads.path()};
    kit::FakeClock clock;
    // Changes the feed's answer before the service reads it.
    std::function<void(kit::Json&)> edit = [](kit::Json&) {};
    drelk::UpdateService::Fetch serverFeed = drelk::updateFeed(api);
    drelk::UpdateService service;

    // The service believes it runs 9.0.0 unless told otherwise, so a published 9.0.0 is nothing
    // new and 9.1.0 is an update.
    explicit Feed(const QString& current = QStringLiteral("9.0.0"))
        : service(current, [this](QString query) { return fetch(std::move(query)); }, installer, clock)
    {
        api.token = server.signIn(QStringLiteral("ann@example.com"));
    }
    QCoro::Task<kit::Json> fetch(QString query)
    {
        auto fetching = serverFeed(std::move(query));
        kit::Json answer = co_await std::move(fetching);
        // Runs between the server's answer and the service. A test can thus falsify one field,
        // such as the digest, while the file the server holds stays as it was published.
        edit(answer);
        co_return answer;
    }
    // Publishes a build of `bytes` with the server's command; gives its digest as
    // sha256sum computes it.
    QString publish(const QString& version, const QByteArray& bytes, bool required = false)
    {
        // The name given here comes back as the last part of the download address, which is why
        // the tests expect `drelk-9.1.0.AppImage` on disk.
        const QString path = files.filePath(QStringLiteral("drelk-%1.AppImage").arg(version));
        QFile file(path);
        // An ASSERT cannot be used in a function that returns a value, so failures here are
        // recorded and the function carries on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closed before the command starts, since another process reads the file and must find all
        // the bytes written out.
        file.close();
        QStringList arguments{"publish-update", "--data", server.dataFolder(), "--platform", "linux", "--channel",
            "stable", "--version", version, "--file", path};
        if (required)
            arguments << QStringLiteral("--required");
        EXPECT_EQ(QProcess::execute(testing_support::LocalServer::binary(), arguments), 0);
        QProcess sum;
        sum.start(QStringLiteral("sha256sum"), {path});
        EXPECT_TRUE(sum.waitForFinished());
        // sha256sum prints the digest, then spaces, then the path; the part before the first space
        // is the digest. It is worked out apart from the server, so the two can be compared.
        return QString::fromLatin1(sum.readAllStandardOutput()).section(u' ', 0, 0);
    }
    void check(bool quiet = true) { awaitTask(service.check(quiet)); }
    // 9.1.0 of `bytes` published, offered and downloaded.
    bool ready(const QByteArray& bytes)
    {
        // The steps must come in this order: the check learns of the published build, and the
        // download takes what the check found. The result is returned and not asserted, so callers
        // wrap it in ASSERT_TRUE.
        publish(QStringLiteral("9.1.0"), bytes);
        check();
        download();
        return service.state() == UpdateState::ready;
    }
    void download() { awaitTask(service.download()); }
    // Lists whatever files are in the folder, not just finished builds, so a left-over `.part`
    // file makes a comparison fail.
    QStringList kept() const { return QDir(downloads.path()).entryList(QDir::Files); }
};

// Byte i is i × 31 mod 251: 0, 31, 62, and for i = 9, 279 − 251 = 28. The pattern repeats every
// 251 bytes, which does not line up with blocks of a power of two, so a lost or doubled block
// changes the content. The same size gives the same bytes, so a test can build them again to
// compare.
QByteArray build(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 31 % 251);
    return bytes;
}

TEST(UpdateService, theLocalFeedFromCheckToReady)
{
    Feed feed;
    feed.publish(QStringLiteral("9.0.0"), build(1000));
    feed.check();
    // The feed does hold a release by now, but 9.0.0 is the version this service runs as.
    EXPECT_EQ(feed.service.state(), UpdateState::idle) << "the same version is no update";
    EXPECT_FALSE(feed.service.latest());

    const QString digest = feed.publish(QStringLiteral("9.1.0"), build(300000));
    feed.check();
    ASSERT_EQ(feed.service.state(), UpdateState::available);
    EXPECT_EQ(feed.service.latest()->version, QStringLiteral("9.1.0"));
    EXPECT_EQ(feed.service.latest()->sha256, digest) << "the server publishes the digest sha256sum gives";
    EXPECT_EQ(feed.service.latest()->sizeBytes, 300000);

    // The progress moves through the download and ends at 1.
    std::vector<double> seen;
    QObject::connect(&feed.service, &drelk::UpdateService::changed, [&] {
        // `changed` is also sent when there is no progress to tell, so the value is tested before
        // it is read.
        if (feed.service.progress())
            seen.push_back(*feed.service.progress());
    });
    feed.download();
    ASSERT_EQ(feed.service.state(), UpdateState::ready) << feed.service.error().value_or("").toStdString();
    const QString file = feed.downloads.filePath(QStringLiteral("drelk-9.1.0.AppImage"));
    EXPECT_EQ(feed.service.downloadedFile(), file);
    EXPECT_EQ(feed.kept(), QStringList{"drelk-9.1.0.AppImage"}) << "no .part file is left";
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), build(300000));
    ASSERT_FALSE(seen.empty());
    // Equal neighbours pass, so reporting the same progress twice is fine; a step backwards fails.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1.0);

    // The feed offers the same build again: the file is kept.
    feed.check();
    EXPECT_EQ(feed.service.state(), UpdateState::ready);
    EXPECT_EQ(feed.service.downloadedFile(), file);

    // Install checks the kept file again first, then starts it.
    EXPECT_TRUE(awaitTask(feed.service.install()));
    // The installer is handed the full path of the kept file, and just once.
    EXPECT_EQ(feed.installer.started, QStringList{file});
    EXPECT_EQ(feed.service.state(), UpdateState::installing);
}

TEST(UpdateService, aNewerBuildOrAnotherDigestForgetsTheKeptFile)
{
    Feed feed;
    ASSERT_TRUE(feed.ready(build(2000)));

    // The same version under another digest (the build was published again).
    feed.edit = [](kit::Json& answer) { answer["latest"]["sha256"] = std::string(64, 'b'); };
    // Only the answer was altered; version and file are as before. The digest alone is enough to
    // make the service drop its download.
    feed.check();
    EXPECT_EQ(feed.service.state(), UpdateState::available);
    EXPECT_FALSE(feed.service.downloadedFile());

    feed.edit = [](kit::Json&) {};
    feed.check();
    // The kept file was forgotten above, so the test downloads once more to be ready again.
    feed.download();
    ASSERT_EQ(feed.service.state(), UpdateState::ready);
    feed.publish(QStringLiteral("9.2.0"), build(3000));
    feed.check();
    EXPECT_EQ(feed.service.state(), UpdateState::available);
    EXPECT_EQ(feed.service.latest()->version, QStringLiteral("9.2.0"));
    EXPECT_FALSE(feed.service.downloadedFile());
    // Forgetting concerns what the service remembers, not the disk: `downloadedFile()` is empty
    // while the file of 9.1.0 is still in the folder.
    EXPECT_EQ(feed.kept(), QStringList{"drelk-9.1.0.AppImage"}) << "the older file stays on disk";
}

TEST(UpdateService, installHashesTheKeptFileAgain)
{
    Feed feed;
    ASSERT_TRUE(feed.ready(build(2000)));
    QFile file(*feed.service.downloadedFile());
    // ReadWrite does not empty the file, so the text overwrites the first 23 bytes and the size
    // stays at 2000. Comparing sizes would miss this change; only hashing the content finds it.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write("changed after the check");
    file.close();
    EXPECT_FALSE(awaitTask(feed.service.install()));
    EXPECT_TRUE(feed.installer.started.isEmpty()) << "a changed file is never started";
    EXPECT_EQ(feed.service.state(), UpdateState::failed);
    EXPECT_EQ(feed.service.error(),
        QStringLiteral("The installer could not be started: the kept file no longer matches the published build."));
    // The mismatch also drops the file from the service, so a second install cannot pick it up
    // without a new download.
    EXPECT_FALSE(feed.service.downloadedFile());
}

TEST(UpdateService, downloadsThatFailLeaveNothingBehind)
{
    // One way to spoil the feed's answer, with the full error text it must lead to; `name` labels
    // a failure in the test's output.
    struct Case {
        const char* name;
        std::function<void(kit::Json&)> edit;
        QString error;
    };
    const QString prefix = QStringLiteral("The update could not be downloaded: ");
    const std::vector<Case> cases{
        {"a release the server does not hold",
            [](kit::Json& a) {
                std::string url = a["latest"]["url"];
                // "/releases/" has 10 characters, so find + 10 is the first character of the
                // release's number. Replacing that one turns `/releases/1/` into `/releases/999/`.
                a["latest"]["url"] = url.replace(url.find("/releases/") + 10, 1, "999");
            },
            prefix + "the server answered 404"},
        {"a digest of another build",
            [](kit::Json& a) { a["latest"]["sha256"] = std::string(64, 'c'); },
            prefix + "the download does not match the published build (SHA-256). It was deleted."},
        {"an address that is not https",
            [](kit::Json& a) {
                std::string url = a["latest"]["url"];
                a["latest"]["url"] = "http" + url.substr(5);
            },
            prefix + "its address is not https"},
        {"a build larger than the feed says",
            [](kit::Json& a) { a["latest"]["size_bytes"] = 1000; },
            prefix + "it is larger than the published build"},
    };
    Feed feed;
    // One published file serves all the cases. At 200000 bytes it is far over the 1000 that the
    // last case claims.
    feed.publish(QStringLiteral("9.1.0"), build(200000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        feed.edit = c.edit;
        feed.check();
        // The same service goes through the cases in turn, so this also shows that a failed
        // download does not stick: the next check offers the update again.
        ASSERT_EQ(feed.service.state(), UpdateState::available);
        feed.download();
        EXPECT_EQ(feed.service.state(), UpdateState::failed);
        EXPECT_EQ(feed.service.error(), c.error);
        EXPECT_EQ(feed.kept(), QStringList{}) << "no .part or target file is left";
        EXPECT_FALSE(feed.service.downloadedFile());
    }
    // The digest in capitals is the same digest.
    feed.edit = [](kit::Json& a) { a["latest"]["sha256"] = QString::fromStdString(a["latest"]["sha256"]).toUpper().toStdString(); };
    feed.check();
    feed.download();
    // Reached by the service that has just failed with each case, and with the published file
    // unchanged on the server.
    EXPECT_EQ(feed.service.state(), UpdateState::ready) << feed.service.error().value_or("").toStdString();
}

TEST(UpdateService, aFailedQuietCheckKeepsTheOfferAndALoudOneSaysWhy)
{
    Feed feed;
    feed.publish(QStringLiteral("9.1.0"), build(100));
    feed.check();
    ASSERT_EQ(feed.service.state(), UpdateState::available);
    feed.server.stop();
    // A quiet check that cannot reach the server leaves state, error and offer as they were, so a
    // passing outage does not take a known update away.
    feed.check(true);
    EXPECT_EQ(feed.service.state(), UpdateState::available);
    EXPECT_FALSE(feed.service.error());
    EXPECT_EQ(feed.service.latest()->version, QStringLiteral("9.1.0"));
    // The same outage with quiet off: now the state turns to failed and the reason is given.
    feed.check(false);
    EXPECT_EQ(feed.service.state(), UpdateState::failed);
    // Only the beginning is compared, because what follows the host is not fixed by this test.
    EXPECT_TRUE(feed.service.error()->startsWith(QStringLiteral("Could not check for updates: Could not reach 127.0.0.1")))
        << feed.service.error()->toStdString();
}

// Answers the local server never gives: a body without a length, and one that stalls.
struct Scripted {
    testing_support::ScriptedServer files;
    testing_support::TrustedCa trust{files.caFile()};
    QTemporaryDir downloads;
    drelk::LinuxInstaller installer{downloads.path()};
    kit::FakeClock clock;
    // Filled by the constructor's body, after the service has been built. That works because the
    // feed's lambda reads it at each call and does not copy it beforehand.
    kit::Json latest;
    drelk::UpdateService service{QStringLiteral("9.0.0"),
        [this](QString) -> QCoro::Task<kit::Json> {
            co_return kit::Json{{"update_available", true}, {"latest", latest}};
        },
        installer, clock};

    Scripted(const QByteArray& bytes, bool chunked, int delayMs = 0)
    {
        testing_support::ScriptedAnswer answer;
        answer.body = bytes.toStdString();
        answer.contentType = "application/octet-stream";
        // A chunked answer has no length in its headers, so the download cannot learn its total
        // from the server.
        answer.chunked = chunked;
        answer.delayMs = delayMs;
        files.answer("GET", "/drelk.AppImage", answer);
        // The digest is the true one, so a completed download passes its check. There is no
        // `size_bytes`, which leaves the feed without a total as well.
        latest = {{"version", "9.1.0"}, {"url", (files.origin() + "/drelk.AppImage").toStdString()},
            {"sha256", QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString()}};
    }
};

TEST(UpdateService, withoutLengthOrSizeTheDownloadShowsNoProgress)
{
    Scripted s(build(50000), true);
    awaitTask(s.service.check());
    ASSERT_EQ(s.service.state(), UpdateState::available);
    // Built before the lambda below is connected: Qt calls slots in the order of their connection,
    // so an indicator that listens to `changed` has been told by the time its text is read.
    drelk::UpdateIndicator indicator(s.service, [] {});
    QStringList texts;
    QObject::connect(&s.service, &drelk::UpdateService::changed, [&] {
        if (s.service.state() == UpdateState::downloading)
            texts << indicator.text();
    });
    awaitTask(s.service.download());
    EXPECT_EQ(s.service.state(), UpdateState::ready) << s.service.error().value_or("").toStdString();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first(), QStringLiteral("Downloading update…"));
    // Every text seen equals the first, so no percentage turned up at any moment of the download.
    EXPECT_EQ(texts.count(texts.first()), texts.size()) << "no percentage without a total";
}

TEST(UpdateService, aDownloadThatStallsFails)
{
    Scripted s(build(1000), false, 1500);
    // The server holds its answer back for 1500 ms, so a limit of 200 ms runs out well before it.
    // It has to be set before the download starts.
    s.service.idleTimeout = std::chrono::milliseconds(200);
    awaitTask(s.service.check());
    awaitTask(s.service.download());
    EXPECT_EQ(s.service.state(), UpdateState::failed);
    EXPECT_EQ(s.service.error(), QStringLiteral("The update could not be downloaded: nothing arrived for too long"));
    EXPECT_EQ(QDir(s.downloads.path()).entryList(QDir::Files), QStringList{});
}

TEST(UpdateService, fileNamesAndVersions)
{
    // The last part of the path is decoded first and then stripped. `..%2F..%2Fbashrc` becomes
    // `../../bashrc` and, without its slashes, `....bashrc`, which names no other folder.
    // `b%20c;rm%20-rf` loses its spaces and the semicolon. A part that is missing or just ".."
    // gives "update".
    const std::vector<std::pair<const char*, QString>> names{
        {"https://h.example/releases/7/drelk-9.1.0.AppImage", "drelk-9.1.0.AppImage"},
        {"https://h.example/releases/7/", "7"},
        {"https://h.example", "update"},
        {"https://h.example/a/%2E%2E", "update"},
        {"https://h.example/a/..", "update"},
        {"https://h.example/a/..%2F..%2Fbashrc", "....bashrc"},
        {"https://h.example/a/b%20c;rm%20-rf", "bcrm-rf"},
    };
    for (const auto& [url, name] : names)
        EXPECT_EQ(drelk::AppUpdate{.url = QString::fromLatin1(url)}.fileName(), name) << url;

    const std::vector<std::tuple<const char*, const char*, int>> versions{
        {"1.10.0", "1.9.9", 1},
        {"2.0", "2.0.0.0", 0},
        {"1.2.3-beta", "1.2.3", 0},
        {"1.2.3+7", "1.2.3", 0},
        {"1.2.3.4.5", "1.2.3.4.9", 0},
        {"1.2", "1.2.1", -1},
        {"x.2", "0.2", 0},
    };
    for (const auto& [a, b, sign] : versions) {
        const int result = drelk::compareVersions(QString::fromLatin1(a), QString::fromLatin1(b));
        // Only the sign is fixed, not the size of the result: 5 gives 1 − 0 = 1, and −3 gives 0 −
        // 1 = −1.
        EXPECT_EQ((result > 0) - (result < 0), sign) << a << " vs " << b;
    }
}

} // namespace
