// The fence page offscreen over a real database, driven by the mouse and keys: the status
// line and its hint, turning, moving and zooming with the mouse, the presets and Fit,
// clicks on a column, a panel and nothing, and the side panel's controls. Screenshots of
// its states, light and dark, at 1280 × 800.
#include "app/desktop/fence/fence_page_state.h"
#include "tests/app/desktop/fence/fence_fixture.h"

#include <QPushButton>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

using namespace drelk;
using namespace fence_test;

namespace {

// Each test builds its computer, window and page as locals, so they are gone before these members
// are destroyed. The server comes first because the certificate is read from it. No test in this
// file advances the clock, so none of them waits for a delayed save to come due.
class FencePageTest : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    kit::FakeClock clock;
};

// Finds a side panel button by its object name, such as "fade:clay", "hide:gravelly_sand" or
// "again:gravelly_sand". The result is null when the panel has no such button, so wait for one
// that is still to appear before pressing it.
QAbstractButton* panelButton(FencePage* page, const QString& name)
{
    return page->panel()->findChild<QAbstractButton*>(name);
}

} // namespace

TEST_F(FencePageTest, WithNoChosenSectionTheStatusLineHintsAndCountsTheGroundsTriangles)
{
    Computer computer(server);
    const Site s = site(computer);
    const QString uuid = fence(computer, s, "North", {});
    Parts parts(computer, PageRegistry{});
    FencePage* page = openPage(parts, s, uuid, clock);
    // openPage returns after the first scene build, which may still lack the ground, so the
    // triangles are waited for before they are counted.
    ASSERT_TRUE(settle([&] { return !page->state().scene().triangles.empty(); }));
    // The expected count is read from the scene rather than written down, so a change to the
    // ground's mesh does not break the test.
    const int triangles = static_cast<int>(page->state().scene().triangles.size());
    EXPECT_EQ(page->statusText(), joined({FencePageState::mouseHelp, FencePageState::tickHint,
                                          QString::number(triangles) + " triangles"}));
    EXPECT_EQ(page->titleLabel()->text(), "Fence \u00b7 North");
    // With no section chosen the ground alone must bring in no units; each one found fails the
    // test by name.
    for (const QString& unit : page->state().scene().units)
        ADD_FAILURE() << "a unit without a section: " << unit.toStdString();

    // Ticking both sections stands their panels and drops the hint.
    press(page->panel()->sectionBox(s.b));
    // B-B is ticked before A-A on purpose: the chosen list keeps the order of ticking.
    press(page->panel()->sectionBox(s.a));
    EXPECT_EQ(page->state().chosen(), QStringList({s.b, s.a}));
    ASSERT_TRUE(sceneReady(page, 2));
    EXPECT_EQ(page->statusText(),
              joined({FencePageState::mouseHelp, QString::number(page->state().scene().triangles.size()) + " triangles"}));
    // The units do not follow the ticking order: A-A's clay and sandstone come first although B-B
    // was ticked first.
    EXPECT_EQ(page->state().scene().units, QStringList({"clay", "sandstone", "SW", "gravelly_sand"}));
}

TEST_F(FencePageTest, DragsTurnOrMoveTheWheelZoomsAndThePresetsFrame)
{
    Computer computer(server);
    const Site s = site(computer);
    Parts parts(computer, PageRegistry{});
    parts.window.resize(1280, 800);
    FencePage* page = openPage(parts, s, fence(computer, s, "North", {s.a, s.b}), clock);
    ASSERT_TRUE(sceneReady(page, 2));
    FenceCanvas* canvas = page->canvas();
    // A copy, not a reference, since the state's camera changes with the drags below. The scene
    // builds and painted frames are noted too, to tell a repaint from a rebuild.
    const FenceCamera start = *page->state().camera();
    const int builds = page->state().sceneBuilds();
    const int frames = canvas->frames();

    drag(canvas, {300, 300}, {100, 0});
    FenceCamera now = *page->state().camera();
    // 100 pixels to the right turn the view by 0.8 radians, that is 0.008 a pixel; a level drag
    // leaves the pitch alone.
    EXPECT_NEAR(now.yaw, start.yaw + 0.8, 1e-9);
    EXPECT_NEAR(now.pitch, start.pitch, 1e-9);
    // Once the user has moved the view it is held, so later scenes no longer refit the camera.
    EXPECT_TRUE(page->state().cameraHeld());
    // Painting happens some time after the drag, so the new frame is waited for; the build count
    // then shows that turning repaints the same scene.
    ASSERT_TRUE(settle([&] { return canvas->frames() > frames; }));
    EXPECT_EQ(page->state().sceneBuilds(), builds);

    // With Shift held the same drag moves the view and turns nothing.
    drag(canvas, {300, 300}, {100, 0}, true);
    const FenceCamera moved = *page->state().camera();
    EXPECT_NEAR(moved.yaw, now.yaw, 1e-9);
    // Only a clear shift of the target is asked for, not an exact distance.
    EXPECT_GT((moved.target - now.target).length(), 0.1);

    wheel(canvas, 300);
    // The distance grows by exp(pixels / 300), so 300 pixels towards the user multiply it by e.
    EXPECT_NEAR(page->state().camera()->distance, moved.distance * std::exp(1.0), 1e-6);
    for (int i = 0; i < 10; ++i)
        wheel(canvas, -3000);
    // Ten turns of 3000 pixels away would shrink the distance by exp(-100); it stops at exactly 1,
    // so the camera never reaches its target.
    EXPECT_EQ(page->state().camera()->distance, 1);

    QTest::mouseClick(page->presetButton("Plan"), Qt::LeftButton);
    // Just short of a quarter turn (about 1.5708), so Plan looks almost, but not exactly, straight
    // down.
    EXPECT_EQ(page->state().camera()->pitch, 1.5697);
    EXPECT_EQ(page->state().camera()->yaw, 0);
    shot(parts.window, "plan");
    QTest::mouseClick(page->presetButton("From the east"), Qt::LeftButton);
    EXPECT_EQ(page->state().camera()->yaw, -1.5707963267948966);
    EXPECT_EQ(page->state().camera()->pitch, 0.12);
    const FenceCamera east = *page->state().camera();
    drag(canvas, {300, 300}, {0, 50});
    QTest::mouseClick(page->fitButton(), Qt::LeftButton);
    now = *page->state().camera();
    // 50 pixels down add 0.3 at 0.006 a pixel, taking the pitch from 0.12 to 0.42. Fit must keep
    // that direction rather than go back to the preset's.
    EXPECT_NEAR(now.pitch, east.pitch + 0.3, 1e-9);
    // Comparing the JSON text checks the whole stored camera at once: Fit gives what fitCamera
    // computes for the present scene and direction.
    EXPECT_EQ(now.toJson().dump(), fitCamera(page->state().scene(), now.pitch, now.yaw).toJson().dump());
    // Still the first count: drags, wheel, presets and Fit change the camera alone.
    EXPECT_EQ(page->state().sceneBuilds(), builds);
}

TEST_F(FencePageTest, AColumnOpensItsHoleAPanelItsSectionAndNothingNothing)
{
    Computer computer(server);
    const Site s = site(computer);
    Parts parts(computer, PageRegistry{});
    parts.window.resize(1280, 800);
    FencePage* page = openPage(parts, s, fence(computer, s, "North", {s.a, s.b}), clock);
    ASSERT_TRUE(sceneReady(page, 2));
    FenceCanvas* canvas = page->canvas();
    EXPECT_EQ(canvas->cursor().shape(), Qt::OpenHandCursor);

    // The point comes from the painter's own hit test, so the column is not covered by something
    // nearer there.
    const std::optional<QPoint> column = pointOver(canvas, s.holes[0]);
    ASSERT_TRUE(column);
    QTest::mouseMove(canvas, *column);
    // Hovering sets the highlight before anything is clicked; the hand cursor tells the user that
    // a click will open something.
    ASSERT_TRUE(settle([&] { return canvas->painter().highlight == s.holes[0]; }));
    EXPECT_EQ(canvas->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, *column);
    const DesktopDocument details{.kind = DocumentKind::details, .locationUuid = s.holes[0]};
    ASSERT_EQ(parts.documents.open().size(), 1u);
    EXPECT_EQ(parts.documents.open()[0], details);
    // A click opens a lasting document, not a preview that the next one could replace.
    EXPECT_FALSE(parts.documents.isPreview(details));

    const std::optional<QPoint> panel = pointOver(canvas, s.b);
    ASSERT_TRUE(panel);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, *panel);
    // For a section document the section's uuid goes in recordType, beside the project's uuid.
    const DesktopDocument section{.kind = DocumentKind::section, .recordType = s.b, .projectUuid = s.project};
    ASSERT_EQ(parts.documents.open().size(), 2u);
    EXPECT_EQ(parts.documents.open()[1], section);
    EXPECT_FALSE(parts.documents.isPreview(section));

    QTest::mouseMove(canvas, {4, 4});
    // Waiting for the highlight to clear proves that this corner lies over nothing pickable, which
    // the last click relies on.
    ASSERT_TRUE(settle([&] { return !canvas->painter().highlight; }));
    EXPECT_EQ(canvas->cursor().shape(), Qt::OpenHandCursor);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, {4, 4});
    EXPECT_EQ(parts.documents.open().size(), 2u);
}

TEST_F(FencePageTest, SidePanelStepsSlidersCutsAtMidLevelAndOffersHiddenUnitsAgain)
{
    Computer computer(server);
    const Site s = site(computer);
    Json document = FenceDocument::create("North", {s.a, s.b});
    // Written into the document because the slider ends at 20 and could not store 40 itself.
    document["settings"]["exaggeration"] = 40;
    Parts parts(computer, PageRegistry{});
    parts.window.resize(1280, 800);
    // The empty section list is not used here: a document passed in replaces the one fence would
    // make, and it already names both sections.
    FencePage* page = openPage(parts, s, fence(computer, s, "North", {}, document), clock);
    ASSERT_TRUE(sceneReady(page, 2));
    FencePanel* panel = page->panel();

    // A stored 40 shows as it is, the thumb at 20; the first step stores a whole number.
    EXPECT_EQ(panel->exaggerationSlider()->valueLabel()->text(), "40\u00d7");
    EXPECT_EQ(panel->exaggerationSlider()->slider()->value(), FenceSlider::steps);
    panel->exaggerationSlider()->slider()->setFocus();
    QTest::keyClick(panel->exaggerationSlider()->slider(), Qt::Key_Left);
    // The step left starts from the thumb's place at 20, not from the stored 40, and the result is
    // rounded to a whole number.
    EXPECT_EQ(page->state().settings().exaggeration, 20);
    QTest::keyClick(panel->exaggerationSlider()->slider(), Qt::Key_Home);
    EXPECT_EQ(page->state().settings().exaggeration, 1);
    EXPECT_EQ(panel->exaggerationSlider()->valueLabel()->text(), "1\u00d7");
    panel->exaggerationSlider()->slider()->setValue(210);
    // Position 210 of 1000 on a range of 1 to 20 is 1 + 19 × 0.21 = 4.99, which is stored as 5.
    EXPECT_EQ(page->state().settings().exaggeration, 5);
    EXPECT_EQ(panel->exaggerationSlider()->valueLabel()->text(), "5\u00d7");

    EXPECT_EQ(panel->explodeSlider()->valueLabel()->text(), "0.0 m");
    const struct {
        int step;
        double stored;
        const char* text;
    } explode[] = {{330, 3.5, "3.5 m"}, {320, 3.0, "3.0 m"}, {0, 0.0, "0.0 m"}};
    // Values snap to half metres: 330 gives 3.5 and 320 gives 3.0. The last case returns to 0, so
    // the screenshots below show the panels unexploded.
    for (const auto& c : explode) {
        panel->explodeSlider()->slider()->setValue(c.step);
        EXPECT_EQ(page->state().settings().explode, c.stored) << c.step;
        EXPECT_EQ(panel->explodeSlider()->valueLabel()->text(), c.text);
    }
    const int layouts = panel->layouts();

    // The cut of a scene between RL 90 and 110 starts half way, with its slider.
    EXPECT_EQ(panel->cutSlider(), nullptr);
    press(panel->cutSwitch());
    ASSERT_TRUE(page->state().settings().cutAbove);
    EXPECT_DOUBLE_EQ(*page->state().settings().cutAbove, 100.0);
    ASSERT_NE(panel->cutSlider(), nullptr);
    EXPECT_EQ(panel->cutSlider()->valueLabel()->text(), "100.0");
    // Lowered, the cut can be raised again: the range stays that of the uncut scene.
    panel->cutSlider()->slider()->setValue(250);
    // A quarter of the way from RL 90 to 110 is 90 + 20 × 0.25 = 95.
    EXPECT_NEAR(*page->state().settings().cutAbove, 95.0, 1e-9);
    panel->cutSlider()->slider()->setValue(900);
    // 90 + 20 × 0.9 = 108. Had the range shrunk to the scene cut at 95, this position would give
    // only 94.5.
    EXPECT_NEAR(*page->state().settings().cutAbove, 108.0, 1e-9);
    panel->cutSlider()->slider()->setValue(500);
    EXPECT_GT(panel->layouts(), layouts);
    shot(parts.window, "cut");
    press(panel->cutSwitch());
    EXPECT_FALSE(page->state().settings().cutAbove);
    EXPECT_EQ(panel->cutSlider(), nullptr);

    // Unit names: the project's unit, a pattern's name, and an unknown key with blanks.
    const auto nameOf = [&](const QString& key) {
        const QLabel* label = panel->findChild<QLabel*>("unit:" + key);
        // A missing label gives an empty name, so the comparison fails instead of the test
        // crashing.
        return label ? label->toolTip() : QString();
    };
    EXPECT_EQ(nameOf("SW"), "SW \u00b7 Weathered sandstone");
    EXPECT_EQ(nameOf("gravelly_sand"), "gravelly sand");

    QAbstractButton* fade = panelButton(page, "fade:clay");
    EXPECT_EQ(fade->toolTip(), "See-through");
    press(fade);
    EXPECT_EQ(page->state().settings().faded, QStringList{"clay"});
    // The button is looked up again, so the check does not depend on the old one outliving the
    // change.
    EXPECT_EQ(panelButton(page, "fade:clay")->toolTip(), "Solid");
    shot(parts.window, "see_through");

    press(panelButton(page, "hide:gravelly_sand"));
    EXPECT_EQ(page->state().settings().hidden, QStringList{"gravelly_sand"});
    EXPECT_EQ(panelButton(page, "hide:gravelly_sand")->toolTip(), "Show");
    press(panel->sectionBox(s.b));
    // Only B-B has gravelly sand, so without it the unit leaves the scene while staying in the
    // hidden list. The panel must then offer another way to show it.
    EXPECT_EQ(page->state().chosen(), QStringList{s.a});
    QAbstractButton* again = nullptr;
    ASSERT_TRUE(settle([&] { return (again = panelButton(page, "again:gravelly_sand")) != nullptr; }));
    EXPECT_EQ(again->text(), "Show gravelly sand again");
    shot(parts.window, "hidden_unit");
    press(again);
    EXPECT_TRUE(page->state().settings().hidden.isEmpty());
    EXPECT_EQ(panelButton(page, "again:gravelly_sand"), nullptr);
}

TEST_F(FencePageTest, ScreenshotsLightAndDark)
{
    Computer computer(server);
    const Site s = site(computer);
    const QString none = fence(computer, s, "Empty", {});
    const QString both = fence(computer, s, "North", {s.a, s.b});
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        const QString suffix = brightness == kit::Brightness::dark ? "_dark" : "";
        Parts parts(computer, PageRegistry{}, brightness);
        parts.window.resize(1280, 800);
        FencePage* page = openPage(parts, s, none, clock);
        ASSERT_TRUE(settle([&] { return !page->state().scene().triangles.empty(); }));
        shot(parts.window, "no_section" + suffix);
        // The page goes before the next is opened in the same window.
        delete page;

        page = openPage(parts, s, both, clock);
        ASSERT_TRUE(sceneReady(page, 2));
        shot(parts.window, "oblique" + suffix);
        QTest::mouseClick(page->presetButton("Plan"), Qt::LeftButton);
        shot(parts.window, "plan" + suffix);
        QTest::mouseClick(page->presetButton("Oblique"), Qt::LeftButton);
        press(page->panel()->cutSwitch());
        shot(parts.window, "cut" + suffix);
        press(page->panel()->cutSwitch());
        press(panelButton(page, "fade:clay"));
        shot(parts.window, "see_through" + suffix);
        press(panelButton(page, "hide:gravelly_sand"));
        press(page->panel()->sectionBox(s.b));
        ASSERT_TRUE(settle([&] { return panelButton(page, "again:gravelly_sand") != nullptr; }));
        shot(parts.window, "hidden_unit" + suffix);
        // Back as it was, for the next brightness.
        press(panelButton(page, "again:gravelly_sand"));
        // Fade, like the hidden unit and the chosen sections, is stored with the fence, and the
        // dark round opens the same row.
        press(panelButton(page, "fade:clay"));
        press(page->panel()->sectionBox(s.b));
        delete page;
    }
}

// A project whose other holes lie kilometres away: the fence of one 100 m section is its
// panels between the section's holes, framed to them, with the ground surface on.
TEST_F(FencePageTest, AShortSectionInAWideProjectIsFramedToItsHoles)
{
    Computer computer(server);
    const Site s = site(computer, false);
    // The far holes stand at eastings from 20 km west to 19 km east of BH1, 3 km south and north
    // in turn, so framing the whole project would make the 100 m section a speck.
    for (int i = 0; i < 4; ++i)
        awaitTask(computer.repo().createLocation(
            s.log, {{"identifier", "FAR" + std::to_string(i + 1)}, {"easting", east0 - 20000 + 13000.0 * i},
                    {"northing", north0 + (i % 2 ? 3000 : -3000)}, {"ground_level", 60}, {"final_depth", 5}}));
    computer.sync();
    const QString one = fence(computer, s, "A only", {s.a});
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark})
        for (const QSize size : {QSize(1280, 800), QSize(1600, 1000)}) {
            Parts parts(computer, PageRegistry{}, brightness);
            parts.window.resize(size);
            FencePage* page = openPage(parts, s, one, clock);
            ASSERT_TRUE(sceneReady(page, 1));
            // The ground has to be on, or the bounds below would not show that it is kept to the
            // section's holes.
            ASSERT_TRUE(page->state().settings().ground);
            const FenceScene& scene = page->state().scene();
            EXPECT_LT(scene.max.x - scene.min.x, 150);
            // A-A runs due east, so its scene has hardly any depth from south to north.
            EXPECT_LT(scene.max.y - scene.min.y, 10);
            // The origin lies midway between BH1 and BH2, at 330050, unmoved by the far holes.
            EXPECT_NEAR(scene.origin.x, east0 + 50, 1e-6);
            // The toolbar's title and, with the page's whole width, its presets show.
            EXPECT_TRUE(page->titleLabel()->isVisible());
            EXPECT_TRUE(page->presetButton("Plan")->isVisible());
            shot(parts.window, QStringLiteral("short_section_%1x%2%3")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(brightness == kit::Brightness::dark ? "_dark" : ""));
            delete page;
        }
}
