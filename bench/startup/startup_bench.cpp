// Start-up from launch to the sign-in page, in process and offscreen, against the local
// server (started once, outside the timing).
#include "app/drelk_app.h"
#include "app/services.h"
#include "app/startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

QString origin;

void launchToSignIn(benchmark::State& state)
{
    for (auto _ : state) {
        drelk::Program program;
        bool done = false;
        [](drelk::Program& p, bool& d) -> QCoro::Task<> {
            co_await drelk::start(p, origin, {}, std::make_unique<kit::MemoryDeviceStore>());
            d = true;
        }(program, done);
        QTest::qWaitFor([&] { return done; }, 10000);
        if (!program.root || program.root->shown() != kit::KelvorandApp::Shown::signedOut)
            state.SkipWithError("no sign-in page");
        QApplication::processEvents();
    }
}
BENCHMARK(launchToSignIn)->Unit(benchmark::kMillisecond)->Iterations(5);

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
    QTest::qWaitFor([&] { return QFile::exists(data.path() + QStringLiteral("/ca.pem")); }, 10000);
    QTest::qWait(300);
    qputenv("DRELK_CA_FILE", (data.path() + QStringLiteral("/ca.pem")).toUtf8());
    origin = QStringLiteral("https://127.0.0.1:%1").arg(port);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
