// The table's arithmetic: frozen key columns, cell rectangles, pages and the offsets
// that reveal a cell.
#include "app/desktop/grid/view/grid_geometry.h"

#include <gtest/gtest.h>

using drelk::GridGeometry;

TEST(GridGeometry, FrozenColumnsAreTheLeadingKeyColumnsInTheirOrder)
{
    struct Case {
        QStringList keys;
        int frozen;
    };
    // Counting stops at the first column that is not a key or breaks the order. In the first case
    // final_depth ends the run, so top_depth behind it does not count; bottom_depth before
    // top_depth freezes only the first of the two.
    const std::vector<Case> cases{
        {{"identifier", "final_depth", "top_depth"}, 1},
        {{"top_depth", "bottom_depth", "description"}, 2},
        {{"bottom_depth", "top_depth"}, 1},
        {{"description", "top_depth"}, 0},
        {{"identifier", "sample_number", "depth", "remarks"}, 3},
        {{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drelk::frozenColumnCount(c.keys), c.frozen) << c.keys.join(",").toStdString();
}

TEST(GridGeometry, CellRectanglesHitTestsAndPages)
{
    GridGeometry g{.widths = {72, 72, 320, 110, 110}, .frozen = 2, .rows = 40};
    EXPECT_EQ(g.cellRect(3, 2), QRect()) << "before the first layout";
    g.viewport = QSize(500, 400);
    // The row header is 46 wide and the header row 38 high; each row takes 26.
    EXPECT_EQ(g.cellRect(0, 0), QRect(46, 38, 72, 26));
    EXPECT_EQ(g.cellRect(2, 5).width(), 100) << "past the last column";
    g.scrollX = 50;
    g.scrollY = 52;
    // Row 2 starts at 38 + 2 * 26 - 52 = 38, directly below the header row.
    EXPECT_EQ(g.cellRect(2, 1), QRect(118, 38, 72, 26)) << "frozen: no sideways scroll";
    EXPECT_EQ(g.cellRect(2, 2), QRect(46 + 144 - 50, 38, 320, 26));
    EXPECT_EQ(g.rowAt(38), 2);
    EXPECT_EQ(g.rowAt(37), std::nullopt);
    // Column 2 now starts at 140, but the frozen column 1 spans 118 to 189 and wins at 150.
    EXPECT_EQ(g.columnAt(150), 1) << "a frozen column covers what scrolls under it";
    EXPECT_EQ(g.columnAt(200), 2);
    EXPECT_EQ(g.columnAt(20), std::nullopt);
    EXPECT_EQ(g.pageRows(), 13);
    g.viewport = QSize(500, 103);
    EXPECT_EQ(g.pageRows(), 1);
}

TEST(GridGeometry, RevealScrollsTheLeastThatShowsTheCell)
{
    GridGeometry g{.widths = {72, 72, 320, 110, 110, 200}, .frozen = 2, .rows = 40, .viewport = QSize(600, 400)};
    EXPECT_EQ(g.revealed(5, 0), QPoint(0, 0));
    // Row 20 ends at 546 and 400 - 38 = 362 pixels show rows, so the offset is 184.
    EXPECT_EQ(g.revealed(20, 1), QPoint(0, 21 * 26 - 362)) << "bottom meets the viewport's bottom";
    g.scrollY = 300;
    EXPECT_EQ(g.revealed(3, 1).y(), 78) << "top meets the header row";
    EXPECT_EQ(g.revealed(39, 0).y(), g.maxScrollY());
    // The scrolling columns are 740 wide and 410 are visible, which gives 330.
    EXPECT_EQ(g.revealed(3, 5).x(), 320 + 110 + 110 + 200 - (600 - 144 - 46));
    g.scrollX = 300;
    // Column 3 spans 320 to 430 of the scrolling part, inside the visible 300 to 710.
    EXPECT_EQ(g.revealed(3, 3).x(), 300) << "already shown";
    EXPECT_EQ(g.revealed(3, 2).x(), 0);
    EXPECT_EQ(g.revealed(3, 0).x(), 300) << "a frozen column never scrolls";
}
