// Defect spacing bands: by core run or in fixed bands, spacings and frequency, core loss,
// zones, excluded types, and depths that are no finite numbers.
#include "app/log/fracture_spacing/fracture_spacing.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using drelk::FractureSpacing;
using kit::Json;

namespace {

const QSet<QString> breaks{"handling_break", "drilling_break"};

// Leaves the key out when no type is given, so an untyped defect has no defect_type at all instead
// of a null one.
Json defect(double depth, const char* type = nullptr)
{
    Json d{{"depth", depth}};
    if (type)
        d["defect_type"] = type;
    return d;
}
Json zone(double depth, double end, const char* type)
{
    return {{"depth", depth}, {"end_depth", end}, {"defect_type", type}};
}
// Takes Json, not double, so that a test can pass depths as text, null or infinity.
Json run(Json top, Json bottom)
{
    return {{"top_depth", top}, {"bottom_depth", bottom}};
}

// get<double> throws on a JSON text, so comparing these extents also proves that depths given as
// text come out as numbers.
std::vector<std::pair<double, double>> extents(const std::vector<Json>& records)
{
    std::vector<std::pair<double, double>> out;
    for (const Json& r : records)
        out.emplace_back(r["top_depth"].get<double>(), r["bottom_depth"].get<double>());
    return out;
}

} // namespace

TEST(FractureSpacing, BandsByRunOrFixedLength)
{
    const std::vector<Json> defects{defect(2.3), defect(3.1, "joint"), defect(4.0)};
    // Fixed 1 m bands over 2.3 to 4.0 m; runs that give no length change nothing.
    for (const auto& runs : {std::vector<Json>{}, std::vector<Json>{run(3, 3), run(5, 2), run(nullptr, 4)}}) {
        const auto records = FractureSpacing::bands(runs, defects, breaks, 1);
        // The shallowest fracture at 2.3 rounds down to a first top of 2. A band holds its top but
        // not its bottom, so the fracture at 4.0 needs a further band from 4 to 5.
        EXPECT_EQ(extents(records), (std::vector<std::pair<double, double>>{{2, 3}, {3, 4}, {4, 5}}));
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[2]["fracture_frequency"], 1.0); // the fracture at exactly 4.0 m
    }
    // Runs give the bands, sorted by top, overlapping ones kept; depths as texts read.
    const auto byRun = FractureSpacing::bands({run(3, "4.5"), run("1.5", 3), run(2, 3.5)}, defects, breaks, 1);
    EXPECT_EQ(extents(byRun), (std::vector<std::pair<double, double>>{{1.5, 3}, {2, 3.5}, {3, 4.5}}));

    // 0.5 m bands keep clean boundaries however many are made.
    std::vector<Json> many;
    for (int i = 0; i <= 400; ++i)
        many.push_back(defect(i * 0.37));
    const auto half = FractureSpacing::bands({}, many, breaks, 0.5);
    // The last fracture is at 400 * 0.37 = 148 m, with 148 / 0.5 = 296 bands above it. It sits on
    // a boundary and so opens one more, 148 to 148.5.
    ASSERT_EQ(half.size(), 297u);
    for (size_t i = 0; i < half.size(); ++i) {
        EXPECT_EQ(half[i]["top_depth"].get<double>(), double(i) * 0.5);
        EXPECT_EQ(half[i]["bottom_depth"].get<double>(), double(i + 1) * 0.5);
    }

    EXPECT_TRUE(FractureSpacing::bands({}, {}, breaks, 1).empty());
    EXPECT_TRUE(FractureSpacing::bands({}, {{{"defect_type", "joint"}}}, breaks, 1).empty());
}

TEST(FractureSpacing, SpacingsFrequencyAndRemarks)
{
    struct Case {
        const char* name;
        std::vector<Json> defects;
        long long closest, widest, average;
        double frequency;
        std::optional<std::string> remarks;
    };
    // The average is the counted length over the number of fractures, not the mean gap: fractures
    // at 0.2, 0.5 and 0.9 m have gaps of 300 and 400 mm, but 1000 / 3 gives 333. Core loss
    // shortens the counted length yet not the gaps: with 0.2 m lost, 800 / 4 gives 200 and 4 / 0.8
    // gives 5 per metre, while the gap from 0.3 to 0.7 stays 400. Two fractures at one depth give
    // 1 mm instead of 0, and with fewer than two the spacings fall back to the band length.
    const std::vector<Case> cases{
        {"three fractures", {defect(0.9), defect(0.2, "joint"), defect(0.5)}, 300, 400, 333, 3.0, std::nullopt},
        {"one fracture", {defect(0.5)}, 1000, 1000, 1000, 1.0, std::nullopt},
        {"none", {}, 1000, 1000, 1000, 0.0, "No natural defects; spacing at least 1000 mm."},
        {"core loss",
            {defect(0.1), defect(0.3), defect(0.7), defect(0.9), zone(0.4, 0.6, "core_loss")}, 200, 400, 200, 5.0,
            "Core loss 0.20 m not counted."},
        {"two at one depth", {defect(0.3), defect(0.3), defect(0.8)}, 1, 500, 333, 3.0, std::nullopt},
        {"at the bottom", {defect(0.5), defect(1.0)}, 1000, 1000, 1000, 1.0, std::nullopt},
        {"excluded and untyped",
            {defect(0.2, "handling_break"), defect(0.4, "drilling_break"), {{"depth", 0.6}}}, 1000, 1000, 1000, 1.0,
            std::nullopt},
        {"crushed zone", {defect(0.5), zone(0.70, 0.85, "crushed_zone")}, 1000, 1000, 1000, 1.0,
            "Fragmented 0.70–0.85 m (crushed zone)."},
        {"zone without fractures", {zone(0.2, 0.3, "extremely_weathered_zone"), zone(0.6, 0.65, "fracture_zone")},
            1000, 1000, 1000, 0.0,
            "No natural defects; spacing at least 1000 mm. Fragmented 0.20–0.30 m (extremely weathered zone). "
            "Fragmented 0.60–0.65 m (fracture zone)."},
    };
    for (const Case& c : cases) {
        const auto records = FractureSpacing::bands({run(0, 1)}, c.defects, breaks, 1);
        ASSERT_EQ(records.size(), 1u) << c.name;
        const Json& r = records[0];
        EXPECT_EQ(r["spacing_min_mm"], c.closest) << c.name;
        EXPECT_EQ(r["spacing_max_mm"], c.widest) << c.name;
        EXPECT_EQ(r["spacing_avg_mm"], c.average) << c.name;
        EXPECT_EQ(r["fracture_frequency"], c.frequency) << c.name;
        EXPECT_EQ(r["source"], "defects");
        // A band with nothing to remark lacks the key altogether, instead of holding an empty
        // text.
        if (c.remarks)
            EXPECT_EQ(r["remarks"], *c.remarks) << c.name;
        else
            EXPECT_FALSE(r.contains("remarks")) << c.name << ": " << r.dump();
    }
    const auto record = FractureSpacing::bands({run(0, 1)}, {defect(0.5)}, breaks, 1)[0];
    std::vector<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it)
        keys.push_back(it.key());
    // Compared in iteration order, which the JSON type must keep as inserted; sorted keys would
    // put bottom_depth first.
    EXPECT_EQ(keys, (std::vector<std::string>{"top_depth", "bottom_depth", "spacing_min_mm", "spacing_max_mm",
                        "spacing_avg_mm", "fracture_frequency", "source"}));
}

TEST(FractureSpacing, ZonesAndCoreLossAcrossBands)
{
    // The crushed zone is told in each band it touches, the one starting at its end too.
    const auto records = FractureSpacing::bands({run(0, 0.7), run(0.7, 0.85), run(0.85, 1.2), run(1.2, 2)},
        {zone(0.70, 0.85, "crushed_zone"), defect(1.0)}, breaks, 1);
    ASSERT_EQ(records.size(), 4u);
    // This band ends at 0.70, where the zone starts, and must not report it. Other remarks are
    // allowed, and the key is tested first because a const JSON object must not be indexed by a
    // missing key.
    EXPECT_FALSE(records[0].contains("remarks") && records[0]["remarks"].get<std::string>().find("Fragmented") != std::string::npos);
    for (size_t i : {1u, 2u})
        EXPECT_NE(records[i]["remarks"].get<std::string>().find("Fragmented 0.70–0.85 m (crushed zone)."), std::string::npos)
            << records[i].dump();
    EXPECT_EQ(records[3]["remarks"], "No natural defects; spacing at least 800 mm.");

    // Core loss over a whole band gives no record for it.
    const auto lost = FractureSpacing::bands({run(0, 1), run(1, 2)}, {zone(0.9, 2.0, "core_loss")}, breaks, 1);
    // The loss from 0.9 to 2.0 m covers the second run, which is dropped; in the first it takes
    // 0.1 m and leaves 900 mm.
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0]["remarks"], "No natural defects; spacing at least 900 mm. Core loss 0.10 m not counted.");
}

TEST(FractureSpacing, DepthsThatAreNoFiniteNumbersAreSkipped)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The finite 0.25 m keeps a band in the result. The text Infinity must be refused too,
    // although texts are otherwise read as depths.
    const std::vector<Json> defects{defect(inf), defect(-inf), defect(nan), {{"depth", "Infinity"}}, defect(0.25),
        {{"depth", 0.4}, {"end_depth", inf}}};
    // Neither run has two finite ends, so the fixed 0.5 m bands apply.
    const auto records = FractureSpacing::bands({run(0, inf), run(nan, 1)}, defects, breaks, 0.5);
    EXPECT_EQ(extents(records), (std::vector<std::pair<double, double>>{{0, 0.5}}));
    // 1e-5 is finite and positive but still refused: bands that thin would number 25,000 in the
    // first 0.25 m alone.
    for (const double band : {0.0, -1.0, nan, inf, 1e-5})
        EXPECT_TRUE(FractureSpacing::bands({}, defects, breaks, band).empty()) << band;
}
