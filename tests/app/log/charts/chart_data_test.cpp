/*
 * Checks the step from hole records and laboratory samples to chart points, and from points to
 * sieve envelopes and histogram bins. Each test builds small ChartHole or ChartLabSample values
 * from JSON, passes them to chartPoints with a kind and a grouping, and compares the resulting
 * coordinates, group, series and label. The laboratory samples find their hole by location uuid,
 * so the ids in both inputs must agree. The last tests call the envelope and histogram functions
 * directly on points made by hand.
 */
#include "app/log/charts/chart_data.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace drelk;
using kit::Json;
using kit::parseJson;

namespace {

// The default options hold no unit weight, and without a trajectory the hole is taken as vertical.
// Tests that need either set it afterwards.
ChartHole hole(const QString& identifier, std::optional<double> ground, const char* records,
               const QString& uuid = "h1")
{
    return ChartHole{.uuid = uuid, .identifier = identifier, .groundLevel = ground, .records = parseJson(records),
                     .logOptions = LogOptions(), .trajectory = std::nullopt};
}

ChartLabSample sample(const char* json)
{
    return ChartLabSample::fromJson(parseJson(json));
}

const char* const sptAt1_5 = R"({"tests":[{"test_type":"SPT","depth":1.5,"result_value":12}]})";

} // namespace

TEST(ChartKinds, OrderNamesAndTextForms)
{
    ASSERT_EQ(allChartKinds().size(), 11u);
    EXPECT_EQ(allChartKinds().front(), ChartKind::sptDepth);
    EXPECT_EQ(allChartKinds().back(), ChartKind::psd);
    EXPECT_EQ(chartKindInfo(ChartKind::n160Depth).label, "SPT (N1)60 vs depth");
    EXPECT_EQ(chartKindInfo(ChartKind::indexDepth).axisTitle, "Moisture content, PL, LL (%)");
    EXPECT_EQ(toString(ChartKind::psd), "ChartKind.psd");
    EXPECT_EQ(toString(ChartAxis::rl), "ChartAxis.rl");
    EXPECT_EQ(toString(ChartGrouping::unit), "ChartGrouping.unit");
    // Counts the kinds marked as using laboratory samples, so a new kind with a wrong mark shows
    // up here.
    int lab = 0;
    for (const ChartKind kind : allChartKinds())
        lab += chartKindInfo(kind).usesLab ? 1 : 0;
    EXPECT_EQ(lab, 4);
}

TEST(ChartPoints, SptOnEachKind)
{
    // An empty expected means that the kind must give no point at all for this hole.
    struct Case {
        ChartKind kind;
        std::optional<double> ground;
        std::optional<ChartPoint> expected;
    };
    // The level is ground minus depth, 20 - 1.5 = 18.5, and without a ground level there is no
    // point. A histogram needs only the value, so y is 0. The label shows the depth in each case.
    const Case cases[] = {
        {ChartKind::sptDepth, std::nullopt, ChartPoint{12, 1.5, "BH01", 0, "BH01 1.50 m"}},
        {ChartKind::sptRl, 20.0, ChartPoint{12, 18.5, "BH01", 0, "BH01 1.50 m"}},
        {ChartKind::sptRl, std::nullopt, std::nullopt},
        {ChartKind::sptHistogram, std::nullopt, ChartPoint{12, 0, "BH01", 0, "BH01 1.50 m"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.kind).toStdString());
        const auto points = chartPoints(c.kind, {hole("BH01", c.ground, sptAt1_5)}, ChartGrouping::hole, {});
        if (!c.expected) {
            EXPECT_TRUE(points.empty());
            continue;
        }
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0], *c.expected);
    }
}

TEST(ChartPoints, SkipsRefusalsOtherTestsAndUnworkableN160)
{
    // Only the SPT at 4 m is left for the SPT chart: the first one stops at 100 mm in its last
    // increment and so gives no N value, and the DCP is another type. For IS50, numeric strings
    // are accepted, the type in lower case is not, and the last record has no result.
    const char* records = R"({"tests":[
        {"test_type":"SPT","depth":3,"result_data":{"blows":[10,25,30],"penetrations_mm":[150,150,100]}},
        {"test_type":"DCP","depth":1,"result_value":5},
        {"test_type":"SPT","depth":4,"result_value":20},
        {"test_type":"IS50","depth":"2.5","result_value":"1.8"},
        {"test_type":"is50","depth":3,"result_value":2},
        {"test_type":"IS50","depth":3}]})";
    const auto spt = chartPoints(ChartKind::sptDepth, {hole("BH02", {}, records)}, ChartGrouping::hole, {});
    ASSERT_EQ(spt.size(), 1u);
    EXPECT_EQ(spt[0].y, 4);
    // No unit weights: (N1)60 cannot be worked out.
    EXPECT_TRUE(chartPoints(ChartKind::n160Depth, {hole("BH02", {}, records)}, ChartGrouping::hole, {}).empty());
    ChartHole weighed = hole("BH02", {}, records);
    weighed.logOptions = LogOptions(parseJson(R"({"unit_weight_kn_m3":18})"));
    // With a unit weight the test at 4 m can be corrected. The refusal at 3 m still gives no
    // point, so the count is one and not two.
    EXPECT_EQ(chartPoints(ChartKind::n160Depth, {weighed}, ChartGrouping::hole, {}).size(), 1u);

    const auto is50 = chartPoints(ChartKind::is50Depth, {hole("BH02", {}, records)}, ChartGrouping::hole, {});
    ASSERT_EQ(is50.size(), 1u);
    EXPECT_EQ(is50[0], (ChartPoint{1.8, 2.5, "BH02", 0, "BH02 2.50 m"}));
}

TEST(ChartPoints, RlOfAnInclinedHoleFollowsTheVerticalDepth)
{
    ChartHole inclined = hole("BH03", 20.0, R"({"tests":[{"test_type":"SPT","depth":10,"result_value":8}]})");
    // A plunge of 60 degrees turns 10 m along the hole into 10 * sin(60°) = 8.66 m of vertical
    // depth.
    inclined.trajectory = HoleTrajectory::of(parseJson(R"({"borehole_data":{"plunge_deg":60,"azimuth_deg":90}})"));
    ASSERT_TRUE(inclined.trajectory);
    const auto points = chartPoints(ChartKind::sptRl, {inclined}, ChartGrouping::hole, {});
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].y, 20.0 - 10 * std::sin(M_PI / 3), 1e-9); // RL 11.34
    // The depth chart keeps the depth measured along the hole; the inclination matters only for
    // the level.
    EXPECT_EQ(chartPoints(ChartKind::sptDepth, {inclined}, ChartGrouping::hole, {})[0].y, 10);
}

TEST(ChartPoints, UnitGroupsByStratumAtDepth)
{
    // A depth on a boundary belongs to the stratum that starts there: 2 m is Alluvium, not Fill.
    // The stratum with the unreadable top "x" is passed over. Blank and null units, and a depth
    // below the last stratum, go to "No unit", so these points are kept.
    const char* strata = R"({"strata":[
        {"top_depth":0,"bottom_depth":2,"geology_unit":" Fill "},
        {"top_depth":"x","bottom_depth":3,"geology_unit":"Bad"},
        {"top_depth":2,"bottom_depth":5,"geology_unit":"Alluvium"},
        {"top_depth":5,"bottom_depth":6,"geology_unit":"  "},
        {"top_depth":6,"bottom_depth":7,"geology_unit":null}],
      "tests":[
        {"test_type":"SPT","depth":1,"result_value":5},
        {"test_type":"SPT","depth":2,"result_value":6},
        {"test_type":"SPT","depth":5.5,"result_value":7},
        {"test_type":"SPT","depth":6.5,"result_value":8},
        {"test_type":"SPT","depth":8,"result_value":9}]})";
    QStringList groups;
    for (const ChartPoint& p : chartPoints(ChartKind::sptDepth, {hole("BH04", {}, strata)}, ChartGrouping::unit, {}))
        groups << p.group;
    EXPECT_EQ(groups, (QStringList{"Fill", "Alluvium", "No unit", "No unit", "No unit"}));
}

TEST(ChartPoints, LaboratoryKinds)
{
    const std::vector<ChartHole> holes{hole("BH01", {}, "{}", "h1")};
    // The second sample has no liquid limit and no number, and the third belongs to a location
    // that is not among the holes.
    const std::vector<ChartLabSample> samples{
        sample(R"({"location_uuid":"h1","sample_number":"S1","top_depth":2,"values":
            {"liquid_limit_percent":45,"plastic_limit_percent":20,"moisture_content_percent":30,"ucs_mpa":1.2}})"),
        sample(R"({"location_uuid":"h1","top_depth":3,"values":{"plastic_limit_percent":22}})"),
        sample(R"({"location_uuid":"other","top_depth":1,"values":{"liquid_limit_percent":60,
            "plasticity_index_percent":30}})"),
    };
    const auto plasticity = chartPoints(ChartKind::plasticity, holes, ChartGrouping::hole, samples);
    ASSERT_EQ(plasticity.size(), 1u);
    // The plasticity index is worked out as 45 - 20 = 25. The third sample states its index
    // directly but has no matching hole, so it gives no point.
    EXPECT_EQ(plasticity[0], (ChartPoint{45, 25, "BH01", 0, "BH01 S1"}));

    const auto index = chartPoints(ChartKind::indexDepth, holes, ChartGrouping::hole, samples);
    // One point for each value present: three from the first sample and one from the second.
    // Series 0 is moisture content, 1 the plastic limit and 2 the liquid limit, and it stays tied
    // to the quantity, so a lone plastic limit is still series 1.
    ASSERT_EQ(index.size(), 4u);
    EXPECT_EQ(index[0], (ChartPoint{30, 2, "BH01", 0, "BH01 S1"}));
    EXPECT_EQ(index[1].series, 1);
    EXPECT_EQ(index[2], (ChartPoint{45, 2, "BH01", 2, "BH01 S1"}));
    EXPECT_EQ(index[3], (ChartPoint{22, 3, "BH01", 1, "BH01"}));

    const auto ucs = chartPoints(ChartKind::ucsHistogram, holes, ChartGrouping::hole, samples);
    ASSERT_EQ(ucs.size(), 1u);
    EXPECT_EQ(ucs[0].x, 1.2);
    EXPECT_EQ(ucs[0].y, 0);
    // Laboratory kinds read only samples, the others only records.
    EXPECT_TRUE(chartPoints(ChartKind::sptDepth, holes, ChartGrouping::hole, samples).empty());
}

TEST(ChartPoints, ParticleSizesSortedByLabelThenSize)
{
    // BH02 comes first in the input so that the sorting by label can be seen. Sizes are put in
    // ascending order within a label, which a curve drawn from point to point needs.
    const std::vector<ChartHole> holes{hole("BH02", {}, "{}", "h2"), hole("BH01", {}, "{}", "h1")};
    const std::vector<ChartLabSample> samples{
        sample(R"({"location_uuid":"h2","top_depth":1.5,"values":{"percent_passing_2_36_mm":80}})"),
        sample(R"({"location_uuid":"h1","sample_number":"S1","top_depth":2,"values":{"percent_passing_75_um":12,
            "percent_passing_2_36_mm":60,"percent_passing_total":100,"percent_passing_2_36_MM":1,
            "percent_passing_0_425_mm":35}})"),
    };
    const auto points = chartPoints(ChartKind::psd, holes, ChartGrouping::hole, samples);
    std::vector<std::pair<QString, double>> seen;
    for (const ChartPoint& p : points)
        seen.emplace_back(p.label, p.x);
    // Keys without a readable sieve size give no point. A sample without a number takes its depth
    // for the label, as in "BH02 1.50".
    EXPECT_EQ(seen, (std::vector<std::pair<QString, double>>{
                        {"BH01 S1", 0.075}, {"BH01 S1", 0.425}, {"BH01 S1", 2.36}, {"BH02 1.50", 2.36}}));
}

TEST(SieveSize, Keys)
{
    // An underscore between digits is the decimal point, and um is divided by 1000, so 75_um and
    // 0_075_mm are the same sieve. The whole key must match, in lower case, with nothing before or
    // after it.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"percent_passing_75_um", 0.075},   {"percent_passing_0_075_mm", 0.075}, {"percent_passing_2_36_mm", 2.36},
        {"percent_passing_63_mm", 63},      {"percent_passing_425_um", 0.425},   {"percent_passing_2_36_MM", {}},
        {"percent_passing_total", {}},      {"x_percent_passing_2_mm", {}},      {"percent_passing_2_mm_x", {}},
    };
    for (const auto& [key, size] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(sieveSize(key), size);
    }
}

TEST(ChartLabSample, FromJsonReadsLenientlyAndFailsOnWrongTypes)
{
    // The location id may be a number and a missing depth is 0. Among the values, the string "3"
    // is skipped and the order of the input is kept.
    const auto s = sample(R"({"location_uuid":7,"values":{"b":2,"a":"3","c":1.5}})");
    EXPECT_EQ(s.locationUuid, "7");
    EXPECT_EQ(s.fromDepth, 0);
    EXPECT_EQ(s.number, std::nullopt);
    EXPECT_EQ(s.values, (std::vector<std::pair<QString, double>>{{"b", 2}, {"c", 1.5}}));
    // Other fields are strict: a depth as a string, a number as the sample number or a list as the
    // values throws instead of being skipped.
    for (const char* bad : {R"({"top_depth":"1.0"})", R"({"sample_number":3})", R"({"values":[1]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(sample(bad), kit::JsonFormatError);
    }
}

TEST(PsdEnvelope, HighAndLowBySize)
{
    // A step holds the high, the low and the size, in ascending order of size. At 2.36 mm the two
    // curves give 55 and 40; a size with one point has the same value for both.
    const std::vector<ChartPoint> points{{2.36, 40, "a", 0, "A"}, {0.075, 10, "a", 0, "A"}, {2.36, 55, "b", 0, "B"}};
    EXPECT_EQ(psdEnvelope(points), (std::vector<EnvelopeStep>{{10, 10, 0.075}, {55, 40, 2.36}}));
}

TEST(Histogram, WidthsAndBins)
{
    const auto at = [](std::vector<double> xs) {
        std::vector<ChartPoint> points;
        for (const double x : xs)
            points.push_back({x, 0, "g", 0, "l"});
        return points;
    };
    // The width grows with the largest value: 37 gets 5, 12.5 gets 2 and 100 gets 10, which is no
    // more than ten bins up to that value. Zero and negative values fall back to 1, so the width
    // is not zero.
    const std::pair<double, double> widths[] = {{37, 5}, {100, 10}, {0.8, 0.1}, {12.5, 2}, {0, 1}, {-3, 1}};
    for (const auto& [m, width] : widths) {
        SCOPED_TRACE(m);
        EXPECT_DOUBLE_EQ(histogramWidth(ChartKind::is50Histogram, at({m / 2, m})), width);
    }
    // The SPT width is 5 even at 100, where IS50 above gets 10. Without points UCS still has a
    // usable width.
    EXPECT_EQ(histogramWidth(ChartKind::sptHistogram, at({100})), 5);
    EXPECT_EQ(histogramWidth(ChartKind::ucsHistogram, {}), 5);

    // A bin takes its start but not its end, so 5 is counted in 5 to 10, and 12 opens a bin that
    // reaches to 15.
    EXPECT_EQ(histogram(at({0, 4.9, 5, 12}), 5),
              (std::vector<HistogramBin>{{2, 0, 5}, {1, 5, 10}, {1, 10, 15}}));
    // Bins run on from 0 without gaps, so 35 is at index 7. The largest value lies on an edge and
    // needs one more bin, 40 to 45, which makes nine. The negative value adds no bin below 0.
    const auto edge = histogram(at({35, 40, -1}), 5);
    ASSERT_EQ(edge.size(), 9u);
    EXPECT_EQ(edge[7], (HistogramBin{1, 35, 40}));
    EXPECT_EQ(edge[8], (HistogramBin{1, 40, 45}));
    EXPECT_TRUE(histogram({}, 5).empty());
    // Edges by multiplication: 0.3 is the start of the fourth bin, not the end of the third.
    const auto fine = histogram(at({0.3}), 0.1);
    ASSERT_EQ(fine.size(), 4u);
    // In doubles, 0.3 / 0.1 comes out just under 3 and 3 * 0.1 just over 0.3. A plain rounding
    // down of the quotient would put the value into the third bin.
    EXPECT_EQ(fine[3].from, 3 * 0.1);
    EXPECT_EQ(fine[3].count, 1);
}
