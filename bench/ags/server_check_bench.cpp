// The local server's AGS check of a 30 MB file, as the endpoint answers it: the JSON
// request read, every rule and the dictionary checked, the answer written.
#include "server/ags_check.h"

#include <benchmark/benchmark.h>
#include <cctype>
#include <cstdio>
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
                 + q(i % 2 ? "D" : "U+D") + "," + q("S" + std::to_string(i)) + "," + dp2(i * 1.5 + 1.45));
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
        const auto request = nlohmann::ordered_json::parse(body);
        const auto answer = server::checkAgsText(request["text"].get_ref<const std::string&>());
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

void serverCheck(benchmark::State& state) { checkBody(state, cleanFile(), true); }
void serverCheckBroken(benchmark::State& state) { checkBody(state, brokenFile(), false); }

BENCHMARK(serverCheck)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(serverCheckBroken)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace
