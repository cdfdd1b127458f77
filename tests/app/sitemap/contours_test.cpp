// Contour intervals and levels, lines traced and joined through triangles, band
// polygons and band colours.
#include "app/sitemap/contours.h"

#include <gtest/gtest.h>

#include <cmath>

namespace drelk {
namespace {

TEST(Contours, NiceIntervalIsRound)
{
    const struct {
        double lowest, highest;
        int target;
        double expected;
    } cases[] {{100, 100, 8, 1}, {0, 10, 8, 2},  {0, 10, 12, 1},   {0, 3, 8, 0.5},
               {0, 0.3, 8, 0.05}, {10, 0, 8, 2}, {0, INFINITY, 8, 1}, {0, NAN, 8, 1}, {0, 2, 8, 0.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lowest << " to " << c.highest << " by " << c.target);
        EXPECT_DOUBLE_EQ(niceInterval(c.lowest, c.highest, c.target), c.expected);
    }
}

TEST(Contours, LevelsAreWholeMultiplesWithoutTails)
{
    const std::vector<double> tenths = contourLevels(0.05, 0.95, 0.1);
    ASSERT_EQ(tenths.size(), 9u);
    for (int k = 1; k <= 9; ++k)
        EXPECT_EQ(tenths[k - 1], k / 10.0) << k; // exactly the double of the decimal
    EXPECT_TRUE(contourLevels(0, 1000, 1).empty());
    const auto many = contourLevels(0, 500, 1);
    ASSERT_EQ(many.size(), 501u);
    EXPECT_EQ(many.front(), 0);
    EXPECT_EQ(many.back(), 500);
    EXPECT_EQ(contourLevels(-2.5, 2.5, 2), (std::vector<double> {-2, 0, 2}));
    for (const auto& [lowest, highest, interval] : std::vector<std::array<double, 3>> {
             {0, 10, 0}, {0, 10, -1}, {NAN, 10, 1}, {0, INFINITY, 1}, {0.2, 0.8, 1}})
        EXPECT_TRUE(contourLevels(lowest, highest, interval).empty()) << lowest << " " << highest << " " << interval;
}

Surface triangleOf(double a, double b, double c)
{
    return {.points = {QPointF(0, 0), QPointF(10, 0), QPointF(0, 10)}, .values = {a, b, c}, .triangles = {{0, 1, 2}}};
}

TEST(Contours, CornersAtTheLevelCountAsAbove)
{
    // One corner at the level: from that corner to the opposite edge.
    const auto through = traceContours(triangleOf(5, 0, 10), {5});
    ASSERT_EQ(through.size(), 1u);
    EXPECT_EQ(through[0].points, (std::vector<QPointF> {QPointF(0, 0), QPointF(5, 5)}));

    // Two corners at the level: the edge between them for the triangle below it, nothing
    // for the one above.
    Surface pair {.points = {QPointF(0, 0), QPointF(10, 0), QPointF(5, -5), QPointF(5, 5)},
                  .values = {5, 5, 0, 10},
                  .triangles = {{0, 1, 2}, {0, 1, 3}}};
    const auto edge = traceContours(pair, {5});
    ASSERT_EQ(edge.size(), 1u);
    EXPECT_EQ(edge[0].points, (std::vector<QPointF> {QPointF(10, 0), QPointF(0, 0)}));
}

// A square pyramid: four triangles round a peak of 10 at the centre, corners at 0.
Surface pyramid()
{
    return {.points = {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10), QPointF(5, 5)},
            .values = {0, 0, 0, 0, 10},
            .triangles = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}};
}

TEST(Contours, ThePeakGivesOneClosedLine)
{
    const auto lines = traceContours(pyramid(), {5, 2.5});
    ASSERT_EQ(lines.size(), 2u);
    for (const ContourLine& line : lines) {
        SCOPED_TRACE(line.level);
        ASSERT_EQ(line.points.size(), 5u);
        EXPECT_EQ(line.points.front(), line.points.back());
        for (const QPointF& p : line.points) // on the square of half-width 5 × (1 − level / 10)
            EXPECT_NEAR(std::max(std::abs(p.x() - 5), std::abs(p.y() - 5)), 5 * (1 - line.level / 10), 1e-9);
    }
    EXPECT_EQ(lines[0].level, 5);
    EXPECT_EQ(lines[1].level, 2.5);
}

TEST(Contours, EndsJoinOnlyWhenTheyRoundToTheSameTenthOfAMillimetre)
{
    // Two thin triangles across y = 0 whose segments meet near x = 1: (0, 0)–(a, 0) and
    // (b, 0)–(2, 0).
    auto strip = [](double a, double b) {
        return Surface {.points = {QPointF(0, -1), QPointF(a, 0), QPointF(0, 1), QPointF(b, 0), QPointF(2, -1),
                                   QPointF(2, 1)},
                        .values = {-1, 0, 1, 0, -1, 1},
                        .triangles = {{0, 1, 2}, {3, 4, 5}}};
    };
    const auto joined = traceContours(strip(1.00001, 1.00004), {0});
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].points.size(), 3u);
    // 0.02 mm apart, but on either side of a rounding boundary.
    EXPECT_EQ(traceContours(strip(1.00004, 1.00006), {0}).size(), 2u);
}

TEST(Contours, BandOfATriangleHasFiveCorners)
{
    const auto polygons = bandPolygons(triangleOf(0, 10, 20), 5, 15);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].size(), 5u);
    EXPECT_EQ(bandPolygons(triangleOf(6, 7, 8), 5, 15)[0], (std::vector<QPointF> {QPointF(0, 0), QPointF(10, 0), QPointF(0, 10)}));
    EXPECT_TRUE(bandPolygons(triangleOf(0, 1, 2), 5, 15).empty());
    EXPECT_TRUE(bandPolygons(triangleOf(16, 17, 20), 5, 15).empty());
}

TEST(Contours, BandColoursRunFromBlueToRed)
{
    EXPECT_EQ(bandColour(0, 5).rgba(), 0xFF2C7BB6u);
    EXPECT_EQ(bandColour(4, 5).rgba(), 0xFFD7191Cu);
    EXPECT_EQ(bandColour(0, 1).rgba(), 0xFF90EB9Du);
    EXPECT_EQ(bandColour(0, 0).rgba(), 0xFF90EB9Du);
    EXPECT_EQ(bandColour(3, 8).rgba(), 0xFF90EB9Du); // 3 / 7 × 7 lands on the fourth entry
    EXPECT_EQ(bandColour(1, 15).rgba(), QColor(0x16, 0x91, 0xC0).rgba()); // halfway between the first two
}

} // namespace
} // namespace drelk
