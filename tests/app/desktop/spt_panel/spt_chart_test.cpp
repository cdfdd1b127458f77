// The SPT chart's gathering, scale and steps, geometry, picking and number formats.

#include "app/desktop/spt_panel/spt_chart.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using kit::Json;
using drelk::SptChart;

// Checks SptChart without a widget: records and the final depth of the hole go into gather(), and
// the scale, readings and water depths that come out are compared. Marker positions and picks also
// need a plot rectangle, which plot() derives from a width and a height. The number texts at the
// end are free functions and need no chart.
Json spt(double depth, int n, const char* uuid)
{
    return {{"uuid", uuid}, {"test_type", "SPT"}, {"depth", depth}, {"result_value", n}};
}

TEST(SptChart, ScaleAndStepFollowTheDeepestOfHoleAndTests)
{
    struct Case {
        double finalDepth;
        Json tests;
        double scale;
        double step;
    };
    // The scale leaves 5 % below the deepest test, so 9.0 gives 9.45 and outweighs the hole's 8.
    // Without tests the hole depth is used as it is, and a depth of 0 is raised to 1.
    const std::vector<Case> cases = {
        {8, Json::array({spt(1.5, 10, "a"), spt(9.0, 22, "b")}), 9.45, 1},
        {25, Json::array(), 25, 2},
        {40, Json::array(), 40, 5},
        {0, Json::array(), 1, 1},
    };
    for (const Case& c : cases) {
        const SptChart chart = SptChart::gather({{"tests", c.tests}}, c.finalDepth);
        EXPECT_NEAR(chart.scale, c.scale, 1e-9) << c.finalDepth;
        EXPECT_DOUBLE_EQ(chart.step(), c.step) << c.finalDepth;
    }
}

TEST(SptChart, ReadingsSortedWaterReadAndNAbove50OnTheRightEdge)
{
    // The "PP" test is left out, and so is water marked "not_encountered", although it has a
    // depth. A depth given as text counts if it is a number: "3.2" is read, "dry" is dropped.
    const Json records = {
        {"tests", Json::array({spt(6, 62, "deep"), spt(1.5, 12, "shallow"),
                               {{"test_type", "PP"}, {"depth", 2}}})},
        {"groundwater", Json::array({{{"depth", "3.2"}, {"observation_type", "strike"}},
                                     {{"depth", 1}, {"observation_type", "not_encountered"}},
                                     {{"depth", "dry"}}})},
    };
    const SptChart chart = SptChart::gather(records, 10);
    ASSERT_EQ(chart.readings.size(), 2u);
    EXPECT_EQ(chart.readings[0].uuid, "shallow");
    EXPECT_EQ(chart.waterDepths, std::vector<double>({3.2}));
    const QRectF plot = SptChart::plot(340, 400);
    // After sorting by depth, index 1 is the test at 6, whose 62 is held at the edge.
    EXPECT_DOUBLE_EQ(chart.marker(plot, chart.readings[1]).x(), plot.right());
}

TEST(SptChart, AClickPicksWithinLessThan18Pixels)
{
    const SptChart chart = SptChart::gather({{"tests", Json::array({spt(2, 20, "a")})}}, 10);
    const QRectF plot = SptChart::plot(340, 400);
    const QPointF at = chart.marker(plot, chart.readings[0]);
    // The result is an index into the readings, not a uuid.
    EXPECT_EQ(chart.pick(plot, at + QPointF(17, 0)), std::optional<size_t>(0));
    EXPECT_EQ(chart.pick(plot, at + QPointF(18, 0)), std::nullopt);
}

TEST(SptChart, FactorAndN60Texts)
{
    EXPECT_EQ(drelk::sptFactorText(60), "60");
    EXPECT_EQ(drelk::sptFactorText(1.05), "1.05");
    EXPECT_EQ(drelk::sptFactorText(1.2), "1.2");
    EXPECT_EQ(drelk::sptFactorText(0.75), "0.75");
    // Text that holds a number is formatted like one; other text gives "0".
    EXPECT_EQ(drelk::sptFactorText("3.5"), "3.5");
    EXPECT_EQ(drelk::sptFactorText("wet"), "0");
    EXPECT_EQ(drelk::n60Text(12), "12");
    EXPECT_EQ(drelk::n60Text(10.2), "10.2");
}

} // namespace
