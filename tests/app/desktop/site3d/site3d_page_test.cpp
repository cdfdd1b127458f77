// The 3D site page offscreen over a real database, driven by the mouse and keys: the
// progress until the stored view is read, the status line, turning with the light scene,
// zooming and the pitch's limits, hover texts and clicks, fly-to, the three-holes text,
// and the page opened through the workspace. Screenshots light and dark at 1280 × 800.
#include "app/desktop/site3d/site3d_page.h"
#include "app/log/site3d/site3d_checks.h"
#include "tests/app/desktop/fence/fence_fixture.h"

#include <QLineEdit>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

using namespace drelk;
using namespace fence_test;

namespace {

// Puts real pages into a test window, sends them mouse, wheel and key events, and reads the result
// from the page's state, its canvas and its labels. Data comes from the database and the scene is
// built in the background, so the tests poll with settle or built before they look. Timed
// behaviour runs on the fake clock and moves when a test advances it. Findings pass through the
// process-wide Site3dChecks, which links a page to the bottom panel by project.
class Site3dPageTest : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    kit::FakeClock clock;
};

void site3dShot(QWidget& view, const QString& name) { drelk::test::screenshot(view, QStringLiteral("site3d"), name); }

// Opens a page and returns it once the stored view is read, the canvas is visible and the scene
// has at least one stick. Tests that hover or fly need drawn holes, and a scene alone may exist
// before the strata have arrived.
Site3dPage* openPage(Parts& parts, const QString& project, kit::Clock& clock)
{
    auto* page = new Site3dPage(*parts.computer.services, parts.computer.store, parts.documents, project, clock);
    parts.put(page);
    // Loading may already be over when this runs, so either the progress or the restored state is
    // accepted.
    EXPECT_TRUE(page->progress()->isVisible() || page->state().restored());
    EXPECT_TRUE(settle([&] {
        const FenceScene* scene = page->state().model().scene();
        int sticks = 0;
        if (scene)
            for (const FenceTriangle& t : scene->triangles)
                sticks += t.kind == QLatin1String("stick");
        return page->state().restored() && sticks > 0 && page->canvas()->isVisible();
    }));
    // Lets queued layout and paint events run, so pointer positions are taken on the final canvas.
    QApplication::processEvents();
    return page;
}


} // namespace

TEST_F(Site3dPageTest, ShowsProgressThenTurnsLightZoomsAndStopsThePitch)
{
    Computer computer(server);
    const Site s = site(computer);
    // Both themes use one database, with a fresh window and page for each pass.
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Parts parts(computer, PageRegistry{}, brightness);
        parts.window.resize(1280, 800);
        auto* page = new Site3dPage(*parts.computer.services, parts.computer.store, parts.documents, s.project, clock);
        parts.put(page);
        // Until the holes are read the page shows that it is loading, never the three-holes text.
        EXPECT_EQ(page->progress()->isVisibleTo(page), !page->state().loaded());
        // Remembers a wrong sight: the flag is updated at each poll and stays true once set, so a
        // text that shows briefly and goes away still fails the test.
        bool emptyWhileLoading = false;
        ASSERT_TRUE(settle([&] {
            emptyWhileLoading = emptyWhileLoading
                                || (page->emptyLabel()->isVisibleTo(page) && page->state().model().modelHoles().size() < 3);
            return page->state().restored() && page->state().model().modelHoles().size() == 4
                   && page->state().model().scene() && page->canvas()->isVisible();
        }));
        EXPECT_FALSE(emptyWhileLoading);
        // The strata can arrive after the holes, so the layers are waited for on their own.
        ASSERT_TRUE(settle([&] { return page->state().model().modelHoles().front().layers.size() == 2; }));
        EXPECT_EQ(page->titleLabel()->text(), "3D view \u00b7 Harbour");
        EXPECT_TRUE(page->statusText().startsWith(joined({Site3dPageState::mouseHelp, "4 holes", "grid "})))
            << page->statusText().toStdString();
        const QString dark = brightness == kit::Brightness::dark ? QStringLiteral("_dark") : QString();
        site3dShot(parts.window, "oblique_by_unit" + dark);

        // Detail 2: a drag draws the light scene until 260 ms after the last move.
        Site3dSettings fine = page->state().model().settings();
        // A finer detail gives the full scene more triangles than the light one, which the size
        // comparison below needs.
        fine.detail = 2;
        page->state().change(fine);
        ASSERT_TRUE(built(page));
        FenceCanvas* canvas = page->canvas();
        // A copy, because the drag replaces the camera held by the model.
        const FenceCamera start = *page->state().model().camera();
        drag(canvas, {400, 300}, {100, 0});
        // 100 pixels turn the view by 0.8 rad, that is 0.008 rad a pixel.
        EXPECT_NEAR(page->state().model().camera()->yaw, start.yaw + 0.8, 1e-9);
        EXPECT_TRUE(page->state().model().moving());
        // The canvas has to paint the scene the model shows, not merely have a lighter one at
        // hand.
        EXPECT_EQ(canvas->painter().scene.triangles.size(), page->state().model().shownScene()->triangles.size());
        EXPECT_LT(page->state().model().shownScene()->triangles.size(), page->state().model().scene()->triangles.size());
        EXPECT_TRUE(page->statusText().endsWith(" triangles (light while turning)")) << page->statusText().toStdString();
        // The fake clock makes the limit exact: still moving at 259 ms, at rest at 260 ms, with
        // the full scene back on the canvas.
        clock.advance(std::chrono::milliseconds(259));
        EXPECT_TRUE(page->state().model().moving());
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_FALSE(page->state().model().moving());
        EXPECT_FALSE(page->statusText().contains("light while turning"));
        EXPECT_EQ(canvas->painter().scene.triangles.size(), page->state().model().scene()->triangles.size());

        const double distance = page->state().model().camera()->distance;
        wheel(canvas, 300);
        // The distance scales by exp(wheel / 300): 300 multiplies it by e, about 2.718, and -300
        // divides by the same factor, so the pair returns to the start within rounding.
        EXPECT_NEAR(page->state().model().camera()->distance, distance * std::exp(1.0), 1e-6);
        wheel(canvas, -300);
        EXPECT_NEAR(page->state().model().camera()->distance, distance, 1e-6);

        drag(canvas, {400, 100}, {0, 600});
        // The upper limit is π/2 less 0.001, just short of looking straight down. A clamped value
        // is exact, so EXPECT_EQ fits here where a dragged angle needs a tolerance.
        EXPECT_EQ(page->state().model().camera()->pitch, 1.5697963267948967);
        drag(canvas, {400, 700}, {0, -600});
        drag(canvas, {400, 700}, {0, -600});
        // However far the two upward drags would carry it, the pitch ends exactly on the lower
        // limit, a little below the horizontal.
        EXPECT_EQ(page->state().model().camera()->pitch, -0.2);

        QTest::mouseClick(page->presetButton("Plan"), Qt::LeftButton);
        // The preset's 1.5697 lies just under the drag limit of 1.569796, so the limit leaves it
        // as it is.
        EXPECT_EQ(page->state().model().camera()->pitch, 1.5697);
        // More than the 260 ms of the light scene, so the screenshot shows the full one after the
        // drags.
        clock.advance(std::chrono::milliseconds(300));
        site3dShot(parts.window, "plan" + dark);
        // The findings are held per project outside the page, so they have to appear while the
        // page lives and be gone after it is deleted. Both are polled for, as neither need happen
        // at once.
        ASSERT_TRUE(settle([&] { return Site3dChecks::instance().of(s.project).has_value(); }));
        delete page;
        EXPECT_TRUE(settle([&] { return !Site3dChecks::instance().of(s.project).has_value(); }));
    }
}

// A stick belongs to one hole and leads to its page; a solid lies between holes and leads nowhere.
// The test hovers over and clicks both kinds.
TEST_F(Site3dPageTest, HoverTextsAndClicksOnSticksAndSolids)
{
    Computer computer(server);
    const Site s = site(computer);
    Parts parts(computer, PageRegistry{});
    parts.window.resize(1280, 800);
    Site3dPage* page = openPage(parts, s.project, clock);
    FenceCanvas* canvas = page->canvas();

    // The point is searched for on the canvas as drawn, so no pixel position is fixed here. It is
    // empty when no such triangle can be hit, hence the ASSERT before it is used.
    const std::optional<QPoint> stick = pointOverKind(canvas, "stick");
    ASSERT_TRUE(stick);
    QTest::mouseMove(canvas, *stick);
    const QString over = page->statusText();
    // The hole, its stratum and the level to two decimals come first in the status line, before
    // the separator and the usual texts.
    EXPECT_TRUE(over.contains(QRegularExpression("^BH\\d \u00b7 [A-Za-z ]+ \u00b7 RL \\d+\\.\\d\\d   \u00b7")))
        << over.toStdString();
    EXPECT_TRUE(page->state().highlight().has_value());

    const std::optional<QPoint> solid = pointOverKind(canvas, "solid");
    ASSERT_TRUE(solid);
    QTest::mouseMove(canvas, *solid);
    // The strata carry patterns but no unit: each solid is a legend key.
    EXPECT_TRUE(page->statusText().contains(" (on its legend: no unit)")) << page->statusText().toStdString();
    // Moving from the stick to a solid has to clear the hole that the stick had highlighted.
    EXPECT_FALSE(page->state().highlight().has_value());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, *solid);
    EXPECT_TRUE(parts.documents.open().empty());

    // The pointer returns to the stick first, so the click is made with the stick hovered and not
    // the solid.
    QTest::mouseMove(canvas, *stick);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, *stick);
    ASSERT_EQ(parts.documents.open().size(), 1u);
    EXPECT_EQ(parts.documents.open().front().kind, DocumentKind::page);
    // Any of the site's holes may be the one in front at that point, so the test asks for
    // membership and not for a certain hole.
    EXPECT_TRUE(s.holes.contains(parts.documents.open().front().locationUuid));
    // The page is opened to stay, not as a preview that the next one may replace.
    EXPECT_FALSE(parts.documents.isPreview(parts.documents.open().front()));
}

TEST_F(Site3dPageTest, FliesToTheHoleNamedKeepingTheAnglesAndSaysWhenThereIsNone)
{
    Computer computer(server);
    const Computer::Made made = computer.project({{"name", "Quay"}});
    // BH10 is created before BH1 on purpose: both contain \"bh1\", so the first case passes only
    // if the whole identifier wins over a part of one.
    const QPointF places[] = {{east0, north0}, {east0 + 100, north0}, {east0 + 50, north0 + 80}};
    QStringList holes;
    for (int i = 0; i < 3; ++i) {
        const QString id = QStringList{"BH10", "BH1", "BH2"}[i];
        holes << awaitTask(computer.repo().createLocation(
            made.log, {{"identifier", id.toStdString()}, {"easting", places[i].x()}, {"northing", places[i].y()},
                       {"ground_level", 50}, {"final_depth", 12}}));
        awaitTask(computer.repo().saveRecord({{"top_depth", 0}, {"bottom_depth", 12}, {"graphic_pattern", "clay"}},
                                             holes.back(), "strata"));
    }
    Parts parts(computer, PageRegistry{});
    parts.window.resize(1280, 800);
    Site3dPage* page = openPage(parts, made.project, clock);
    // Taken before the first flight and compared after each one, so a small drift in the angles
    // would show over the three flights.
    const FenceCamera before = *page->state().model().camera();

    // "h1" is in both BH1 and BH10: the first of them in the model's order; every
    // identifier holds a blank text, so spaces alone fly to the first hole.
    QString firstH1;
    // Finds the expected hole by the rule itself, so the test holds for either order of BH1 and
    // BH10 in the model.
    for (const ModelHole& hole : page->state().model().modelHoles())
        if (firstH1.isEmpty() && hole.identifier.contains("H1"))
            firstH1 = hole.uuid;
    const QString firstHole = page->state().model().modelHoles().front().uuid;
    struct Case {
        const char* typed;
        QString hole;
    };
    // Three kinds of input: an identifier in the wrong case, a part of one with spaces round it,
    // and blanks alone.
    for (const Case& c : {Case{"bh1", holes[1]}, Case{"  h1 ", firstH1}, Case{"   ", firstHole}}) {
        page->flyField()->clear();
        QTest::keyClicks(page->flyField(), c.typed);
        QTest::keyClick(page->flyField(), Qt::Key_Return);
        EXPECT_EQ(page->state().highlight(), c.hole) << c.typed;
        // The hole is highlighted at once but the camera travels, so its target is read after the
        // animation has stopped.
        ASSERT_TRUE(settle([&] { return page->flight()->state() == QAbstractAnimation::Stopped; }));
        const FenceCamera after = *page->state().model().camera();
        EXPECT_EQ(after.yaw, before.yaw);
        EXPECT_EQ(after.pitch, before.pitch);
        const FenceScene& scene = *page->state().model().scene();
        for (const ModelHole& hole : page->state().model().modelHoles())
            if (hole.uuid == c.hole) {
                // The target is the middle of the hole: 12 m deep from RL 50, so depth 6, at RL
                // 44.
                const auto [plan, level] = hole.pointAt(hole.depth / 2);
                EXPECT_NEAR(after.target.x, plan.x() - scene.origin.x, 1e-6);
                EXPECT_NEAR(after.target.y, plan.y() - scene.origin.y, 1e-6);
                // Scene heights are stretched by the vertical exaggeration, here 2, so the level's
                // offset from the origin is doubled while x and y are not.
                EXPECT_NEAR(after.target.z, (level - scene.origin.z) * 2.0, 1e-6);
            }
        EXPECT_EQ(page->flyField()->text(), c.typed);
    }
    page->flyField()->clear();
    QTest::keyClicks(page->flyField(), " BH 9 ");
    QTest::keyClick(page->flyField(), Qt::Key_Return);
    // The message quotes the field as typed, spaces included, which gives the double spaces on
    // both sides of BH 9.
    EXPECT_EQ(parts.bars->shownText(), "No hole called  BH 9  here.");

    // The bottom panel's way back flies too.
    ASSERT_TRUE(settle([&] { return Site3dChecks::instance().of(made.project).has_value(); }));
    Site3dChecks::instance().flyTo(made.project, holes[2]);
    EXPECT_EQ(page->state().highlight(), holes[2]);
}

// The model and scene are built on a worker: the page goes on showing what it has, and a
// result overtaken by a newer change is never shown.
TEST_F(Site3dPageTest, BuildsOnAWorkerAndShowsOnlyTheLatestChange)
{
    Computer computer(server);
    const Site s = site(computer);
    Parts parts(computer, PageRegistry{});
    parts.window.resize(1280, 800);
    Site3dPage* page = openPage(parts, s.project, clock);
    ASSERT_TRUE(built(page));
    const Site3dViewModel& model = page->state().model();
    // The count and the scene's address are noted before the changes: the address tells whether
    // the shown scene was swapped, the count how many results were taken in.
    const int scenes = model.sceneBuilds();
    const FenceScene* shown = model.scene();
    page->state().change(model.settings().copyWith({.colourBy = ColourBy::symbol}));
    EXPECT_TRUE(page->state().building());
    // Follows the first change without a wait between them, so the first build is overtaken before
    // its result can be shown.
    page->state().change(model.settings().copyWith({.colourBy = ColourBy::legend}));
    // The old scene object stays in place while the worker builds, so the canvas has something to
    // draw and does not go blank.
    EXPECT_EQ(model.scene(), shown);
    EXPECT_TRUE(page->canvas()->isVisible());
    ASSERT_TRUE(built(page));
    // Two changes but one more build: the overtaken result is not counted.
    EXPECT_EQ(model.sceneBuilds(), scenes + 1);
    // Coloured by legend, the sticks carry their strata's patterns.
    const auto& triangles = model.scene()->triangles;
    EXPECT_TRUE(std::any_of(triangles.begin(), triangles.end(),
                            [](const FenceTriangle& t) { return t.kind == "stick" && t.legend; }));
    EXPECT_EQ(page->canvas()->painter().scene.triangles.size(), triangles.size());
}

// Three holes exist but the third has no easting or northing. The model counts the placed ones, so
// it holds two and the page asks for more.
TEST_F(Site3dPageTest, WithTwoPlacedHolesItAsksForThree)
{
    Computer computer(server);
    const Computer::Made made = computer.project({{"name", "Pier"}});
    for (int i = 0; i < 3; ++i) {
        Json fields = {{"identifier", "BH" + std::to_string(i + 1)}, {"ground_level", 20}, {"final_depth", 6}};
        if (i < 2) {
            fields["easting"] = east0 + i * 40;
            fields["northing"] = north0;
        }
        awaitTask(computer.repo().createLocation(made.log, fields));
    }
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Parts parts(computer, PageRegistry{}, brightness);
        parts.window.resize(1280, 800);
        auto* page = new Site3dPage(*parts.computer.services, parts.computer.store, parts.documents, made.project, clock);
        parts.put(page);
        ASSERT_TRUE(settle([&] { return page->state().model().modelHoles().size() == 2 && page->emptyLabel()->isVisible(); }));
        EXPECT_EQ(page->emptyLabel()->text(), Site3dViewModel::tooFewHoles);
        // The status line still gives the count of placed holes, though there is no scene to show.
        EXPECT_TRUE(page->statusText().contains("   \u00b7   2 holes   \u00b7   ")) << page->statusText().toStdString();
        site3dShot(parts.window, brightness == kit::Brightness::dark ? "three_holes_dark" : "three_holes");
    }
}

// Here the workspace makes the page from a document, so this covers the way in that the other
// tests skip by building the page themselves.
TEST_F(Site3dPageTest, OpensThroughTheWorkspaceAndTurnsWithTheMouse)
{
    Computer computer(server);
    const Site s = site(computer);
    Desk desk(computer);
    desk.documents().show(DesktopDocument{.kind = DocumentKind::site3d, .projectUuid = s.project}, true);
    Site3dPage* page = nullptr;
    ASSERT_TRUE(settle([&] {
        // The page does not exist until the workspace has made it, so it is looked up again at
        // each poll.
        page = desk.workspace->findChild<Site3dPage*>();
        return page && page->canvas()->isVisible() && page->state().model().scene();
    }));
    QApplication::processEvents();
    const FenceCamera start = *page->state().model().camera();
    drag(page->canvas(), {300, 300}, {-50, 0});
    // The same 0.008 rad a pixel as in a page opened directly: -50 pixels give -0.4.
    EXPECT_NEAR(page->state().model().camera()->yaw, start.yaw - 0.4, 1e-9);
    wheel(page->canvas(), -300);
    EXPECT_NEAR(page->state().model().camera()->distance, start.distance / std::exp(1.0), 1e-6);
    // The findings reach the bottom panel after the frame: the picture waits for them.
    ASSERT_TRUE(settle([&] { return Site3dChecks::instance().of(s.project).has_value(); }));
    // A few rounds of events let the bottom panel take in the findings and settle before the
    // picture.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    site3dShot(desk.top, "workspace");
}

// The slice along a 100 m section in a project whose other holes lie kilometres away: its
// columns are sized to the slice and the view frames it, at both sizes and in both themes.
TEST_F(Site3dPageTest, ASliceInAWideProjectIsFramedToItsHoles)
{
    Computer computer(server);
    const Site s = site(computer, false);
    // The eastings run from 20 km west of the site to 19 km east of it in steps of 13 km, and the
    // northings swap between 3 km south and 3 km north.
    for (int i = 0; i < 4; ++i)
        awaitTask(computer.repo().createLocation(
            s.log, {{"identifier", "FAR" + std::to_string(i + 1)}, {"easting", east0 - 20000 + 13000.0 * i},
                    {"northing", north0 + (i % 2 ? 3000 : -3000)}, {"ground_level", 60}, {"final_depth", 5}}));
    computer.sync();
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark})
        for (const QSize size : {QSize(1280, 800), QSize(1600, 1000)}) {
            Parts parts(computer, PageRegistry{}, brightness);
            parts.window.resize(size);
            auto* page = new Site3dPage(*parts.computer.services, parts.computer.store, parts.documents, s.project, clock);
            parts.put(page);
            // Eight holes are the site's four and the four far ones; slicing before all are in
            // would not test the wide project.
            ASSERT_TRUE(settle([&] { return page->state().loaded() && page->state().model().modelHoles().size() == 8; }));
            Site3dSettings sliced = page->state().model().settings();
            sliced.slice = s.a;
            sliced.corridor = 10;
            page->state().change(sliced);
            ASSERT_TRUE(built(page));
            ASSERT_TRUE(settle([&] {
                const FenceScene* shown = page->state().model().scene();
                // Two labels mark the sliced scene as the one shown, so the extents below are not
                // read from the whole site.
                return shown && shown->labels.size() == 2 && !shown->triangles.empty();
            }));
            const FenceScene& scene = *page->state().model().scene();
            // The whole project spans 39 km. A scene under 150 m by 25 m shows that the far holes
            // have no part in its extent.
            EXPECT_LT(scene.max.x - scene.min.x, 150);
            EXPECT_LT(scene.max.y - scene.min.y, 25);
            EXPECT_TRUE(page->titleLabel()->isVisible());
            // The canvas must keep a usable size beside the panel in the smaller window too.
            EXPECT_GE(page->canvas()->width(), 500);
            EXPECT_GE(page->canvas()->height(), 400);
            QApplication::processEvents();
            site3dShot(parts.window, QStringLiteral("slice_wide_project_%1x%2%3")
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(brightness == kit::Brightness::dark ? "_dark" : ""));
            delete page;
        }
}

// A site whose holes half lack an RL, some of those far from any with one: Oblique and Fit
// frame the holes drawn, every collar and base inside the view and their span about its
// middle, and ticking Cut starts among the model's levels.
TEST_F(Site3dPageTest, ObliqueAndFitFrameTheHolesDrawn)
{
    Computer computer(server);
    const Computer::Made made = computer.project({{"name", "Levels"}});
    for (int i = 0; i < 36; ++i) {
        Json hole = {{"identifier", "BH" + std::to_string(i + 1)}, {"easting", east0 + 60.0 * (i % 6)},
                     {"northing", north0 + 60.0 * (i / 6)}, {"final_depth", 8}};
        // The even holes get an RL, from 100 down to 93.2 at i = 34. With six to a row these are
        // columns 0, 2 and 4, so each hole without an RL stands 60 m from one that has it.
        if (i % 2 == 0)
            hole["ground_level"] = 100 - i * 0.2;
        const QString placed = awaitTask(computer.repo().createLocation(made.log, hole));
        awaitTask(computer.repo().saveRecord({{"top_depth", 0}, {"bottom_depth", 8}, {"graphic_pattern", "clay"}}, placed,
                                             "strata"));
    }
    for (int i = 0; i < 3; ++i) {
        const QString far = awaitTask(computer.repo().createLocation(
            made.log, {{"identifier", "FAR" + std::to_string(i + 1)}, {"easting", east0 - 4000 - 300.0 * i},
                       {"northing", north0 - 3000}, {"final_depth", 5}}));
        awaitTask(computer.repo().saveRecord({{"top_depth", 0}, {"bottom_depth", 5}, {"graphic_pattern", "sand"}}, far,
                                             "strata"));
    }
    Parts parts(computer, PageRegistry{}, kit::Brightness::light);
    parts.window.resize(1280, 800);
    Site3dPage* page = openPage(parts, made.project, clock);
    // 36 and not 39: the far holes are left out of the model, and the view must not make room for
    // them.
    ASSERT_TRUE(settle([&] { return page->state().model().modelHoles().size() == 36 && page->state().model().scene(); }));
    for (const char* press : {"Oblique", "Fit"}) {
        QTest::mouseClick(QString(press) == "Fit" ? page->fitButton() : page->presetButton(press), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return page->flight()->state() == QAbstractAnimation::Stopped; }));
        QApplication::processEvents();
        const FenceScene& scene = *page->state().model().scene();
        const QSizeF view(page->canvas()->size());
        const CameraBasis basis = page->state().model().camera()->basis(view.width(), view.height());
        // Limits start beyond any pixel, so the first projected point replaces all four.
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        for (const FenceMarker& hole : scene.markers)
            for (const Vec3& end : {hole.top, hole.bottom}) {
                const std::optional<ViewPoint> at = basis.project(end);
                // The projection gives nothing for a point it cannot place in the view, and such a
                // point would have no position to measure.
                ASSERT_TRUE(at) << press;
                left = std::min(left, at->point.x());
                right = std::max(right, at->point.x());
                top = std::min(top, at->point.y());
                bottom = std::max(bottom, at->point.y());
            }
        EXPECT_GE(left, 0) << press;
        EXPECT_LE(right, view.width()) << press;
        EXPECT_GE(top, 0) << press;
        EXPECT_LE(bottom, view.height()) << press;
        // The middle of the drawn span may be off the middle of the view by a tenth of its width
        // or height.
        EXPECT_NEAR((left + right) / 2, view.width() / 2, view.width() * 0.1) << press;
        EXPECT_NEAR((top + bottom) / 2, view.height() / 2, view.height() * 0.1) << press;
        // Guards against a camera too far away: a tiny picture in the centre would pass the checks
        // above, so the holes must fill over half of the width or of the height.
        EXPECT_TRUE(right - left > view.width() * 0.5 || bottom - top > view.height() * 0.5) << press;
        site3dShot(parts.window, QStringLiteral("framed_") + QString(press).toLower());
    }
    // The cut starts among the levels the model has: none stands at 0.
    EXPECT_GT(page->state().model().cutStart(), 80);
    delete page;
}
