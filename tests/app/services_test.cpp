// The services object and the root over a scripted server: reference documents that do
// not read are never stored and are reported, unreadable stored data falls back at
// start-up, and a hole link waits for an open modal dialog.
#include "app/db/app_database.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/workspace/desktop_workspace.h"
#include "app/drelk_app.h"
#include "app/log/reference_store.h"
#include "app/services.h"
#include "core/src/api.h"
#include "core/src/db/core_tables.h"
#include "core/src/device_store.h"
#include "core/src/preferences.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/shared_views.h"
#include "tests/core/src/await_task.h"
#include "tests/core/src/db/drain.h"
#include "tests/core/src/token_answer.h"
#include "tests/server/fixture/local_server.h"
#include "tests/server/fixture/scripted_server.h"

#include <QDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using testing_support::awaitTask;

namespace {

const std::string goodDocument = R"({"region":{"code":"AU","date_format":"d M Y"},"label":"first"})";

// The program's services over a scripted server that answers pulls with nothing new.
struct Services {
    testing_support::ScriptedServer server;
    testing_support::TrustedCa trust{server.caFile()};
    QTemporaryDir folder;
    kit::MemoryDeviceStore store;
    kit::Api api{server.origin()};
    kit::Session session{api, store};
    kit::Preferences preferences{store};
    std::unique_ptr<drelk::AppServices> services;

    // `stored` is written as the stored reference data before the services are made.
    explicit Services(std::optional<QString> stored = std::nullopt)
    {
        QStandardPaths::setTestModeEnabled(true);
        server.answer("GET", "/api/v1/sync/pull", {200, R"({"server_time":"2026-01-01T00:00:00Z"})"});
        server.answer("GET", "/api/v1/sync/bootstrap", {304, ""});
        auto database = std::make_unique<drelk::AppDatabase>(folder.filePath("device.sqlite"));
        if (stored)
            awaitTask(kit::writeMeta(*database, QStringLiteral("sync.bootstrap"), stored));
        services = awaitTask(drelk::AppServices::create(session, std::move(database)));
        awaitTask(session.restore());
        awaitTask(session.completeTokenSignIn(testing_support::tokenAnswer("ann")));
    }
    ~Services()
    {
        // A sync started by a window ends before the services go.
        (void)QTest::qWaitFor([&] { return services->sync().lastOutcome() && !services->sync().syncing(); }, 5000);
        services.reset();
    }

    // One sync run whose reference answer is `body` with the entity tag `tag`.
    void syncWithReference(const std::string& body, const std::string& tag)
    {
        server.answer("GET", "/api/v1/sync/bootstrap", {200, body, "application/json", {{"ETag", tag}}});
        awaitTask(services->sync().sync());
        testing_support::drain(services->database()); // the reload after a refreshing run is its own task
    }
    std::optional<QString> meta(const char* key)
    {
        return awaitTask(kit::readMeta(services->database(), QString::fromUtf8(key)));
    }
    std::string label() const
    {
        return services->reference().reference()->json.value("label", std::string());
    }
};

TEST(ServicesReference, BrokenDocumentsAreNotStoredAndReported)
{
    Services s;
    s.syncWithReference(goodDocument, "\"v1\"");
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.label() == "first"; }, 10000)) << s.label();
    EXPECT_FALSE(s.services->referenceProblem());

    for (const char* broken : {"{\"region\":", "[1,2]", "", R"({"region":"AU","label":"bad"})",
             R"({"region":{"date_format":5},"label":"bad"})", R"({"record_schema":{"groups":[{"label":"No key"}]},"label":"bad"})"}) {
        s.syncWithReference(broken, "\"v2\"");
        EXPECT_EQ(s.meta("sync.bootstrap"), QString::fromStdString(goodDocument)) << broken;
        EXPECT_EQ(s.meta("sync.bootstrap_etag"), QStringLiteral("\"v1\"")) << broken;
        EXPECT_EQ(s.label(), "first") << broken;
        EXPECT_EQ(s.services->referenceProblem(), drelk::AppServices::referenceUnreadable) << broken;
        EXPECT_FALSE(s.services->sync().lastOutcome()->referenceRefreshed) << broken;
        EXPECT_FALSE(s.services->sync().lastError()) << broken;
    }
    // The next run still asks with the tag of the good copy; a good answer replaces it.
    s.syncWithReference(R"({"label":"second"})", "\"v3\"");
    EXPECT_EQ(s.server.last().header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(s.meta("sync.bootstrap_etag"), QStringLiteral("\"v3\""));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.label() == "second"; }, 10000)) << s.label();
    EXPECT_FALSE(s.services->referenceProblem());
}

TEST(ServicesReference, UnreadableStoredDataFallsBackAtStartUp)
{
    for (const char* stored : {"{not json", R"({"region":7})"}) {
        Services s(QString::fromUtf8(stored));
        const auto& store = s.services->reference();
        EXPECT_EQ(s.services->referenceProblem(), drelk::AppServices::referenceUnreadable) << stored;
        // The program's own schema is in use.
        ASSERT_TRUE(store.fallbackSchema()) << stored;
        EXPECT_EQ(store.reference()->schema, store.fallbackSchema()) << stored;

        drelk::DesktopWorkspace window(*s.services, s.preferences);
        auto* box = window.findChild<kit::MessageBox*>(QStringLiteral("reference-problem"));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), drelk::AppServices::referenceUnreadable);
    }
}

TEST(RootLinks, HoleLinkWaitsForAnOpenModalDialog)
{
    Services s;
    // A pull with a cursor, so the sync at opening keeps these rows.
    awaitTask(s.services->database().call([](kit::Connection& c) {
        kit::writeMeta(c, QStringLiteral("sync.cursor"), QStringLiteral("2026-01-01T00:00:00Z"));
        c.execute("INSERT INTO projects (uuid, data, server_id) VALUES ('p', '{\"number\":\"P1\"}', 1)");
        c.execute("INSERT INTO investigations (uuid, data, project_uuid) VALUES ('i', '{}', 'p')");
        c.execute("INSERT INTO locations (uuid, data, investigation_uuid) VALUES ('h1', '{\"name\":\"BH1\"}', 'i')");
    }));
    drelk::DrelkApp root(*s.services, s.preferences);
    root.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.shown() == kit::KelvorandApp::Shown::signedIn; }, 5000));

    QDialog dialog(&root);
    auto* typed = new QLineEdit(&dialog);
    new QVBoxLayout(&dialog);
    dialog.layout()->addWidget(typed);
    dialog.setModal(true);
    dialog.show();
    QTest::keyClicks(typed, QStringLiteral("half a description"));
    drelk::DrelkApp::links().set(QUrl(QStringLiteral("kelvorand-drelk://hole/h1")));
    testing_support::drain(s.services->database());
    EXPECT_FALSE(s.services->linkedHole());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(typed->text(), QStringLiteral("half a description"));

    dialog.accept();
    // The desktop workspace takes the link and opens the hole's details.
    auto* workspace = root.findChild<drelk::DesktopWorkspace*>();
    ASSERT_TRUE(workspace);
    const drelk::DesktopDocument details{.kind = drelk::DocumentKind::details, .locationUuid = QStringLiteral("h1")};
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->documents().activeDocument() == details; }, 5000));
    EXPECT_FALSE(s.services->linkedHole());
    EXPECT_FALSE(root.pendingLink());
}

} // namespace
