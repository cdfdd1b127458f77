// The cells of the table: what the row headers and data cells show for a row's state,
// how they are painted, and the column headers' moves and resizes by the mouse.
#include "app/desktop/grid/view/cell_tint.h"
#include "app/desktop/grid/view/grid_cells.h"
#include "tests/app/desktop/grid/view/record_grid_fixture.h"

#include <QImage>
#include <QPainter>

using namespace grid_view_test;

namespace {

// The colours of a painted cell's pixels.
QSet<QRgb> paintedColours(const drelk::DataCellLook& look, const QWidget* context, QRect* cell = nullptr)
{
    // ARGB32 keeps the colours unchanged, so pixels can be compared exactly with values such as
    // 0xFF00FF00.
    QImage image(120, 26, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read; a QImage should not be read or
        // handed on while a painter is active on it.
        QPainter painter(&image);
        drelk::paintDataCell(painter, image.rect(), look, context);
    }
    if (cell)
        *cell = image.rect();
    // A set answers whether a colour occurs at all, which suits marks whose exact place is not
    // under test.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours;
}

// Paints in the same way as paintedColours but reads a single pixel, for checks where the place
// matters, such as the width of a frame.
QRgb pixelAt(const drelk::DataCellLook& look, const QWidget* context, QPoint at)
{
    QImage image(120, 26, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        drelk::paintDataCell(painter, image.rect(), look, context);
    }
    return image.pixel(at);
}

} // namespace

TEST(GridCells, ColourSquaresTintsFlagsAndFocusFrames)
{
    grid_test::Host host;
    const QWidget* context = host.page;
    EXPECT_EQ(drelk::colourSquareOf("#00FF00"), QColor(0, 255, 0));
    // Five digits are not a colour, so there is no square.
    EXPECT_EQ(drelk::colourSquareOf("#00FF0"), std::nullopt);
    // The length is right but the digits are not hexadecimal: this gives black, not an empty
    // result.
    EXPECT_EQ(drelk::colourSquareOf("#zzzzzz"), QColor(Qt::black));
    EXPECT_TRUE(paintedColours({.text = "#00FF00", .colourSquare = QColor(0, 255, 0)}, context).contains(0xFF00FF00));

    const QRgb amber = 0xFFFFA000;
    EXPECT_TRUE(paintedColours({.text = "x", .flag = QString("Not in the list")}, context).contains(amber));
    const QSet<QRgb> both =
        paintedColours({.text = "x", .error = QString("Not a number"), .flag = QString("Not in the list")}, context);
    EXPECT_FALSE(both.contains(amber)) << "an error hides the flag dot";
    QColor errorTint = drelk::errorColour(context);
    // The expected tint is made by painting the error colour at a tenth of its opacity over white.
    // Letting QPainter blend it gives the same rounding as in the cell, which a value worked out
    // by hand might miss.
    errorTint.setAlphaF(0.1f);
    QImage expected(1, 1, QImage::Format_ARGB32);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        painter.fillRect(expected.rect(), errorTint);
    }
    // The look has no text, so a point inside the cell shows the bare background.
    EXPECT_EQ(pixelAt({.error = QString("Not a number")}, context, QPoint(60, 5)), expected.pixel(0, 0));

    const QRgb accent = kit::themeAccent(context).rgba();
    const QRgb muted = kit::themeMuted(context).rgba();
    // Rows 0 and 1 of the image tell the frames apart: the keyboard frame colours both in the
    // accent, the other frame only row 0 in the muted colour.
    EXPECT_EQ(pixelAt({.focus = drelk::CellFocus::keyboard}, context, QPoint(60, 0)), accent);
    EXPECT_EQ(pixelAt({.focus = drelk::CellFocus::keyboard}, context, QPoint(60, 1)), accent) << "2 wide";
    EXPECT_EQ(pixelAt({.focus = drelk::CellFocus::elsewhere}, context, QPoint(60, 0)), muted);
    EXPECT_NE(pixelAt({.focus = drelk::CellFocus::elsewhere}, context, QPoint(60, 1)), muted) << "1 wide";

    // Tints are compared with their alpha, the first two digits: 0x26 is 38 of 255, about 15
    // percent. They are blended when painted, so the cell itself shows another colour.
    EXPECT_EQ(drelk::cellTint(context, drelk::CellRole::required).rgba(), 0x26E0A526u);
    // The theme comes from the widget passed in, so a second host is enough to check the dark
    // values.
    grid_test::Host dark(kit::Brightness::dark);
    EXPECT_EQ(drelk::cellTint(dark.page, drelk::CellRole::override).rgba(), 0x334C86C9u);
    EXPECT_EQ(drelk::cellTint(dark.page, drelk::CellRole::calculated).rgba(), 0x2E4FA36Bu);
}

TEST(GridCells, LockedRowWithEditsShowsTheLock)
{
    drelk_testing::StrataGrid strata;
    strata.table->lockedUuids.insert("s1");
    strata.grid.setRecords(Json::array({drelk_testing::stratum("s1", 0, 1)}));
    // The edit gives the row a second state to show; the lock must win over it in the header.
    strata.grid.setField(0, "description", "edited");
    const drelk::RowHeaderLook look = drelk::rowHeaderLook(strata.grid, 0);
    EXPECT_EQ(look.marker, drelk::RowMarker::locked);
    EXPECT_EQ(look.toolTip, "Read-only: Locked in the office.");
}

TEST_F(RecordGridTest, DraftRowShowsAPlusAndMutedPreviewsWithoutTintsOrSwatches)
{
    open({"top_depth", "bottom_depth", "description", "graphic_pattern"});
    addStratum({{"top_depth", 0}, {"bottom_depth", 1}, {"graphic_pattern", "clay"}});
    // The draft row comes last, after the stored ones.
    const int draft = grid->rows().size() - 1;
    EXPECT_EQ(drelk::rowHeaderLook(*grid, draft).number, std::nullopt);
    const drelk::DataCellLook top = drelk::dataCellLook(*grid, draft, column("top_depth"), true);
    EXPECT_TRUE(top.muted);
    EXPECT_EQ(top.text, grid->preview(column("top_depth")));
    // The stored stratum ends at 1, so the preview offers 1 as the next top.
    EXPECT_EQ(top.text, "1") << "a new row starts at the last base";
    EXPECT_EQ(top.role, std::nullopt);
    const drelk::DataCellLook description = drelk::dataCellLook(*grid, draft, column("description"), true);
    EXPECT_EQ(description.role, std::nullopt);
    EXPECT_EQ(drelk::dataCellLook(*grid, draft, column("graphic_pattern"), true).legend, std::nullopt);
    // The same column in the stored row does have a legend, which shows that its absence above is
    // due to the draft row and not to the column.
    const drelk::DataCellLook legend = drelk::dataCellLook(*grid, 0, column("graphic_pattern"), true);
    ASSERT_TRUE(legend.legend);
    EXPECT_EQ(legend.legend->pattern, "clay");
    EXPECT_TRUE(legend.pickable);
    // The tool tip belongs to the swatch, so the point asked for is the swatch's centre within the
    // cell.
    EXPECT_EQ(view->table()->toolTipAt(drelk::swatchRectIn(view->table()->geometry().cellRect(0, column("graphic_pattern")))
                                           .center()),
        "Choose from the legends (Alt+↓)");
}

TEST_F(RecordGridTest, ColumnHeadersMoveByDragAndResizeWithinLimits)
{
    open({"top_depth", "bottom_depth", "description", "geology_unit", "remarks"});
    // Mouse events go to the viewport, whose coordinates are also those of the cell rectangles.
    QWidget* viewport = view->table()->viewport();
    // Measured from the layout at each call, so it stays right after columns have moved or changed
    // width.
    const auto header = [this](const char* key) {
        const QRect cell = view->table()->geometry().cellRect(0, column(key));
        return QPoint(cell.center().x(), drelk::GridGeometry::headerHeight / 2);
    };
    const auto keys = [this] {
        QStringList out;
        for (int c = 0; c < grid->columns().size(); ++c)
            out << grid->columns()[c].key;
        return out;
    };
    const auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
        // A move event names no button as its cause but lists the left one as held down; the held
        // button is what makes it a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        // The events run before the release, so the drag is handled as a step of its own.
        grid_test::settle();
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
        grid_test::settle();
    };
    // Over itself: nothing.
    drag(header("remarks"), header("remarks") + QPoint(8, 0));
    EXPECT_EQ(keys(), (QStringList{"top_depth", "bottom_depth", "description", "geology_unit", "remarks"}));
    // Remarks dropped on description goes just before it.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, header("remarks"));
    // The steps of drag are written out here, because the drop target can only be checked between
    // the move and the release.
    QMouseEvent move(QEvent::MouseMove, QPointF(header("description")),
        viewport->mapToGlobal(QPointF(header("description"))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    grid_test::settle();
    EXPECT_EQ(view->table()->dropColumn(), column("description"));
    grid_test::screenshot(host->window, "desktop_grid", "grid_column_drag");
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, header("description"));
    grid_test::settle();
    EXPECT_EQ(keys(), (QStringList{"top_depth", "bottom_depth", "remarks", "description", "geology_unit"}));
    // The move took place behind the two depth columns, so they still lead and stay frozen.
    EXPECT_EQ(drelk::frozenColumnCount(keys()), 2);

    // Two pixels inside the right edge the press takes hold of the column's border and resizes,
    // where a press in the middle moves the column.
    const auto rightEdge = [this](const char* key) {
        const QRect cell = view->table()->geometry().cellRect(0, column(key));
        return QPoint(cell.right() - 2, drelk::GridGeometry::headerHeight / 2);
    };
    // Both drags go far beyond the limits, so the width must stop at 36 and then at 900. The edge
    // is measured again for the second drag, as the first one moved it.
    drag(rightEdge("geology_unit"), rightEdge("geology_unit") - QPoint(400, 0));
    EXPECT_EQ(prefs->widthOf("geology_unit", 0), 36);
    drag(rightEdge("geology_unit"), rightEdge("geology_unit") + QPoint(1500, 0));
    EXPECT_EQ(prefs->widthOf("geology_unit", 0), 900);
}
