// The local server's sync under growth and load. PushIntoLog: one push of a new hole into
// a log that already holds 0 or 3,000 holes, answered in process (the server's own cost:
// its identifier check and writes). PushAndPullUnderLoad: 32 clients over HTTPS, each
// pushing a hole and pulling in turn for a few seconds; counters give the 50th and 99th
// percentile of the answers' times in milliseconds, of all answers and of the pushes and the
// pulls apart.
#include "server/in_process.h"
#include "server/server_app.h"
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/in_process_sign_in.h"
#include "tests/server/fixture/local_server.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;

// The operation id and the identifier both derive from the uuid, so a new uuid is enough to make
// the whole operation new. The log's uuid goes in twice, as the parent and as an attribute.
Json holeCreate(const std::string& uuid, const std::string& investigation)
{
    return { { "client_operation_id", "op-" + uuid }, { "subject_type", "geo_subsurface_locations" },
        { "operation", "create" }, { "uuid", uuid }, { "parent_uuid", investigation },
        { "attributes", { { "identifier", "BH" + uuid }, { "investigation_uuid", investigation } } } };
}

// The project comes before the log because the log names it as its parent.
Json projectAndLog(const std::string& project, const std::string& investigation)
{
    return Json::array({ { { "client_operation_id", "op-" + project }, { "subject_type", "projects" },
                             { "operation", "create" }, { "uuid", project }, { "attributes", { { "name", project } } } },
        { { "client_operation_id", "op-" + investigation }, { "subject_type", "geo_subsurface_investigations" },
            { "operation", "create" }, { "uuid", investigation }, { "parent_uuid", project },
            { "attributes", { { "name", investigation }, { "project_uuid", project } } } } });
}

// Each run starts a fresh server in its own temporary folder and fills the log before the loop, so
// only the single pushes are timed.
void PushIntoLog(benchmark::State& state)
{
    QTemporaryDir folder;
    server::ServerApp app(folder.path().toStdString(), {});
    const std::string token = testing_support::signInInProcess(app, folder.path().toStdString(), "bench@example.com");
    const server::Headers headers { { "Authorization", "Bearer " + token }, { "Content-Type", "application/json" } };
    // Wraps the operations in the body a sync push takes and hands it straight to the server
    // object, with no socket between.
    auto push = [&](const Json& operations) {
        return server::dispatch(app, "POST", "/api/v1/sync/push", headers, Json { { "operations", operations } }.dump());
    };
    // Has to come before any hole, since every hole names "log" as its parent.
    push(projectAndLog("project", "log"));
    const int holes = static_cast<int>(state.range(0));
    // Fills the log 500 holes to a push: 3,000 holes take six pushes and 0 takes none. The min
    // cuts the last batch short when the count is not a multiple of 500.
    for (int first = 0; first < holes; first += 500) {
        Json batch = Json::array();
        for (int i = first; i < std::min(holes, first + 500); ++i)
            batch.push_back(holeCreate("existing-" + std::to_string(i), "log"));
        push(batch);
    }
    // Gives every pass a uuid not used before. The log also grows by one hole a pass, so the
    // argument is its size at the start, not throughout.
    int next = 0;
    for (auto _ : state) {
        const auto answer = push(Json::array({ holeCreate("new-" + std::to_string(next++), "log") }));
        // A status of 200 is not enough: the body must also report the operation as applied, or
        // the time would be of a push that wrote nothing.
        if (answer.status != 200 || answer.body.find("\"applied\"") == std::string::npos)
            state.SkipWithError("the push was not applied");
    }
}
BENCHMARK(PushIntoLog)->Arg(0)->Arg(3000)->Unit(benchmark::kMillisecond);

// The benchmark's own time spans starting the server, the sign-ins and the whole load, so the
// figures to read are the counters.
void PushAndPullUnderLoad(benchmark::State& state)
{
    constexpr int clients = 32;
    for (auto _ : state) {
        testing_support::LocalServer server;
        std::vector<std::string> tokens;
        // All clients sign in before the clock below starts. The list is complete before the first
        // thread exists and is only read afterwards, so it needs no lock.
        for (int c = 0; c < clients; ++c)
            tokens.push_back(server.signIn(QStringLiteral("load%1@example.com").arg(c)).toStdString());
        // Guards the two lists of times, which every thread appends to; the failure count is
        // atomic and needs no lock.
        std::mutex mutex;
        std::vector<double> pushTimes;
        std::vector<double> pullTimes;
        std::atomic<int> failures = 0;
        // One deadline for all threads, tested before each request; a request begun just before it
        // still runs to its end and is counted.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::vector<std::thread> threads;
        // The client's number is captured by value because the loop goes on changing it; the rest
        // is by reference and stays alive until the threads are joined.
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                auto client = testing_support::clientOf(server);
                client->set_keep_alive(true);
                // Without it the client holds a push's body back until the server's delayed
                // acknowledgement of its headers: 40 ms of the client's own in every push.
                client->set_tcp_nodelay(true);
                const httplib::Headers headers { { "Authorization", "Bearer " + tokens[c] } };
                // Keeps the clients' records apart: client 7 has project c7p, log c7l and holes
                // c7-0, c7-2 and so on, even numbers only because the odd turns are pulls.
                const std::string prefix = std::string("c").append(std::to_string(c));
                // Makes this client's project and log, which its holes need. It is neither timed
                // nor counted, and as the first request it also bears the cost of opening the
                // connection.
                client->Post("/api/v1/sync/push", headers, Json { { "operations", projectAndLog(prefix + "p", prefix + "l") } }.dump(),
                             "application/json");
                std::string cursor = "0";
                for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
                    const auto started = std::chrono::steady_clock::now();
                    const auto res = i % 2 == 0
                        ? client->Post("/api/v1/sync/push", headers,
                                       Json { { "operations", Json::array({ holeCreate(prefix + "-" + std::to_string(i), prefix + "l") }) } }.dump(),
                                       "application/json")
                        : client->Get(("/api/v1/sync/pull?since=" + cursor).c_str(), headers);
                    // Taken before the answer is parsed and before the lock, so neither parsing
                    // nor waiting for other threads adds to it.
                    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
                    // The empty result is tested first, as there is no status to read without an
                    // answer. A failed request is counted here and its time still joins the lists
                    // below.
                    if (!res || res->status != 200)
                        ++failures;
                    else if (i % 2 == 1)
                        cursor = Json::parse(res->body).value("server_time", cursor);
                    const std::scoped_lock lock(mutex);
                    (i % 2 == 0 ? pushTimes : pullTimes).push_back(ms);
                }
            });
        // After the joins no thread writes any more, so the lists are read without the lock.
        for (auto& thread : threads)
            thread.join();
        std::vector<double> times = pushTimes;
        times.insert(times.end(), pullTimes.begin(), pullTimes.end());
        // Sorts the list in place and takes the element at p times its size, rounded down: of 200
        // times, the 99th percentile is index 198. The min keeps the index inside the list, and an
        // empty list gives 0 before its size less one could wrap round.
        auto percentile = [](std::vector<double>& sample, double p) {
            std::sort(sample.begin(), sample.end());
            return sample.empty() ? 0.0 : sample[std::min(sample.size() - 1, size_t(p * double(sample.size())))];
        };
        state.counters["p50_ms"] = percentile(times, 0.50);
        state.counters["p99_ms"] = percentile(times, 0.99);
        state.counters["push_p50_ms"] = percentile(pushTimes, 0.50);
        state.counters["push_p99_ms"] = percentile(pushTimes, 0.99);
        state.counters["pull_p50_ms"] = percentile(pullTimes, 0.50);
        state.counters["pull_p99_ms"] = percentile(pullTimes, 0.99);
        // Counts the timed pushes and pulls, failed ones included, but not the requests that set
        // up the projects.
        state.counters["requests"] = double(times.size());
        state.counters["failures"] = failures.load();
    }
}
// One pass is enough because the body sets its own length; a further pass would start another
// server and overwrite the counters.
BENCHMARK(PushAndPullUnderLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The local server runs as a process of its own, which QProcess starts and watches.
    QCoreApplication application(argc, argv);
    // Reads the benchmark options from the command line, so it has to come before the run that
    // obeys them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
