// A switch of theme in the desktop window through the app root, as the theme command makes
// it: the window is the same one after it, with its ribbon tab, the tree's search and
// scroll, the open tabs and the active one; the tree, the holes grid, the projects list and
// the site map are drawn in the colours of the new theme (dark backgrounds, readable text);
// back to light, and "system" follows the system's colours after dark. Screenshots of
// the window light and dark.
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/grid/view/record_grid_table.h"
#include "app/desktop/holes/holes_page.h"
#include "app/desktop/project_explorer/project_explorer.h"
#include "app/desktop/projects/projects_page.h"
#include "app/desktop/sitemap/site_map_canvas.h"
#include "core/src/office/office_ribbon_controller.h"
#include "core/src/office/office_window.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/kelvorand_app.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>

using namespace drelk;
using namespace workspace_test;

namespace {

class ThemeSwitch : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
};

// The luminance of the picture's background (its most common colour) and the largest
// difference from it of any pixel: the contrast of what is drawn on it.
struct Drawn {
    double background = 0;
    double contrast = 0;
};

Drawn drawn(QWidget* view)
{
    const QImage image = view->grab().toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            ++counts[image.pixel(x, y) & RGB_MASK];
    const QRgb common = std::max_element(counts.begin(), counts.end(),
        [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    Drawn out{.background = kit::relativeLuminance(QColor::fromRgb(common))};
    for (const auto& [rgb, count] : counts)
        out.contrast = std::max(out.contrast, std::abs(kit::relativeLuminance(QColor::fromRgb(rgb)) - out.background));
    return out;
}

} // namespace

TEST_F(ThemeSwitch, TheWindowKeepsItsStateAndTakesTheNewColours)
{
    Computer computer(server);
    // The app root shows the signed-in page once the session is restored, as at a start.
    awaitTask(computer.session.restore());
    const auto made = computer.project({{"name", "Harbour"}, {"number", "P-40"}});
    // Placed on local coordinates, so that the site map draws them without a basemap.
    for (int i = 1; i <= 60; ++i)
        awaitTask(computer.repo().createLocation(made.log,
            {{"identifier", QStringLiteral("BH%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()}, {"easting", 10 * i},
                {"northing", 8 * (i % 5)}}));
    kit::FakeAppLifecycle lifecycle;
    kit::KelvorandApp root(QStringLiteral("Kelvorand Borehole Logging"), computer.session, computer.preferences,
        [&](QWidget* parent) -> QWidget* {
            return new DesktopWorkspace(*computer.services, computer.preferences, builtPages(), &lifecycle, parent);
        },
        [](QWidget* parent) -> QWidget* { return new QWidget(parent); });
    root.resize(1280, 800);
    root.show();
    ASSERT_TRUE(settle([&] { return root.shown() == kit::KelvorandApp::Shown::signedIn; }));
    auto* workspace = qobject_cast<DesktopWorkspace*>(root.page());
    ASSERT_TRUE(workspace);
    ASSERT_TRUE(settle([&] { return workspace->tabsRestored() && workspace->holes().size() == 60; }));

    workspace->documents().show(DesktopDocument{.kind = DocumentKind::projects}, true);
    workspace->documents().show(DesktopDocument{.kind = DocumentKind::siteMap, .projectUuid = made.project}, true);
    workspace->documents().show(DesktopDocument{.kind = DocumentKind::holes, .projectUuid = made.project}, true);
    workspace->officeWindow()->controller().setTab(QStringLiteral("View"));
    auto* tree = root.findChild<ProjectExplorer*>();
    ASSERT_TRUE(tree);
    QTest::mouseClick(tree->searchBox(), Qt::LeftButton);
    QTest::keyClicks(tree->searchBox(), QStringLiteral("BH"));
    ASSERT_TRUE(settle([&] { return tree->rows().size() > 50; })) << "the search lists the holes";
    ASSERT_TRUE(settle([&] { return tree->list()->verticalScrollBar()->maximum() > 200; }));
    tree->list()->verticalScrollBar()->setValue(200);
    RecordGrid* grid = nullptr;
    ASSERT_TRUE(settle([&] {
        auto* holes = root.findChild<HolesPage*>();
        grid = holes ? holes->grid() : nullptr;
        return grid && grid->isVisible();
    }));
    computer.drain();
    screenshot(root, QStringLiteral("theme_switch"));

    const std::vector<DesktopDocument> open = workspace->documents().open();
    const int active = workspace->documents().active();
    struct Step {
        kit::ThemeMode mode;
        bool dark;
        const char* shot;
    };
    // Offscreen, the platform's colours are light: "system" is light.
    const Step steps[] = {{kit::ThemeMode::dark, true, "theme_switch_dark"}, {kit::ThemeMode::light, false, nullptr},
        {kit::ThemeMode::dark, true, nullptr}, {kit::ThemeMode::system, false, nullptr}};
    for (const Step& step : steps) {
        SCOPED_TRACE(kit::themeModeName(step.mode).toStdString());
        QElapsedTimer switching;
        switching.start();
        kit::runDetached(computer.preferences.setThemeMode(step.mode), "Theme");
        ASSERT_TRUE(settle([&] { return kit::themeIsDark(&root) == step.dark; }));
        root.repaint();
        RecordProperty(("switch_ms_" + kit::themeModeName(step.mode)).toStdString(), int(switching.elapsed()));

        EXPECT_EQ(root.page(), workspace) << "the same window";
        EXPECT_EQ(root.findChild<ProjectExplorer*>(), tree);
        EXPECT_EQ(kit::themeIsDark(tree), step.dark);
        EXPECT_EQ(workspace->officeWindow()->controller().tab(), QStringLiteral("View"));
        EXPECT_EQ(tree->searchBox()->text(), QStringLiteral("BH"));
        EXPECT_EQ(tree->list()->verticalScrollBar()->value(), 200);
        EXPECT_EQ(workspace->documents().open(), open);
        EXPECT_EQ(workspace->documents().active(), active);
        if (step.shot) {
            computer.drain();
            screenshot(root, QString::fromLatin1(step.shot));
        }

        // Backgrounds of the theme, with text that stands out from them.
        const double darkest = step.dark ? 0 : 0.8, lightest = step.dark ? 0.05 : 1;
        workspace->documents().show(open[size_t(active)], true);
        // The page builds its grid again when its projects change (a sync's pull).
        grid = root.findChild<HolesPage*>()->grid();
        ASSERT_NE(grid, nullptr);
        for (QWidget* view : std::initializer_list<QWidget*>{tree->list()->viewport(), grid->table()}) {
            const Drawn seen = drawn(view);
            EXPECT_GE(seen.background, darkest) << view->objectName().toStdString();
            EXPECT_LE(seen.background, lightest) << view->objectName().toStdString();
            EXPECT_GT(seen.contrast, 0.4) << view->objectName().toStdString() << ": its text reads";
        }
        workspace->documents().show(open[0], true);
        // The projects page shown (the backstage holds one of its own).
        ProjectsPage* projects = nullptr;
        ASSERT_TRUE(settle([&] {
            for (ProjectsPage* page : root.findChildren<ProjectsPage*>())
                if (page->isVisible() && !page->rowWidgets().empty())
                    projects = page;
            return projects != nullptr;
        })) << root.findChildren<ProjectsPage*>().size() << " projects pages";
        const Drawn list = drawn(projects);
        EXPECT_GE(list.background, darkest) << "the projects list";
        EXPECT_LE(list.background, lightest) << "the projects list";
        EXPECT_GT(list.contrast, 0.4) << "the projects list's text reads";
        for (const DesktopDocument& document : open)
            if (document.kind == DocumentKind::siteMap)
                workspace->documents().show(document, true);
        SiteMapCanvas* map = nullptr;
        ASSERT_TRUE(settle([&] {
            for (SiteMapCanvas* canvas : root.findChildren<SiteMapCanvas*>())
                if (canvas->isVisible())
                    map = canvas;
            return map != nullptr;
        }));
        computer.drain();
        const Drawn seen = drawn(map);
        EXPECT_GE(seen.background, darkest) << "the site map";
        EXPECT_LE(seen.background, lightest) << "the site map";
        // The bottom panel, with no hole in focus, keeps its tab row in the theme's colours.
        auto* bottom = root.findChild<QWidget*>(QStringLiteral("bottom-panel"));
        ASSERT_TRUE(bottom);
        EXPECT_TRUE(settle([&] { return bottom->height() < 40; })) << "the panel gives its room to the map";
        const Drawn tabs = drawn(bottom);
        EXPECT_GE(tabs.background, darkest) << "the bottom panel";
        EXPECT_LE(tabs.background, lightest) << "the bottom panel";
        const QImage row = bottom->grab().toImage();
        const double chosen = kit::relativeLuminance(row.pixelColor(6, row.height() / 2));
        EXPECT_GE(chosen, darkest) << "the bottom panel's chosen tab";
        EXPECT_LE(chosen, step.dark ? 0.05 : 1.0) << "the bottom panel's chosen tab";
        workspace->documents().show(open[size_t(active)], true);
    }
}
