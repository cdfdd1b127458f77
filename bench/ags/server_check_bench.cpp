// The local server's AGS check of a 30 MB file, as the endpoint answers it: the JSON
// request read, every rule and the dictionary checked, the answer written; in process,
// and through HTTPS to the real server, each request on a new connection, with the
// server's resident memory after 16 of them.
#include "server/ags_check.h"
#include "server/ags_routes.h"
#include "tests/server/fixture/local_server.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr size_t targetBytes = 30u * 1024 * 1024;

std::string q(const std::string& text) { return "\"" + text + "\""; }
std::string dp2(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "\"%.2f\"", value);
    return buffer;
}

// A file that keeps every rule: typed, abbreviated and linked values, children of LOCA.
std::string cleanFile()
{
    std::string text;
    text.reserve(targetBytes + (1 << 20));
    auto line = [&](const std::string& row) { text += row + "\r\n"; };
    auto group = [&](const char* name, const std::string& headings, const std::string& units, const std::string& types) {
        line(q("GROUP") + "," + q(name));
        line(q("HEADING") + "," + headings);
        line(q("UNIT") + "," + units);
        line(q("TYPE") + "," + types);
    };
    group("PROJ", R"("PROJ_ID","PROJ_NAME")", R"("","")", R"("ID","X")");
    line(R"("DATA","P1","Benchmark site")");
    group("TRAN", R"("TRAN_ISNO","TRAN_DATE","TRAN_PROD","TRAN_STAT","TRAN_AGS","TRAN_RECV","TRAN_DLIM","TRAN_RCON")",
          R"("","yyyy-mm-dd","","","","","","")", R"("X","DT","X","X","X","X","X","X")");
    line(R"("DATA","1","2025-03-07","Drelk","Final","4.1","Client","|","+")");
    group("UNIT", R"("UNIT_UNIT","UNIT_DESC")", R"("","")", R"("X","X")");
    line(R"("DATA","m","metre")");
    line(R"("DATA","yyyy-mm-dd","date")");
    group("TYPE", R"("TYPE_TYPE","TYPE_DESC")", R"("","")", R"("X","X")");
    for (const char* type : { "ID", "X", "PA", "DT", "2DP", "0DP" })
        line(q("DATA") + "," + q(type) + "," + q("type"));
    group("ABBR", R"("ABBR_HDNG","ABBR_CODE","ABBR_DESC")", R"("","","")", R"("X","X","X")");
    line(R"("DATA","LOCA_TYPE","BH","Borehole")");
    line(R"("DATA","SAMP_TYPE","D","Disturbed")");
    line(R"("DATA","SAMP_TYPE","U","Undisturbed")");

    const int holes = int(targetBytes / 1100);
    group("LOCA", R"("LOCA_ID","LOCA_TYPE","LOCA_NATE","LOCA_NATN","LOCA_GL","LOCA_REM","LOCA_FDEP","LOCA_STAR")",
          R"("","","m","m","m","","m","yyyy-mm-dd")", R"("ID","PA","2DP","2DP","2DP","X","2DP","DT")");
    for (int h = 0; h < holes; ++h)
        line(q("DATA") + "," + q("BH" + std::to_string(h)) + "," + q("BH") + "," + dp2(300000 + h) + "," + dp2(6200000 + h)
             + "," + dp2(12.5) + "," + q("Drilled, \"\"as planned\"\"") + "," + dp2(15) + "," + q("2024-03-05"));
    group("GEOL", R"("LOCA_ID","GEOL_TOP","GEOL_BASE","GEOL_DESC","GEOL_LEG","GEOL_GEOL")", R"("","m","m","","","")",
          R"("ID","2DP","2DP","X","X","X")");
    for (int h = 0; h < holes; ++h)
        for (int i = 0; i < 5; ++i)
            line(q("DATA") + "," + q("BH" + std::to_string(h)) + "," + dp2(i * 3) + "," + dp2(i * 3 + 3) + ","
                 + q("Silty CLAY, medium plasticity, brown, moist") + "," + q("CL") + "," + q("Alluvium"));
    group("SAMP", R"("LOCA_ID","SAMP_TOP","SAMP_REF","SAMP_TYPE","SAMP_ID","SAMP_BASE")", R"("","m","","","","m")",
          R"("ID","2DP","X","PA","ID","2DP")");
    for (int h = 0; h < holes; ++h)
        for (int i = 0; i < 4; ++i)
            line(q("DATA") + "," + q("BH" + std::to_string(h)) + "," + dp2(i * 1.5 + 1) + "," + q(std::to_string(i)) + ","
                 + q(i % 2 ? "D" : "U+D") + "," + q("BH" + std::to_string(h) + "-S" + std::to_string(i)) + "," + dp2(i * 1.5 + 1.45));
    group("ISPT", R"("LOCA_ID","ISPT_TOP","ISPT_NVAL","ISPT_REP","ISPT_INC1","ISPT_INC2","ISPT_INC3","ISPT_INC4","ISPT_INC5","ISPT_INC6")",
          R"("","m","","","","","","","","")", R"("ID","2DP","0DP","X","0DP","0DP","0DP","0DP","0DP","0DP")");
    for (int h = 0; h < holes; ++h)
        for (int i = 0; i < 4; ++i)
            line(q("DATA") + "," + q("BH" + std::to_string(h)) + "," + dp2(i * 1.5 + 1) + R"(,"18","N=18","1","2","3","4","5","6")");
    return text;
}

// The same file with Unix line ends and values of one decimal too few: a breach on
// nearly every line, of which only the bound is listed.
std::string brokenFile()
{
    std::string text;
    const std::string clean = cleanFile();
    text.reserve(clean.size());
    for (size_t i = 0; i < clean.size(); ++i) {
        if (clean[i] == '\r')
            continue;
        // "12.50" → "12.5": drop the last decimal of every two-decimal value.
        if (clean[i] == '.' && i + 3 < clean.size() && clean[i + 3] == '"' && std::isdigit(static_cast<unsigned char>(clean[i + 1]))) {
            text += clean.substr(i, 2);
            i += 2;
            continue;
        }
        text += clean[i];
    }
    return text;
}

void checkBody(benchmark::State& state, const std::string& text, bool clean)
{
    const std::string body = nlohmann::ordered_json { { "text", text } }.dump();
    const auto once = [&] {
        const auto answer = server::checkAgsText(*server::agsTextOfBody(body));
        return std::make_pair(answer["count"].get<long long>(), answer.dump().size());
    };
    const auto first = once();
    if ((first.first == 0) != clean) {
        state.SkipWithError(clean ? "the generated file breaks a rule" : "the broken file breaks no rule");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(once());
    state.counters["body_MB"] = double(body.size()) / (1024 * 1024);
    state.counters["breaches"] = double(first.first);
    state.SetBytesProcessed(state.iterations() * int64_t(body.size()));
}

// The check alone, without the request's JSON read and the answer's written.
void serverCheckTextOnly(benchmark::State& state)
{
    const std::string text = cleanFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(server::checkAgsText(text)["count"].get<long long>());
    state.counters["text_MB"] = double(text.size()) / (1024 * 1024);
}

void serverCheck(benchmark::State& state) { checkBody(state, cleanFile(), true); }
void serverCheckBroken(benchmark::State& state) { checkBody(state, brokenFile(), false); }

// The real server, started once for the HTTPS benchmarks, with a signed-in token.
struct Served {
    testing_support::LocalServer server;
    QString token = server.signIn(QStringLiteral("bench@example.com"));
};

Served& served()
{
    static Served shared;
    return shared;
}

// One check through HTTPS on a new connection; false unless the server answered 200.
bool postOnNewConnection(const std::string& body)
{
    Served& s = served();
    httplib::SSLClient client("127.0.0.1", s.server.port());
    client.set_ca_cert_path(s.server.caFile().toStdString().c_str());
    client.enable_server_certificate_verification(true);
    client.set_read_timeout(120, 0);
    client.set_write_timeout(120, 0);
    const httplib::Headers headers{{"Authorization", "Bearer " + s.token.toStdString()}};
    const httplib::Result answer = client.Post("/api/v1/ags/check", headers, body, "application/json");
    return answer && answer->status == 200;
}

// A figure of the server's memory in MB: "VmRSS" (resident now) or "VmHWM" (its peak).
double serverMemoryMb(const std::string& field = "VmRSS")
{
    std::ifstream status("/proc/" + std::to_string(served().server.processId()) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024;
    return 0;
}

double serverRssMb() { return serverMemoryMb(); }

// Starts a new peak of the server's memory at what it holds now.
void resetServerPeak()
{
    std::ofstream clear("/proc/" + std::to_string(served().server.processId()) + "/clear_refs");
    clear << "5";
}

// From the request to the answer through HTTPS.
void serverCheckHttps(benchmark::State& state)
{
    const std::string body = nlohmann::ordered_json{{"text", cleanFile()}}.dump();
    if (served().token.isEmpty() || !postOnNewConnection(body)) {
        state.SkipWithError("the local server did not answer the check");
        return;
    }
    for (auto _ : state)
        if (!postOnNewConnection(body))
            state.SkipWithError("a check failed");
    state.counters["body_MB"] = double(body.size()) / (1024 * 1024);
}

// The server's memory after the first check and after 16 on new connections, and the
// peak of a check above the server's memory at rest before it.
void serverMemoryAfter16Connections(benchmark::State& state)
{
    const std::string body = nlohmann::ordered_json{{"text", cleanFile()}}.dump();
    double first = 0, last = 0;
    if (served().token.isEmpty()) {
        state.SkipWithError("the local server did not start");
        return;
    }
    resetServerPeak();
    const double idle = serverRssMb();
    for (auto _ : state) {
        if (!postOnNewConnection(body)) {
            state.SkipWithError("the local server did not answer the check");
            return;
        }
        first = serverRssMb();
        state.counters["peak_first_above_idle_MB"] = serverMemoryMb("VmHWM") - idle;
        for (int k = 1; k < 16; ++k)
            postOnNewConnection(body);
        last = serverRssMb();
        state.counters["peak_above_idle_MB"] = serverMemoryMb("VmHWM") - idle;
    }
    state.counters["rss_after_first_MB"] = first;
    state.counters["rss_after_16_MB"] = last;
    state.counters["growth_MB"] = last - first;
    state.counters["idle_MB"] = idle;
    state.counters["body_MB"] = double(body.size()) / (1024 * 1024);
}

BENCHMARK(serverCheck)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(serverCheckBroken)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(serverCheckTextOnly)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(serverCheckHttps)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(serverMemoryAfter16Connections)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
