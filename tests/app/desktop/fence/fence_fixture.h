#pragma once
// A fence site over a real database signed in to the local server: project P-100
// "Harbour" (geology unit SW, Weathered sandstone) with four holes placed by easting and
// northing, each with clay over sandstone and groundwater, and two sections: A-A west to
// east (clay over sandstone, RL 110 to 90) and B-B south to north (SW over gravelly sand).
// Pages go into the workspace's parts on a fake clock; screenshots to artefacts/fence.

#include "app/desktop/fence/fence_canvas.h"
#include "app/desktop/fence/fence_page.h"
#include "app/desktop/fence/fence_panel.h"
#include "app/log/sections/section_document.h"
#include "core/src/clock.h"
#include "core/src/db/document_codec.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/shared_views.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QProcess>
#include <QWheelEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QSlider>
#include <QTest>
#include <chrono>

namespace fence_test {

using namespace workspace_test;
using namespace std::chrono_literals;

inline void shot(QWidget& view, const QString& name)
{
    drelk::test::screenshot(view, QStringLiteral("fence"), name);
}

constexpr double east0 = 330000, north0 = 6250000;

struct Site {
    QString project, log;
    QStringList holes; // BH1 west, BH2 east, BH3 south, BH4 north
    QString a, b;      // the sections A-A and B-B
};

struct UnitPlan {
    const char* id;
    const char* legend;
    const char* geology; // nullptr: none
    const char* colour;
    double top, base;
};

// A section along the plan line (start, end) with two rectangular unit polygons over its length.
inline Json sectionDocument(const QString& name, QPointF start, QPointF end, const QStringList& include,
                            const std::vector<UnitPlan>& units)
{
    drelk::SectionDocument document = drelk::SectionDocument::create(include, {start, end}, name, 10);
    const double length = std::hypot(end.x() - start.x(), end.y() - start.y());
    Json list = Json::array(), polygons = Json::array(), vertices = Json::object();
    for (const UnitPlan& u : units) {
        Json unit = {{"id", u.id}, {"name", u.id}, {"legend", u.legend}, {"colour", u.colour}};
        if (u.geology)
            unit["geology"] = u.geology;
        list.push_back(unit);
        Json ring = Json::array();
        const double corners[4][2] = {{0, u.base}, {length, u.base}, {length, u.top}, {0, u.top}};
        for (int k = 0; k < 4; ++k) {
            const std::string id = std::string(u.id) + "_" + std::to_string(k);
            vertices[id] = {{"x", corners[k][0]}, {"z", corners[k][1]}};
            ring.push_back(id);
        }
        polygons.push_back({{"id", std::string("p_") + u.id}, {"unit", u.id}, {"ring", ring}});
    }
    document.data["units"] = list;
    document.data["polygons"] = polygons;
    document.data["vertices"] = vertices;
    return document.data;
}

// The site; `known` sets the project's number P-100 as the server would and syncs.
inline Site site(Computer& computer, bool known = true)
{
    const auto made = computer.project(
        {{"name", "Harbour"}, {"geology_units", Json::array({{{"code", "SW"}, {"name", "Weathered sandstone"}}})}});
    Site out{.project = made.project, .log = made.log, .holes = {}, .a = {}, .b = {}};
    const QPointF places[] = {{east0, north0}, {east0 + 100, north0}, {east0 + 50, north0 - 50}, {east0 + 50, north0 + 50}};
    for (int i = 0; i < 4; ++i) {
        const QString uuid = awaitTask(computer.repo().createLocation(
            made.log, {{"identifier", "BH" + std::to_string(i + 1)}, {"easting", places[i].x()},
                       {"northing", places[i].y()}, {"ground_level", 110}, {"final_depth", 20}}));
        out.holes << uuid;
        awaitTask(computer.repo().saveRecord({{"top_depth", 0}, {"bottom_depth", 10}, {"graphic_pattern", "clay"}},
                                             uuid, "strata"));
        awaitTask(computer.repo().saveRecord(
            {{"top_depth", 10}, {"bottom_depth", 20}, {"graphic_pattern", "sandstone"}}, uuid, "strata"));
        awaitTask(computer.repo().saveRecord({{"depth", 5 + i * 0.5}}, uuid, "groundwater"));
    }
    out.a = awaitTask(computer.repo().createSection(
        made.project,
        sectionDocument("A-A", places[0], places[1], {out.holes[0], out.holes[1]},
                        {{"clay", "clay", nullptr, "#C8A060", 110, 100}, {"sandstone", "sandstone", nullptr, "#D8B878", 100, 90}}),
        "A-A"));
    out.b = awaitTask(computer.repo().createSection(
        made.project,
        sectionDocument("B-B", places[2], places[3], {out.holes[2], out.holes[3]},
                        {{"SW", "sandstone", "SW", "#B89858", 110, 102}, {"gravelly_sand", "gravelly_sand", nullptr, "#E8D38A", 102, 90}}),
        "B-B"));
    if (known) {
        computer.sync();
        awaitTask(computer.services->database().call([uuid = out.project](kit::Connection& c) {
            c.execute("UPDATE projects SET data = json_set(data, '$.number', 'P-100') WHERE uuid = ?", {uuid});
        }));
    }
    return out;
}

// A fence row made as the dialog makes it, or with a document of its own.
inline QString fence(Computer& computer, const Site& s, const QString& name, const QStringList& sections,
                     std::optional<Json> document = std::nullopt)
{
    return awaitTask(computer.repo().createSection(
        s.project, document.value_or(drelk::FenceDocument::create(name, sections)), name, QStringLiteral("fence")));
}

// The fence row's data as stored now.
inline Json storedRow(Computer& computer, const QString& uuid)
{
    const std::optional<kit::SqlValue> data = awaitTask(computer.services->database().call([uuid](kit::Connection& c) {
        return c.queryValue("SELECT data FROM desktop_sections WHERE uuid = ?", {uuid});
    }));
    if (!data || !std::holds_alternative<QString>(data->variant()))
        return Json();
    return kit::decodeDocument(std::get<QString>(data->variant()));
}

// A page of the fence in the parts' window, waited for until its scene is built.
inline drelk::FencePage* openPage(Parts& parts, const Site& s, const QString& uuid, kit::Clock& clock)
{
    auto* page = new drelk::FencePage(*parts.computer.services, parts.documents, s.project, uuid, clock);
    parts.put(page);
    EXPECT_TRUE(settle([&] {
        return page->state().fence() && page->state().project() && page->state().sections().size() == 2
               && page->state().sceneBuilds() > 0 && page->isVisible();
    }));
    return page;
}

// Waits until a 3D page shows the model and scene of its latest inputs, which it builds
// on a worker.
template <class Page>
bool built(Page* page)
{
    return settle([&] { return !page->state().building(); });
}

// Waits until the state's scene stands these sections' panels and the holes' records.
inline bool sceneReady(drelk::FencePage* page, int sections)
{
    return settle([&] {
        const auto& scene = page->state().scene();
        int sticks = 0;
        for (const auto& t : scene.triangles)
            sticks += t.kind == QLatin1String("stick");
        return page->state().shownSections() == sections && (sections == 0 || sticks > 0);
    });
}

// Clicks the control once the rows it was laid out in have their places; a check box on
// its box, since a stretched one takes clicks only on its box and text.
inline void press(QWidget* control)
{
    QApplication::processEvents();
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        QTest::mouseClick(box, Qt::LeftButton, {},
                          box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
        return;
    }
    QTest::mouseClick(control, Qt::LeftButton);
}

// Picks the item of a popped-up menu with the mouse, as the user does.
inline void pick(QMenu* menu, QAction* item)
{
    const QPoint at = menu->actionGeometry(item).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
}

// The parts of a status line as the 3D pages join them.
inline QString joined(const QStringList& parts) { return parts.join(QStringLiteral("   \u00b7   ")); }

// A drag in two steps; with `shift`, Shift is pressed after the press and held over the steps.
inline void drag(QWidget* canvas, QPoint from, QPoint by, bool shift = false)
{
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    const Qt::KeyboardModifiers held = shift ? Qt::ShiftModifier : Qt::NoModifier;
    if (shift)
        QTest::keyPress(canvas, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::mouseEvent(QTest::MouseMove, canvas, Qt::NoButton, held, from + by / 2);
    QTest::mouseEvent(QTest::MouseMove, canvas, Qt::NoButton, held, from + by);
    if (shift)
        QTest::keyRelease(canvas, Qt::Key_Shift);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + by);
}

// A wheel turned by this many pixels down (towards the user).
inline void wheel(QWidget* canvas, int pixelsDown)
{
    const QPointF at(200, 200);
    QWheelEvent event(at, canvas->mapToGlobal(at), QPoint(0, -pixelsDown), QPoint(0, -pixelsDown / 20 * 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &event);
}

// The tool's output on the file; the test fails when the tool does.
inline QString run(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << tool.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << tool.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Chooses an item of a page's "Export" menu as the user does: the button opens the menu,
// a click picks.
template <class Page> void choose(Page* page, const QString& item)
{
    QTest::mouseClick(page->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return page->exportMenu()->isVisible(); }));
    for (QAction* action : page->exportMenu()->actions())
        if (action->text() == item) {
            pick(page->exportMenu(), action);
            return;
        }
    ADD_FAILURE() << "no item " << item.toStdString();
}

// A point of the canvas over the pickable triangle of that id, or none.
inline std::optional<QPoint> pointOver(drelk::FenceCanvas* canvas, const QString& id)
{
    const drelk::FencePainter& painter = canvas->painter();
    const drelk::CameraBasis basis = painter.camera.basis(canvas->width(), canvas->height());
    for (const drelk::FenceTriangle& t : painter.scene.triangles) {
        if (t.id != id)
            continue;
        const auto at = basis.project(t.centre());
        if (!at)
            continue;
        const QPoint point = at->point.toPoint();
        if (!canvas->rect().contains(point))
            continue;
        const auto hit = painter.hit(point, canvas->canvasSize());
        if (hit && hit->id == id)
            return point;
    }
    return std::nullopt;
}

// A point of the canvas over a pickable triangle of this kind, or none.
inline std::optional<QPoint> pointOverKind(drelk::FenceCanvas* canvas, const QString& kind)
{
    const drelk::FencePainter& painter = canvas->painter();
    const drelk::CameraBasis basis = painter.camera.basis(canvas->width(), canvas->height());
    for (const drelk::FenceTriangle& t : painter.scene.triangles) {
        if (t.kind != kind)
            continue;
        const auto at = basis.project(t.centre());
        if (!at || !canvas->rect().contains(at->point.toPoint()))
            continue;
        const auto pick = painter.pick(at->point.toPoint(), canvas->canvasSize());
        if (pick && pick->triangle.kind == kind)
            return at->point.toPoint();
    }
    return std::nullopt;
}

} // namespace fence_test
