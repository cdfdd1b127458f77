// The volumes dialog (its choices, figures, messages, CSV and the map it hands back),
// the cut/fill map on the site map, boundaries, and the surfaces menu in each state.
#include "tests/app/desktop/sitemap_surfaces/surfaces_fixture.h"

#include "app/log/stratigraphy/model_hole.h"
#include "core/src/sync/mutation_queue.h"

#include <QClipboard>
#include <QProcess>
#include <QTableWidget>
#include <QToolButton>
#include <QWindow>

using namespace surfaces_test;
using drelk::VolumesOptions;
using drelk::VolumesState;
using drelk::VolumesView;

namespace {

// flat() leaves the uuid empty, but VolumesState refers to its chosen surfaces by uuid, so those
// given to it directly need distinct ones. The surface is taken by value, so the caller's own is
// not changed.
TerrainSurface withUuid(TerrainSurface surface, const QString& uuid)
{
    surface.uuid = uuid;
    return surface;
}

// The corners go round the edge in order, without repeating the first at the end. Out of order the
// outline would cross itself and enclose a different area.
std::vector<QPointF> rectangle(QRectF r)
{
    return {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
}

double figure(const QString& text)
{
    QString digits = text.section(QLatin1Char(' '), 0, 0);
    digits.remove(QLatin1Char(','));
    digits.replace(QStringLiteral("\u2212"), QStringLiteral("-"));
    return digits.toDouble();
}

// Chooses the item of that text in the drop-down with the keyboard.
void pick(QComboBox* box, const QString& text)
{
    // The text has to match the whole item, area included, as in "Pad (5,000 m²)".
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setFocus();
    // Home gives a known start, so the item's index is the number of Down presses whatever was
    // chosen before. The last check catches a list where a key skips an item. A failed ASSERT
    // leaves only this helper; the calling test runs on.
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentIndex(), index);
}

// The old text is deleted by a key of its own, because typing an empty text sends no keys at all.
// That is what lets typeInto(field, "") clear the field.
void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// Rows of a CSV text as Python's csv module reads them.
std::vector<std::vector<std::string>> pythonCsv(const QString& text)
{
    // A reader independent of the program checks the quoting. It needs python3 on the path.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import csv, json, sys; "
                                                       "print(json.dumps(list(csv.reader(sys.stdin))))")});
    python.write(text.toUtf8());
    // The script reads its input to the end, so without closing the channel it would wait until
    // the timeout.
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(20000));
    return Json::parse(python.readAllStandardOutput().toStdString()).get<std::vector<std::vector<std::string>>>();
}

// Four holes at the corners of a 100 m square, ground level 10 and 6 m deep. Fill from 0 to 2 m is
// RL 10 to 8, clay from 2 to 6 m is RL 8 to 4, so digging to RL 8 takes out all the fill and none
// of the clay.
drelk::SiteModel model()
{
    std::vector<drelk::ModelHole> holes;
    const std::vector<QPointF> at{{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    for (size_t i = 0; i < at.size(); ++i) {
        const Json hole = {{"identifier", "BH" + std::to_string(i + 1)}, {"final_depth", 6}, {"ground_level", 10}};
        const std::vector<Json> strata = {{{"top_depth", 0}, {"bottom_depth", 2}, {"geology_unit", "FILL"}},
                                          {{"top_depth", 2}, {"bottom_depth", 6}, {"geology_unit", "CLAY"}}};
        holes.push_back(drelk::ModelHole::from(hole, at[i], strata, QString::number(i)));
    }
    return drelk::SiteModel::build(holes, {}, {}, drelk::Interpolation::linear, 4000);
}

} // namespace

TEST(VolumesFigures, ThousandsGroupAndMinusSign)
{
    // Rounding comes before grouping and before the sign: 999.5 becomes 1000 and so gains a comma,
    // while -0.4 becomes 0 and shows no minus. Halves go away from zero, so -0.5 gives −1.
    const std::vector<std::pair<double, QString>> cases = {
        {1234567.4, "1,234,567"}, {-1234.6, "\u22121,235"}, {-0.4, "0"}, {-0.5, "\u22121"},
        {999.5, "1,000"},         {0, "0"},                {100, "100"},  {10000, "10,000"},
    };
    for (const auto& [x, text] : cases)
        EXPECT_EQ(drelk::thousands(x), text) << x;
}

TEST(VolumesFigures, StartingChoicesAndMessages)
{
    const TerrainSurface ground = withUuid(flat("Ground", SurfaceRole::ground, QRectF(0, 0, 100, 100), 12.37), "g");
    const TerrainSurface deep = withUuid(flat("Deep", SurfaceRole::ground, QRectF(0, 0, 100, 100), -3.21), "n");
    const TerrainSurface design = withUuid(flat("Pad", SurfaceRole::design, QRectF(0, 0, 100, 100), 11), "d");
    const TerrainSurface far = withUuid(flat("Far", SurfaceRole::design, QRectF(500, 500, 50, 50), 11), "f");
    const SiteBoundary inside{.uuid = "b1", .name = "North", .points = rectangle(QRectF(10, 10, 20, 20))};
    const SiteBoundary outside{.uuid = "b2", .name = "Away", .points = rectangle(QRectF(300, 300, 20, 20))};
    const SiteBoundary thin{.uuid = "b3", .name = "Line", .points = {{0, 0}, {10, 0}, {20, 0}}};
    const SiteBoundary two{.uuid = "b4", .name = "Two", .points = {{0, 0}, {10, 0}}};

    // One ground and one design surface: both chosen, everywhere.
    VolumesState pair({}, {design, ground}, {});
    // The design surface was passed first, so the choice follows the role and not the order of the
    // list.
    EXPECT_EQ(pair.existing, "g");
    EXPECT_EQ(pair.proposed, "d");
    EXPECT_EQ(pair.area, "all");
    EXPECT_TRUE(pair.areaItems().empty());
    pair.compute();
    EXPECT_TRUE(pair.hasResult());
    // The ground at 12.37 lies 1.37 m above the pad at 11 over 100 × 100 m, which makes 13,700 m³
    // of cut. One per cent is allowed for the sampling.
    EXPECT_NEAR(pair.result().cut, 1.37 * 10000, 1.37 * 10000 * 0.01);

    // Only a ground surface: a fixed RL, its lowest level rounded down to 0.1 m.
    VolumesState alone({}, {ground}, {});
    EXPECT_EQ(alone.proposed, "fixed");
    EXPECT_EQ(alone.rlText, "12.3");
    // Down means towards lower levels below zero too: -3.21 gives -3.3, where cutting off the
    // digits would give -3.2.
    EXPECT_EQ(VolumesState({}, {deep}, {}).rlText, "-3.3");
    // A space counts as no RL, the same as an empty field.
    alone.rlText = " ";
    alone.compute();
    EXPECT_EQ(alone.message(), "Enter the RL to dig or fill to.");
    EXPECT_FALSE(alone.hasResult());

    // The same on both sides; apart in plan; apart within a boundary.
    VolumesState same({}, {ground, design}, {});
    // The existing side is already the ground surface, so this puts it on both sides.
    same.proposed = "g";
    same.compute();
    EXPECT_EQ(same.message(), "Choose two different surfaces.");
    EXPECT_FALSE(same.hasResult());
    VolumesState apart({inside, outside, thin, two}, {ground, far}, {});
    EXPECT_EQ(apart.proposed, "f");
    // The ground ends at 100 and the other surface starts at 500, so they share no point.
    apart.compute();
    EXPECT_EQ(apart.message(), "The two do not overlap in plan.");
    // A fixed RL has no edge of its own, so only the ground limits the comparison. It ends at 100
    // while the boundary starts at 300, and the message names the boundary.
    apart.proposed = "fixed";
    apart.area = "b2";
    apart.compute();
    EXPECT_EQ(apart.message(), "The two do not both reach inside Away.");

    // Boundaries of fewer than three points or no area are not offered; a measured
    // polygon of two points is ignored.
    VolumesState offered({inside, outside, thin, two}, {ground}, {.measured = std::vector<QPointF>{{0, 0}, {5, 5}}});
    EXPECT_EQ(offered.area, "all");
    std::vector<QString> keys;
    for (const auto& [key, text] : offered.areaItems())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<QString>{"all", "b1", "b2"}));
    VolumesState measured({}, {ground}, {.measured = rectangle(QRectF(0, 0, 30, 40))});
    // Four measured points do enclose an area, so it becomes the starting choice ahead of
    // everywhere. Its item comes second, with 30 × 40 = 1,200 m².
    EXPECT_EQ(measured.area, "measured");
    EXPECT_EQ(measured.areaItems()[1].second, "The area measured on the map (1,200 m²)");

    // A redraw with nothing changed does not sample again.
    const int before = measured.samplings();
    // The first call samples and the second finds the same choices and reuses the result, so the
    // two add one.
    measured.compute();
    measured.compute();
    EXPECT_EQ(measured.samplings(), before + 1);
    // A changed RL is a changed choice, so the next call samples once more, two in all since the
    // count was taken.
    measured.rlText = "12";
    measured.compute();
    EXPECT_EQ(measured.samplings(), before + 2);
}

class Volumes : public SurfacesTest {
protected:
    // What site() leaves behind: the project, and the uuid of its boundary.
    struct Site {
        QString project;
        QString pad;
    };
    // A ground surface at RL 10 over 200 × 200 m, a boundary of 100 × 50 m inside it and
    // two holes at its corners so that the map fits it.
    Site site()
    {
        const auto made = project("Earthworks");
        hole(made.log, {{"identifier", "BH01"}, {"easting", 0}, {"northing", 0}});
        hole(made.log, {{"identifier", "BH02"}, {"easting", 200}, {"northing", 200}});
        storeSurface(made.project, flat("Ground, east", SurfaceRole::ground, QRectF(0, 0, 200, 200), 10));
        const QString pad = storeBoundary(made.project, "Pad", rectangle(QRectF(50, 50, 100, 50)));
        open(made.project, 2);
        // The count covers surfaces only. The boundary arrives separately, so a test that needs it
        // in the menu has to wait for it itself.
        EXPECT_TRUE(settle([&] { return page->menuButton("surfaces")->text().startsWith("Surfaces (1)"); }));
        return {made.project, pad};
    }
    VolumesView* volumes(const QString& item = QStringLiteral("Volumes between surfaces…"))
    {
        // Gives null when the item cannot be chosen, so callers assert on the result before using
        // it.
        if (!chooseSurfaces(item))
            return nullptr;
        return dialog<VolumesView>();
    }
};

TEST_F(Volumes, PlaneAgainstAFixedRlWithinABoundaryCopiedAsCsvAndShownOnTheMap)
{
    site();
    // site() has waited for the surface but not for the boundary, which has to be known to the
    // page for the dialog to offer it.
    ASSERT_TRUE(settle([&] { return surfaceMenu().contains("Boundary: Pad…"); }));
    VolumesView* view = volumes();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->existingBox()->currentText(), "Ground, east (ground)");
    EXPECT_EQ(view->proposedBox()->currentText(), "A fixed RL");
    // The ground is level at 10, so rounding its lowest level down to 0.1 m leaves 10.0.
    EXPECT_EQ(view->rlField()->text(), "10.0");
    EXPECT_TRUE(view->fromViewNote()->isVisible());
    ASSERT_TRUE(view->withinBox());
    pick(view->withinBox(), "Pad (5,000 m²)");
    typeInto(view->rlField(), "8");
    ASSERT_TRUE(view->valueLabel(0)->isVisible());
    // Two metres of cut, from RL 10 to RL 8, over the pad's 100 × 50 m make 10,000 m³.
    EXPECT_NEAR(figure(view->valueLabel(0)->text()), 10000, 100) << view->valueLabel(0)->text().toStdString();
    EXPECT_EQ(view->valueLabel(1)->text(), "0 m³");
    // With cut and no fill the third figure is negative, written with the typographic minus.
    EXPECT_TRUE(view->valueLabel(2)->text().startsWith("\u2212")) << view->valueLabel(2)->text().toStdString();
    EXPECT_TRUE(view->valueLabel(3)->text().contains(" m²  (cut over ")) << view->valueLabel(3)->text().toStdString();
    EXPECT_TRUE(view->copyButton()->isEnabled());
    snap(*card(view), QStringLiteral("volumes_light"));

    // No RL: the message, nothing to copy or show.
    typeInto(view->rlField(), "");
    EXPECT_TRUE(view->messageLabel()->isVisible());
    EXPECT_EQ(view->messageLabel()->text(), "Enter the RL to dig or fill to.");
    EXPECT_FALSE(view->copyButton()->isEnabled());
    EXPECT_FALSE(view->showButton()->isEnabled());

    // Clearing the RL disabled the copy button, so a valid one is needed again before copying.
    typeInto(view->rlField(), "8");
    // Emptied first so that text left on the clipboard cannot pass for the copy.
    QApplication::clipboard()->clear();
    QTest::mouseClick(view->copyButton(), Qt::LeftButton);
    EXPECT_TRUE(settle([&] { return bar() == "Volumes copied as CSV."; })) << bar().toStdString();
    const std::vector<std::vector<std::string>> rows = pythonCsv(QApplication::clipboard()->text());
    ASSERT_GE(rows.size(), 8u);
    // The surface's name holds a comma. Unquoted, it would come back as three fields instead of
    // two.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Existing", "Ground, east"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"Proposed", "RL 8"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"Within", "Pad"}));
    ASSERT_EQ(rows[4].size(), 2u);
    EXPECT_EQ(rows[4][0], "Cut (m³)");
    // stod stops at a comma, so "10,000" would read as 10. The check therefore also shows that the
    // file's numbers carry no thousands separators.
    EXPECT_NEAR(std::stod(rows[4][1]), 10000, 100);

    // The map before colouring, kept to compare one pixel with later.
    const QImage plain = page->canvas()->picture(1);
    QTest::mouseClick(view->showButton(), Qt::LeftButton);
    ASSERT_TRUE(dialogGone<VolumesView>());
    ASSERT_TRUE(settle([&] { return page->cutFill().has_value(); }));
    EXPECT_EQ(page->cutFill()->title, "Ground, east → RL 8, Pad");
    ASSERT_TRUE(page->cutFill()->boundary);
    EXPECT_FALSE(page->cutFill()->classes.empty());
    // The map is coloured inside the pad.
    const QPoint centre = screenOf(QPointF(100, 75)).toPoint();
    // The point (100, 75) is the middle of the pad, which runs from 50 to 150 east and from 50 to
    // 100 north.
    EXPECT_NE(page->canvas()->picture(1).pixelColor(centre), plain.pixelColor(centre));
    snap(parts->window, QStringLiteral("cut_fill_map_light"));

    // A second map releases the first.
    QImage first = page->cutFill()->image;
    // A copied QImage shares its pixels with the original, so it is not detached while the page
    // still holds the same image. Once the page drops its own, this copy is the only holder and
    // isDetached turns true, which is how the release is seen below.
    EXPECT_FALSE(first.isDetached());
    view = volumes();
    ASSERT_TRUE(view);
    typeInto(view->rlField(), "9");
    QTest::mouseClick(view->showButton(), Qt::LeftButton);
    // The new dialog starts again with everywhere chosen, so this title ends without the pad's
    // name.
    ASSERT_TRUE(settle([&] { return page->cutFill() && page->cutFill()->title == "Ground, east → RL 9"; }));
    EXPECT_TRUE(first.isDetached());

    ASSERT_TRUE(settle([&] { return surfaceMenu().contains("Hide the cut and fill map"); }));
    ASSERT_TRUE(chooseSurfaces("Hide the cut and fill map"));
    EXPECT_FALSE(page->cutFill());
}

// The RL typed as a user types it, the keys arriving through the window as the platform
// delivers them: every key lands in the field, the first ones too, after a click in it or
// straight away, the field having the keys when the dialog opens with a fixed RL chosen,
// also when the dialog was chosen from the toolbar wrapped onto further lines.
TEST_F(Volumes, EveryDigitTypedIntoTheRlFieldIsKept)
{
    site();
    // The ways of reaching the field: clicking in it, typing as soon as the dialog opens, and
    // typing at once after opening it from a wrapped toolbar. The last narrows the window and does
    // not restore it, so it has to stay last.
    enum class Way { click, straightAway, fromWrappedRow };
    for (const Way way : {Way::click, Way::straightAway, Way::fromWrappedRow}) {
        const int tag = int(way);
        VolumesView* view = nullptr;
        if (way == Way::fromWrappedRow) {
            // A window narrow enough that the toolbar's row wraps the surfaces menu onto a
            // further line.
            parts->window.resize(900, 800);
            QWidget* row = page->findChild<QWidget*>(QStringLiteral("siteMapToolRow"));
            ASSERT_TRUE(row);
            QWidget* surfaces = page->menuButton(QStringLiteral("surfaces"));
            ASSERT_TRUE(row->isAncestorOf(surfaces));
            // Waits for the layout to follow the new width. A button whose top lies more than 8
            // pixels down the row counts as being on a further line.
            ASSERT_TRUE(settle([&] { return surfaces->isVisible() && surfaces->mapTo(row, QPoint()).y() > 8; }));
            ASSERT_TRUE(chooseSurfaces(QStringLiteral("Volumes between surfaces…")));
            view = dialog<VolumesView>();
        } else
            view = volumes();
        ASSERT_TRUE(view);
        // The window is active again once the menu has closed, as on a desktop (the
        // offscreen platform leaves none active after a popup).
        parts->window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&parts->window));
        // Keys go to the window and not to the field, so Qt passes them to whatever has the focus.
        // Sent to the field itself they would arrive even without focus, and the test would prove
        // nothing.
        QWindow* window = parts->window.windowHandle();
        QLineEdit* rl = view->rlField();
        ASSERT_TRUE(rl->isVisible());
        computer.drain();
        if (way == Way::click) {
            QTest::mouseClick(rl, Qt::LeftButton, {}, QPoint(rl->width() - 6, rl->height() / 2));
            computer.drain();
            ASSERT_TRUE(rl->hasFocus());
            // End and four Backspaces remove the "10.0" the field opens with, one key for each
            // character.
            QTest::keyClick(window, Qt::Key_End);
            for (int i = 0; i < 4; ++i)
                QTest::keyClick(window, Qt::Key_Backspace);
        } else {
            // Opened with a fixed RL chosen, the field has the keys and its text selected.
            ASSERT_TRUE(settle([&] { return rl->hasFocus(); })) << tag;
            // The whole text has to be selected, so that the first digit replaces it instead of
            // being added to it.
            EXPECT_EQ(rl->selectedText(), rl->text()) << tag;
        }
        for (const QChar c : QStringLiteral("95.25"))
            QTest::keyClick(window, c.toLatin1());
        EXPECT_EQ(rl->text(), "95.25") << tag;
        ASSERT_TRUE(settle([&] { return view->valueLabel(1)->isVisible(); })) << tag;
        QTest::mouseClick(view->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(dialogGone<VolumesView>());
    }
}

TEST_F(Volumes, WithAModelTheUnitTableShows)
{
    makeParts(kit::Brightness::light);
    const auto made = project("Model");
    open(made.project, 0, false);
    const auto built = std::make_shared<const drelk::SiteModel>(model());
    ASSERT_GT(built->nodes.size(), 2u);
    // Only FILL has a label. For other units the answer is nothing, and the table falls back on
    // the unit's own key, as the CLAY row shows.
    const drelk::UnitLabel label = [](const drelk::StrataKey& key) -> std::optional<QString> {
        if (key.value == "FILL")
            return QStringLiteral("Fill material");
        return std::nullopt;
    };
    // Each round makes new parts and so has to open the page again before a dialog can be shown
    // over it.
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        makeParts(brightness);
        open(made.project, 0, false);
        // The outer optional says whether the dialog has answered, the inner one whether it handed
        // back a map.
        std::optional<std::optional<drelk::VolumesShown>> answer;
        // Everything is passed as a parameter because captures live in the lambda object, which is
        // gone after this statement while the coroutine still waits for the dialog. The model and
        // label are copied into the coroutine; answer is a reference, so it has to outlive the
        // task.
        auto showing = [](QWidget* at, std::shared_ptr<const drelk::SiteModel> model, drelk::UnitLabel label,
                          std::optional<std::optional<drelk::VolumesShown>>& answer) -> QCoro::Task<> {
            // The task in a local: GCC 12 destroys a temporary of a co_await operand twice.
            auto asking = drelk::showVolumesDialog(at, {}, {}, VolumesOptions{.label = label, .model = model});
            answer = co_await std::move(asking);
        }(page, built, label, answer);
        VolumesView* view = dialog<VolumesView>();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->existingBox()->currentText(), "Model ground");
        EXPECT_EQ(view->proposedBox()->currentText(), "A fixed RL");
        // Opened with only a label and a model, the dialog has no such button at all, so null is
        // expected here and not a disabled button.
        EXPECT_FALSE(view->showButton());
        typeInto(view->rlField(), "8");
        QTableWidget* units = view->unitsTable();
        ASSERT_TRUE(units->isVisible());
        ASSERT_EQ(units->rowCount(), 2);
        EXPECT_EQ(units->item(0, 0)->text(), "Fill material");
        EXPECT_EQ(units->item(1, 0)->text(), "CLAY");
        // The fill lies wholly above RL 8 and the clay below it.
        EXPECT_EQ(units->item(0, 1)->text(), units->item(0, 2)->text());
        EXPECT_EQ(units->item(1, 2)->text(), "0 m³");
        // Two metres of fill over the model's area.
        const QString note = view->unitsNote()->text();
        const QString lead = QStringLiteral("Estimates from the model, which covers ");
        ASSERT_TRUE(note.startsWith(lead)) << note.toStdString();
        EXPECT_TRUE(note.contains(" m² between the outer holes: cut outside it is not split by unit.")) << note.toStdString();
        // The area follows the lead text directly, and figure() stops at the space before its
        // unit.
        const double area = figure(note.mid(lead.size()));
        // The holes enclose 10,000 m²; the model may cover a little less.
        EXPECT_GT(area, 9000);
        // The volume is checked against the area the note itself gives, 2 m deep. The tolerance of
        // a hundredth of the area is half a per cent of the volume.
        EXPECT_NEAR(figure(units->item(0, 1)->text()), 2 * area, 0.01 * area);
        EXPECT_FALSE(view->fromViewNote()->isVisible());
        snap(*card(view), brightness == kit::Brightness::dark ? QStringLiteral("volumes_model_dark")
                                                              : QStringLiteral("volumes_model_light"));
        QTest::mouseClick(view->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return answer.has_value(); }));
        // Closing the dialog is an answer, but one without a map.
        EXPECT_FALSE(*answer);
        // The task is finished before the round ends, since it writes to this round's answer and
        // runs on a page the next round replaces.
        awaitTask(std::move(showing));
    }
}

TEST_F(Volumes, DarkScreenshotsOfTheDialogAndTheMap)
{
    // Comes before site(), which opens the page in the parts that exist at that moment.
    makeParts(kit::Brightness::dark);
    site();
    VolumesView* view = volumes();
    ASSERT_TRUE(view);
    pick(view->withinBox(), "Pad (5,000 m²)");
    typeInto(view->rlField(), "8");
    snap(*card(view), QStringLiteral("volumes_dark"));
    QTest::mouseClick(view->showButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return page->cutFill().has_value(); }));
    snap(parts->window, QStringLiteral("cut_fill_map_dark"));
}

TEST_F(Volumes, SurfacesMenuInEachState)
{
    const auto made = project("Menus");
    hole(made.log, {{"identifier", "BH01"}, {"easting", 0}, {"northing", 0}});
    hole(made.log, {{"identifier", "BH02"}, {"easting", 200}, {"northing", 200}});
    open(made.project, 2);
    // Chooses the measure tool and clicks a right-angled triangle with legs of 20 m, an area of
    // 200 m².
    const auto measure = [&] {
        QTest::mouseClick(page->toolButton(drelk::MapTool::measure), Qt::LeftButton);
        for (const QPointF at : {QPointF(20, 20), QPointF(40, 20), QPointF(40, 40)})
            click(at);
    };
    EXPECT_EQ(surfaceMenu(), QStringList({"Import surface (LandXML, XYZ, CSV)…"}));
    measure();
    EXPECT_EQ(surfaceMenu(), QStringList({"Import surface (LandXML, XYZ, CSV)…", "—",
                                          "Save the measured area as a boundary…"}));
    // Leaving the measure tool takes the measured area's items out of the menu again, so the full
    // list below is without them.
    QTest::mouseClick(page->toolButton(drelk::MapTool::select), Qt::LeftButton);

    const QString ground = storeSurface(made.project, flat("Existing", SurfaceRole::ground, QRectF(0, 0, 200, 200), 10));
    storeBoundary(made.project, "Area 1", rectangle(QRectF(0, 0, 20, 20)));
    storeBoundary(made.project, "Area 2", rectangle(QRectF(30, 0, 20, 20)));
    const QStringList full{"Import surface (LandXML, XYZ, CSV)…", "Set hole RLs from a surface…",
                           "Volumes between surfaces…", "—", "Existing (ground)…", "—", "✓ No surface contours",
                           "Contours of Existing", "—", "Boundary: Area 1…", "Boundary: Area 2…"};
    // The surface and the boundaries reach the page separately, so the menu is opened again until
    // all of them are in it.
    EXPECT_TRUE(settle([&] { return surfaceMenu() == full; })) << surfaceMenu().join(" | ").toStdString();
    ASSERT_TRUE(chooseSurfaces("Contours of Existing"));
    QStringList menu = surfaceMenu();
    // The tick is part of the item's text and moves with the choice, so "No surface contours" is
    // now found without it.
    EXPECT_TRUE(menu.contains("✓ Contours of Existing") && menu.contains("No surface contours"))
        << menu.join(" | ").toStdString();

    // With the measure tool and three points: volumes in that area, and a third boundary.
    measure();
    menu = surfaceMenu();
    // This item needs a surface as well as a measured area; earlier, with the area alone, only
    // saving it was offered.
    EXPECT_TRUE(menu.contains("Volumes in the measured area…")) << menu.join(" | ").toStdString();
    ASSERT_TRUE(chooseSurfaces("Save the measured area as a boundary…"));
    QLineEdit* name = nullptr;
    ASSERT_TRUE(settle([&] {
        name = parts->window.findChild<QLineEdit*>("boundaryName");
        return name && name->isVisible();
    }));
    // Area 1 and Area 2 are taken, so the next number is proposed.
    EXPECT_EQ(name->text(), "Area 3");
    EXPECT_TRUE(shows(&parts->window, "3 corners, 200 m². Kept with the project, for volumes within it."));
    snap(*card(name), QStringLiteral("boundary_save_light"));
    // A blank name saves under the name proposed.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_Delete);
    QTest::keyClick(name, Qt::Key_Return);
    // Waits for the third boundary to be stored, which comes some time after the key press.
    const std::vector<SiteBoundary> stored = boundariesOf(computer, made.project, 3);
    QStringList names;
    for (const SiteBoundary& boundary : stored)
        names << boundary.name;
    names.sort();
    EXPECT_EQ(names, QStringList({"Area 1", "Area 2", "Area 3"}));
    // Saving uses up the measured points, so the page has none left.
    EXPECT_TRUE(settle([&] { return page->points().empty(); }));
}

TEST_F(Volumes, BoundaryDialogRenamesOnlyANewNameAndDeletesAtOnce)
{
    const auto made = project("Boundaries");
    hole(made.log, {{"identifier", "BH01"}, {"easting", 0}, {"northing", 0}});
    const QString square = storeBoundary(made.project, "Area 1", rectangle(QRectF(0, 0, 20, 20)));
    // Sends what storing the boundary queued, so that anything unsent later comes from the dialog.
    computer.sync();
    open(made.project, 1);
    // Waits for the item, chooses it and waits for the name field to show. Gives null when the
    // item cannot be chosen, and may give a field not yet visible when the wait runs out.
    const auto openDialog = [&](const QString& item) -> QLineEdit* {
        EXPECT_TRUE(settle([&] { return surfaceMenu().contains(item); })) << item.toStdString();
        if (!chooseSurfaces(item))
            return nullptr;
        QLineEdit* name = nullptr;
        settle([&] {
            name = parts->window.findChild<QLineEdit*>("boundaryName");
            return name && name->isVisible();
        });
        return name;
    };
    const auto unsent = [&] { return awaitTask(computer.repo().queue.pending(100)).size(); };

    QLineEdit* name = openDialog("Boundary: Area 1…");
    ASSERT_TRUE(name);
    EXPECT_TRUE(shows(&parts->window, "4 corners, 400 m²."));
    snap(*card(name), QStringLiteral("boundary_light"));
    ASSERT_TRUE(press(&parts->window, "Save"));
    computer.drain();
    // Saving without a change must not queue anything for the server. The drain before it gives a
    // write that was started by mistake time to appear. The cleared name below is held to the same
    // rule.
    EXPECT_EQ(unsent(), 0u);
    name = openDialog("Boundary: Area 1…");
    ASSERT_TRUE(name);
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Delete);
    ASSERT_TRUE(press(&parts->window, "Save"));
    computer.drain();
    EXPECT_EQ(unsent(), 0u);

    name = openDialog("Boundary: Area 1…");
    ASSERT_TRUE(name);
    name->selectAll();
    QTest::keyClicks(name, "North pad");
    QTest::keyClick(name, Qt::Key_Return);
    // Each round takes a new watch and reads its first value, so a name that has not arrived yet
    // just leads to another round.
    EXPECT_TRUE(settle([&] {
        std::optional<std::vector<SiteBoundary>> now;
        const kit::Subscription watch = computer.repo().watchBoundaries(
            made.project, [&](const std::vector<SiteBoundary>& value) { now = value; });
        settle([&] { return now.has_value(); });
        return now && now->size() == 1 && (*now)[0].name == "North pad";
    }));
    // The same uuid shows that the boundary was renamed in place and not stored anew.
    EXPECT_EQ(boundariesOf(computer, made.project, 1)[0].uuid, square);

    name = openDialog("Boundary: North pad…");
    ASSERT_TRUE(name);
    ASSERT_TRUE(press(&parts->window, "Delete"));
    boundariesOf(computer, made.project, 0);
}

TEST_F(Volumes, DarkBoundaryScreenshot)
{
    makeParts(kit::Brightness::dark);
    const auto made = project("Dark boundary");
    hole(made.log, {{"identifier", "BH01"}, {"easting", 0}, {"northing", 0}});
    storeBoundary(made.project, "Area 1", rectangle(QRectF(0, 0, 20, 20)));
    open(made.project, 1);
    // The boundary has to reach the page before the menu can offer it.
    ASSERT_TRUE(settle([&] { return surfaceMenu().contains("Boundary: Area 1…"); }));
    ASSERT_TRUE(chooseSurfaces("Boundary: Area 1…"));
    QLineEdit* name = nullptr;
    ASSERT_TRUE(settle([&] {
        name = parts->window.findChild<QLineEdit*>("boundaryName");
        return name && name->isVisible();
    }));
    snap(*card(name), QStringLiteral("boundary_dark"));
    ASSERT_TRUE(press(&parts->window, "Cancel"));
}

// A page closed while its volumes, boundary or set-RL dialog is open takes nothing from it.
TEST_F(Volumes, DialogsThatCloseAfterThePageHaveNothingToChangeOnIt)
{
    const Site made = site();
    VolumesView* view = volumes();
    ASSERT_TRUE(view);
    pick(view->withinBox(), "Pad (5,000 m²)");
    // The dialog belongs to the window and not to the page, so it stays open and its buttons can
    // still be pressed.
    closePage();
    QTest::mouseClick(view->showButton(), Qt::LeftButton);
    ASSERT_TRUE(dialogGone<VolumesView>());

    // A new page over the same project, since the first one is closed. The second half needs its
    // measure tool.
    open(made.project, 2);
    ASSERT_TRUE(settle([&] { return page->menuButton("surfaces")->text().startsWith("Surfaces (1)"); }));
    QTest::mouseClick(page->toolButton(drelk::MapTool::measure), Qt::LeftButton);
    for (const QPointF at : {QPointF(20, 20), QPointF(60, 20), QPointF(60, 60)})
        click(at);
    ASSERT_TRUE(chooseSurfaces("Save the measured area as a boundary…"));
    QLineEdit* name = nullptr;
    ASSERT_TRUE(settle([&] {
        name = parts->window.findChild<QLineEdit*>("boundaryName");
        return name && name->isVisible();
    }));
    closePage();
    QTest::keyClick(name, Qt::Key_Return);
    // The boundary is still kept.
    EXPECT_EQ(boundariesOf(computer, made.project, 2).size(), 2u);
}
