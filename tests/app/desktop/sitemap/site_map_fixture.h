#pragma once
// A site map page over a real database signed in to the local server, in a shown
// 1280 × 800 window of the workspace's parts, on a fake clock: holes on a project grid
// (or on local coordinates), clicks and key presses at grid points of the map, the
// menus of the toolbar, and screenshots under artefacts/desktop_sitemap.

#include "app/desktop/sitemap/site_map_canvas.h"
#include "app/desktop/sitemap/site_map_overlays.h"
#include "app/desktop/sitemap/site_map_page.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"

#include <QMenu>
#include <QMouseEvent>
#include <cmath>

namespace sitemap_test {

using namespace workspace_test;
using drelk::SiteMapPage;

inline void shot(QWidget& view, const QString& name)
{
    drelk::test::screenshot(view, QStringLiteral("desktop_sitemap"), name);
}

// The visible menu popped up by a toolbar face, or null.
inline QMenu* shownMenu()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// Opens the toolbar menu and clicks its item of that text.
inline bool choose(SiteMapPage* page, const QString& menuName, const QString& item)
{
    QTest::mouseClick(page->menuButton(menuName), Qt::LeftButton);
    QMenu* menu = nullptr;
    if (!settle([&] { return (menu = shownMenu()) != nullptr; }))
        return false;
    for (QAction* action : menu->actions())
        if (action->text() == item) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return settle([&] { return shownMenu() == nullptr; });
        }
    menu->close();
    return false;
}

class SiteMapTest : public ::testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    Computer computer{server};
    kit::FakeClock clock;
    std::unique_ptr<Parts> parts;
    SiteMapPage* page = nullptr;

    void SetUp() override { makeParts(kit::Brightness::light); }
    void TearDown() override
    {
        closePage();
        parts.reset();
    }
    void makeParts(kit::Brightness brightness)
    {
        closePage();
        parts.reset();
        parts = std::make_unique<Parts>(computer, drelk::PageRegistry{}, brightness);
        parts->window.resize(1280, 800);
    }
    void closePage()
    {
        delete page;
        page = nullptr;
    }

    Computer::Made project(const char* name, const char* coordinates = nullptr)
    {
        Json log = {{"title", "Stage 1"}};
        if (coordinates)
            log["coordinate_system"] = coordinates;
        return computer.project({{"name", name}}, log);
    }
    QString hole(const QString& log, Json fields)
    {
        return awaitTask(computer.repo().createLocation(log, fields));
    }

    // The page of the project, waiting until it has `holes` holes and, when any is
    // placed, its view.
    SiteMapPage* open(const QString& project, int holes, bool fitted = true)
    {
        closePage();
        page = new SiteMapPage(*computer.services, parts->documents, parts->grids, project, clock);
        parts->put(page);
        EXPECT_TRUE(settle([&] {
            return int(page->holes().size()) == holes && (!fitted || page->view().has_value());
        })) << page->holes().size();
        return page;
    }

    QPointF screenOf(QPointF grid) const { return page->view()->toScreen(grid, page->mapSize()); }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        drelk::SiteMapCanvas* canvas = page->canvas();
        QMouseEvent event(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    }
    // A single click at the grid point, told once the double-click interval has passed.
    void click(QPointF grid)
    {
        const QPointF at = screenOf(grid);
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        clock.advance(std::chrono::milliseconds(1000));
    }
    void clickScreen(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        clock.advance(std::chrono::milliseconds(1000));
    }
    // Press, release, then the second press as Qt gives it (a double-click event).
    void doubleClick(QPointF grid)
    {
        const QPointF at = screenOf(grid);
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        clock.advance(std::chrono::milliseconds(100));
        mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
        clock.advance(std::chrono::milliseconds(1000));
    }
    void hover(QPointF at) { mouse(QEvent::MouseMove, at, Qt::NoButton); }
    void key(Qt::Key key) { QTest::keyClick(page->canvas(), key); }
    QString bar() const { return parts->bars->shownText(); }
};

} // namespace sitemap_test
