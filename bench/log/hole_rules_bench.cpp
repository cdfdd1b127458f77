// Preparing, validating and running the context rules over every record of one hole,
// as a grid commit does, and the whole hole checks.

#include "app/log/hole_checks.h"
#include "app/log/log_rules.h"
#include "app/log/record_kind.h"
#include "app/log/record_preparation.h"
#include "app/log/reference.h"
#include "core/src/json_values.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// A record of `kind` numbered `i`, spanning [top, top + 0.5] m.
Json record(const RecordKind& kind, int i, double top)
{
    // A half metre span matches the step that hole() uses between tops, so the records of one
    // table touch without gaps or overlaps.
    const double bottom = top + 0.5;
    // The number is unique over the whole hole, not just within one table, so no two records share
    // a uuid.
    const std::string uuid = kind.key.toStdString() + "-" + std::to_string(i);
    // This base suits the kinds that span an interval. Cases that call update or set one key keep
    // its depths and remarks, while cases that assign to r throw it away, so those must give the
    // uuid again.
    Json r{{"uuid", uuid}, {"top_depth", top}, {"bottom_depth", bottom}, {"remarks", "Logged by the driller"}};
    switch (kind.id) {
    case RecordKind::Id::strata:
        r.update({{"material_type", "soil"},
                  {"boundary_type", "solid"},
                  {"classification_code", "CL"},
                  {"description_parts",
                   {{"soil", "clay"}, {"qualifier", "sandy"}, {"colour_main", "brown"}, {"moisture", "moist"},
                    {"consistency", "stiff"}}}});
        break;
    case RecordKind::Id::samples:
        r.update({{"sample_number", "D" + std::to_string(i)}, {"sample_type", "disturbed"}});
        break;
    case RecordKind::Id::tests:
        // The assignment replaces the base, so a test has a single depth and neither a
        // bottom_depth nor remarks.
        r = {{"uuid", uuid}, {"test_type", "SPT"}, {"depth", top}, {"result_data", {{"blows", {4, 6, 8}}}}};
        break;
    case RecordKind::Id::groundwater:
        r = {{"uuid", uuid}, {"depth", top}, {"observation_type", "standing"}, {"casing_depth", 2.0}};
        break;
    case RecordKind::Id::progress:
        // The depth goes under hole_depth here, and every progress record carries the same time,
        // so only the uuid and the depth tell them apart.
        r = {{"uuid", uuid}, {"observed_at", "2026-10-05T07:00:00.000Z"}, {"shift", "start"}, {"hole_depth", top}};
        break;
    case RecordKind::Id::boringMethods:
        r.update({{"method_code", "ADT"}, {"method_name", "Auger drilling"}});
        break;
    case RecordKind::Id::comments:
        r = {{"uuid", uuid}, {"top_depth", top}, {"category", "general"}, {"comment", "Rig moved"}};
        break;
    case RecordKind::Id::coreRuns:
        // Both lengths stay within the 0.5 m run: 0.45 m recovered is 90 percent of it and 0.3 m
        // is 60 percent.
        r.update({{"run_number", "R" + std::to_string(i)}, {"boundary_type", "solid"}, {"recovered_length", 0.45},
                  {"rqd_length", 0.3}});
        break;
    case RecordKind::Id::discontinuities:
        r = {{"uuid", uuid}, {"depth", top}, {"defect_type", "joint"}, {"angle_deg", 30}};
        break;
    case RecordKind::Id::strengthBands:
        r.update({{"strength_min", "M"}, {"strength_max", "H"}});
        break;
    case RecordKind::Id::weatheringBands:
        r["weathering"] = "mw/ew";
        break;
    case RecordKind::Id::moistureBands:
        r["moisture"] = "M";
        break;
    case RecordKind::Id::consistencyBands:
        r["consistency"] = "St";
        break;
    case RecordKind::Id::resistanceBands:
        r["resistance"] = "M-H";
        break;
    case RecordKind::Id::returnBands:
        r["return_percent"] = 80;
        break;
    case RecordKind::Id::defectSpacings:
        r.update({{"spacing_min_mm", 60}, {"spacing_max_mm", 200}});
        break;
    case RecordKind::Id::installations:
        r.update({{"component_type", "blank_pipe"}, {"graphic_pattern", "blank_pipe"}});
        break;
    }
    // The switch has no default, so a kind without a case would come out with just the base
    // fields.
    return r;
}

// 5,000 records spread over the 17 kinds; each table's records follow one another down
// the hole.
std::vector<std::pair<const RecordKind*, Json>> hole()
{
    const auto& kinds = RecordKind::all();
    std::vector<std::pair<const RecordKind*, Json>> tables;
    // Each entry points into the list that RecordKind::all() gives, so the result is usable only
    // as long as that list lives.
    for (const auto& kind : kinds)
        tables.emplace_back(&kind, Json::array());
    for (int i = 0; i < 5000; ++i) {
        // Records are dealt out in turn. With 17 kinds, numbers 0, 17 and 34 go to the first
        // table; 5,000 is 17 times 294 plus 2, so the first two tables get 295 records and the
        // others 294.
        auto& [kind, list] = tables[size_t(i) % kinds.size()];
        // The size before the push gives the next top: the third record of a table starts at 1.0 m
        // and an interval there ends at 1.5 m. The deepest interval ends at 147.5 m.
        list.push_back(record(*kind, i, double(list.size()) * 0.5));
    }
    return tables;
}

void BM_PrepareValidateContext(benchmark::State& state)
{
    // The records are built before the timed loop, so the figure leaves out their making.
    const auto tables = hole();
    const Reference reference(Json::object());
    // This lies below the deepest record at 147.5 m, so no generated depth passes the end of the
    // hole.
    const double finalDepth = 200;
    size_t problems = 0;
    for (auto _ : state) {
        for (const auto& [kind, list] : tables) {
            // The siblings are gathered once per table and shared by its records. Making them
            // inside the inner loop would add a pass over the table for each record.
            const ContextSiblings siblings(kind->key, list);
            for (const Json& stored : list) {
                // Validation and the context rules both take the prepared record, while the
                // siblings come from the stored list and the uuid is read from the stored record.
                const Json prepared = prepareRecord(kind->key, stored);
                Problems found = kind->validate(prepared, reference);
                found.merge(LogRules::context(QString::fromStdString(stored["uuid"].get<std::string>()), prepared,
                                              kind->key, siblings, finalDepth));
                problems += found.size();
            }
        }
    }
    // The 5000 must match the number of records that hole() makes, or the reported items per
    // second will be wrong.
    state.SetItemsProcessed(state.iterations() * 5000);
    // The sum runs over all iterations, so dividing by them gives the count for one pass, which
    // should stay the same between runs as the input is fixed.
    state.counters["problems_per_pass"] = double(problems) / double(state.iterations());
}

void BM_CheckHole(benchmark::State& state)
{
    Json records = Json::object();
    // The tables are regrouped into one object keyed by kind, since checkHole takes the whole hole
    // at once rather than record by record.
    for (const auto& [kind, list] : hole())
        records[kind->key.toStdString()] = list;
    const Json holeDocument = {{"final_depth", 200}, {"started_at", "2026-01-01"}, {"completed_at", "2026-01-09"},
                               {"easting", 500000}, {"northing", 6900000}, {"ground_level", 12.5},
                               {"borehole_data", {{"termination_reason", "Target depth"}}}};
    // Unlike the empty reference of the other benchmark, this one has content: its one colour is
    // the brown that the strata records use as colour_main.
    const Reference reference(kit::parseJson(R"({"ground_colours":[{"name":"brown"}],
        "borehole_logging":{"ground_log_placeholders":["TBC","??"]}})"));
    size_t findings = 0;
    for (auto _ : state)
        findings += checkHole(holeDocument, records, reference).size();
    state.counters["findings_per_pass"] = double(findings) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_PrepareValidateContext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckHole)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
