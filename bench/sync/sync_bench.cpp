// Sync of 20,000 log records against the local server: one device pushes its queued
// changes, a second empty database pulls them, and the same rows are posted straight to a
// fresh server, so that the client's share of the push can be told from the server's.
// Counters: milliseconds of each phase and peak resident memory of this process and of
// the server.

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/sync/log_sync_adapter.h"
#include "app/sync/photo_uploader.h"
#include "core/src/api.h"
#include "core/src/clock.h"
#include "core/src/device_store.h"
#include "core/src/email_sign_in.h"
#include "core/src/json_values.h"
#include "core/src/session.h"
#include "core/src/sync/media_uploader.h"
#include "core/src/sync/sync_engine.h"
#include "tests/core/src/await_task.h"
#include "tests/server/fixture/local_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

namespace {

using Moment = std::chrono::steady_clock::time_point;
using testing_support::awaitTask;
using testing_support::LocalServer;

constexpr int recordCount = 20000;
constexpr int batchSize = kit::SyncEngine::batchSize;

Moment now() { return std::chrono::steady_clock::now(); }

double millisecondsBetween(Moment from, Moment to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

double ownPeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The server's peak resident size (VmHWM), found by the data folder on its command line;
// 0 when it cannot be read.
double serverPeakMegabytes(const LocalServer& server)
{
    const QByteArray folder = server.dataFolder().toUtf8();
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!commandLine.open(QIODevice::ReadOnly) || !commandLine.readAll().split('\0').contains(folder))
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

QString signIn(const LocalServer& server)
{
    kit::Api api(server.origin());
    kit::MemoryDeviceStore store;
    kit::Session session(api, store);
    kit::EmailSignIn email(session);
    awaitTask(email.start(QStringLiteral("bench@example.com")));
    awaitTask(email.verify(QStringLiteral("bench@example.com"), server.lastCode(QStringLiteral("bench@example.com"))));
    return *api.token;
}

// A log record as the field logger writes it.
kit::Json recordAttributes(int i)
{
    return kit::Json{{"top_depth", i * 0.05},
                     {"bottom_depth", (i + 1) * 0.05},
                     {"description", "Stiff brown silty CLAY, trace of fine gravel"},
                     {"moisture", "moist"},
                     {"consistency", "stiff"}};
}

// The program's adapter, with the moments at which the verdicts and the pull were applied.
class TimedAdapter final : public kit::SyncAdapter {
public:
    explicit TimedAdapter(kit::SyncAdapter& inner) : inner_(inner) {}

    Moment lastVerdict{};
    double applyPullMs = 0;

    void applyPull(kit::Connection& c, const kit::Json& data, bool incremental, kit::SyncOutcome& outcome) override
    {
        const Moment start = now();
        inner_.applyPull(c, data, incremental, outcome);
        applyPullMs = millisecondsBetween(start, now());
    }
    void applied(kit::Connection& c, const kit::Mutation& mutation, std::optional<long long> id, bool stillPending,
                 std::optional<long long> version) override
    {
        inner_.applied(c, mutation, id, stillPending, version);
        lastVerdict = now();
    }
    bool resolveConflict(kit::Connection& c, const kit::Mutation& mutation, const kit::Json& verdict) override
    {
        lastVerdict = now();
        return inner_.resolveConflict(c, mutation, verdict);
    }
    QCoro::Task<int> uploadPending() override { return inner_.uploadPending(); }
    void clearPulledData(kit::Connection& c) override { inner_.clearPulledData(c); }
    bool acceptReference(const kit::Json* document) override { return inner_.acceptReference(document); }

private:
    kit::SyncAdapter& inner_;
};

// One device: its database, the program's adapter, the engine and the repository.
struct Device {
    Device(const QString& origin, const QString& token) : api(origin)
    {
        api.token = token;
        adapter.setEngine(engine);
        awaitTask(database.ready());
    }
    long long count(const char* sql)
    {
        return awaitTask(
            database.call([sql](kit::Connection& c) { return std::get<long long>(c.queryValue(sql)->variant()); }));
    }

    QTemporaryDir folder;
    drelk::AppDatabase database{folder.filePath(QStringLiteral("device.sqlite"))};
    kit::Api api;
    QNetworkAccessManager client;
    kit::MediaUploader media{api, client};
    drelk::PhotoUploader photos{database, media, client};
    drelk::LogSyncAdapter adapter{database, photos, kit::Clock::system()};
    TimedAdapter timed{adapter};
    kit::SyncEngine engine{database, api, timed, kit::Clock::system()};
    drelk::Repository repository{database, engine.queue(), QStringLiteral("bench-device"), kit::Clock::system()};
};

struct Shared {
    LocalServer server;
    testing_support::TrustedCa trust{server.caFile()};
    QString token = signIn(server);
    double pushMs = 0;
};

// Made by the first benchmark that needs it; stopped in main, while the application lives.
std::unique_ptr<Shared> sharedState;

Shared& shared()
{
    if (!sharedState)
        sharedState = std::make_unique<Shared>();
    return *sharedState;
}

void counterMemory(benchmark::State& state, const LocalServer& server)
{
    state.counters["client_peak_MB"] = ownPeakMegabytes();
    state.counters["server_peak_MB"] = serverPeakMegabytes(server);
}

// The engine's push of 20,000 queued record creations (the queueing is not timed). The
// time is the push alone: from the start of the run to the last verdict applied; the
// run then pulls the rows back, as every run does ("run_ms").
void pushRecords(benchmark::State& state)
{
    Shared& s = shared();
    for (auto _ : state) {
        Device first(s.server.origin(), s.token);
        const auto created = awaitTask(first.repository.createProject(kit::Json{{"number", "B-1"}, {"name", "Bench"}},
                                                                      kit::Json{{"name", "Bench log"}}));
        const QString hole =
            awaitTask(first.repository.createLocation(created.log, kit::Json{{"location_id", "BH1"}}));
        awaitTask(first.engine.sync());
        for (int i = 0; i < recordCount; ++i)
            awaitTask(first.repository.saveRecord(recordAttributes(i), hole, QStringLiteral("strata")));

        const Moment start = now();
        awaitTask(first.engine.sync());
        const Moment end = now();
        s.pushMs = millisecondsBetween(start, first.timed.lastVerdict);
        state.SetIterationTime(s.pushMs / 1000.0);
        if (first.engine.lastError() || first.engine.lastOutcome()->applied != recordCount
            || first.count("SELECT COUNT(*) FROM mutations") != 0)
            state.SkipWithError("not every change was applied");
        state.counters["push_ms"] = s.pushMs;
        state.counters["run_ms"] = millisecondsBetween(start, end);
        counterMemory(state, s.server);
    }
}
BENCHMARK(pushRecords)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A full pull of everything pushed above into a second, empty database.
void pullRecords(benchmark::State& state)
{
    Shared& s = shared();
    for (auto _ : state) {
        Device second(s.server.origin(), s.token);
        const Moment start = now();
        awaitTask(second.engine.sync());
        const double pullMs = millisecondsBetween(start, now());
        state.SetIterationTime(pullMs / 1000.0);
        if (second.engine.lastError() || second.count("SELECT COUNT(*) FROM log_records") != recordCount)
            state.SkipWithError("the pull did not bring every record");
        state.counters["pull_ms"] = pullMs;
        state.counters["apply_ms"] = second.timed.applyPullMs;
        counterMemory(state, s.server);
    }
}
BENCHMARK(pullRecords)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same 20,000 record creations, in batches of 500 prebuilt as the engine sends them,
// posted straight to a fresh server over one kept-alive connection, as the engine sends
// them: the server's own share of the push.
void serverStore(benchmark::State& state)
{
    for (auto _ : state) {
        LocalServer server;
        testing_support::TrustedCa trust(server.caFile());
        const QString token = signIn(server);
        const std::string hole = kit::toStdString(newUuid());
        std::vector<std::string> bodies;
        for (int first = 0; first < recordCount; first += batchSize) {
            kit::Json operations = kit::Json::array();
            for (int i = first; i < std::min(first + batchSize, recordCount); ++i) {
                const std::string uuid = kit::toStdString(newUuid());
                operations.push_back(kit::Json{{"client_operation_id", kit::toStdString(newUuid())},
                                               {"subject_type", "geo_subsurface_strata"},
                                               {"operation", "create"},
                                               {"uuid", uuid},
                                               {"parent_uuid", hole},
                                               {"attributes", recordAttributes(i)}});
            }
            bodies.push_back(kit::Json{{"operations", std::move(operations)}}.dump());
        }
        httplib::SSLClient client("127.0.0.1", server.port());
        client.set_ca_cert_path(server.caFile().toStdString());
        client.enable_server_certificate_verification(true);
        client.set_read_timeout(60);
        client.set_keep_alive(true);
        const httplib::Headers headers{{"Authorization", "Bearer " + token.toStdString()}};

        const Moment start = now();
        size_t applied = 0;
        for (const std::string& body : bodies) {
            const auto answer = client.Post("/api/v1/sync/push", headers, body, "application/json");
            if (!answer || answer->status != 200) {
                state.SkipWithError(answer ? ("the server answered " + std::to_string(answer->status) + ": " + answer->body).c_str()
                                           : httplib::to_string(answer.error()).c_str());
                break;
            }
            const kit::Json verdicts = kit::Json::parse(answer->body);
            for (const kit::Json& verdict : verdicts["results"])
                applied += verdict["status"] == "applied";
        }
        const double storeMs = millisecondsBetween(start, now());
        state.SetIterationTime(storeMs / 1000.0);
        if (applied != static_cast<size_t>(recordCount))
            state.SkipWithError("the server did not apply every change");
        state.counters["server_store_ms"] = storeMs;
        if (sharedState && sharedState->pushMs > 0)
            state.counters["client_share"] = (sharedState->pushMs - storeMs) / sharedState->pushMs;
        counterMemory(state, server);
    }
}
BENCHMARK(serverStore)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedState.reset();
    return 0;
}
