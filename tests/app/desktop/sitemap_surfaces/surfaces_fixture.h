#pragma once
// The site map page of a project with stored surfaces and boundaries, over a real
// database signed in to the local server: files to import, the dialog shown over the
// window, what the device stores, and screenshots under artefacts/sitemap.

#include "app/widgets/open_file.h"
#include "app/desktop/sitemap/surfaces/boundary_dialogs.h"
#include "app/desktop/sitemap/surfaces/set_rl_dialog.h"
#include "app/desktop/sitemap/surfaces/surface_dialogs.h"
#include "app/desktop/sitemap/surfaces/volumes_dialog.h"
#include "core/src/db/database.h"
#include "core/src/office/office_dialog.h"
#include "tests/app/desktop/sitemap/site_map_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

namespace surfaces_test {

using namespace sitemap_test;
using drelk::SiteBoundary;
using drelk::SurfaceRole;
using drelk::TerrainSurface;

inline void snap(QWidget& view, const QString& name)
{
    drelk::test::screenshot(view, QStringLiteral("sitemap"), name);
}

// A tin over the rectangle from (x0, y0) to (x1, y1) at one level, or rising by `slope`
// per metre eastwards.
inline TerrainSurface flat(const QString& name, SurfaceRole role, QRectF area, double level, double slope = 0)
{
    const std::vector<QPointF> corners{area.topLeft(), area.topRight(), area.bottomRight(), area.bottomLeft()};
    std::vector<double> levels;
    for (const QPointF& corner : corners)
        levels.push_back(level + slope * (corner.x() - area.left()));
    return TerrainSurface(QString(), name, role, corners, levels, {{0, 1, 2}, {0, 2, 3}});
}

class SurfacesTest : public SiteMapTest {
protected:
    QTemporaryDir files;

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    // The visible dialog content of that type over the window, waited for.
    template <class T> T* dialog()
    {
        T* found = nullptr;
        EXPECT_TRUE(settle([&] {
            found = nullptr;
            for (T* candidate : parts->window.findChildren<T*>())
                if (candidate->isVisible())
                    found = candidate;
            return found != nullptr;
        })) << typeid(T).name();
        return found;
    }
    template <class T> bool dialogGone()
    {
        return settle([&] {
            for (T* candidate : parts->window.findChildren<T*>())
                if (candidate->isVisible())
                    return false;
            return true;
        });
    }
    // The visible dialog's card (for screenshots).
    QWidget* card(QWidget* content)
    {
        for (QWidget* at = content; at; at = at->parentWidget())
            if (qobject_cast<kit::OfficeDialog*>(at))
                return at;
        return content;
    }

    QString storeSurface(const QString& project, const TerrainSurface& surface)
    {
        return awaitTask(computer.repo().createSection(project, surface.toDocument(), surface.name,
                                                       QStringLiteral("surface")));
    }
    QString storeBoundary(const QString& project, const QString& name, std::vector<QPointF> points)
    {
        const SiteBoundary boundary{.uuid = QString(), .name = name, .points = std::move(points)};
        return awaitTask(computer.repo().createSection(project, boundary.toDocument(), name,
                                                       QStringLiteral("boundary")));
    }

    // The project's surfaces as the device holds them now.
    static std::vector<TerrainSurface> surfacesNow(Computer& on, const QString& project)
    {
        std::optional<std::vector<TerrainSurface>> got;
        const kit::Subscription watch
            = on.repo().watchSurfaces(project, [&](const std::vector<TerrainSurface>& value) { got = value; });
        EXPECT_TRUE(settle([&] { return got.has_value(); }));
        return got.value_or(std::vector<TerrainSurface>{});
    }
    static std::vector<TerrainSurface> surfacesOf(Computer& on, const QString& project, size_t count)
    {
        std::vector<TerrainSurface> got;
        std::optional<size_t> seen;
        const kit::Subscription watch = on.repo().watchSurfaces(project, [&](const std::vector<TerrainSurface>& value) {
            got = value;
            seen = value.size();
        });
        EXPECT_TRUE(settle([&] { return seen == count; })) << got.size();
        return got;
    }
    static std::vector<SiteBoundary> boundariesOf(Computer& on, const QString& project, size_t count)
    {
        std::vector<SiteBoundary> got;
        std::optional<size_t> seen;
        const kit::Subscription watch = on.repo().watchBoundaries(project, [&](const std::vector<SiteBoundary>& value) {
            got = value;
            seen = value.size();
        });
        EXPECT_TRUE(settle([&] { return seen == count; })) << got.size();
        return got;
    }
    void sql(const std::string& statement)
    {
        awaitTask(computer.services->database().call([statement](kit::Connection& c) { c.execute(statement); }));
    }
    Json holeData(const QString& uuid) { return computer.location(uuid)->data(); }

    // The menu item texts of the surfaces menu, a divider as "—".
    QStringList surfaceMenu()
    {
        QTest::mouseClick(page->menuButton(QStringLiteral("surfaces")), Qt::LeftButton);
        QMenu* menu = nullptr;
        EXPECT_TRUE(settle([&] { return (menu = shownMenu()) != nullptr; }));
        QStringList texts;
        if (!menu)
            return texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        menu->close();
        settle([&] { return shownMenu() == nullptr; });
        return texts;
    }
    // Clicks the visible button of that text inside the widget.
    static bool press(QWidget* within, const QString& text) { return workspace_test::click(within, text); }
    bool chooseSurfaces(const QString& item) { return choose(page, QStringLiteral("surfaces"), item); }
};

} // namespace surfaces_test
