// The page preview of a hole over a real database, driven with the mouse offscreen:
// sheets by the hole's depth per sheet, the header block's values, hovering and clicking
// records, adding a stratum at a clicked depth, and the places where a click does
// nothing. Screenshots go to artefacts/desktop_preview.
#include "app/desktop/preview/page_preview.h"
#include "app/desktop/preview/page_preview_model.h"
#include "app/log/strip/strip_painter.h"
#include "preview_fixture.h"

#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

using namespace preview_test;

namespace {

// A hole in memory with no claim, for the functions that only read its document; no database is
// involved.
drelk::LocationOnDevice holeWith(Json document)
{
    return drelk::LocationOnDevice(drelk::Location{.uuid = "x", .data = kit::encodeDocument(document)}, std::nullopt,
                                   "device-1");
}

// An open popup menu is a top-level widget, so it is found here and not among the preview's
// children. The tests take nullptr as proof that a click offered nothing.
QMenu* shownMenu()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// Puts a PagePreview of hole "h1" into a page window and drives its strip with mouse events.
// Records arrive after the hole does, so a test that needs a stratum under the mouse gets its x
// from strataX, which waits for it to be drawn.
class PagePreviewTest : public PreviewTest {
protected:
    // Null until open; from then on the page owns it, as adding it to the layout gives it a
    // parent.
    drelk::PagePreview* preview = nullptr;

    // Waits for the hole only, not for its records. Holes and records that a test wants from the
    // start are written before this call.
    void open(kit::Brightness brightness = kit::Brightness::light)
    {
        window(brightness, QSize(1000, 1100));
        preview = new drelk::PagePreview(services(), documents, *handles, "h1");
        w->page->layout()->addWidget(preview);
        // Gives the preview the page's spare height. The cast relies on the page's layout being a
        // QVBoxLayout.
        static_cast<QVBoxLayout*>(w->page->layout())->setStretchFactor(preview, 1);
        ASSERT_TRUE(settle([&] { return preview->hole().has_value(); }));
        pause();
    }
    // "(none)" means there is no such cell, which keeps it apart from a cell that is there with an
    // empty value.
    QString cell(const QString& key) const
    {
        for (const drelk::HeaderCellData& cell : preview->headerCells())
            if (cell.key == key)
                return cell.value;
        return QStringLiteral("(none)");
    }
    // An x of the strip where the stratum at that depth is hit, once the strip draws it
    // (the records come after the hole); -1 when it never does.
    double strataX(double depth) const
    {
        double x = -1;
        // Each round scans the strip again and keeps the result in x, so x is still -1 if the
        // waiting runs out.
        settle([&] { return (x = strataXNow(depth)) > 0; });
        return x;
    }
    // One scan across the strip at that depth, with no waiting; the depth must lie on the shown
    // sheet.
    double strataXNow(double depth) const
    {
        const drelk::StripPainter* painter = preview->painter();
        const QPoint at = preview->stripPointAt(depth, 0);
        for (int x = 1; x < preview->strip()->width(); x += 2) {
            // stripPointAt gives a y on the shown sheet, while hitRecord wants one on the whole
            // strip, so a sheetSpan is added for each sheet before it. The first sheet (0) adds
            // nothing, the second (1) adds one sheetSpan.
            const auto hit = painter->hitRecord(QPointF(x, at.y() + preview->shownSheet() * preview->perSheet() *
                                                                    (drelk::PagePreview::sheetSpan / preview->perSheet())),
                                                preview->strip()->width());
            if (hit && hit->table == "strata")
                return x;
        }
        return -1;
    }
    // A click at a point between pixels, as a precise pointer gives it.
    void clickStrip(QPointF point)
    {
        // The events are built by hand because QTest::mouseClick takes whole pixels only. The
        // release names the left button as its cause but holds no buttons, as a real one does.
        const QPointF global = preview->strip()->mapToGlobal(point);
        QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(preview->strip(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(preview->strip(), &release);
        pause();
    }
    // The unrounded position of a depth on the first sheet: below the heading band, sheetSpan
    // divided by the depth per sheet gives the pixels of a metre. At 10 m per sheet, 2.456 m lies
    // 0.2456 of a sheetSpan below the band.
    QPointF exactlyAt(double depth, double x) const
    {
        return {x, drelk::PagePreview::headingBand + depth * drelk::PagePreview::sheetSpan / preview->perSheet()};
    }
    // A move with no button held, which is what hovering is.
    void moveOnStrip(QPoint point)
    {
        QMouseEvent move(QEvent::MouseMove, point, preview->strip()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(preview->strip(), &move);
        QApplication::processEvents();
    }
};

} // namespace

TEST(DepthPerSheet, ReadFromTheSheetDataOfTheHolesType)
{
    // A number or a number written as text is taken; zero, a negative, unreadable text and a
    // missing value all give 10. The last row shows that a trial pit doesn't look into
    // borehole_data: the 2 there is ignored.
    const struct {
        Json hole;
        double perSheet;
    } cases[] = {
        {{{"borehole_data", {{"depth_per_sheet", 5}}}}, 5},
        {{{"borehole_data", {{"depth_per_sheet", "7.5"}}}}, 7.5},
        {{{"borehole_data", {{"depth_per_sheet", 0}}}}, 10},
        {{{"borehole_data", {{"depth_per_sheet", -3}}}}, 10},
        {{{"borehole_data", {{"depth_per_sheet", "deep"}}}}, 10},
        {Json::object(), 10},
        {{{"location_type", "trial_pit"}, {"test_pit_data", {{"depth_per_sheet", 2}}}}, 2},
        {{{"location_type", "trial_pit"}, {"borehole_data", {{"depth_per_sheet", 2}}}}, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drelk::depthPerSheet(holeWith(c.hole)), c.perSheet) << c.hole.dump();
    // Part of a sheet counts as a whole one, but an exact fit adds none: 20 / 10 is 2, 20.01 / 10
    // goes up to 3, and 12 / 5 = 2.4 gives 3.
    EXPECT_EQ(drelk::sheetCount(1, 10), 1);
    EXPECT_EQ(drelk::sheetCount(20, 10), 2);
    EXPECT_EQ(drelk::sheetCount(20.01, 10), 3);
    EXPECT_EQ(drelk::sheetCount(12, 5), 3);
}

TEST(HeaderCells, RowsOfABoreholeAndATestPit)
{
    const drelk::CellCodec codec(drelk_testing::bundledReference());
    const auto labels = [&](const Json& hole) {
        const auto cells = drelk::previewHeaderCells(holeWith(hole), nullptr, Json::object(), 0, 1, codec);
        QStringList rows;
        // The rows hold indexes into cells, not cells, so each is looked up to get its label.
        for (const std::vector<int>& row : drelk::headerCellRows(cells)) {
            QStringList names;
            for (int i : row)
                names << cells[size_t(i)].label;
            rows << names.join(", ");
        }
        return rows;
    };
    // The order and the row breaks are both part of the check. A trial pit shows Plant where a
    // borehole has Rig and has no Hole size or Plunge, so Final depth moves up a row and Water
    // joins the last one.
    EXPECT_EQ(labels(Json::object()),
              (QStringList{"Client, Project, Project no.", "Hole ID, Sheet, Location, Easting",
                           "Northing, RL, Grid, Started, Completed", "Contractor, Rig, Method, Hole size, Plunge",
                           "Final depth, Water", "Terminated because"}));
    EXPECT_EQ(labels({{"location_type", "trial_pit"}}),
              (QStringList{"Client, Project, Project no.", "Hole ID, Sheet, Location, Easting",
                           "Northing, RL, Grid, Started, Completed", "Contractor, Plant, Method, Final depth",
                           "Water, Terminated because"}));
}

TEST_F(PagePreviewTest, AHoleWithoutRecordsIsOneSheet)
{
    open();
    EXPECT_EQ(preview->sheetText(), "Sheet 1 of 1");
    EXPECT_FALSE(preview->previousButton()->isEnabled());
    EXPECT_FALSE(preview->nextButton()->isEnabled());
    // With neither records nor a final depth the strip still has a depth of 1, which makes one
    // sheet and not none.
    EXPECT_EQ(preview->stripDepth(), 1);
    EXPECT_EQ(cell("project.number"), "pending") << "a project not yet on the server";
    EXPECT_EQ(cell("ground_level"), "");
}

TEST_F(PagePreviewTest, SheetsHeaderValuesAndAShallowerHoleShowingItsLastSheet)
{
    // A final depth of 20 at the default 10 m per sheet fills exactly two sheets, though the
    // strata end at 12 m.
    setHole("h1", {{"identifier", "BH1"}, {"final_depth", 20}, {"ground_level", 12.3}, {"contractor", "Deep Drilling"}});
    stratum(0, 1.5, "FILL");
    // The uuid is kept so that this stratum can be deleted at the end.
    const QString deep = awaitTask(repo.saveRecord({{"top_depth", 1.5}, {"bottom_depth", 12}, {"material_type", "soil"}},
                                                   "h1", "strata"));
    open();
    EXPECT_EQ(preview->sheetText(), "Sheet 1 of 2");
    EXPECT_EQ(cell("ground_level"), "12.3 m AHD");
    EXPECT_EQ(cell("project.name"), "Riverside");
    EXPECT_EQ(cell("contractor"), "Deep Drilling");
    EXPECT_EQ(cell("sheet"), "1 of 2");
    EXPECT_EQ(preview->previousButton()->toolTip(), "Previous sheet");
    EXPECT_FALSE(preview->previousButton()->isEnabled());

    // Halfway down the 0 to 1.5 m stratum, clear of its edges.
    const double x = strataX(0.75);
    ASSERT_GT(x, 0);
    moveOnStrip(preview->stripPointAt(0.75, x));
    ASSERT_TRUE(preview->hoveredRecord().has_value()) << "the stratum under the mouse";
    drelk::test::screenshot(w->window, "desktop_preview", "page_preview_hover_light");
    // The same x, but above where depths begin: the hover has to end there, not stay on the last
    // record.
    moveOnStrip(QPoint(int(x), 10));
    EXPECT_FALSE(preview->hoveredRecord().has_value()) << "the heading band";

    // The sheet text, the Sheet cell and both buttons have to follow one step together.
    click(preview->nextButton());
    EXPECT_EQ(preview->sheetText(), "Sheet 2 of 2");
    EXPECT_EQ(cell("sheet"), "2 of 2");
    EXPECT_FALSE(preview->nextButton()->isEnabled());
    EXPECT_TRUE(preview->previousButton()->isEnabled());

    // The stratum to 12 m and the final depth of 20 m both reach into a second sheet, so both have
    // to go. What remains, 1.5 m of strata in a 5 m hole, is one sheet, and the preview, still on
    // the second, has to fall back to it.
    awaitTask(repo.deleteRecord(deep));
    awaitTask(repo.updateLocation("h1", {{"final_depth", 5}}));
    ASSERT_TRUE(settle([&] { return preview->sheetText() == "Sheet 1 of 1"; })) << preview->sheetText().toStdString();
}

TEST_F(PagePreviewTest, ClicksOpenRecordsAddAStratumAtTheDepthAndDoNothingElsewhere)
{
    setHole("h1", {{"identifier", "BH1"}, {"final_depth", 6}});
    stratum(0, 1, "FILL");
    open(kit::Brightness::dark);
    const double x = strataX(0.5);
    ASSERT_GT(x, 0);
    moveOnStrip(preview->stripPointAt(0.5, x));
    drelk::test::screenshot(w->window, "desktop_preview", "page_preview_hover_dark");

    // A click on a record opens that record's own dialog, with no menu in between.
    clickStrip(preview->stripPointAt(0.5, x));
    ASSERT_TRUE(settle([&] { return frame() != nullptr; }));
    pause();
    EXPECT_EQ(headerText(0), "Stratum \u00B7 0.00\u20131.00 m");
    EXPECT_EQ(headerText(1), "BH1 \u00B7 1 of 1");
    click(frame()->cancelButton());
    ASSERT_TRUE(settle([&] { return frame() == nullptr; }));

    clickStrip(QPoint(int(x), 12));
    EXPECT_EQ(shownMenu(), nullptr) << "the heading band does nothing";
    // 7.5 m is still on the 10 m sheet but below the final depth of 6 m.
    clickStrip(preview->stripPointAt(7.5, x));
    EXPECT_EQ(shownMenu(), nullptr) << "below the hole does nothing";

    // Between the stratum's end at 1 m and the hole's at 6 m, so there is no record to hit. The
    // depth 2.456 m shows the rounding to centimetres, 2.46; a click on a whole pixel would give
    // some other depth.
    clickStrip(exactlyAt(2.456, x));
    QMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Add stratum here (2.46 m)");
    EXPECT_EQ(menu->actions()[1]->text(), "Add sample here (2.46 m)");
    // trigger() runs the action without closing the popup, so the menu is closed separately.
    menu->actions()[0]->trigger();
    menu->close();
    ASSERT_TRUE(settle([&] { return frame() != nullptr; }));
    pause();
    // The stratum is added as a row of the hole's strata grid, found by its key, and the dialog
    // then edits that row.
    drelk::GridHandle* strata = handles->existing("h1/table/strata/");
    ASSERT_NE(strata, nullptr) << "the hole's own strata grid";
    const drelk::GridRows rows = strata->controller().rows();
    int drafts = 0;
    // A draft is a row without a uuid. Its top depth must be the rounded 2.46 that the menu
    // showed, not the clicked 2.456, and there must be just one such row.
    for (int i = 0; i < rows.size(); ++i)
        if (!rows[i].uuid && rows[i].working().value("top_depth", Json()) == Json(2.46))
            ++drafts;
    EXPECT_EQ(drafts, 1) << "a draft from 2.46 m";
    EXPECT_EQ(headerText(0), "New stratum \u00B7 from 2.46 m");
    click(frame()->cancelButton());
    ASSERT_TRUE(settle([&] { return frame() == nullptr; }));
}

TEST_F(PagePreviewTest, ALockedHoleOffersNoAddingAndTheProjectCellOpensTheProject)
{
    setHole("h1", {{"identifier", "BH1"}, {"final_depth", 6}, {"is_locked", true}});
    open();
    // There is no stratum to search for here, so a third of the strip's width is used; 2 m is
    // inside the hole, which leaves the lock as the reason for no menu.
    clickStrip(preview->stripPointAt(2, preview->strip()->width() / 3.0));
    EXPECT_EQ(shownMenu(), nullptr) << "locked in the office";

    // Unlocked, and held by another device.
    exec("UPDATE locations SET server_id = 7 WHERE uuid = 'h1'");
    // The claim refers to the hole by its server id, which is why the hole was given 7 first.
    exec("INSERT INTO claims (uuid, location_id, device_uuid, device_name) VALUES ('c1', 7, 'other', 'Field tablet')");
    // The hole is unlocked before the second click, so only the claim can hold the menu back; the
    // wait makes sure the preview has taken the claim in.
    awaitTask(repo.updateLocation("h1", {{"is_locked", false}}));
    ASSERT_TRUE(settle([&] { return preview->hole() && preview->hole()->heldElsewhere(); }));
    clickStrip(preview->stripPointAt(2, preview->strip()->width() / 3.0));
    EXPECT_EQ(shownMenu(), nullptr) << "held by another device";

    // The cell is handed over directly, with no need to find its place in the header block.
    for (const drelk::HeaderCellData& cell : preview->headerCells())
        if (cell.key == "project.name")
            preview->headerClicked(cell);
    ASSERT_TRUE(documents.activeDocument().has_value());
    EXPECT_EQ(documents.activeDocument()->kind, drelk::DocumentKind::project);
    EXPECT_EQ(documents.activeDocument()->projectUuid, "p1");
    EXPECT_FALSE(documents.preview().has_value()) << "kept, not a preview tab";
}

TEST(SheetRecords, NearTheSheetAndEachTablesDeepest)
{
    // For the sheet from 10 to 20 m, the stratum 0 to 3 lies above it and is dropped, 3 to 12 and
    // 12 to 30 both cross it, and 30 to 41 lies below it but stays as the deepest of its table.
    // The test at 2 m stays for that same reason, and an empty table stays empty.
    const Json all = {{"strata", Json::array({{{"top_depth", 0}, {"bottom_depth", 3}},
                                              {{"top_depth", 3}, {"bottom_depth", 12}},
                                              {{"top_depth", 12}, {"bottom_depth", 30}},
                                              {{"top_depth", 30}, {"bottom_depth", 41}}})},
                      {"tests", Json::array({{{"depth", 2}}})},
                      {"comments", Json::array()}};
    const Json shown = drelk::sheetRecords(all, 10, 20);
    EXPECT_EQ(shown["strata"], (Json::array({all["strata"][1], all["strata"][2], all["strata"][3]})))
        << "the two through the sheet, then the deepest";
    EXPECT_EQ(shown["tests"], all["tests"]) << "a table keeps its deepest record";
    EXPECT_EQ(shown["comments"], Json::array());
    // Why the deepest records are kept: the strip takes its depth from the records it is given, so
    // a sheet's share has to give the same depth as the whole set.
    const drelk::StripData whole = drelk::StripData::fromRecords(all, 0, std::nullopt, nullptr);
    const drelk::StripData sheet = drelk::StripData::fromRecords(shown, 0, std::nullopt, nullptr);
    EXPECT_EQ(sheet.depth(), whole.depth());
}

TEST_F(PagePreviewTest, AHeaderCellOpensTheHeaderDialogOnItsField)
{
    setHole("h1", {{"identifier", "BH1"}, {"final_depth", 6}, {"ground_level", 12.3}});
    open();
    const QRect rl = preview->headerCellRect("ground_level");
    // An empty rectangle would mean the cell is not laid out, and its centre would then be no
    // place to click.
    ASSERT_FALSE(rl.isEmpty());
    QMouseEvent move(QEvent::MouseMove, QPointF(rl.center()), preview->headerBlock()->mapToGlobal(QPointF(rl.center())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The hover is checked before the click, as a click opens the dialog over the page.
    QApplication::sendEvent(preview->headerBlock(), &move);
    EXPECT_EQ(preview->hoveredHeader(), "ground_level");
    QTest::mouseClick(preview->headerBlock(), Qt::LeftButton, {}, rl.center());
    ASSERT_TRUE(settle([&] { return frame() != nullptr; }));
    pause();
    EXPECT_EQ(headerText(0), "BH1 \u00B7 header");
    ASSERT_NE(input("ground_level"), nullptr);
    // The clicked cell's key is the field the dialog puts the focus on.
    EXPECT_EQ(QApplication::focusWidget(), input("ground_level")->line());
    click(frame()->cancelButton());
    ASSERT_TRUE(settle([&] { return frame() == nullptr; }));

    // The sheet number is worked out and is no field of the hole, so there is nothing to open.
    QTest::mouseClick(preview->headerBlock(), Qt::LeftButton, {}, preview->headerCellRect("sheet").center());
    pause();
    EXPECT_EQ(frame(), nullptr) << "the Sheet cell does nothing";
}
