// Walks the program from launch to the signed-in window against the real local server:
// splash, sign-in page, e-mail, the code read from the server's log, signed-in root; in
// the desktop layout and, started with --layout=phone, in the phone and tablet shell.
#include "app/drelk_app.h"
#include "app/log/reference_store.h"
#include "app/services.h"
#include "app/startup.h"
#include "core/src/db/database_file.h"
#include "core/src/office/app_shell.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/sign_in_page.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The layout goes into the file name, as in "phone-2-sign-in.png", so the desktop and phone walks
// do not overwrite each other's pictures.
void screenshot(QWidget* window, const QString& layout, const QString& name)
{
    // Saving a pixmap does not create missing folders, so the path is made first; mkpath also
    // succeeds when it already exists.
    QDir().mkpath(QStringLiteral(DRELK_ARTEFACTS "/app"));
    window->grab().save(QStringLiteral(DRELK_ARTEFACTS "/app/") + layout + QLatin1Char('-') + name + QStringLiteral(".png"));
}

// Listening on port 0 lets the system pick an unused port; the probe closes on return, which
// leaves that port for the server to bind.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The program started with `arguments` signs in; `signedIn` checks the signed-in root.
void walk(const QStringList& arguments, const QString& layout, const std::function<void(drelk::DrelkApp&)>& signedIn)
{
    // Must come before the program starts, so that whatever it looks up through QStandardPaths
    // lands in the test locations and not in the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir data;
    const int port = freePort();
    QProcess server;
    server.start(QStringLiteral(DRELK_BINARY_DIR "/server/drelk-server"),
        {QStringLiteral("--data"), data.path(), QStringLiteral("--port"), QString::number(port)});
    ASSERT_TRUE(server.waitForStarted());
    const QString log = data.path() + QStringLiteral("/server.log");
    // Reads the whole log anew on each call and gives an empty string while the file cannot be
    // opened, so polling can begin before the server has created it.
    auto logText = [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return logText().contains(QStringLiteral("Listening on")); }, 10000));
    // Each walk has its own data folder, so the variable is set again every time, before start-up.
    qputenv("DRELK_CA_FILE", (data.path() + QStringLiteral("/ca.pem")).toUtf8());

    drelk::Program program;
    bool started = false;
    // The lambda captures nothing because a coroutine keeps its parameters but not the closure, a
    // temporary that is gone once this statement ends. `program` and `started` are references and
    // have to outlive the coroutine.
    kit::runDetached([](drelk::Program& p, int port, QStringList arguments, bool& done) -> QCoro::Task<> {
        co_await drelk::start(p, QStringLiteral("https://127.0.0.1:%1").arg(port), arguments,
            std::make_unique<kit::MemoryDeviceStore>());
        done = true;
    }(program, port, arguments, started), "Start-up");
    // Waiting for either outcome lets a failed start-up end the test at once instead of after ten
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.root != nullptr || program.failure != nullptr; }, 10000));
    ASSERT_FALSE(program.failure);
    drelk::DrelkApp* root = program.root.get();
    // Start-up may already be past the splash when the poll first sees the root, so its absence is
    // no failure.
    if (root->shown() == kit::KelvorandApp::Shown::splash) {
        EXPECT_EQ(root->page()->accessibleName(), QStringLiteral("Loading Kelvorand Borehole Logging"));
        screenshot(root, layout, QStringLiteral("1-splash"));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return started; }, 10000));
    ASSERT_EQ(root->shown(), kit::KelvorandApp::Shown::signedOut);
    screenshot(root, layout, QStringLiteral("2-sign-in"));

    auto* email = root->findChild<QLineEdit*>(QStringLiteral("sign-in-email"));
    ASSERT_TRUE(email);
    email->setFocus();
    QTest::keyClicks(email, QStringLiteral("newcomer@example.com"));
    screenshot(root, layout, QStringLiteral("3-email"));
    auto* send = root->findChild<QPushButton*>(QStringLiteral("sign-in"));
    QTest::mouseClick(send, Qt::LeftButton);
    auto* page = root->findChild<kit::SignInPage*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->step() == kit::SignInPage::Step::code; }, 10000))
        << page->error().value_or(QString()).toStdString();
    screenshot(root, layout, QStringLiteral("4-code"));

    const auto match = QRegularExpression(QStringLiteral("Sign-in code for newcomer@example.com: (\\d{6})"))
                           .match(logText());
    ASSERT_TRUE(match.hasMatch());
    bool reloaded = false;
    // Connected before the code is typed, so a reload during sign-in is not missed. The lambda
    // writes to a local, so the services must be destroyed before this function returns.
    QObject::connect(&program.services->reference(), &drelk::ReferenceStore::changed, [&] { reloaded = true; });
    auto* code = root->findChild<QLineEdit*>(QStringLiteral("sign-in-code"));
    code->setFocus();
    // No button is pressed afterwards: entering the six digits is enough to sign in.
    QTest::keyClicks(code, match.captured(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->shown() == kit::KelvorandApp::Shown::signedIn; }, 10000));
    signedIn(*root);
    screenshot(root, layout, QStringLiteral("5-signed-in"));
    // The sync at opening, and the reload of the reference data it refreshed, end
    // before the program goes.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // An outcome without a reference refresh ends the wait as soon as syncing stops; with one,
        // `reloaded` must be true too.
        const auto& outcome = program.services->sync().lastOutcome();
        return !program.services->sync().syncing() && outcome && (!outcome->referenceRefreshed || reloaded);
    }, 10000));

    program.root.reset();
    program.services.reset();
    // The name is derived from the origin, port included, so this string must match the one passed
    // to start.
    const QString file = kit::databaseFilePath(kit::databaseNameFor(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port))));
    // SQLite can keep "-wal" and "-shm" files beside the database; removing one that does not
    // exist does nothing.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    server.terminate();
    server.waitForFinished(5000);
}

TEST(Walk, SplashSignInCodeSignedIn)
{
    walk({}, QStringLiteral("desktop"), [](drelk::DrelkApp& root) {
        EXPECT_TRUE(root.findChild<QWidget*>(QStringLiteral("desktop-workspace")));
        EXPECT_FALSE(root.findChild<QWidget*>(QStringLiteral("appShell")));
    });
}

TEST(Walk, PhoneLayoutShowsTheShellAfterSignIn)
{
    walk({QStringLiteral("--layout=phone")}, QStringLiteral("phone"),
         [](drelk::DrelkApp& root) {
             const auto* shell = dynamic_cast<kit::AppShell*>(root.findChild<QWidget*>(QStringLiteral("appShell")));
             // A failed assertion here leaves only this lambda; walk still goes on to its
             // clean-up.
             ASSERT_TRUE(shell);
             EXPECT_EQ(shell->destinations().size(), 2U);
         });
}

} // namespace
