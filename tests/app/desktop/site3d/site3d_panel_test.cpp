// The 3D page's side panel by mouse and keys over a real database: unticking a layer, the
// see-through buttons and the swatches, the segmented controls, the sliders (dragged
// without the list being laid out again) and the save 900 ms later, the cut halfway down
// the holes (8.0 over RL 2 to 14, 0.5 without nodes), the slice entries and
// the corridor, the imported surfaces with "Import…" and "Volumes…", a finding's click
// flying to its hole, and a stored camera kept when holes are added. Screenshots light
// and dark.
#include "app/desktop/site3d/site3d_page.h"
#include "app/desktop/grid/elided_label.h"
#include "app/widgets/open_file.h"
#include "app/desktop/site3d/site3d_panel.h"
#include "app/desktop/sitemap/surfaces/volumes_dialog.h"
#include "tests/app/desktop/fence/fence_fixture.h"

#include "app/log/geometry/terrain_surface.h"
#include "app/log/sections/surface_line.h"
#include "app/log/site3d/site3d_view_record.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QVariantAnimation>

using namespace drelk;
using namespace fence_test;

namespace {

// Works the side panel's controls and follows each change to the page's settings, the built scene
// and the stored record. A control changes the settings, a worker builds what the change calls
// for, and the panel then shows the new state, so the tests wait with built and look the control
// up again by its object name. Counters of model builds, scene builds and layouts tell which work
// a change caused. Saving runs on the fake clock, and a page that is reopened reads what the one
// before it stored.
class Site3dPanelTest : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    kit::FakeClock clock;
};

// Finds a control by object name, or returns null when the panel has none. Look it up again after
// a change, since the panel may have laid its rows out anew and an old pointer would then be dead.
template <class W> W* inPanel(Site3dPage* page, const QString& name)
{
    return page->panel()->widget()->findChild<W*>(name);
}

// Three holes at RL 14 down to RL 2: CLAY (a colour), SAND (a colour that does not read)
// and sandstone on its legend.
QStringList levelsSite(Computer& computer, const Computer::Made& made)
{
    QStringList holes;
    const QPointF places[] = {{east0, north0}, {east0 + 60, north0}, {east0 + 30, north0 + 50}};
    for (int i = 0; i < 3; ++i) {
        holes << awaitTask(computer.repo().createLocation(
            made.log, {{"identifier", "BH" + std::to_string(i + 1)}, {"easting", places[i].x()},
                       {"northing", places[i].y()}, {"ground_level", 14}, {"final_depth", 12}}));
        for (const auto& [top, base, pattern, unit] :
             {std::tuple{0, 4, "clay", "CLAY"}, std::tuple{4, 8, "sand", "SAND"}, std::tuple{8, 12, "sandstone", ""}}) {
            Json stratum = {{"top_depth", top}, {"bottom_depth", base}, {"graphic_pattern", pattern}};
            // An empty text starts with the null character, so sandstone gets no unit at all and
            // is keyed by its legend.
            if (*unit)
                stratum["geology_unit"] = unit;
            awaitTask(computer.repo().saveRecord(stratum, holes.back(), "strata"));
        }
    }
    return holes;
}

// SAND has no name and a colour that cannot be parsed, so its row has to fall back for its swatch.
// CLAY has both a name and a valid colour.
Computer::Made levelsProject(Computer& computer)
{
    return computer.project({{"name", "Levels"},
                             {"geology_units", Json::array({{{"code", "CLAY"}, {"name", "Firm clay"}, {"colour", "#A0522D"}},
                                                            {{"code", "SAND"}, {"colour", "sandy"}}})}});
}

// Waits for the holes, the three column keys and the CLAY row. The model can be ready before the
// panel has its rows, so the row is part of the condition.
Site3dPage* openLevels(Parts& parts, const QString& project, kit::Clock& clock, std::size_t holes = 3)
{
    auto* page = new Site3dPage(*parts.computer.services, parts.computer.store, parts.documents, project, clock);
    parts.put(page);
    EXPECT_TRUE(settle([&] {
        const auto& model = page->state().model();
        return page->state().restored() && model.modelHoles().size() == holes && model.model()
               && model.model()->column.keys.size() == 3 && page->canvas()->isVisible()
               && inPanel<QCheckBox>(page, "layer:unit:CLAY");
    }));
    QApplication::processEvents();
    return page;
}

// Gives the middle of the slider's handle in the slider's own coordinates. The option is filled by
// hand because Qt's initStyleOption is protected. A press beside the handle would not begin a drag
// of it.
QPoint handleOf(QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

void panelShot(QWidget& view, const QString& name) { drelk::test::screenshot(view, QStringLiteral("site3d"), name); }

QColor swatchColour(Site3dPage* page, const QString& id)
{
    auto* swatch = inPanel<QLabel>(page, "swatch:" + id);
    // Reads one pixel inside the swatch. A missing swatch gives an invalid colour, so the
    // comparison fails instead of the test crashing.
    return swatch ? swatch->pixmap().toImage().pixelColor(6, 6) : QColor();
}

} // namespace

TEST_F(Site3dPanelTest, LayersCutSliceAndTheSurfaceButtons)
{
    Computer computer(server);
    const Site s = site(computer);
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        const QString dark = brightness == kit::Brightness::dark ? QStringLiteral("_dark") : QString();
        Parts parts(computer, PageRegistry{}, brightness);
        parts.window.resize(1280, 800);
        auto* page = new Site3dPage(*computer.services, computer.store, parts.documents, s.project, clock);
        parts.put(page);
        ASSERT_TRUE(settle([&] {
            // The two sections are waited for as well, because they fill the slice list checked
            // further down.
            return page->state().restored() && page->state().model().modelHoles().size() == 4
                   && page->state().model().modelHoles().front().layers.size() == 2
                   && page->state().sections().size() == 2 && page->canvas()->isVisible()
                   && inPanel<QCheckBox>(page, "layer:legend:clay");
        }));
        Site3dSettings start = page->state().model().settings();
        // \"surface:x\" matches no surface here. It stands for an id the panel has no row for,
        // which ticking other rows must not drop.
        start.hidden = {"legend:sandstone", "surface:x"};
        page->state().change(start);
        ASSERT_TRUE(built(page));
        press(inPanel<QCheckBox>(page, "layer:legend:clay"));
        ASSERT_TRUE(built(page));
        // Unticking adds the layer's id at the end and leaves the others in their order.
        EXPECT_EQ(page->state().model().settings().hidden, QStringList({"legend:sandstone", "surface:x", "legend:clay"}));
        ASSERT_TRUE(settle([&] { return inPanel<QCheckBox>(page, "layer:legend:sandstone") != nullptr; }));
        press(inPanel<QCheckBox>(page, "layer:legend:sandstone"));
        ASSERT_TRUE(built(page));
        // Ticking removes that one id: sandstone goes, while the unknown surface and clay stay.
        EXPECT_EQ(page->state().model().settings().hidden, QStringList({"surface:x", "legend:clay"}));
        Site3dSettings shown = page->state().model().settings();
        // Everything is shown again, so the cut and the pictures below are not affected by hidden
        // layers.
        shown.hidden = {};
        page->state().change(shown);
        ASSERT_TRUE(built(page));

        // The cut turns on halfway down the holes (their median collar and bottom).
        const double cutStart = page->state().model().cutStart();
        const auto [lo, hi] = page->panel()->cutRange();
        // Strictly inside the range: a start at either end would cut away nothing or everything.
        EXPECT_GT(cutStart, lo);
        EXPECT_LT(cutStart, hi);
        ASSERT_TRUE(settle([&] { return inPanel<QCheckBox>(page, "site3dCut") != nullptr; }));
        press(inPanel<QCheckBox>(page, "site3dCut"));
        ASSERT_TRUE(built(page));
        ASSERT_TRUE(page->state().model().settings().cutAbove.has_value());
        EXPECT_DOUBLE_EQ(*page->state().model().settings().cutAbove, cutStart);
        drelk::test::screenshot(parts.window, QStringLiteral("site3d"), "cut" + dark);

        QComboBox* slice = inPanel<QComboBox>(page, "site3dSlice");
        ASSERT_NE(slice, nullptr);
        QStringList entries;
        for (int i = 0; i < slice->count(); ++i)
            entries << slice->itemText(i);
        // The whole site comes first, then the sections in order, with no other entries.
        EXPECT_EQ(entries, QStringList({"Whole site", "Section A-A", "Section B-B"}));
        Site3dSettings sliced = page->state().model().settings();
        // The cut is dropped, so the slice is shown with nothing else applied.
        sliced.cutAbove.reset();
        sliced.slice = s.a;
        // 3 is deliberately no multiple of the slider's step of 5.
        sliced.corridor = 3;
        page->state().change(sliced);
        ASSERT_TRUE(built(page));
        ASSERT_TRUE(settle([&] { return inPanel<QSlider>(page, "site3dCorridor") != nullptr; }));
        // The slider stands at step 1, shown as 5, while the setting stays 3. Placing the handle
        // for a stored value must not write the rounded one back.
        EXPECT_EQ(inPanel<QSlider>(page, "site3dCorridor")->value() * 5, 5);
        EXPECT_EQ(page->state().model().settings().corridor, 3);
        EXPECT_EQ(inPanel<QComboBox>(page, "site3dSlice")->currentText(), "Section A-A");
        drelk::test::screenshot(parts.window, QStringLiteral("site3d"), "slice" + dark);

        // "Import…" asks for a surface file; "Volumes…" opens the volumes dialog.
        {
            // The chooser answers with no file, so the test covers the request and imports
            // nothing. It lives in this block alone.
            ScriptedOpenFile chooser(std::nullopt);
            QTest::mouseClick(inPanel<QPushButton>(page, "site3dImport"), Qt::LeftButton);
            EXPECT_TRUE(settle([&] { return chooser.asked == 1; }));
        }
        EXPECT_TRUE(inPanel<QPushButton>(page, "site3dVolumes")->isEnabled());
        QTest::mouseClick(inPanel<QPushButton>(page, "site3dVolumes"), Qt::LeftButton);
        // Closing may delete the dialog. A QPointer then turns null, where a plain pointer would
        // dangle in the wait below.
        QPointer<VolumesView> volumes;
        ASSERT_TRUE(settle([&] { return (volumes = parts.window.findChild<VolumesView*>()) && volumes->isVisible(); }));
        for (QPushButton* button : volumes->findChildren<QPushButton*>())
            if (button->text() == "Close") {
                QTest::mouseClick(button, Qt::LeftButton);
                // Leaves the loop at once, because the click may have destroyed the dialog and the
                // other buttons in the list.
                break;
            }
        EXPECT_TRUE(settle([&] { return !volumes || !volumes->isVisible(); }));
        EXPECT_NE(inPanel<QPushButton>(page, "site3dAssignUnits"), nullptr);
    }
}

TEST_F(Site3dPanelTest, LayersSeeThroughSwatchesSegmentsAndSlidersByMouse)
{
    Computer computer(server);
    const Computer::Made made = levelsProject(computer);
    levelsSite(computer, made);
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        const QString dark = brightness == kit::Brightness::dark ? QStringLiteral("_dark") : QString();
        // Each pass starts from the defaults, not from what the last one stored.
        awaitTask(computer.store.write(Site3dViewRecord::keyFor(made.project), std::nullopt));
        Parts parts(computer, PageRegistry{}, brightness);
        parts.window.resize(1280, 800);
        Site3dPage* page = openLevels(parts, made.project, clock);
        const Site3dViewModel& model = page->state().model();
        Site3dSettings start = model.settings();
        // copyWith changes the fields that are named and keeps the rest.
        start = start.copyWith({.hidden = QStringList{"surface:x", "legend:sandstone"}});
        page->state().change(start);
        ASSERT_TRUE(built(page));

        // A swatch is the style's colour read as hex, or the fallback; a legend row says so.
        EXPECT_EQ(swatchColour(page, "unit:CLAY"), QColor("#A0522D"));
        // \"sandy\" is not a colour Qt can read, so the row shows the fallback.
        EXPECT_EQ(swatchColour(page, "unit:SAND"), QColor("#B8A58A"));
        EXPECT_EQ(inPanel<ElidedLabel>(page, "label:unit:CLAY")->text(), "CLAY \u00b7 Firm clay");
        EXPECT_TRUE(inPanel<ElidedLabel>(page, "label:legend:sandstone")->text().endsWith(" (legend)"));

        press(inPanel<QCheckBox>(page, "layer:unit:CLAY"));
        ASSERT_TRUE(built(page));
        // The order tells how it was made: the two ids set above, then the layer just unticked.
        EXPECT_EQ(model.settings().hidden, QStringList({"surface:x", "legend:sandstone", "unit:CLAY"}));
        ASSERT_TRUE(settle([&] { return inPanel<QCheckBox>(page, "layer:legend:sandstone"); }));
        press(inPanel<QCheckBox>(page, "layer:legend:sandstone"));
        ASSERT_TRUE(built(page));
        EXPECT_EQ(model.settings().hidden, QStringList({"surface:x", "unit:CLAY"}));

        // See-through and back; the button says what pressing it does.
        EXPECT_EQ(inPanel<QToolButton>(page, "fade:unit:SAND")->toolTip(), "See-through");
        press(inPanel<QToolButton>(page, "fade:unit:SAND"));
        ASSERT_TRUE(built(page));
        EXPECT_EQ(model.settings().faded, QStringList({"unit:SAND"}));
        // The tooltip names the next action, so it changes to \"Solid\" once the layer is
        // see-through. It is polled for because the row follows the change later.
        ASSERT_TRUE(settle([&] { return inPanel<QToolButton>(page, "fade:unit:SAND")->toolTip() == "Solid"; }));
        // The setting has to reach the painter too, or the layer would still be drawn solid.
        EXPECT_EQ(page->canvas()->painter().faded, QSet<QString>({"unit:SAND"}));
        press(inPanel<QToolButton>(page, "fade:unit:SAND"));
        ASSERT_TRUE(built(page));
        EXPECT_TRUE(model.settings().faded.isEmpty());
        page->state().change(model.settings().copyWith({.hidden = QStringList{}}));
        ASSERT_TRUE(built(page));

        // The segmented controls: the colouring builds the scene again, the interpolation
        // the model as well; a stored detail outside the levels selects no segment.
        const auto segments = [&](const char* name) { return inPanel<Site3dSegments>(page, name); };
        EXPECT_EQ(segments("site3dColourBy")->selected(), "Unit");
        // Both counts are taken before the first press and compared after the changes of colour.
        const int models = model.modelBuilds(), scenes = model.sceneBuilds();
        // The page starts on \"Unit\", so both presses are real changes and each one needs a new
        // scene.
        for (const auto& [label, by] : {std::pair{"Legend", ColourBy::legend}, std::pair{"Symbol", ColourBy::symbol}}) {
            press(segments("site3dColourBy")->segment(label));
            ASSERT_TRUE(built(page));
            EXPECT_EQ(model.settings().colourBy, by);
            ASSERT_TRUE(settle([&] { return segments("site3dColourBy")->selected() == label; }));
            panelShot(parts.window, QStringLiteral("by_") + QString(label).toLower() + dark);
        }
        // Colour does not alter the strata's shape: no model build for the two presses, but two
        // scene builds.
        EXPECT_EQ(model.modelBuilds(), models);
        EXPECT_EQ(model.sceneBuilds(), scenes + 2);
        press(segments("site3dInterpolation")->segment("Smooth"));
        ASSERT_TRUE(built(page));
        EXPECT_EQ(model.settings().interpolation, Interpolation::smooth);
        // Interpolation changes the surfaces between the holes, so here the model itself is built
        // once more.
        EXPECT_EQ(model.modelBuilds(), models + 1);
        page->state().change(model.settings().copyWith({.detail = 7}));
        ASSERT_TRUE(built(page));
        // No button stands for 7, so none is selected; pressing \"Fine\" then sets a proper level,
        // 2.
        ASSERT_TRUE(settle([&] { return !segments("site3dDetail")->selected(); }));
        press(segments("site3dDetail")->segment("Fine"));
        ASSERT_TRUE(built(page));
        EXPECT_EQ(model.settings().detail, 2);

        // A slider dragged by its handle moves the view at every step without the list
        // being laid out under it; the settings are stored 900 ms after the last move.
        const int layouts = page->panel()->layouts();
        QSlider* explode = page->panel()->explodeSlider();
        const QPoint from = handleOf(explode);
        QTest::mousePress(explode, Qt::LeftButton, {}, from);
        QTest::mouseEvent(QTest::MouseMove, explode, Qt::NoButton, Qt::NoModifier, from + QPoint(60, 0));
        // Read between the two moves, which shows that the view follows the drag and does not wait
        // for the release.
        const double halfway = model.settings().explode;
        QTest::mouseEvent(QTest::MouseMove, explode, Qt::NoButton, Qt::NoModifier, from + QPoint(120, 0));
        QTest::mouseRelease(explode, Qt::LeftButton, {}, from + QPoint(120, 0));
        EXPECT_GT(halfway, 0);
        EXPECT_GT(model.settings().explode, halfway);
        // The same slider object and an unchanged count: the heading was updated in place.
        EXPECT_EQ(page->panel()->explodeSlider(), explode);
        EXPECT_EQ(page->panel()->layouts(), layouts);
        EXPECT_EQ(inPanel<QLabel>(page, "site3dExplodeHeading")->text(),
                  QStringLiteral("EXPLODE %1 m").arg(explode->value()));
        QSlider* exaggeration = page->panel()->exaggerationSlider();
        exaggeration->setFocus();
        QTest::keyClick(exaggeration, Qt::Key_Right);
        // One key press to the right brings the exaggeration to 3, and the setting changes at
        // once, ahead of the save.
        EXPECT_EQ(model.settings().exaggeration, 3.0);
        EXPECT_EQ(inPanel<QLabel>(page, "site3dExaggerationHeading")->text(), "VERTICAL EXAGGERATION 3:1");
        const QString key = Site3dViewRecord::keyFor(made.project);
        clock.advance(std::chrono::milliseconds(899));
        QApplication::processEvents();
        // Neither the drag nor the key press moves the clock, so the 900 ms run from here; at 899
        // ms the store must not hold the new value yet.
        EXPECT_NE(Site3dViewRecord::read(computer.store.values().value(key)).settings.exaggeration, 3.0);
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_TRUE(settle([&] {
            // One record holds both the slider's and the key's change. The write itself runs in
            // the background, so it is polled for.
            const Site3dSettings stored = Site3dViewRecord::read(computer.store.values().value(key)).settings;
            return stored.exaggeration == 3.0 && stored.explode == explode->value();
        }));

        // The cut turns on halfway down the holes, here halfway between the lowest base
        // and the highest ground.
        EXPECT_NEAR(page->panel()->cutRange().first, 2.0, 1e-9);
        EXPECT_NEAR(page->panel()->cutRange().second, 14.0, 1e-9);
        press(inPanel<QCheckBox>(page, "site3dCut"));
        ASSERT_TRUE(built(page));
        ASSERT_TRUE(model.settings().cutAbove.has_value());
        EXPECT_NEAR(*model.settings().cutAbove, 8.0, 1e-9);
        EXPECT_EQ(inPanel<QLabel>(page, "site3dCutHeading")->text(), "CUT ABOVE RL 8.0");
        ASSERT_NE(page->panel()->cutSlider(), nullptr);
        // RL 8 is (8 - 2) / (14 - 2) = 0.5 of the range, so the handle stands at half of its
        // steps.
        EXPECT_EQ(page->panel()->cutSlider()->value(), Site3dPanel::cutSteps / 2);
        panelShot(parts.window, "panel_cut" + dark);
        // The page goes before the next pass clears the stored view and opens its own.
        delete page;
    }
}

// Two holes are too few for a model, so there are no levels to take the range from. The panel
// still needs a range with some width, or the slider could not be placed.
TEST_F(Site3dPanelTest, WithoutNodesTheCutRunsFromZeroToOne)
{
    Computer computer(server);
    const Computer::Made made = computer.project({{"name", "Pier"}});
    for (int i = 0; i < 2; ++i)
        awaitTask(computer.repo().createLocation(made.log, {{"identifier", "BH" + std::to_string(i + 1)},
                                                            {"easting", east0 + i * 40}, {"northing", north0},
                                                            {"ground_level", 20}, {"final_depth", 6}}));
    Parts parts(computer, PageRegistry{});
    parts.window.resize(1280, 800);
    auto* page = new Site3dPage(*computer.services, computer.store, parts.documents, made.project, clock);
    parts.put(page);
    ASSERT_TRUE(settle([&] {
        // The panel has no widget before its first layout, so that is checked before a control is
        // searched for in it.
        return page->state().model().modelHoles().size() == 2 && page->panel()->widget()
               && inPanel<QCheckBox>(page, "site3dCut");
    }));
    EXPECT_EQ(page->panel()->cutRange(), std::make_pair(0.0, 1.0));
    // Too few nodes and no surfaces: nothing to measure volumes of.
    EXPECT_FALSE(inPanel<QPushButton>(page, "site3dVolumes")->isEnabled());
    press(inPanel<QCheckBox>(page, "site3dCut"));
    ASSERT_TRUE(built(page));
    // Half of the range from 0 to 1. The cut can be ticked without a model.
    EXPECT_EQ(page->state().model().settings().cutAbove, 0.5);
    ASSERT_TRUE(settle([&] { return inPanel<QLabel>(page, "site3dCutHeading")->text() == "CUT ABOVE RL 0.5"; }));
}

TEST_F(Site3dPanelTest, SurfacesAndAFindingsClickFliesToItsHole)
{
    Computer computer(server);
    const Computer::Made made = levelsProject(computer);
    const QStringList holes = levelsSite(computer, made);
    // A ground survey half a metre above every hole's ground level, and a design surface.
    const std::vector<std::optional<double>> high(36, 14.5), low(36, 9.0);
    const TerrainSurface survey = TerrainSurface::grid("", "Survey 2026", SurfaceRole::ground,
                                                       {east0 - 100, north0 - 100}, 60, 6, 6, high);
    const TerrainSurface design = TerrainSurface::grid("", "Bulk dig", SurfaceRole::design,
                                                       {east0 - 100, north0 - 100}, 60, 6, 6, low);
    // Surfaces are stored through the same call as sections, told apart by the kind \"surface\".
    awaitTask(computer.repo().createSection(made.project, survey.toDocument(), "Survey 2026", "surface"));
    awaitTask(computer.repo().createSection(made.project, design.toDocument(), "Bulk dig", "surface"));
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Parts parts(computer, PageRegistry{}, brightness);
        parts.window.resize(1280, 800);
        Site3dPage* page = openLevels(parts, made.project, clock);
        ASSERT_TRUE(settle([&] {
            // At least three findings, as each of the three holes lies below the survey.
            return page->state().inputs().surfaces.size() == 2 && page->panel()->widget()->findChildren<QLabel*>(
                                                                      "site3dFinding").size() >= 3;
        }));
        for (const TerrainSurface& surface : page->state().inputs().surfaces) {
            const QString id = "surface:" + surface.uuid;
            // The surfaces may come in either order, so the name decides which role is expected.
            const bool ground = surface.name == "Survey 2026";
            EXPECT_EQ(inPanel<QLabel>(page, "role:" + id)->text(),
                      ground ? "Ground: the model's ground" : "Design")
                << surface.name.toStdString();
            EXPECT_EQ(swatchColour(page, id), surfaceColour(surface.role));
        }
        EXPECT_TRUE(inPanel<QPushButton>(page, "site3dVolumes")->isEnabled());

        // A surface under the pointer: its name, its role in lower case and the level.
        const std::optional<QPoint> surface = pointOverKind(page->canvas(), "surface");
        ASSERT_TRUE(surface);
        QTest::mouseMove(page->canvas(), *surface);
        // Either surface may be in front at the point found, so the pattern accepts both, each
        // with its own role.
        EXPECT_TRUE(page->statusText().contains(
            QRegularExpression("^(Survey 2026 \\(ground\\)|Bulk dig \\(design\\)) \u00b7 RL \\d+\\.\\d\\d   \u00b7")))
            << page->statusText().toStdString();
        // A surface belongs to no hole, so hovering over it highlights none.
        EXPECT_FALSE(page->state().highlight().has_value());
        QTest::mouseMove(page->canvas(), QPoint(2, 2));

        QLabel* finding = page->panel()->widget()->findChildren<QLabel*>("site3dFinding").front();
        // The hole's ground level less the survey's: 14 - 14.5 = -0.50.
        EXPECT_TRUE(finding->text().contains("(-0.50 m). Set RL from surface?")) << finding->text().toStdString();
        // The finding may be scrolled out of sight. It is brought into view and the events are
        // run, so the click lands on the label.
        page->panel()->ensureWidgetVisible(finding);
        QApplication::processEvents();
        const FenceCamera before = *page->state().model().camera();
        QTest::mouseClick(finding, Qt::LeftButton, {}, QPoint(8, finding->height() / 2));
        // The highlight is set with the click itself. The ASSERT keeps the next line from reading
        // an empty value.
        ASSERT_TRUE(page->state().highlight().has_value());
        const QString hole = *page->state().highlight();
        EXPECT_TRUE(holes.contains(hole));
        ASSERT_TRUE(settle([&] { return page->flight()->state() == QAbstractAnimation::Stopped; }));
        const FenceCamera after = *page->state().model().camera();
        // A flight moves the target and keeps the direction of view, so the user does not lose
        // their bearings.
        EXPECT_EQ(after.yaw, before.yaw);
        for (const ModelHole& placed : page->state().model().modelHoles())
            if (placed.uuid == hole) {
                const FenceScene& scene = *page->state().model().scene();
                // Half of the 12 m depth, so the camera aims at the middle of the hole and not at
                // its collar.
                const auto [plan, level] = placed.pointAt(placed.depth / 2);
                EXPECT_NEAR(after.target.x, plan.x() - scene.origin.x, 1e-6);
                EXPECT_NEAR(after.target.y, plan.y() - scene.origin.y, 1e-6);
            }
        panelShot(parts.window, "panel_findings" + (brightness == kit::Brightness::dark ? QStringLiteral("_dark") : QString()));
        delete page;
    }
}

TEST_F(Site3dPanelTest, AStoredCameraStaysWhenHolesAreAdded)
{
    Computer computer(server);
    const Computer::Made made = levelsProject(computer);
    levelsSite(computer, made);
    Parts parts(computer, PageRegistry{});
    parts.window.resize(1280, 800);
    Site3dPage* page = openLevels(parts, made.project, clock);
    // Yaw and distance get values of their own, while pitch and target are kept from the fitted
    // camera.
    const FenceCamera turned = page->state().model().camera()->copyWith({.yaw = 1.25, .distance = 333});
    // No settings are passed, so this changes the camera alone.
    page->state().change(std::nullopt, turned);
    clock.advance(std::chrono::milliseconds(900));
    const QString key = Site3dViewRecord::keyFor(made.project);
    // The page may be deleted only after the record holds the camera, or the reopened page could
    // find none to restore.
    ASSERT_TRUE(settle([&] { return Site3dViewRecord::read(computer.store.values().value(key)).camera.has_value(); }));
    delete page;

    page = openLevels(parts, made.project, clock);
    // Compares exactly, without a tolerance: the stored numbers have to come back as the same
    // doubles, and nothing may nudge the camera afterwards.
    const auto sameCamera = [&] {
        const std::optional<FenceCamera>& camera = page->state().model().camera();
        return camera && camera->yaw == turned.yaw && camera->pitch == turned.pitch
               && camera->distance == turned.distance && camera->target == turned.target;
    };
    ASSERT_TRUE(sameCamera());
    // Noted before the hole is added, so the wait below can tell a new scene from the old one.
    const int scenes = page->state().model().sceneBuilds();
    const QString added = awaitTask(computer.repo().createLocation(
        made.log, {{"identifier", "BH4"}, {"easting", east0 + 200}, {"northing", north0 + 200}, {"ground_level", 15},
                   {"final_depth", 12}}));
    awaitTask(computer.repo().saveRecord({{"top_depth", 0}, {"bottom_depth", 12}, {"graphic_pattern", "clay"},
                                          {"geology_unit", "CLAY"}},
                                         added, "strata"));
    ASSERT_TRUE(settle([&] {
        // The hole count alone could change before the scene does. Waiting for a further build
        // makes sure the camera is compared after the new scene is in.
        return page->state().model().modelHoles().size() == 4 && page->state().model().sceneBuilds() > scenes;
    }));
    EXPECT_TRUE(sameCamera());
}

// Forty-five holes with no RL and no ground to hang from: each one's finding stands in the
// panel, none folded into a count.
TEST_F(Site3dPanelTest, EveryFindingStandsInThePanel)
{
    Computer computer(server);
    const Computer::Made made = levelsProject(computer);
    // Nine to a row and 10 m apart, so i = 44 stands at 80 m east and 40 m north. No hole has a
    // ground level, and none can borrow one.
    for (int i = 0; i < 45; ++i)
        awaitTask(computer.repo().createLocation(
            made.log, {{"identifier", "TP" + std::to_string(i + 1)}, {"easting", east0 + 10 * (i % 9)},
                       {"northing", north0 + 10 * (i / 9)}, {"final_depth", 3}}));
    Parts parts(computer, PageRegistry{}, kit::Brightness::light);
    parts.window.resize(1280, 800);
    auto* page = new Site3dPage(*computer.services, computer.store, parts.documents, made.project, clock);
    parts.put(page);
    // Collects the labels afresh at each call, as the panel may replace them while the findings
    // come in.
    const auto findings = [&] { return page->panel()->widget()->findChildren<QLabel*>("site3dFinding"); };
    ASSERT_TRUE(settle([&] { return page->state().model().modelHoles().size() == 45 && findings().size() >= 45; }));
    QStringList texts;
    for (const QLabel* finding : findings())
        texts << finding->text();
    for (int i = 0; i < 45; ++i)
        EXPECT_TRUE(texts.filter(QRegularExpression("\\bTP" + QString::number(i + 1) + "\\b")).size() >= 1) << i + 1;
    // Catches a closing line such as \"5 more\", which could stand in the panel beside the
    // findings.
    EXPECT_TRUE(texts.filter(QStringLiteral("more")).isEmpty()) << texts.join('\n').toStdString();
    delete page;
}
