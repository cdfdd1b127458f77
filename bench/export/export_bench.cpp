// The workbook of 100,000 rows of 20 cells, the KML of 10,000 holes, the summary of 200
// holes with 50,000 records, and the summary PDF of 120 holes.
#include "app/log/export/holes_kml.h"
#include "app/log/export/xlsx_writer.h"
#include "app/log/summary/project_summary.h"
#include "app/log/summary/project_summary_pdf.h"
#include "app/log/summary/summary_content.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// The rows are built once, ahead of the timed loop, and the sheet is passed as an lvalue and not
// moved, so that every pass writes the same 100,000 rows.
void WriteXlsx100kRows(benchmark::State& state)
{
    XlsxSheet sheet{.name = "Records", .rows = {}};
    sheet.rows.reserve(100000);
    for (int r = 0; r < 100000; ++r) {
        std::vector<Json> row;
        row.reserve(20);
        // Even columns hold text and odd columns numbers: row 3 has "BH3 sandy clay" in column 0
        // and 3 * 0.25 + 1 = 1.75 in column 1. The text repeats after 500 rows, so the two million
        // cells hold only 500 distinct strings.
        for (int c = 0; c < 20; ++c)
            row.push_back(c % 2 ? Json(r * 0.25 + c) : Json("BH" + std::to_string(r % 500) + " sandy clay"));
        sheet.rows.push_back(std::move(row));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(writeXlsx({sheet}));
}
BENCHMARK(WriteXlsx100kRows)->Unit(benchmark::kMillisecond);

void HolesKml10kHoles(benchmark::State& state)
{
    std::vector<Json> holes;
    // The holes run north along one meridian, from -33.8 to about -33.7 degrees. The final depth
    // is a JSON number and the ground level is text, so both kinds of value pass through the
    // export.
    for (int i = 0; i < 10000; ++i)
        holes.push_back({{"identifier", "BH" + std::to_string(i)}, {"latitude", -33.8 + i * 1e-5}, {"longitude", 151.2},
            {"final_depth", 12.5}, {"ground_level", "101.237"}});
    for (auto _ : state)
        benchmark::DoNotOptimize(holesKml("Site", holes));
}
BENCHMARK(HolesKml10kHoles)->Unit(benchmark::kMillisecond);

// Makes the input of both summary benchmarks: the holes, each paired with its uuid, and an object
// of their records under the same uuids. The two parts belong together only through that key.
std::pair<std::vector<std::pair<Json, QString>>, Json> project(int holeCount, int recordsPerHole)
{
    std::vector<std::pair<Json, QString>> holes;
    Json records = Json::object();
    for (int i = 0; i < holeCount; ++i) {
        const QString uuid = QStringLiteral("hole-%1").arg(i);
        holes.push_back({{{"identifier", "BH" + std::to_string(i)}, {"final_depth", 10 + i % 7},
                             {"started_at", "2024-03-05"}, {"logged_by_user_id", i % 4}},
            uuid});
        Json tables{{"samples", Json::array()}, {"tests", Json::array()}, {"core_runs", Json::array()}};
        for (int r = 0; r < recordsPerHole; ++r) {
            // The records go round the three tables in turn: 250 give 84 samples, 83 tests and 83
            // core runs. Each record carries the fields of all three kinds, whichever table it
            // lands in.
            const char* table = r % 3 == 0 ? "samples" : r % 3 == 1 ? "tests" : "core_runs";
            tables[table].push_back({{"uuid", std::to_string(r)}, {"sample_type", "bulk"}, {"test_type", "SPT"},
                {"top_depth", r * 0.1}, {"bottom_depth", r * 0.1 + 0.1}, {"depth", r * 0.1}});
        }
        records[uuid.toStdString()] = std::move(tables);
    }
    return {holes, records};
}

void ProjectSummary200Holes50kRecords(benchmark::State& state)
{
    // 200 holes of 250 records make the 50,000. The holes carry user ids 0 to 3 and the people
    // below cover 0 to 2, so every fourth hole has an id without a name.
    const auto [holes, records] = project(200, 250);
    const QHash<long long, QString> people{{0, "Ana"}, {1, "Bo"}, {2, "Cy"}};
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectSummary::of(holes, {{"hole-1", 2}}, people, records));
}
BENCHMARK(ProjectSummary200Holes50kRecords)->Unit(benchmark::kMillisecond);

void SummaryPdf120Holes(benchmark::State& state)
{
    // Six records a hole put two in each table. The summary and its content are made before the
    // loop, which leaves only the drawing of the PDF in the timing.
    const auto [holes, records] = project(120, 6);
    const auto summary = ProjectSummary::of(holes, {}, {{0, "Ana"}, {1, "Bo"}}, records);
    const auto content = SummaryContent::of({.number = "P1204", .name = "North pit", .clientName = "Harbour Co",
                                                .address = "1 Quay St"},
        summary, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(projectSummaryPdf(content));
}
BENCHMARK(SummaryPdf120Holes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Both settings must come before the application object, which reads them as it is
    // constructed. The 96 dpi keeps text sizes from following the machine's screen, and the
    // offscreen platform needs no display.
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
