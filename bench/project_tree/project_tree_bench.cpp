// buildTree over 50 projects of 200 holes each (10,000 holes), every project and
// investigation open, and while a search narrows the tree. The holes come with their
// summaries read, as the repository's stream delivers them, so every build is a first one.

#include "app/desktop/project_explorer/build_tree.h"
#include "app/log/record_schema.h"
#include "core/src/json_values.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using namespace drelk;

namespace {

// Builds the input of buildTree in memory and times the call on it with and without a search text.
// The constructor makes projects, investigations, holes, record counts and open branches whose
// keys refer to each other. Both benchmarks go through build(), which takes the one shared Site
// and differs only in the search text passed on. No database or widget takes part, so the time is
// that of making and releasing the rows.
struct Site {
    std::vector<ProjectOnDevice> projects;
    TreeHoles holes;
    HoleCountsByHole counts;
    QSet<QString> expanded;

    Site()
    {
        // The keys tie the lists together: for p = 3 and h = 7 the project is p3, its
        // investigation l3 and the hole h3-7. A uuid is unique over the whole site, but the
        // identifier BH7 occurs once in each project.
        for (int p = 0; p < 50; ++p) {
            const QString project = QStringLiteral("p%1").arg(p);
            const QString log = QStringLiteral("l%1").arg(p);
            Investigation investigation{.uuid = log, .data = QStringLiteral("{\"number\":\"L%1\"}").arg(p), .serverId = p,
                                        .projectUuid = project};
            projects.emplace_back(Project{.uuid = project,
                                          .data = QStringLiteral("{\"number\":\"P-%1\",\"name\":\"Site %1\"}").arg(p),
                                          .serverId = p},
                                  std::vector<Investigation>{investigation});
            std::vector<LocationOnDevice> list;
            for (int h = 0; h < 200; ++h) {
                const QString uuid = QStringLiteral("h%1-%2").arg(p).arg(h);
                // The ".5" after %2 is literal text, so h = 47 gives the identifier BH47 and a
                // final depth of 17.5. The depths repeat every 30 holes, from 0.5 to 29.5.
                list.emplace_back(Location{.uuid = uuid,
                                           .data = QStringLiteral("{\"identifier\":\"BH%1\",\"final_depth\":%2.5}")
                                                       .arg(h)
                                                       .arg(h % 30),
                                           .investigationUuid = log},
                                  std::nullopt, QStringLiteral("device"));
                // Counts are matched to holes by uuid, so this must be the same string as the
                // Location above carries.
                counts.push_back({uuid, HoleCounts{.counts = {{"strata", 4}}}});
            }
            holes.emplace_back(log, std::move(list));
            // The open branches are held in one set, with the prefix telling a project's key from
            // an investigation's. Both are needed for each project, as the holes lie two levels
            // down.
            expanded << QStringLiteral("project:") + project << QStringLiteral("log:") + log;
        }
    }
};

const Site& site()
{
    // Made on the first call and kept for the later ones. build() fetches it before its loop, so
    // making 10,000 holes is not timed, and const keeps one benchmark from changing the other's
    // input.
    static const Site made;
    return made;
}

void build(benchmark::State& state, const QString& search)
{
    const Site& s = site();
    for (auto _ : state) {
        auto rows = buildTree(s.counts, s.expanded, s.holes, kit::Json(), s.projects, {}, *RecordSchema::empty(),
                              search, {});
        // Keeps the compiler from dropping a result nobody reads. The rows are also destroyed
        // inside the loop, so their release counts in the time.
        benchmark::DoNotOptimize(rows);
    }
}

void BM_BuildTreeAllOpen(benchmark::State& state) { build(state, {}); }
BENCHMARK(BM_BuildTreeAllOpen)->Unit(benchmark::kMillisecond);

// In each project the text matches BH12 and BH120 to BH129, 11 of its 200 holes, which makes 550
// over the 50 projects.
void BM_BuildTreeSearching(benchmark::State& state) { build(state, QStringLiteral("bh12")); }
BENCHMARK(BM_BuildTreeSearching)->Unit(benchmark::kMillisecond);

} // namespace
