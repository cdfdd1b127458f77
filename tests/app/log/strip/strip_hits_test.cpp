// Hit tests and boundary drags on the strip's geometry.
#include "app/log/strip/strip_geometry.h"
#include "app/log/strip/strip_layout.h"
#include "core/src/json_values.h"
#include "strip_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace drelk::test {
namespace {

using kit::Json;
using kit::parseJson;

constexpr double W = 700;
// Has to match the default scale of yOf, which the cases call without one.
constexpr double scale = 80;

double mid(QStringView key)
{
    return (StripLayout::soil().x(key, W) + StripLayout::soil().right(key, W)) / 2;
}

class StripHits : public ::testing::Test {
protected:
    // Declared before painter because members are built in this order and painter reads it. The
    // tables hold the awkward cases: a sample without uuid, a method of zero length, two methods
    // starting at 1 m, and consistency bands listed deepest first.
    const Json records = parseJson(R"({
        "strata":[{"uuid":"s1","top_depth":0,"bottom_depth":1.2},{"uuid":"s2","top_depth":1.2,"bottom_depth":3.0}],
        "samples":[{"uuid":"p1","top_depth":3.5},{"uuid":"p2","top_depth":3.7},{"top_depth":3.9}],
        "tests":[{"uuid":"t1","depth":3.7}],
        "boring_methods":[{"uuid":"bm1","top_depth":0,"bottom_depth":1},{"uuid":"bm3","top_depth":1,"bottom_depth":1.5},
                          {"uuid":"bm2","top_depth":1,"bottom_depth":2},{"uuid":"bm0","top_depth":3,"bottom_depth":3}],
        "moisture_bands":[{"uuid":"m1","top_depth":0,"bottom_depth":2}],
        "consistency_bands":[{"uuid":"c2","top_depth":0.5,"bottom_depth":1.03},{"uuid":"c1","top_depth":0,"bottom_depth":1.0}]
    })");
    const StripPainter painter{StripData::fromRecords(records, 4.0, std::nullopt, nullptr), testColours(), scale};
};

TEST_F(StripHits, DepthsAndColumns)
{
    // Above the zero rule at 34 the depth is held at 0, and below the log at its 4 m. Columns own
    // their left edge but not the right, so W itself is outside.
    EXPECT_EQ(painter.depthAt(10), 0);
    EXPECT_EQ(painter.depthAt(yOf(2.5)), 2.5);
    EXPECT_EQ(painter.depthAt(yOf(4) + 15), 4.0);
    const double graphic = StripLayout::soil().x(u"graphic", W);
    EXPECT_EQ(painter.columnAt(graphic, W), "graphic");
    EXPECT_EQ(painter.columnAt(graphic - 0.01, W), "depth");
    EXPECT_EQ(painter.columnAt(0, W), "method");
    EXPECT_EQ(painter.columnAt(W - 0.01, W), "consistency");
    EXPECT_EQ(painter.columnAt(W, W), std::nullopt);
    EXPECT_EQ(painter.columnAt(-1, W), std::nullopt);
}

TEST_F(StripHits, Records)
{
    struct Case {
        const char* what;
        QPointF point;
        std::optional<StripRecordHit> hit;
    };
    const auto hit = [](const char* table, const char* uuid) {
        return std::optional<StripRecordHit>(StripRecordHit{table, uuid});
    };
    const double samples = mid(u"samples");
    // Point records are hit within less than 8 pixels. In the "nearest wins" case the point is 8.5
    // pixels below p1 and 7.5 above p2, so p2 is in reach and p1 is not. Intervals include their
    // base: at 1.2 m both strata hold the depth and the first listed is returned.
    const Case cases[] = {
        {"point record 8 px away", {samples, yOf(3.5) + 8}, std::nullopt},
        {"point record 7.9 px away", {samples, yOf(3.5) + 7.9}, hit("samples", "p1")},
        {"point record above", {samples, yOf(3.5) - 7.9}, hit("samples", "p1")},
        {"sample beats an equally near test", {samples, yOf(3.7) + 3}, hit("samples", "p2")},
        {"nearest wins", {samples, yOf(3.6) + 0.5}, hit("samples", "p2")},
        {"record without uuid", {samples, yOf(3.9) + 1}, std::nullopt},
        {"depth column finds the stratum", {mid(u"depth"), yOf(0.5)}, hit("strata", "s1")},
        {"first interval holding the depth", {mid(u"description"), yOf(1.2)}, hit("strata", "s1")},
        {"second stratum", {mid(u"class"), yOf(2.9)}, hit("strata", "s2")},
        {"near a stratum below the log", {mid(u"graphic"), yOf(3.05)}, hit("strata", "s2")},
        {"moisture column with bands", {mid(u"moisture"), yOf(1.5)}, hit("moisture_bands", "m1")},
        {"zero-length interval by nearness", {mid(u"method"), yOf(3) + 7}, hit("boring_methods", "bm0")},
        {"zero-length interval further off", {mid(u"method"), yOf(3) + 9}, std::nullopt},
        {"outside the width", {W + 1, yOf(0.5)}, std::nullopt},
        {"water column without records", {mid(u"water"), yOf(0.5)}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(painter.hitRecord(c.point, W), c.hit) << c.what;

    // Unlike in hitRecord, a shared boundary belongs to the stratum below it: 1.2 m gives s2 here.
    // A point in the title row or below the deepest stratum, as in the last two checks, gives
    // nothing.
    EXPECT_EQ(painter.hitStratum({10, yOf(1.2)}), "s2");
    EXPECT_EQ(painter.hitStratum({10, yOf(0)}), "s1");
    EXPECT_EQ(painter.hitStratum({10, 20}), std::nullopt);
    EXPECT_EQ(painter.hitStratum({10, yOf(3.5)}), std::nullopt);
}

TEST_F(StripHits, Boundaries)
{
    struct Case {
        const char* what;
        QPointF point;
        std::optional<StripBoundary> boundary;
    };
    const auto boundary = [](const char* table, const char* upper, std::optional<QString> lower, double depth,
                             double lowest, double highest) {
        return std::optional<StripBoundary>(StripBoundary{table, upper, lower, depth, lowest, highest});
    };
    const double description = mid(u"description");
    // The reach is 5 pixels, inclusive. A boundary may move to 1 cm from the far end of the
    // records beside it: s1 from 0 and s2 to 3.0 give 0.01 to 2.99. Without a record starting
    // there, the log's depth of 4.0 is the limit. In the consistency case the point lies 1.5
    // pixels from 1.0 and 0.9 from 1.03, yet c1 is chosen, as its top is the shallower.
    const Case cases[] = {
        {"base 5 px away", {description, yOf(1.2) + 5}, boundary("strata", "s1", "s2", 1.2, 0.01, 2.99)},
        {"base 5 px above", {description, yOf(1.2) - 5}, boundary("strata", "s1", "s2", 1.2, 0.01, 2.99)},
        {"base 5.1 px away", {description, yOf(1.2) + 5.1}, std::nullopt},
        {"deepest base", {description, yOf(3.0)}, boundary("strata", "s2", std::nullopt, 3.0, 1.21, 4.0)},
        {"first of two records starting there", {mid(u"method"), yOf(1) + 1},
         boundary("boring_methods", "bm1", "bm3", 1.0, 0.01, 1.49)},
        {"shallower top of two near bases", {mid(u"consistency"), yOf(1.0) + 1.5},
         boundary("consistency_bands", "c1", std::nullopt, 1.0, 0.01, 4.0)},
        {"samples have no boundaries", {mid(u"samples"), yOf(3.5)}, std::nullopt},
        {"water has no boundaries", {mid(u"water"), yOf(1.2)}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(painter.boundaryAt(c.point, W), c.boundary) << c.what;
}

TEST(StripBoundaryLand, OnTheNearestFiveCentimetresWithinItsLimits)
{
    // The step is taken first and the limits after: 1.234 / 0.05 is 24.68, so 25 steps, 1.25; 3.5
    // is a whole step but is cut back to 2.99, which need not be one.
    const StripBoundary b{"strata", "s1", "s2", 1.2, 0.01, 2.99};
    EXPECT_EQ(b.land(1.234), 1.25);
    EXPECT_EQ(b.land(1.224), 1.2);
    EXPECT_EQ(b.land(3.5), 2.99);
    EXPECT_EQ(b.land(-1), 0.01);
    EXPECT_EQ(b.land(0.04), 0.05);
    EXPECT_EQ(b.land(1.225), 1.25); // halves away from zero
    // Limits that leave no room: the boundary stays where it is.
    const StripBoundary thin{"strata", "a", "b", 1.0, 0.996, 0.99};
    // The lowest limit, 0.996, is above the highest, 0.99, so no depth fits and both directions
    // return the boundary's own 1.0.
    EXPECT_EQ(thin.land(0.5), 1.0);
    EXPECT_EQ(thin.land(2.0), 1.0);
}

} // namespace
} // namespace drelk::test
