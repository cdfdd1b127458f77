// The tables of a project of 2,000 holes asked for their columns as the grid asks for
// every cell, and a holes grid of 10,000 stored holes sorted in natural order.
#include "app/data/rows_on_device.h"
#include "app/grid/grid_controller.h"
#include "app/grid/tables/hole_table.h"
#include "app/grid/tables/project_record_table.h"
#include "app/grid/tables/record_table.h"
#include "app/grid/tables/sample_table.h"
#include "bench/record_grid/bundled_reference.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>

namespace {

using drelk::GridController;
using kit::Json;

// Times two things the record tables do for a grid: giving their columns again and again, and
// sorting holes by identifier. tableFor() picks one of four tables by number, and a GridController
// is built around it with the bundled schema and this store, which answers a save with the given
// uuid and writes nothing. The holes and investigations are made in memory and refer to each other
// by uuid.
class NoStore : public drelk::GridStore {
public:
    QCoro::Task<QString> save(Json, std::optional<QString> uuid) override { co_return uuid.value_or(QString()); }
    QCoro::Task<void> deleteRecord(QString) override { co_return; }
};

// The prefix changes with each n and the number with every fourth, so no two n give the same
// identifier. n = 5 gives TP2; n = 7 gives MW2A, as each multiple of 7 gets the suffix. The mix of
// letters, numbers and suffixes gives a natural sort all its cases. n must not be negative, since
// it indexes the prefixes.
std::string identifierOf(int n)
{
    static const char* const prefixes[] = {"BH", "TP", "CPT", "MW"};
    return prefixes[n % 4] + std::to_string(n / 4 + 1) + (n % 7 == 0 ? "A" : "");
}

drelk::HoleList projectHoles(int count)
{
    std::vector<drelk::LocationOnDevice> holes;
    holes.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Each hole stores its fields as JSON text, as a Location from the database does. Hole 23
        // becomes h23 with the identifier MW6, a depth of 13 and the investigation i3.
        const Json document{{"identifier", identifierOf(i)}, {"final_depth", 10 + i % 20}};
        holes.emplace_back(drelk::Location{.uuid = QString::fromStdString("h" + std::to_string(i)),
                                           .data = QString::fromStdString(document.dump()),
                                           .investigationUuid = "i" + QString::number(i % 5)},
                           std::nullopt, "device");
    }
    return std::make_shared<const std::vector<drelk::LocationOnDevice>>(std::move(holes));
}

// The uuids i0 to i4 are the ones the holes get from i % 5, so each hole's investigation is found
// here.
drelk::InvestigationEntries investigations()
{
    std::vector<drelk::InvestigationEntry> entries;
    for (int i = 0; i < 5; ++i)
        entries.push_back({.uuid = "i" + QString::number(i), .label = "INV-" + QString::number(i),
                           .coordinateSystem = "GDA2020 / MGA zone 56"});
    return std::make_shared<const std::vector<drelk::InvestigationEntry>>(std::move(entries));
}

// The numbers are the benchmark's arguments: 0 tests, 1 samples, 2 holes, 3 the samples of a whole
// project. Only the last uses the holes passed in, so a caller asking for one of the others may
// pass a null list.
std::unique_ptr<drelk::GridTable> tableFor(int which, const drelk::HoleList& holes)
{
    const auto noDepth = [] { return 12.0; };
    switch (which) {
    case 0:
        return std::make_unique<drelk::RecordTable>("tests", Json::object(), noDepth, drelk::RecordTable::Day{},
                                                    [] { return drelk::LogOptions(); });
    case 1:
        return std::make_unique<drelk::SampleTable>(noDepth);
    // The braces keep the entries local to this case; without them the jump to default would cross
    // their initialisation, which does not compile. The lambda copies the shared pointer, so the
    // list lives as long as the table needs it.
    case 2: {
        const drelk::InvestigationEntries entries = investigations();
        return std::make_unique<drelk::HoleTable>([entries] { return entries; });
    }
    default:
        return std::make_unique<drelk::ProjectRecordTable>("samples", [holes] { return holes; });
    }
}

// 1,000 calls after the first, as the grid view asks for every cell it builds.
void ColumnsOverTwoThousandHoles(benchmark::State& state)
{
    const drelk::HoleList holes = projectHoles(2000);
    GridController grid(tableFor(int(state.range(0)), holes), std::make_unique<NoStore>(), [] { return true; },
                        [] { return drelk::bench::bundledReference(); });
    // The first call is made before the timer starts, so work a table does only once does not
    // count.
    benchmark::DoNotOptimize(grid.columns().size());
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(grid.columns().size());
}
// The range runs from 0 to 3 with both ends included, and the argument's name lists the tables in
// the order of the cases in tableFor().
BENCHMARK(ColumnsOverTwoThousandHoles)
    ->ArgName("tests_samples_holes_project")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);

// Gives a new holes grid its records in random order. Each prefix carries the numbers 1 to 2500,
// so a natural order has to put BH2 before BH10, where comparing plain text would not.
void SortTenThousandHoles(benchmark::State& state)
{
    Json records = Json::array();
    for (int i = 0; i < 10000; ++i)
        records.push_back({{"uuid", "h" + std::to_string(i)},
                           {"identifier", identifierOf(i)},
                           {"location_type", "borehole"},
                           {"status", "planned"},
                           {"investigation_uuid", "i" + std::to_string(i % 5)},
                           {"final_depth", 10 + i % 20},
                           {"easting", 500000 + i},
                           {"northing", 6900000 + i},
                           {"_on_server", false},
                           {"_locked", false},
                           {"_held_by", nullptr},
                           {"_records", 0}});
    // A fixed seed, so that each run with the same standard library sorts the same sequence.
    std::mt19937 random(11);
    std::shuffle(records.begin(), records.end(), random);
    for (auto _ : state) {
        state.PauseTiming();
        // A new grid on each pass, since one that already has the rows would not be sorting a
        // first arrival. The hole table takes its investigations from investigations(), so no hole
        // list is needed.
        auto grid = std::make_unique<GridController>(tableFor(2, nullptr), std::make_unique<NoStore>(),
                                                     [] { return true; }, [] { return drelk::bench::bundledReference(); });
        Json arrived = records;
        state.ResumeTiming();
        grid->setRecords(std::move(arrived));
        benchmark::DoNotOptimize(grid->rows().size());
        state.PauseTiming();
        // The rows are freed before the timer starts again, which keeps their destruction out of
        // the sorting time.
        grid.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(SortTenThousandHoles)->Unit(benchmark::kMillisecond);

} // namespace
