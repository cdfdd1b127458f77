// Cut/fill classes by depth, the class of a value and the image of the grid.
#include "app/sitemap/cut_fill_map.h"

#include <gtest/gtest.h>

namespace drelk {
namespace {

// A grid of one row per value list, rows from the south.
CutFillGrid gridFrom(std::vector<std::vector<std::optional<double>>> rows)
{
    // The width is taken from the first row, so every row must have the same length; a shorter one
    // would shift all later cells in the flat list.
    CutFillGrid grid {.bounds = QRectF(0, 0, 10, 10), .columns = int(rows.empty() ? 0 : rows[0].size()),
                      .rows = int(rows.size()), .cells = {}};
    for (const auto& row : rows)
        grid.cells.insert(grid.cells.end(), row.begin(), row.end());
    return grid;
}

// Limits run outwards from zero: from is the one nearer zero, so on the fill side to is the lower
// number, as in -0.1 to -0.2.
struct Limits {
    double from, to;
    QRgb colour;
};

void expectClasses(const std::vector<CutFillClass>& classes, const std::vector<Limits>& expected)
{
    ASSERT_EQ(classes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // Limits built from multiples of a step are not exact, as 3 * 0.1 is not exactly 0.3 in a
        // double.
        EXPECT_NEAR(classes[i].from, expected[i].from, 1e-12);
        EXPECT_NEAR(classes[i].to, expected[i].to, 1e-12);
        EXPECT_EQ(classes[i].colour.rgba(), expected[i].colour);
    }
}

// Both sides share one step: 0.37 gives steps of 0.1, so the fill of -0.12 ends at -0.2. The first
// class of each side starts at the dead band's edge, 0.05, instead of at zero.
TEST(CutFillMap, ClassesRunFromDeepestFillToDeepestCut)
{
    expectClasses(cutFillClasses(gridFrom({{0.37, -0.12, std::nullopt}})),
                  {{-0.1, -0.2, 0xFF9ECAE1},
                   {-0.05, -0.1, 0xFFC6DBEF},
                   {0.05, 0.1, 0xFFFDD0A2},
                   {0.1, 0.2, 0xFFFDAE6B},
                   {0.2, 0.3, 0xFFF16913},
                   {0.3, 0.4, 0xFFD94801}});
    // Cut only; the deepest class reaches the extreme past five steps.
    expectClasses(cutFillClasses(gridFrom({{2.3, 0.0}})),
                  {{0.05, 0.5, 0xFFFDD0A2}, {0.5, 1.0, 0xFFFDAE6B}, {1.0, 1.5, 0xFFF16913}, {1.5, 2.0, 0xFFD94801},
                   {2.0, 2.5, 0xFF8C2D04}});
    // An extreme exactly on the dead band's edge, here -0.05, still makes no class.
    expectClasses(cutFillClasses(gridFrom({{0.04, -0.05, std::nullopt}})), {});
}

TEST(CutFillMap, SmallDifferencesStartAtTheFirstClassPastTheDeadBand)
{
    // Steps of 0.05 and 0.02 m would make the first classes empty (0.05–0.05) or inverted
    // (0.05–0.02); the side starts further in and keeps the colours of those steps.
    expectClasses(cutFillClasses(gridFrom({{0.2}})),
                  {{0.05, 0.1, 0xFFFDAE6B}, {0.1, 0.15, 0xFFF16913}, {0.15, 0.2, 0xFFD94801}});
    // With steps of 0.02 the first two lie inside the dead band. The third, 0.04 to 0.06, is cut
    // to start at 0.05 and takes the third fill colour.
    expectClasses(cutFillClasses(gridFrom({{-0.1}})),
                  {{-0.08, -0.1, 0xFF08306B}, {-0.06, -0.08, 0xFF2171B5}, {-0.05, -0.06, 0xFF4292C6}});
    for (const double largest : {0.051, 0.06, 0.11, 0.2, 0.37, 2.3, -0.07, -0.3}) {
        SCOPED_TRACE(largest);
        for (const CutFillClass& c : cutFillClasses(gridFrom({{largest}}))) {
            EXPECT_GT(std::abs(c.to), std::abs(c.from));
            EXPECT_GE(std::abs(c.from), 0.05);
        }
    }
}

TEST(CutFillMap, ValuesTakeTheShallowerCutAndTheDeeperFillOnALimit)
{
    const auto classes = cutFillClasses(gridFrom({{0.37, -0.12}}));
    const struct {
        double value;
        std::optional<double> from; // none: no class
    } cases[] {{0.1, 0.05}, {0.15, 0.1}, {0.4, 0.3}, {9.0, 0.3}, {-0.1, -0.1}, {-0.07, -0.05}, {-3.0, -0.1},
               {0.0, std::nullopt}, {0.049, std::nullopt}, {-0.049, std::nullopt}, {0.05, 0.05}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto found = cutFillClassOf(classes, c.value);
        ASSERT_EQ(found.has_value(), c.from.has_value());
        if (found) {
            EXPECT_DOUBLE_EQ(found->from, *c.from);
        }
    }
    EXPECT_FALSE(cutFillClassOf({}, 1.0));
}

TEST(CutFillMap, ImageHasTheNorthRowOnTopAndClearCellsWithoutAClass)
{
    // South row: deep cut, dead band; north row: no value, fill.
    const CutFillMap map = CutFillMap::build(std::nullopt, gridFrom({{0.37, 0.01}, {std::nullopt, -0.12}}), "Cut/fill");
    ASSERT_EQ(map.image.size(), QSize(2, 2));
    // Grid row r is drawn at y = rows - 1 - r, so 0.37 from the south row is at y = 1.
    EXPECT_EQ(map.image.pixel(0, 1), 0xFFD94801u);
    EXPECT_EQ(qAlpha(map.image.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(map.image.pixel(0, 0)), 0);
    EXPECT_EQ(map.image.pixel(1, 0), 0xFF9ECAE1u);
    EXPECT_EQ(map.title, "Cut/fill");
    EXPECT_EQ(map.classes.size(), 6u);

    const CutFillMap flat = CutFillMap::build(std::nullopt, gridFrom({{0.01, -0.02}, {0.04, std::nullopt}}), "");
    EXPECT_TRUE(flat.classes.empty());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(qAlpha(flat.image.pixel(x, y)), 0);

    // An empty grid still gives an image of one clear pixel, not a null image.
    const QImage none = cutFillImage(CutFillGrid::empty(), {});
    ASSERT_EQ(none.size(), QSize(1, 1));
    EXPECT_EQ(qAlpha(none.pixel(0, 0)), 0);
}

} // namespace
} // namespace drelk
