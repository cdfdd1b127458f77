// The site map page over a real database and the local server: opening through the
// workspace, fitting, the tools with real mouse and key events, adding a hole, the
// section line, the value surface, the exports and screenshots.

#include "app/widgets/open_file.h"
#include "app/desktop/save_dialog.h"
#include "app/desktop/grid_documents.h"
#include "app/desktop/sections/new_section_dialog.h"
#include "app/sitemap/tile_cache.h"
#include "core/src/ui/detached_task.h"
#include "app/sitemap/sheet/drawing_sheet_pdf.h"
#include "tests/app/desktop/sitemap/site_map_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <poppler-qt6.h>

namespace sitemap_test {

namespace {

// The new section dialog shown in the window, found by its C++ type.
drelk::NewSectionDialog* newSectionDialog(QWidget& window)
{
    // A null result means no dialog came into view before settle gave up, so callers check for it
    // before use. If several are visible, the last one met wins. The dynamic_cast over plain
    // widgets works whether or not the dialog has its own Qt meta-object.
    drelk::NewSectionDialog* found = nullptr;
    settle([&] {
        for (QWidget* widget : window.findChildren<QWidget*>())
            if (auto* dialog = dynamic_cast<drelk::NewSectionDialog*>(widget); dialog && dialog->isVisible())
                found = dialog;
        return found != nullptr;
    });
    return found;
}

// Three holes in MGA zone 56 with ground levels, one without coordinates.
struct Site {
    // Uuids as the fixture returned them; bh4 is the hole without coordinates.
    QString project, log, bh1, bh2, bh3, bh4;
};

} // namespace

// Adds the shared Site to the fixture. Tests that need exact lengths or distances make their own
// small project near the origin instead, where the expected figures can be worked out by hand.
class SiteMapPageTest : public SiteMapTest {
protected:
    // The levels 12.5, 11 and 10 lie on three holes that form a triangle, enough to span a
    // surface. BH01 alone has a depth, and BH04 has neither place nor level, so it is counted
    // among the holes but never drawn. Several tests rely on these exact numbers.
    Site site(bool withGrid = true)
    {
        const auto made = project("Bridge", withGrid ? "MGA2020 Zone 56" : nullptr);
        Site s{made.project, made.log, {}, {}, {}, {}};
        s.bh1 = hole(made.log, {{"identifier", "BH01"}, {"easting", 334000}, {"northing", 6252000}, {"ground_level", 12.5},
                                {"final_depth", 8}});
        s.bh2 = hole(made.log, {{"identifier", "BH02"}, {"easting", 334060}, {"northing", 6252010}, {"ground_level", 11}});
        s.bh3 = hole(made.log, {{"identifier", "BH03"}, {"easting", 334020}, {"northing", 6252050}, {"ground_level", 10}});
        s.bh4 = hole(made.log, {{"identifier", "BH04"}});
        return s;
    }
};

// Runs once per brightness with a newly made window, so the fit, the tiles, the card and the
// subject box are each checked from a fresh start.
TEST_F(SiteMapPageTest, FitsPlacedHolesOverTheServersTiles)
{
    const Site s = site();
    computer.sync();
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        makeParts(brightness);
        // The count of 4 includes BH04: a hole without coordinates still belongs to the page's
        // holes.
        open(s.project, 4);
        for (const QPointF at : {QPointF(334000, 6252000), QPointF(334060, 6252010), QPointF(334020, 6252050)}) {
            const QPointF screen = screenOf(at);
            // A fitted hole must keep 50 pixels from each edge of the map, not merely be on it.
            EXPECT_TRUE(QRectF(QPointF(0, 0), page->mapSize()).adjusted(50, 50, -50, -50).contains(screen)) << screen.x();
        }
        ASSERT_TRUE(page->basemap().has_value());
        EXPECT_EQ(page->basemap()->key, QStringLiteral("grid"));
        ASSERT_TRUE(settle([&] { return page->tiles()->imageCount() > 0; }));
        computer.drain();
        // The singular wording is for BH04 alone. The general request for coordinates belongs to a
        // map with no placed hole, so it must be absent here, where three are placed.
        EXPECT_TRUE(page->statusText().contains(QStringLiteral("1 hole has no coordinates")));
        EXPECT_FALSE(page->statusText().contains(drelk::needCoordinates));
        // Selecting a hole shows its card; with the ground level as the subject its RL
        // stands once, beside the depth.
        click(QPointF(334000, 6252000));
        ASSERT_EQ(page->selectedUuid(), s.bh1);
        EXPECT_EQ(page->holeCard()->lines(),
                  (QStringList{"BH01", "borehole · planned", "Depth 8.00 m · RL 12.50 m", "E 334000.00 · N 6252000.00"}));
        shot(parts->window, brightness == kit::Brightness::dark ? "holes_over_tiles_dark" : "holes_over_tiles_light");
        // Another subject adds its value.
        const int depth = page->subjectBox()->findText(QStringLiteral("Final depth"));
        // findText gives -1 when the subject is not offered, and the steps below need a real
        // index.
        ASSERT_GE(depth, 0);
        page->subjectBox()->setCurrentIndex(depth);
        // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user,
        // so the test sends it by hand.
        emit page->subjectBox()->activated(depth);
        // The subject's value is the fifth line, after the four checked above. value(4) gives an
        // empty string while the list is shorter, so polling before the line arrives is harmless.
        EXPECT_TRUE(settle([&] { return page->holeCard()->lines().value(4) == QStringLiteral("Final depth: 8.00"); }))
            << page->holeCard()->lines().join(" | ").toStdString();
    }
}

// Covers a map that has nothing to fit and then loses its project while it is open.
TEST_F(SiteMapPageTest, HolesWithoutCoordinatesAndAProjectGone)
{
    const auto made = project("Quarry");
    hole(made.log, {{"identifier", "TP1"}});
    open(made.project, 1, false);
    // Waiting for the message first shows that the holes have been read, so the missing view below
    // is the outcome and not just an early look.
    ASSERT_TRUE(settle([&] { return page->statusText().contains(drelk::needCoordinates); }));
    EXPECT_FALSE(page->view().has_value());
    // Clicks before there is a view do nothing.
    drelk::SiteMapCanvas* canvas = page->canvas();
    clickScreen(QPointF(canvas->width() / 2.0, canvas->height() / 2.0));
    EXPECT_FALSE(page->selectedUuid());

    // The order matters: the locations are found through the investigations, so deleting those
    // first would leave the first statement nothing to match. The uuid is captured by value so
    // that the task has its own copy.
    awaitTask(computer.services->database().transaction([uuid = made.project](kit::Connection& c) {
        c.execute("DELETE FROM locations WHERE investigation_uuid IN (SELECT uuid FROM investigations WHERE project_uuid = ?)",
                  {uuid});
        c.execute("DELETE FROM investigations WHERE project_uuid = ?", {uuid});
        c.execute("DELETE FROM projects WHERE uuid = ?", {uuid});
    }));
    // The test tells the page nothing about the deletion; the page has to notice the change in the
    // database itself, hence the wait.
    ASSERT_TRUE(settle([&] { return page->projectGone(); }));
    EXPECT_TRUE(shows(page, drelk::projectGone));
}

// One page goes through measuring, selecting, zooming and panning in turn. Later steps build on
// earlier ones: the selection of A made by the 5 pixel click must survive the wheel and the drag.
TEST_F(SiteMapPageTest, MeasureSelectAndDoubleClick)
{
    const auto made = project("Yard");
    const QString a = hole(made.log, {{"identifier", "A"}, {"easting", 0}, {"northing", 0}});
    hole(made.log, {{"identifier", "B"}, {"easting", 40}, {"northing", 0}});
    hole(made.log, {{"identifier", "C"}, {"easting", 0}, {"northing", 40}});
    open(made.project, 3);
    QTest::mouseClick(page->toolButton(drelk::MapTool::measure), Qt::LeftButton);
    // The path is 10 m east and then 10 m north, 20 m in all, and closing it gives a triangle of
    // 10 × 10 / 2 = 50 m². The first point lies on hole A, and with this tool the click still adds
    // a point.
    for (const QPointF at : {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)})
        click(at);
    EXPECT_TRUE(page->statusText().contains(QStringLiteral("Measured 20.00 m · area 50.0 m² (Esc clears)")))
        << page->statusText().toStdString();
    // A double click on a hole opens its details and adds no point.
    doubleClick(QPointF(0, 0));
    EXPECT_EQ(page->points().size(), 3u);
    ASSERT_TRUE(parts->documents.activeDocument());
    EXPECT_EQ(*parts->documents.activeDocument(), desktop_test::details(a));
    key(Qt::Key_Escape);
    EXPECT_TRUE(page->points().empty());

    QTest::mouseClick(page->toolButton(drelk::MapTool::select), Qt::LeftButton);
    // Kept to show that selecting leaves the scale alone, and later that the wheel changes it.
    const double metresPerPixel = page->view()->metresPerPixel;
    // The two clicks bracket the reach of a pick: 12 pixels from the centre misses and 5 pixels
    // hits.
    clickScreen(screenOf(QPointF(0, 0)) + QPointF(12, 0));
    EXPECT_FALSE(page->selectedUuid()) << "a hole 12 px away is not under the pointer";
    clickScreen(screenOf(QPointF(0, 0)) + QPointF(5, 0));
    EXPECT_EQ(page->selectedUuid(), a);
    EXPECT_DOUBLE_EQ(page->view()->metresPerPixel, metresPerPixel);

    // The wheel zooms about the pointer; a drag pans.
    const QPointF at = screenOf(QPointF(0, 0));
    // An angle delta of 120 is one notch of an ordinary wheel, turned away from the user. Zooming
    // in means fewer metres per pixel, and the ground under the pointer must stay where it was.
    QWheelEvent wheel(at, page->canvas()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(page->canvas(), &wheel);
    EXPECT_LT(page->view()->metresPerPixel, metresPerPixel);
    EXPECT_NEAR(screenOf(QPointF(0, 0)).x(), at.x(), 1e-6);
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    // The drag comes in two moves of 20 pixels across, and the map must end 40 pixels over:
    // neither the first move nor the last may be lost from the pan.
    mouse(QEvent::MouseMove, at + QPointF(20, 0), Qt::LeftButton);
    mouse(QEvent::MouseMove, at + QPointF(40, 10), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at + QPointF(40, 10), Qt::NoButton);
    // The position is read after a second on the test's clock, so it is where the map comes to
    // rest.
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_NEAR(screenOf(QPointF(0, 0)).x(), at.x() + 40, 1e-6);
    EXPECT_EQ(page->selectedUuid(), a) << "a drag is no click";
}

// Follows a line from its first click to the finished section, with a change of tool on the way.
// The points belong to the page and not to the tool, which is why they outlast the switch to
// Measure and back.
TEST_F(SiteMapPageTest, SectionLineFinishesOnEnter)
{
    const auto made = project("Cut");
    hole(made.log, {{"identifier", "A"}, {"easting", 0}, {"northing", 0}});
    hole(made.log, {{"identifier", "B"}, {"easting", 40}, {"northing", 0}});
    open(made.project, 2);
    QTest::mouseClick(page->toolButton(drelk::MapTool::sectionLine), Qt::LeftButton);
    click(QPointF(0, 5));
    // Return on the main keys is tried here with too few points; the line is finished further down
    // with Enter on the keypad, which Qt reports as a different key.
    key(Qt::Key_Return);
    EXPECT_EQ(page->points().size(), 1u) << "one point does not finish";
    EXPECT_TRUE(page->statusText().contains(QStringLiteral("Click along the line of the section, then press Enter")));
    click(QPointF(40, 5));
    EXPECT_TRUE(page->statusText().contains(QStringLiteral("Enter or double-click finishes the section line (2 points)")));
    // Choosing Measure keeps the points and measures them.
    QTest::mouseClick(page->toolButton(drelk::MapTool::measure), Qt::LeftButton);
    // From (0, 5) to (40, 5) is 40 m. Two points enclose nothing, so no area is given, unlike the
    // three point case.
    EXPECT_TRUE(page->statusText().contains(QStringLiteral("Measured 40.00 m (Esc clears)")));
    QTest::mouseClick(page->toolButton(drelk::MapTool::sectionLine), Qt::LeftButton);
    key(Qt::Key_Enter);
    // Finishing empties the page's points; from here the line is known only to the dialog.
    EXPECT_TRUE(page->points().empty());
    // The drawn line goes to the new section dialog, and the section made opens in its tab.
    drelk::NewSectionDialog* dialog = newSectionDialog(parts->window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->hintLabel()->text(), "The section follows the line drawn on the site map (40 m).");
    ASSERT_TRUE(dialog->ready());
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    // The section is made after the click returns, so its tab is waited for. There may be no
    // active document meanwhile, so the optional is tested before its kind is read.
    ASSERT_TRUE(settle([&] {
        const auto active = parts->documents.activeDocument();
        return active && active->kind == drelk::DocumentKind::section;
    }));
}

// Here the finishing gesture lands on hole A, where the Measure tool would open the hole's
// details; with this tool it must end the line.
TEST_F(SiteMapPageTest, DoubleClickWithTheSectionLineToolFinishesTheLine)
{
    const auto made = project("Cut");
    hole(made.log, {{"identifier", "A"}, {"easting", 0}, {"northing", 0}});
    hole(made.log, {{"identifier", "B"}, {"easting", 40}, {"northing", 0}});
    open(made.project, 2);
    QTest::mouseClick(page->toolButton(drelk::MapTool::sectionLine), Qt::LeftButton);
    click(QPointF(10, 5));
    click(QPointF(30, 5));
    doubleClick(QPointF(0, 0));
    EXPECT_TRUE(page->points().empty());
    EXPECT_NE(parts->documents.activeDocument(), std::optional(desktop_test::details(QString())));
    drelk::NewSectionDialog* dialog = newSectionDialog(parts->window);
    ASSERT_NE(dialog, nullptr);
    // Only the two clicks count: (10, 5) to (30, 5) is 20 m. Had the double click added its own
    // point at (0, 0), the line would be about 50 m long.
    EXPECT_EQ(dialog->hintLabel()->text(), "The section follows the line drawn on the site map (20 m).");
    // Cancelling may hide the dialog or delete it. The QPointer turns null on deletion, so either
    // outcome can be tested without touching a dead widget.
    QPointer<QWidget> shown(dialog);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(settle([&] { return !shown || !shown->isVisible(); }));
}

namespace {

// Whether a pixel near the screen point has the working line's rose colour.
bool roseNear(const QImage& image, QPointF at)
{
    // Screen points are in logical pixels while the image holds device pixels. At a ratio of 2 the
    // point (10, 7) is looked up around pixel (20, 14).
    const double ratio = image.devicePixelRatio();
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const QPoint pixel(int(std::lround(at.x() * ratio)) + dx, int(std::lround(at.y() * ratio)) + dy);
            // Near an edge, part of the 3 by 3 block can fall outside the image, where there is no
            // colour to read.
            if (!image.rect().contains(pixel))
                continue;
            const QColor c = image.pixelColor(pixel);
            // The limits are wide enough to take in a line blended at its edges, yet refuse both
            // backgrounds and greys: white fails on green, black fails on red, and a grey cannot
            // have red above 170 with green below 110.
            if (c.red() > 170 && c.green() < 110 && c.blue() < 140)
                return true;
        }
    return false;
}

} // namespace

// Checks the drawing twice over: the state the canvas holds (points and rubber band) and the
// pixels it paints from that state, in both brightnesses.
TEST_F(SiteMapPageTest, TheSectionLineBeingDrawnShowsEveryPointAndFollowsThePointer)
{
    const auto made = project("Cut");
    hole(made.log, {{"identifier", "A"}, {"easting", 0}, {"northing", 0}});
    hole(made.log, {{"identifier", "B"}, {"easting", 40}, {"northing", 40}});
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        makeParts(brightness);
        open(made.project, 2);
        QTest::mouseClick(page->toolButton(drelk::MapTool::sectionLine), Qt::LeftButton);
        // The points keep clear of both holes, at (0, 0) and (40, 40), so that no symbol covers
        // the pixels sampled below.
        const std::vector<QPointF> line{{5, 30}, {20, 12}, {35, 30}};
        for (const QPointF at : line)
            click(at);
        // QPointF compares approximately, so points that went to the screen and back may still
        // count as equal.
        ASSERT_EQ(page->canvas()->frame().points, line);
        const QPointF pointer = screenOf(QPointF(38, 5));
        hover(pointer);
        const auto band = page->canvas()->rubberBand();
        ASSERT_TRUE(band.has_value());
        // The band is in screen pixels and runs from the last point placed to the pointer, while
        // the frame's points are in ground coordinates.
        EXPECT_EQ(band->first, screenOf(line.back()));
        EXPECT_EQ(band->second, pointer);

        // grab paints the canvas on the spot, so the picture shows the present state without
        // waiting for a repaint.
        const QImage shown = page->canvas()->grab().toImage();
        for (size_t i = 0; i < line.size(); ++i) {
            EXPECT_TRUE(roseNear(shown, screenOf(line[i]))) << "point " << i;
            if (i > 0) {
                EXPECT_TRUE(roseNear(shown, (screenOf(line[i - 1]) + screenOf(line[i])) / 2)) << "segment " << i;
            }
        }
        // The dashed segment to the pointer: most of its length is drawn.
        int drawn = 0;
        // Nineteen samples from 5% to 95% of the segment leave out both ends. Some fall in the
        // gaps between dashes, so ten hits, just over half, are enough.
        for (int k = 1; k < 20; ++k)
            drawn += roseNear(shown, band->first + (band->second - band->first) * (k / 20.0)) ? 1 : 0;
        EXPECT_GE(drawn, 10);
        shot(parts->window, brightness == kit::Brightness::dark ? "section_line_dark" : "section_line_light");

        // Leaving the map drops the segment to the pointer; Escape drops the line.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(page->canvas(), &leave);
        EXPECT_FALSE(page->canvas()->rubberBand());
        // The pointer returns first so that there is a segment again for Escape to drop; otherwise
        // the check after it would hold already.
        hover(pointer);
        key(Qt::Key_Escape);
        EXPECT_FALSE(page->canvas()->rubberBand());
        // The middle point was rose in the earlier picture, so its absence here shows that the
        // line itself has gone.
        EXPECT_FALSE(roseNear(page->canvas()->grab().toImage(), screenOf(line[1])));
    }
}

// Goes from a click on the map to another tab: the holes table must open, receive the position as
// an unsaved row and put the focus in it.
TEST_F(SiteMapPageTest, AddHoleSeedsADraftRowInTheHolesTable)
{
    const auto made = project("Yard");
    hole(made.log, {{"identifier", "A"}, {"easting", 0}, {"northing", 0}});
    hole(made.log, {{"identifier", "B"}, {"easting", 40}, {"northing", 30}});
    open(made.project, 2);
    QTest::mouseClick(page->toolButton(drelk::MapTool::addHole), Qt::LeftButton);
    // The extra decimals show the rounding to millimetres: 12.34567 arrives in the draft as
    // 12.346.
    click(QPointF(12.34567, 20));
    const drelk::DesktopDocument holes{.kind = drelk::DocumentKind::holes, .locationUuid = QString(),
                                       .projectUuid = made.project};
    ASSERT_TRUE(settle([&] { return parts->documents.activeDocument() == std::optional(holes); }));
    drelk::GridHandle* handle = drelk::gridOf(parts->grids, holes);
    ASSERT_NE(handle, nullptr);
    drelk::GridController& grid = handle->controller();
    // A draft is a row with nothing stored, its values being only in the working copy. The tab can
    // be active before the row is seeded, so the bound is checked before the focused row is read.
    ASSERT_TRUE(settle([&] {
        const int row = grid.focus.row;
        return row < grid.rows().size() && grid.rows()[row].stored.empty()
               && grid.rows()[row].working().contains("easting");
    }));
    const drelk::GridRow& draft = grid.rows()[grid.focus.row];
    EXPECT_DOUBLE_EQ(draft.working()["easting"].get<double>(), 12.346);
    EXPECT_DOUBLE_EQ(draft.working()["northing"].get<double>(), 20.0);
    // The coordinates came from the click, so the focus waits at the depth for the user to type.
    EXPECT_EQ(grid.columns()[grid.focus.column].key, QStringLiteral("final_depth"));
}

// Uses the counters of builds and paints to tell apart what must cost work from what must not. The
// build count is read anew before each step, so that each step answers only for its own rebuild.
TEST_F(SiteMapPageTest, ValueSurfaceIsRebuiltByItsInputsAndNotByThePointer)
{
    const Site s = site();
    open(s.project, 4);
    ASSERT_TRUE(settle([&] { return page->valueSurface().surface().has_value(); }));
    EXPECT_TRUE(page->bandLegend()->isVisible());
    int builds = page->valueSurface().builds();
    const int paints = page->canvas()->paints();
    // Twenty moves, from x = 100 to x = 575, none of which may build or paint. The status text
    // checked after them proves that the moves did reach the page.
    for (int x = 100; x < 600; x += 25)
        hover(QPointF(x, 300));
    EXPECT_EQ(page->valueSurface().builds(), builds);
    EXPECT_EQ(page->canvas()->paints(), paints) << "a pointer move repaints only the status text";
    EXPECT_TRUE(page->statusText().startsWith(QStringLiteral("E ")));

    QTest::keyClicks(page->intervalField(), QStringLiteral("0.5"));
    // Three keys are typed and the field may be valid after more than one of them, so any increase
    // will do. The method switch below is a single change and must cost exactly one build.
    EXPECT_GT(page->valueSurface().builds(), builds);
    // Both levels must exist before their difference is taken.
    ASSERT_GE(page->valueSurface().levels().size(), 2u);
    EXPECT_NEAR(page->valueSurface().levels()[1] - page->valueSurface().levels()[0], 0.5, 1e-9);
    EXPECT_TRUE(page->subjectText().endsWith(QStringLiteral("contours every 0.5 m")));
    builds = page->valueSurface().builds();
    QTest::mouseClick(page->methodButton(true), Qt::LeftButton);
    EXPECT_EQ(page->valueSurface().builds(), builds + 1);
    builds = page->valueSurface().builds();
    awaitTask(computer.repo().updateLocation(s.bh3, {{"ground_level", 9}}));
    // The write is finished by now, but the page learns of it and rebuilds later.
    ASSERT_TRUE(settle([&] { return page->valueSurface().builds() > builds; }));
    // The empty field's hint names the interval in use.
    page->intervalField()->clear();
    QTest::keyClick(page->intervalField(), Qt::Key_Backspace);
    EXPECT_TRUE(page->intervalField()->placeholderText().startsWith(QStringLiteral("every ")));

    // With no contours the switch, the field and the chip go.
    const int none = page->subjectBox()->findText(QStringLiteral("No contours"));
    page->subjectBox()->setCurrentIndex(none);
    emit page->subjectBox()->activated(none);
    EXPECT_FALSE(page->intervalField()->isVisible());
    EXPECT_FALSE(page->bandsChip()->isVisible());
    EXPECT_FALSE(page->methodButton(false)->isVisible());
    EXPECT_EQ(page->subjectText(), QStringLiteral("Holes"));
}

// Writes that come faster than the holes are made (a sync writing rows) are made one at a
// time, and the map ends with the holes of the last write.
TEST_F(SiteMapPageTest, ABurstOfWritesEndsWithTheHolesOfTheLast)
{
    // BH02's level goes through 12, 13 and so on to 41, which the last write gives it.
    const Site s = site();
    open(s.project, 4);
    for (int i = 1; i <= 30; ++i)
        kit::runDetached(computer.repo().updateLocation(s.bh2, {{"ground_level", 11 + i}}), "write");
    EXPECT_TRUE(settle([&] {
        // The hole is looked up by uuid on each try, since the list can be replaced between tries;
        // while BH02 is not in it the answer is simply not yet.
        for (const drelk::SiteHole& hole : page->holes())
            if (hole.uuid == s.bh2)
                return hole.groundLevel == 41.0;
        return false;
    }));
    // The holes must be neither doubled nor lost by the rebuilding, and the one without
    // coordinates counts too.
    EXPECT_EQ(page->holes().size(), 4u);
}

TEST_F(SiteMapPageTest, ContoursWithTheBandLegendAndTheHoleCard)
{
    const Site s = site();
    computer.sync();
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        makeParts(brightness);
        open(s.project, 4);
        QTest::keyClicks(page->intervalField(), QStringLiteral("0.5"));
        ASSERT_TRUE(settle([&] { return page->bandLegend()->isVisible(); }));
        // Rows run from the highest band down: the top level is BH01's 12.5, so with an interval
        // of 0.5 the first band is 12.00 to 12.50.
        EXPECT_EQ(page->bandLegend()->rows().front(), QStringLiteral("12.00 – 12.50"));
        click(QPointF(334060, 6252010));
        ASSERT_TRUE(page->holeCard()->isVisible());
        // The result is ignored on purpose: more tiles only make a fuller screenshot, and too few
        // do not fail the test.
        settle([&] { return page->tiles()->imageCount() > 3; }, 2000);
        shot(parts->window, brightness == kit::Brightness::dark ? "contours_dark" : "contours_light");
    }
}

// Exports twice, a sheet and then an image, to see the suggested file name change from the
// project's name to its number.
TEST_F(SiteMapPageTest, SheetExportSuggestsTheNumberOrTheName)
{
    const Site s = site();
    open(s.project, 4);
    QTemporaryDir folder;
    // Stands in for the file dialog for as long as it lives, without being passed to the page: it
    // replies with answer and records each request in asked. It must therefore exist before the
    // export is chosen.
    drelk::ScriptedSaveDialog save;
    save.answer = folder.filePath(QStringLiteral("map.pdf"));
    ASSERT_TRUE(choose(page, QStringLiteral("export"), QStringLiteral("A3 sheet (PDF)…")));
    ASSERT_TRUE(settle([&] { return QFile::exists(*save.answer); }, 20000));
    ASSERT_EQ(save.asked.size(), 1u);
    EXPECT_EQ(save.asked[0].suggestedName, QStringLiteral("Bridge site map.pdf"));

    QFile file(*save.answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::unique_ptr<Poppler::Document> pdf(Poppler::Document::loadFromData(file.readAll()));
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->numPages(), 1);
    // An empty rectangle asks Poppler for the text of the whole page.
    const QString text = pdf->page(0)->text(QRectF());
    EXPECT_TRUE(text.contains(QStringLiteral("SITE MAP")));
    EXPECT_TRUE(text.contains(QStringLiteral("MGA2020 Zone 56")));
    EXPECT_TRUE(text.contains(QStringLiteral("Ground level (RL)")));
    const QString sheet = QStringLiteral(DRELK_ARTEFACTS "/desktop_sitemap/a3_sheet");
    QDir().mkpath(QFileInfo(sheet).path());
    // Makes a picture of the sheet for people to look at. The exit code is not checked, so a
    // machine without pdftoppm still passes; singlefile keeps a page number out of the file name.
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                  QStringLiteral("-singlefile"), *save.answer, sheet});

    // Once the project is on the server the number is suggested.
    computer.sync();
    awaitTask(computer.services->database().call([uuid = s.project](kit::Connection& c) {
        // Sets the number inside the project's JSON data directly and leaves its other fields as
        // they were.
        c.execute("UPDATE projects SET data = json_set(data, '$.number', 'P-12') WHERE uuid = ?", {uuid});
    }));
    open(s.project, 4);
    save.answer = folder.filePath(QStringLiteral("map.png"));
    ASSERT_TRUE(settle([&] {
        return page->titleLabel()->text() == QStringLiteral("Site map · Bridge");
    }));
    ASSERT_TRUE(choose(page, QStringLiteral("export"), QStringLiteral("Image (PNG)…")));
    ASSERT_TRUE(settle([&] { return QFile::exists(*save.answer); }));
    EXPECT_EQ(save.asked.back().suggestedName, QStringLiteral("P-12 site map.png"));
    const QImage png(*save.answer);
    // The image has two pixels for each logical pixel of the canvas, so a canvas 1000 wide gives a
    // picture 2000 wide.
    EXPECT_EQ(png.width(), 2 * page->canvas()->width());
}

// The view outlives the page but not the workspace: it is found again when the map is reopened,
// and is gone once makeParts has made a new set of parts.
TEST_F(SiteMapPageTest, TheViewIsKeptWhenItsTabIsShownAgain)
{
    const Site s = site();
    open(s.project, 4);
    QTest::mouseClick(page->fitButton(), Qt::LeftButton);
    const drelk::MapView fitted = *page->view();
    page->canvas()->onZoom(QPointF(100, 100), 4);
    page->canvas()->onPan(QPointF(30, -20));
    const drelk::MapView zoomed = *page->view();
    // Without a real difference between the two views, the checks below could not tell a kept view
    // from a fresh fit.
    ASSERT_NE(zoomed, fitted);
    // Choosing another tab drops the page; choosing the map again makes a new one.
    open(s.project, 4);
    EXPECT_EQ(*page->view(), zoomed);
    // "Fit" still fits.
    QTest::mouseClick(page->fitButton(), Qt::LeftButton);
    EXPECT_EQ(*page->view(), fitted);
    // Another workspace starts afresh.
    makeParts(kit::Brightness::light);
    open(s.project, 4);
    EXPECT_NE(*page->view(), zoomed);
}

// Compares one pixel of the selection ring in the canvas's own picture with the same pixel of the
// export.
TEST_F(SiteMapPageTest, TheExportShowsNoSelection)
{
    const Site s = site();
    open(s.project, 4);
    click(QPointF(334000, 6252000));
    ASSERT_EQ(page->selectedUuid(), s.bh1);
    // Up and left of the hole, inside the selection ring and clear of the symbol and label.
    const QPointF ring = screenOf(QPointF(334000, 6252000)) - QPointF(6, 6);
    const QImage onScreen = page->canvas()->picture(2);
    const QImage exported = QImage::fromData(*page->snapshot());
    // Both pictures are at twice the canvas size; only with equal sizes does ring * 2 mean the
    // same spot in each.
    ASSERT_EQ(exported.size(), onScreen.size());
    EXPECT_NE(onScreen.pixelColor((ring * 2).toPoint()), exported.pixelColor((ring * 2).toPoint()));
}

// The grid's name is text the map cannot turn into a zone, yet the sheet must print it as given
// rather than fall back to local coordinates.
TEST_F(SiteMapPageTest, TheSheetNamesAGridTheMapCannotRead)
{
    // Two branches of the corridor 20 km apart, named as the upload names them.
    const auto made = project("Rail corridor", "British National Grid");
    for (int i = 0; i < 12; ++i) {
        // The first six holes run from 500020 to 500195 and the others from 520210 to 520405, so
        // the fit has to span some 20 km with both clusters tiny.
        const double east = i < 6 ? 500020 + 35.0 * i : 520000 + 35.0 * i;
        hole(made.log, {{"identifier", (i % 2 ? QStringLiteral("%1_C").arg(3850 + i) : QStringLiteral("SWS2B%1_C").arg(101 + i)).toStdString()},
                        {"easting", east}, {"northing", 210000 + 600.0 * (i % 3)}});
    }
    for (const QSize window : {QSize(1600, 1000), QSize(1280, 800)}) {
    parts->window.resize(window);
    open(made.project, 12);
    // The view kept from the larger window is fitted to the holes again.
    page->fit();
    QTemporaryDir folder;
    drelk::ScriptedSaveDialog save;
    save.answer = folder.filePath(QStringLiteral("map.pdf"));
    ASSERT_TRUE(choose(page, QStringLiteral("export"), QStringLiteral("A3 sheet (PDF)…")));
    ASSERT_TRUE(settle([&] { return QFile::exists(*save.answer); }, 20000));
    QFile file(*save.answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::unique_ptr<Poppler::Document> pdf(Poppler::Document::loadFromData(file.readAll()));
    ASSERT_TRUE(pdf);
    const QString text = pdf->page(0)->text(QRectF());
    EXPECT_TRUE(text.contains(QStringLiteral("British National Grid"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Local coordinates")));
    // The scale is the map area's width on the ground over the picture's width on the
    // paper, the picture having the map area's shape, to the nearest whole number.
    const QSizeF map = page->mapSize();
    const double groundWidth = page->view()->metresPerPixel * map.width();
    // The picture fills a width of 396 unless its height would then pass 243. A map of 1500 by
    // 1000 pixels is limited by height, 243 × 1.5 = 364.5; one of 1600 by 900 would need 432 and
    // is held to 396.
    const double drawn = std::min(396.0, 243.0 * map.width() / map.height());
    const QString scale = QStringLiteral("1:%1 at A3").arg(drelk::printedScale(groundWidth, drawn));
    EXPECT_TRUE(text.contains(scale)) << scale.toStdString() << " not in " << text.toStdString();
    // The window's width is part of the name so that the second round does not overwrite the first
    // one's picture.
    const QString sheet = QStringLiteral(DRELK_ARTEFACTS "/desktop_sitemap/a3_sheet_national_grid_%1").arg(window.width());
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                  QStringLiteral("-singlefile"), *save.answer, sheet});
    }
}

} // namespace sitemap_test
