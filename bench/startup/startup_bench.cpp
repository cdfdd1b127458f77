// Start-up in process and offscreen against the local server (started once, outside the
// timing): from launch to the sign-in page, and from launch to the signed-in root over the
// benchmark database (200 holes, 100,000 records) with a remembered sign-in.
#include "app/db/app_database.h"
#include "app/drelk_app.h"
#include "app/services.h"
#include "app/startup.h"
#include "bench/support/benchmark_database.h"
#include "core/src/api.h"
#include "core/src/db/core_tables.h"
#include "core/src/db/database_file.h"
#include "core/src/email_sign_in.h"
#include "core/src/session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

QString origin;
QString serverLog;
kit::MemoryDeviceStore signedIn; // the device store of a remembered sign-in

// Stops the benchmark when what it waits for never comes.
void require(bool reached, const char* what)
{
    if (!reached)
        qFatal("bench_startup: %s did not happen in time", what);
}

template <typename T> T wait(QCoro::Task<T> task)
{
    std::optional<T> value;
    bool done = false;
    [](QCoro::Task<T> t, std::optional<T>& v, bool& d) -> QCoro::Task<> {
        v = co_await std::move(t);
        d = true;
    }(std::move(task), value, done);
    require(QTest::qWaitFor([&] { return done; }, 60000), "a task");
    return std::move(*value);
}

void wait(QCoro::Task<> task)
{
    bool done = false;
    [](QCoro::Task<> t, bool& d) -> QCoro::Task<> {
        co_await std::move(t);
        d = true;
    }(std::move(task), done);
    require(QTest::qWaitFor([&] { return done; }, 60000), "a task");
}

std::unique_ptr<kit::DeviceStore> copyOf(const kit::MemoryDeviceStore& store)
{
    auto copy = std::make_unique<kit::MemoryDeviceStore>();
    for (auto it = store.values().begin(); it != store.values().end(); ++it)
        wait(copy->write(it.key(), it.value()));
    return copy;
}

// Launches the program and waits until the root shows `shown`; false when it did not.
bool launch(std::unique_ptr<kit::DeviceStore> store, kit::KelvorandApp::Shown shown)
{
    drelk::Program program;
    bool done = false;
    [](drelk::Program& p, std::unique_ptr<kit::DeviceStore> s, bool& d) -> QCoro::Task<> {
        co_await drelk::start(p, origin, {}, std::move(s));
        d = true;
    }(program, std::move(store), done);
    const bool reached = QTest::qWaitFor([&] { return done && program.root && program.root->shown() == shown; }, 10000);
    QApplication::processEvents();
    return reached;
}

void launchToSignIn(benchmark::State& state)
{
    for (auto _ : state)
        if (!launch(std::make_unique<kit::MemoryDeviceStore>(), kit::KelvorandApp::Shown::signedOut))
            state.SkipWithError("no sign-in page");
}
BENCHMARK(launchToSignIn)->Unit(benchmark::kMillisecond)->Iterations(5);

void launchToSignedInRoot(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto store = copyOf(signedIn);
        state.ResumeTiming();
        if (!launch(std::move(store), kit::KelvorandApp::Shown::signedIn))
            state.SkipWithError("no signed-in root");
    }
}
BENCHMARK(launchToSignedInRoot)->Unit(benchmark::kMillisecond)->Iterations(5);

// Signs in once by e-mail code, so that the store remembers the session.
void signInOnce()
{
    kit::Api api(origin);
    kit::Session session(api, signedIn);
    wait(session.restore());
    kit::EmailSignIn email(session);
    const QString address = QStringLiteral("bench@example.com");
    wait(email.start(address));
    QRegularExpressionMatch match;
    require(QTest::qWaitFor([&] {
        QFile log(serverLog);
        if (log.open(QIODevice::ReadOnly))
            match = QRegularExpression(QStringLiteral("Sign-in code for bench@example.com: (\\d{6})"))
                        .match(QString::fromUtf8(log.readAll()));
        return match.hasMatch();
    }, 10000), "the sign-in code");
    wait(email.verify(address, match.captured(1)));
}

// The program's database of the server, filled once, with a pull cursor so that the sync
// at opening keeps its rows.
void fillDatabase()
{
    const QString name = kit::databaseNameFor(QUrl(origin));
    QFile::remove(kit::databaseFilePath(name));
    drelk::AppDatabase database(kit::databaseFilePath(name), name);
    wait(database.transaction([](kit::Connection& c) {
        drelk::bench::fillBenchmarkDatabase(c);
        kit::writeMeta(c, QStringLiteral("sync.cursor"), QStringLiteral("2026-01-01T00:00:00Z"));
    }));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir data;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    QProcess server;
    server.start(QStringLiteral(DRELK_SERVER), {QStringLiteral("--data"), data.path(), QStringLiteral("--port"), QString::number(port)});
    serverLog = data.path() + QStringLiteral("/server.log");
    require(QTest::qWaitFor([&] {
        QFile log(serverLog);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("Listening on");
    }, 10000), "the server's start");
    qputenv("DRELK_CA_FILE", (data.path() + QStringLiteral("/ca.pem")).toUtf8());
    origin = QStringLiteral("https://127.0.0.1:%1").arg(port);
    fillDatabase();
    signInOnce();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const QString file = kit::databaseFilePath(kit::databaseNameFor(QUrl(origin)));
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
