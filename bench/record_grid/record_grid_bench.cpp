// A grid of 10,000 stored strata: the records replaced (first arrival, and the stream's
// answer after one save), and one keystroke into a cell with its notification and the
// held-rows step.
#include "app/grid/grid_controller.h"
#include "bench/record_grid/bundled_reference.h"
#include "core/src/json_values.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>

namespace {

using drelk::GridController;
using kit::Json;

// Times GridController alone, with a table that only orders by depth and a store that writes
// nothing, so that neither validation nor a database adds to the figures. strata() makes the
// records and grid() a controller without rows; each benchmark joins the two through setRecords.
// The record benchmarks prepare their copy while the timer is paused and move it in. The keystroke
// benchmark loads the grid once and then edits one cell again and again.
constexpr int rowCount = 10000;

// The smallest table the controller can work with: the fields are those of the bundled strata
// type, but no value gives a message, no cell is read-only and setting a field changes no other.
// What remains of the table's own cost is mainly compare().
class DepthOrder : public drelk::GridTable {
public:
    QString type() const override { return QStringLiteral("strata"); }
    drelk::RecordTypePtr layout(const drelk::Reference& reference) const override
    {
        // Looks the type up in the reference passed in, so the schema must have been loaded
        // before; bundledReference() does that on its first call.
        return reference.schema->type(QStringLiteral("strata"));
    }
    Json seed(const drelk::RowMaps&) const override { return {{"material_type", "soil"}}; }
    Json seedBelow(const Json*, const drelk::RowMaps& working) const override { return seed(working); }
    drelk::FieldMessages validate(const Json&, const drelk::Reference&, const drelk::RowMaps&,
                                  const std::optional<QString>&) const override
    {
        return {};
    }
    bool readOnly(const drelk::FieldSpec&, const Json&, const Json*) const override { return false; }
    // Orders by top depth alone, so 0.1 against 0.2 gives -1 and equal depths give 0. A depth that
    // readNumber does not return counts as 0 and sorts with the surface layer.
    int compare(const Json& a, const Json& b) const override
    {
        const double ta = kit::readNumber(a, "top_depth").value_or(0);
        const double tb = kit::readNumber(b, "top_depth").value_or(0);
        return ta < tb ? -1 : ta > tb ? 1 : 0;
    }
    QStringList afterSet(Json&, const QString&, bool, const Json*, const drelk::Reference*) const override { return {}; }
};

// Answers a save with the uuid it was given, or an empty one for a new record, and discards the
// data. Nothing is waited for, so no disk time gets into the measurements.
class NoStore : public drelk::GridStore {
public:
    QCoro::Task<QString> save(Json, std::optional<QString> uuid) override { co_return uuid.value_or(QString()); }
    QCoro::Task<void> deleteRecord(QString) override { co_return; }
};

std::shared_ptr<const drelk::Reference> reference()
{
    return drelk::bench::bundledReference();
}

// Strata of 0.1 m each in depth order, as the records stream gives them; shuffled, when
// asked, so that the grid has to sort all of them.
Json strata(bool shuffled)
{
    Json list = Json::array();
    // Layer 5 is s5, from 0.5 to 0.6 m. The bottom of a layer and the top of the next come from
    // the same product, so they are exactly equal and the layers leave no gaps.
    for (int i = 0; i < rowCount; ++i)
        list.push_back({{"uuid", "s" + std::to_string(i)},
                        {"top_depth", i * 0.1},
                        {"bottom_depth", (i + 1) * 0.1},
                        {"ground_material_type_id", 3},
                        {"material_type", "soil"},
                        {"classification_code", "CL"},
                        {"description", "Silty CLAY, firm, grey, moist, with some fine sand"},
                        {"description_parts",
                         {{"consistency", "firm"}, {"colour_main", "grey"}, {"soil", "CLAY"}, {"moisture", "M"}}},
                        {"colour", "grey"},
                        {"moisture_condition", "M"},
                        {"consistency_density", "Firm"},
                        {"graphic_pattern", "clay"},
                        {"boundary_type", "sharp"},
                        {"remarks", "Layer " + std::to_string(i)},
                        {"_dirty", false}});
    if (shuffled) {
        // The fixed seed gives the same order on each run with the same standard library, so the
        // sorting work stays comparable between runs.
        std::mt19937 random(7);
        std::shuffle(list.begin(), list.end(), random);
    }
    return list;
}

// Returns a controller without records; the caller has to call setRecords before it uses a row.
// The reference is handed over as a function that returns the shared schema, so making another
// controller does not load it again.
std::unique_ptr<GridController> grid()
{
    auto controller = std::make_unique<GridController>(std::make_unique<DepthOrder>(), std::make_unique<NoStore>(),
                                                       [] { return true; }, [] { return reference(); });
    // Receives the held rows and drops them, so the step that reports them runs without any cost
    // for storing them.
    controller->onHeld = [](const Json&) {};
    return controller;
}

void SetRecordsFirstArrival(benchmark::State& state)
{
    const Json records = strata(state.range(0) != 0);
    for (auto _ : state) {
        // A first arrival needs a grid that has no rows yet, so each pass makes a new one. That
        // and the copy of the 10,000 records happen while the timer is stopped; the move then
        // hands the copy over without another one.
        state.PauseTiming();
        std::unique_ptr<GridController> controller = grid();
        Json arrived = records;
        state.ResumeTiming();
        controller->setRecords(std::move(arrived));
        benchmark::DoNotOptimize(controller->rows().size());
        state.PauseTiming();
        // Destroyed explicitly while the timer is paused. Left to the end of the scope, freeing
        // all the rows would be timed as part of setRecords.
        controller.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(SetRecordsFirstArrival)->ArgName("shuffled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void SetRecordsAfterOneSave(benchmark::State& state)
{
    Json records = strata(false);
    std::unique_ptr<GridController> controller = grid();
    // The same controller stays for all passes, and this first load is not timed, so the loop
    // measures records arriving at a grid that already shows them.
    controller->setRecords(records);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The counter makes the text new on each pass, so exactly one of the 10,000 records
        // differs from those the grid was last given.
        records[0]["remarks"] = "Saved " + std::to_string(++n);
        Json arrived = records;
        state.ResumeTiming();
        controller->setRecords(std::move(arrived));
        benchmark::DoNotOptimize(controller->rows().size());
    }
}
BENCHMARK(SetRecordsAfterOneSave)->Unit(benchmark::kMillisecond);

void Keystroke(benchmark::State& state)
{
    std::unique_ptr<GridController> controller = grid();
    controller->setRecords(strata(false));
    // One row already held, so the held-rows step has a snapshot to compare.
    controller->setField(10, QStringLiteral("top_depth"), QStringLiteral("x"));
    (void)controller->commitRow(controller->rows()[10].key);
    int listened = 0;
    // Gives the signal a receiver, so a keystroke includes delivering its notification. The count
    // is read after the loop to keep it from being optimised away.
    QObject::connect(controller.get(), &GridController::changed, [&listened] { ++listened; });
    // Two texts take turns, so each call changes the stored value; repeating one text would set
    // what the cell already holds. With ++n the first one used is "Layer 5000, dry".
    const QString texts[] = {QStringLiteral("Layer 5000, wet"), QStringLiteral("Layer 5000, dry")};
    int n = 0;
    for (auto _ : state)
        controller->setField(5000, QStringLiteral("remarks"), texts[++n % 2]);
    benchmark::DoNotOptimize(listened);
}
BENCHMARK(Keystroke)->Unit(benchmark::kMicrosecond);

} // namespace
