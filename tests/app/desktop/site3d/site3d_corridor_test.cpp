// The 3D page over a site shaped like a rail corridor's upload, two branches of 150 holes
// each 20 km apart on the British National Grid, driven by real events: the whole site
// filling the canvas with thin sticks and thinned labels (screenshots light and dark at 1600 × 1000 and
// 1280 × 800), the wheel taking the eye nearer about the target, a flight to a hole typed in the
// fly-to field ending centred and close, a close view of its collar, and the side panel scrolled by the wheel over
// its choice of slice (which keeps its choice) and keeping its scroll when a box is ticked.
#include "app/desktop/site3d/site3d_page.h"
#include "app/desktop/site3d/site3d_panel.h"
#include "tests/app/desktop/fence/fence_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

using namespace drelk;
using namespace fence_test;

namespace {

class CorridorPageTest : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    kit::FakeClock clock;
};

// The holes of both branches, 25 m apart, four strata each on their legends.
QString corridorProject(Computer& computer)
{
    const Computer::Made made = computer.project({{"name", "Rail corridor"}});
    std::vector<Json> holes;
    for (int branch = 0; branch < 2; ++branch) {
        const QPointF start = branch == 0 ? QPointF(430000, 380000) : QPointF(455000, 382000);
        const double heading = branch == 0 ? 0.35 : -0.5;
        for (int i = 0; i < 150; ++i) {
            const double along = i * 25.0, aside = (i % 5 - 2) * 3.0;
            holes.push_back({{"identifier", (branch == 0 ? "WB" : "EB") + std::to_string(i + 1) + "_C"},
                             {"easting", start.x() + along * std::cos(heading) - aside * std::sin(heading)},
                             {"northing", start.y() + along * std::sin(heading) + aside * std::cos(heading)},
                             {"ground_level", (branch == 0 ? 40.0 : 100.0) + i * 0.1},
                             {"final_depth", 15.0 + i % 7}});
        }
    }
    const QStringList uuids = awaitTask(computer.repo().createLocations(made.log, holes));
    const char* const patterns[] = {"made_ground", "clay", "sand", "mudstone"};
    for (int h = 0; h < uuids.size(); ++h) {
        std::vector<Json> strata;
        const double depth = 15.0 + h % 150 % 7;
        for (int s = 0; s < 4; ++s)
            strata.push_back({{"top_depth", s * depth / 4}, {"bottom_depth", (s + 1) * depth / 4},
                              {"graphic_pattern", patterns[s]}});
        awaitTask(computer.repo().replaceRecords(uuids[h], "strata", {}, strata));
    }
    return made.project;
}

Site3dPage* openCorridor(Parts& parts, const QString& project, kit::Clock& clock)
{
    auto* page = new Site3dPage(*parts.computer.services, parts.computer.store, parts.documents, project, clock);
    parts.put(page);
    EXPECT_TRUE(settle(
        [&] {
            const auto& model = page->state().model();
            return page->state().restored() && model.modelHoles().size() == 300 && model.scene()
                   && !page->state().building() && page->canvas()->isVisible();
        },
        120000));
    QApplication::processEvents();
    return page;
}

void wheelAt(QWidget* widget, QPointF at, int pixelsDown)
{
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(0, -pixelsDown), QPoint(0, -pixelsDown / 20 * 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST_F(CorridorPageTest, TheWholeSiteZoomToThePointerAndAFlightToAHole)
{
    Computer computer(server);
    const QString project = corridorProject(computer);
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        const QString dark = brightness == kit::Brightness::dark ? QStringLiteral("_dark") : QString();
        for (const QSize size : {QSize(1600, 1000), QSize(1280, 800)}) {
            const QString named = QStringLiteral("corridor_%1%2").arg(size.width()).arg(dark);
            Parts parts(computer, PageRegistry{}, brightness);
            parts.window.resize(size);
            Site3dPage* page = openCorridor(parts, project, clock);
            ASSERT_TRUE(page);
            const Site3dViewModel& model = page->state().model();
            drelk::test::screenshot(parts.window, QStringLiteral("site3d"), named + "_site");
            // The whole site fills the canvas: both branches' collars run across it.
            {
                const FenceCamera whole = *model.camera();
                const QSizeF view = page->canvas()->canvasSize();
                double left = view.width(), right = 0;
                for (const FenceMarker& hole : model.scene()->markers) {
                    const auto at = whole.project(hole.top, view.width(), view.height());
                    ASSERT_TRUE(at && QRectF(QPointF(), view).contains(at->point));
                    left = std::min(left, at->point.x());
                    right = std::max(right, at->point.x());
                }
                EXPECT_GT(right - left, 0.8 * std::max(view.width(), view.height()));
            }

            // The wheel turned toward the user, wherever the pointer is, takes the eye
            // nearer about the target: the distance divided by e for every 300 pixels.
            const FenceCamera before = *model.camera();
            const QSizeF canvas = page->canvas()->canvasSize();
            const auto west = before.project(model.scene()->markers.front().top, canvas.width(), canvas.height());
            ASSERT_TRUE(west);
            wheelAt(page->canvas(), west->point, -600);
            const FenceCamera nearer = *model.camera();
            EXPECT_NEAR(nearer.distance, before.distance * std::exp(-2.0), 1e-6 * before.distance);
            EXPECT_EQ(nearer.target, before.target);
            EXPECT_EQ(nearer.yaw, before.yaw);
            EXPECT_EQ(nearer.pitch, before.pitch);
            wheelAt(page->canvas(), QPointF(5, 5), 300);
            EXPECT_NEAR(model.camera()->distance, nearer.distance * std::exp(1.0), 1e-6 * nearer.distance);
            EXPECT_EQ(model.camera()->target, before.target);
            page->state().change(std::nullopt, nearer);
            clock.advance(std::chrono::milliseconds(300));
            QApplication::processEvents();
            drelk::test::screenshot(parts.window, QStringLiteral("site3d"), named + "_zoomed");

            // A hole typed in the fly-to field: the camera ends on it, close.
            QLineEdit* field = page->flyField();
            field->setFocus();
            QTest::keyClicks(field, "eb75_c");
            QTest::keyClick(field, Qt::Key_Return);
            ASSERT_TRUE(settle([&] { return page->flight()->state() == QAbstractAnimation::Stopped; }));
            const ModelHole* hole = nullptr;
            for (const ModelHole& h : model.modelHoles())
                if (h.identifier == "EB75_C")
                    hole = &h;
            ASSERT_TRUE(hole);
            const FenceCamera there = *model.camera();
            const Vec3 origin = model.scene()->origin;
            EXPECT_NEAR(there.target.x, hole->plan.x() - origin.x, 1e-6);
            EXPECT_NEAR(there.target.y, hole->plan.y() - origin.y, 1e-6);
            EXPECT_LT(there.distance, 200);
            EXPECT_EQ(page->state().highlight(), hole->uuid);
            clock.advance(std::chrono::milliseconds(300));
            QApplication::processEvents();
            drelk::test::screenshot(parts.window, QStringLiteral("site3d"), named + "_flown");

            // Close to the hole's collar, from the side where the ground reaches out
            // from the branch, its stick goes into the ground drawn there.
            const Vec3 collar = [&] {
                for (const FenceMarker& marker : model.scene()->markers)
                    if (marker.uuid == hole->uuid)
                        return marker.top;
                return Vec3{};
            }();
            page->state().change(std::nullopt, there.copyWith({.yaw = 2.5, .pitch = 0.35, .distance = 60, .target = collar}));
            clock.advance(std::chrono::milliseconds(300));
            QApplication::processEvents();
            drelk::test::screenshot(parts.window, QStringLiteral("site3d"), named + "_close");
            delete page;
        }
    }
}

TEST_F(CorridorPageTest, ThePanelScrollsUnderTheWheelAndKeepsItsPlaceWhenABoxIsTicked)
{
    Computer computer(server);
    const QString project = corridorProject(computer);
    Parts parts(computer, PageRegistry{}, kit::Brightness::light);
    parts.window.resize(1280, 800);
    Site3dPage* page = openCorridor(parts, project, clock);
    ASSERT_TRUE(page);
    Site3dPanel* panel = page->panel();
    QScrollBar* bar = panel->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 20) << "the panel must be taller than its view";

    // The wheel over the slice choice, which has no focus, scrolls the panel and leaves
    // the choice as it was.
    auto* slice = panel->widget()->findChild<QComboBox*>("site3dSlice");
    ASSERT_TRUE(slice);
    const int chosen = slice->currentIndex();
    const QPointF middle = QRectF(slice->rect()).center();
    wheelAt(slice, middle, 120);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(slice->currentIndex(), chosen);
    const int scrolled = bar->value();
    // A focused choice takes the wheel as a field does.
    slice->setFocus();
    wheelAt(slice, middle, 120);
    EXPECT_EQ(bar->value(), scrolled);
    page->canvas()->setFocus();

    // Ticking a box lays the list out again where it was scrolled to.
    auto* holes = panel->widget()->findChild<QCheckBox*>("site3dHoles");
    ASSERT_TRUE(holes);
    const int layouts = panel->layouts();
    press(holes);
    ASSERT_TRUE(built(page));
    ASSERT_TRUE(settle([&] { return panel->layouts() > layouts; }));
    EXPECT_FALSE(page->state().model().settings().holes);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), scrolled);
    drelk::test::screenshot(parts.window, QStringLiteral("site3d"), "corridor_panel_scrolled");
    delete page;
}
