/*
 * Checks how stored settings become a sheet layout and how its numbers are written. Settings fall
 * back to defaults field by field, and the layout built from them and the sticks gives the plot,
 * the automatic margins and whether anything clips. Where it clips, fitted() gives settings that
 * are fed into a new layout to show that they hold the same sticks. Last come the rounding of
 * scales and the text of labels.
 */
#include "app/log/sections/quick/quick_section_label.h"
#include "app/log/sections/quick/quick_section_layout.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// Plot sizes are in points; dividing by this gives millimetres.
constexpr double mm = QuickSectionLayout::pointsPerMm;

SectionStick stick(double chainage, double collar, double base, std::optional<QString> pattern = std::nullopt)
{
    return SectionStick{.uuid = "h", .identifier = "BH", .chainage = chainage, .offset = 0, .path = {},
                        .collarRl = collar, .baseRl = base,
                        .strata = {{.uuid = "s", .topRl = collar, .baseRl = base, .graphicPattern = pattern}},
                        .waterRls = {}, .hasGroundLevel = true};
}

} // namespace

TEST(QuickSectionSettingsTest, DefaultsAndValidity)
{
    // Each field is judged alone. Scales of 1 and 1000000 are still accepted, while 0.5, 1000001,
    // a number held as text and a lower-case paper name give the default of that field only.
    struct Case {
        Json map;
        QString paper;
        double horizontal;
        double vertical;
    } cases[]{
        {Json::object(), "A3", 500, 100},
        {{{"horizontal_scale", 1000000}, {"vertical_scale", 1}}, "A3", 1000000, 1},
        {{{"horizontal_scale", 1000001}, {"vertical_scale", 0.5}}, "A3", 500, 100},
        {{{"horizontal_scale", "250"}, {"vertical_scale", -5}, {"paper", "a4"}}, "A3", 500, 100},
        {{{"paper", "A4"}, {"horizontal_scale", 250.5}}, "A4", 250.5, 100},
    };
    for (const Case& c : cases) {
        const QuickSectionSettings settings(c.map);
        EXPECT_EQ(settings.paper(), c.paper) << c.map.dump();
        EXPECT_EQ(settings.horizontal(), c.horizontal) << c.map.dump();
        EXPECT_EQ(settings.vertical(), c.vertical) << c.map.dump();
    }
    const QuickSectionSettings empty(Json::object());
    EXPECT_TRUE(empty.grid());
    EXPECT_TRUE(empty.water());
    EXPECT_FALSE(empty.start());
    EXPECT_FALSE(empty.selectedOnly());
    // A value of the wrong type, such as "no" for water, leaves the default. A start of 0 counts
    // as set, while a null top counts as absent.
    const QuickSectionSettings set(Json{{"grid", false}, {"water", "no"}, {"start", 0}, {"top", nullptr},
                                        {"notes", "Note"}, {"selection", "selected"}});
    EXPECT_FALSE(set.grid());
    EXPECT_TRUE(set.water());
    EXPECT_EQ(set.start(), 0);
    EXPECT_FALSE(set.top());
    EXPECT_EQ(set.notes(), "Note");
    EXPECT_TRUE(set.selectedOnly());
}

TEST(QuickSectionLayoutTest, BandsPlotAndFitting)
{
    EXPECT_EQ(QuickSectionLayout::bandMm(9), 58);
    EXPECT_EQ(QuickSectionLayout::bandMm(12), 61);
    EXPECT_EQ(QuickSectionLayout::bandMm(15), 68.5);
    const QuickSectionLayout a3(QuickSectionSettings(Json::object()), {}, 9);
    // A3 is 420 x 297 mm and A4 297 x 210 mm, so both papers leave 44 mm of width and 92 mm of
    // height outside the plot.
    EXPECT_NEAR(a3.plot().width() / mm, 376, 1e-9);
    EXPECT_NEAR(a3.plot().height() / mm, 205, 1e-9);
    const QuickSectionLayout a4(QuickSectionSettings(Json{{"paper", "A4"}}), {}, 0);
    EXPECT_NEAR(a4.plot().width() / mm, 253, 1e-9);
    EXPECT_NEAR(a4.plot().height() / mm, 118, 1e-9);
    // No sticks: automatic margins from chainage 0 and RL 10, nothing clips or fits.
    EXPECT_DOUBLE_EQ(a3.start(), -4);
    // At the default scales the margins are 4 m / 500 = 8 mm on the left and 0.7 m / 100 = 7 mm at
    // the top.
    EXPECT_DOUBLE_EQ(a3.top(), 10.7);
    EXPECT_FALSE(a3.clips());
    EXPECT_EQ(a3.fitted(), Json::object());

    const Json map{{"paper", "A3"}, {"notes", "kept"}};
    // At 1:500 the 300 m between the holes needs 600 mm, more than the 376 mm of the plot.
    const QuickSectionLayout wide(QuickSectionSettings(map), {stick(0, 52, 40, "clay"), stick(300, 45, 20, "sand")}, 0);
    EXPECT_TRUE(wide.clips());
    const Json fitted = wide.fitted();
    EXPECT_EQ(fitted["horizontal_scale"], 1000);
    EXPECT_EQ(fitted["vertical_scale"], 200);
    // The start stays automatic, so the next layout works it out again for the new scale.
    EXPECT_TRUE(fitted["start"].is_null());
    EXPECT_EQ(fitted["notes"], "kept");
    EXPECT_FALSE(QuickSectionLayout(QuickSectionSettings(fitted), {stick(0, 52, 40), stick(300, 45, 20)}, 0).clips());
    // Both holes stand at one chainage, so there is no width to fit and the scale drops to 1, the
    // lowest that settings accept.
    const QuickSectionLayout together(QuickSectionSettings(map), {stick(5, 10, 0), stick(5, 9, 1)}, 0);
    EXPECT_EQ(together.fitted()["horizontal_scale"], 1);
}

TEST(QuickSectionLayoutTest, ClipsAtFivePointsInsideNotSeven)
{
    // At 1:500 a point is 500 / 2834.6 m; the collar sits that many points right of the edge.
    const double metresPerPoint = 500 / QuickSectionLayout::pointsPerMetre;
    for (const auto& [inside, clips] : {std::pair{5.0, true}, std::pair{7.0, false}}) {
        // With the top at RL 20 and 1:100 the stick lies 50 to 100 mm below the upper edge, so
        // only the left edge decides.
        const QuickSectionLayout layout(QuickSectionSettings(Json{{"start", 0}, {"top", 20}}),
                                        {stick(inside * metresPerPoint, 15, 10)}, 0);
        EXPECT_NEAR(layout.point(inside * metresPerPoint, 15).x() - layout.plot().left(), inside, 1e-9);
        EXPECT_EQ(layout.clips(), clips) << inside;
    }
}

TEST(QuickSectionLayoutTest, NiceNumbersAndLabels)
{
    // Scales round up and round ones stay. 833.3 is 300 m over 360 mm and 167.5 is 32 m over 191
    // mm, the two fits of the test above.
    for (const auto& [x, nice] : {std::pair{833.3, 1000.0}, {167.5, 200.0}, {9.0, 10.0}, {1.0, 1.0}, {0.18, 0.2},
                                  {1000.0, 1000.0}, {2.2, 2.5}})
        EXPECT_NEAR(QuickSectionLayout::nice(x), nice, 1e-9) << x;
    // Two decimals at most, with trailing zeros dropped after the point only: 100 keeps its zeros.
    // A small negative number keeps its sign as "-0".
    for (const auto& [x, text] : std::vector<std::pair<double, QString>>{
             {12.5, "12.5"}, {100, "100"}, {0.05, "0.05"}, {1234.567, "1234.57"}, {-0.004, "-0"}, {10, "10"}, {0, "0"}})
        EXPECT_EQ(quickSectionLabel(x), text) << x;
}
