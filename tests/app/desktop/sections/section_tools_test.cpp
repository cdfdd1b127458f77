// The section page's tools and toolbar driven with real mouse and key events over a real
// database: fill between two holes, a corner dragged and put back by one Ctrl+Z, a corner
// added by a double click on an edge, the vertical exaggeration box, the update of
// corners whose holes moved, the PNG, PDF and DXF exports through the save dialog, and
// a unit row's rename and legend.
#include "app/desktop/grid/legend_picker.h"
#include "app/desktop/grid/legend_swatch.h"
#include "app/desktop/save_dialog.h"
#include "app/desktop/sections/section_canvas.h"
#include "app/desktop/sections/section_side_panel.h"
#include "app/desktop/sections/section_toolbar.h"
#include "app/log/geometry/dxf_reader.h"
#include "app/log/sections/section_snapping.h"
#include "tests/app/desktop/sections/sections_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace drelk;
using namespace sections_test;

namespace {

// A click at a section point, waited out until `done` holds.
template <class Done> bool clickUntil(SectionPage& page, QPointF point, Done done)
{
    const QPoint screen = page.state.view->toScreen(point, page.state.canvasSize).toPoint();
    QTest::mouseMove(page.canvas(), screen);
    QTest::mouseClick(page.canvas(), Qt::LeftButton, {}, screen);
    return settle(done);
}

QPoint screenOf(SectionPage& page, QPointF point)
{
    return page.state.view->toScreen(point, page.state.canvasSize).toPoint();
}

SectionPage* openSection(Desk& desk, const QString& project, const QString& uuid)
{
    desk.documents().show(sectionDocument(project, uuid), true);
    SectionPage* page = shownPage(desk);
    if (page)
        settle([&] { return page->editor().sticks().size() == 3 && page->editor().sticks()[0].strata.size() == 2; });
    return page;
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(20000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

void exportThrough(SectionPage& page, const QString& item)
{
    QMenu* menu = page.toolbar()->exportButton()->menu();
    ASSERT_TRUE(menu);
    for (QAction* action : menu->actions())
        if (action->text() == item) {
            action->trigger();
            return;
        }
    ADD_FAILURE() << "no item " << item.toStdString();
}

} // namespace

TEST_F(Sections, FillBetweenThenACornerDragIsOneUndoAndADoubleClickAddsACorner)
{
    Computer computer(server);
    const Site s = site(computer);
    const QString uuid = makeSection(computer, s.project, "A-A", {{0, 0}, {40, 0}}, {}, 25);
    Desk desk(computer);
    SectionPage* page = openSection(desk, s.project, uuid);
    ASSERT_TRUE(page);
    const std::vector<SectionStick> sticks = page->editor().sticks();
    const auto clayOf = [&](int i) {
        return QPointF(sticks[i].chainage, (sticks[i].collarRl + sticks[i].strata[0].baseRl) / 2);
    };

    // Fill between: a second click on the same hole moves the start, a click on the next
    // hole fills the clay between the two.
    QTest::mouseClick(page->toolbar()->toolButton(2), Qt::LeftButton);
    ASSERT_EQ(page->state.tool, SectionTool::fill);
    ASSERT_TRUE(clickUntil(*page, clayOf(0), [&] { return page->state.fillFrom.has_value(); }));
    EXPECT_EQ(page->state.fillFrom->stick.uuid, sticks[0].uuid);
    const QPointF lower(sticks[0].chainage, sticks[0].strata[1].baseRl + 1);
    ASSERT_TRUE(clickUntil(*page, lower, [&] { return page->state.fillFrom->stratum.uuid != sticks[0].strata[0].uuid; }));
    EXPECT_EQ(page->state.fillFrom->stratum.uuid, sticks[0].strata[1].uuid);
    EXPECT_TRUE(page->editor().document()->polygons().empty());
    ASSERT_TRUE(clickUntil(*page, clayOf(0), [&] { return page->state.fillFrom->stratum.uuid == sticks[0].strata[0].uuid; }));
    ASSERT_TRUE(clickUntil(*page, clayOf(1), [&] { return page->editor().document()->polygons().size() == 1; }));
    EXPECT_EQ(page->state.fillFrom->stick.uuid, sticks[1].uuid);
    // Ids only: a polygon reads the document it came from, which an undo replaces.
    const QString polygon = page->editor().document()->polygons()[0].id();
    const QStringList firstRing = page->editor().document()->polygons()[0].ring();
    ASSERT_GE(firstRing.size(), 4);

    // Select it and drag its first corner away, in many steps.
    QTest::mouseClick(page->toolbar()->toolButton(0), Qt::LeftButton);
    const QPointF inside((clayOf(0).x() + clayOf(1).x()) / 2, (clayOf(0).y() + clayOf(1).y()) / 2);
    ASSERT_TRUE(clickUntil(*page, inside, [&] { return page->editor().selectedPolygon() == polygon; }));
    const QString corner = firstRing[0];
    const QPointF before = page->editor().document()->vertex(corner)->point();
    const int steps = page->editor().undoSteps();
    const QPoint from = screenOf(*page, before);
    QTest::mousePress(page->canvas(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(page->canvas(), from + QPoint(4 * i, 3 * i));
    QTest::mouseRelease(page->canvas(), Qt::LeftButton, {}, from + QPoint(40, 30));
    const QPointF moved = page->editor().document()->vertex(corner)->point();
    EXPECT_NE(moved, before);
    EXPECT_EQ(page->editor().undoSteps(), steps + 1);
    shot(desk.top, "section_corner_drag");
    page->canvas()->setFocus();
    QTest::keyClick(page->canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(page->editor().document()->vertex(corner)->point(), before);
    EXPECT_EQ(page->editor().undoSteps(), steps);

    // A double click on the selected polygon's first edge adds one corner there, in one
    // step; its two presses add nothing else.
    if (page->editor().selectedPolygon() != polygon) {
        ASSERT_TRUE(clickUntil(*page, inside, [&] { return page->editor().selectedPolygon() == polygon; }))
            << page->editor().selectedPolygon().value_or("none").toStdString();
    }
    const QStringList ring = page->editor().document()->polygon(polygon)->ring();
    const QPointF a = page->editor().document()->vertex(ring[0])->point();
    const QPointF b = page->editor().document()->vertex(ring[1])->point();
    const QPoint middle = (screenOf(*page, a) + screenOf(*page, b)) / 2;
    const int beforeDouble = page->editor().undoSteps();
    QTest::mouseMove(page->canvas(), middle);
    QTest::mouseDClick(page->canvas(), Qt::LeftButton, {}, middle);
    ASSERT_TRUE(settle([&] { return page->editor().document()->polygon(polygon)->ring().size() == ring.size() + 1; }));
    ASSERT_TRUE(settle([&] { return !page->canvas()->tapPending(); })) << "no click left to count";
    const QStringList after = page->editor().document()->polygon(polygon)->ring();
    EXPECT_EQ(after.size(), ring.size() + 1);
    EXPECT_EQ(after[0], ring[0]);
    EXPECT_EQ(page->editor().undoSteps(), beforeDouble + 1);
    EXPECT_EQ(page->editor().selectedVertex(), after[1]);
    EXPECT_EQ(page->editor().document()->polygons().size(), 1u);
    saved(*page);
}

TEST_F(Sections, ExaggerationStaleCornersAndTheExports)
{
    Computer computer(server);
    const Site s = site(computer);
    // The number the server gives the project, its client and the log's grid.
    awaitTask(computer.services->database().call([uuid = s.project](kit::Connection& c) {
        c.execute("UPDATE projects SET data = json_set(data, '$.number', '2041', '$.client', "
                  "json('{\"name\": \"Harbour Board\"}')) WHERE uuid = ?",
                  {uuid});
    }));
    awaitTask(computer.repo().updateLog(s.log, {{"coordinate_system", "MGA2020 Zone 56"}}));
    const QString uuid = makeSection(computer, s.project, "Section 3", {{0, 0}, {40, 0}}, {}, 25);
    Desk desk(computer);
    SectionPage* page = openSection(desk, s.project, uuid);
    ASSERT_TRUE(page);
    const std::vector<SectionStick> sticks = page->editor().sticks();

    // The V:H box: a key press takes the next exaggeration, in one undo step, and the
    // canvas follows.
    QComboBox* box = page->toolbar()->exaggerationBox();
    ASSERT_TRUE(box->fontMetrics().horizontalAdvance(box->currentText()) < box->width() - 24);
    const int steps = page->editor().undoSteps();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(page->editor().document()->exaggeration(), 10.0);
    EXPECT_EQ(box->currentText(), "V:H 10:1");
    EXPECT_EQ(page->editor().undoSteps(), steps + 1);
    ASSERT_TRUE(page->state.view);
    EXPECT_EQ(page->state.view->exaggeration, 10.0);

    // Two corners snapped to BH2's collar and clay base; the hole's ground then rises a
    // metre: both are stale, one update moves them in one step.
    page->change([&](SectionDocument& document) {
        const SectionUnit unit = document.addUnit("Clay");
        std::optional<Json> collar;
        for (const SnapPoint& point : snapPoints(document, sticks))
            if (point.label == "BH2 collar")
                collar = point.snap;
        ASSERT_TRUE(collar);
        const QString top = document.addVertex({sticks[1].chainage, sticks[1].collarRl}, collar);
        const QString left = document.addVertex({sticks[0].chainage, sticks[0].collarRl});
        const QString base = document.addVertex({sticks[0].chainage, sticks[0].strata[0].baseRl});
        document.addPolygon(unit.id(), {left, top, base});
    });
    EXPECT_FALSE(page->toolbar()->staleButton()->isVisible());
    awaitTask(computer.repo().updateLocation(s.holes[1], {{"ground_level", sticks[1].collarRl + 1}}));
    ASSERT_TRUE(settle([&] { return page->toolbar()->staleButton()->isVisible(); }));
    EXPECT_EQ(page->toolbar()->staleButton()->text(), "Update 1 snapped point");
    shot(desk.top, "section_stale");
    const int beforeUpdate = page->editor().undoSteps();
    QTest::mouseClick(page->toolbar()->staleButton(), Qt::LeftButton);
    EXPECT_EQ(page->editor().undoSteps(), beforeUpdate + 1);
    EXPECT_FALSE(page->toolbar()->staleButton()->isVisible());
    bool risen = false;
    for (const SectionVertex& vertex : page->editor().document()->vertices())
        risen = risen || vertex.point() == QPointF(sticks[1].chainage, sticks[1].collarRl + 1);
    EXPECT_TRUE(risen);

    // The exports go through the save dialog under the project number and section name.
    QTemporaryDir files;
    ScriptedSaveDialog dialog;
    const struct {
        const char* item;
        const char* file;
        const char* suggested;
    } exports[] = {{"Image (PNG)\u2026", "a.png", "2041 section Section 3.png"},
                   {"A3 sheet (PDF)\u2026", "a.pdf", "2041 section Section 3.pdf"},
                   {"CAD drawing (DXF)\u2026", "a.dxf", "2041 section Section 3.dxf"}};
    for (const auto& e : exports) {
        const QString path = files.filePath(QString::fromLatin1(e.file));
        dialog.answer = path;
        const size_t asked = dialog.asked.size();
        exportThrough(*page, QString::fromUtf8(e.item));
        ASSERT_TRUE(settle([&] { return QFile::exists(path) && QFileInfo(path).size() > 0; }, 20000)) << e.file;
        ASSERT_EQ(dialog.asked.size(), asked + 1);
        EXPECT_EQ(dialog.asked.back().suggestedName, QString::fromUtf8(e.suggested));
    }
    const QImage png(files.filePath("a.png"));
    EXPECT_FALSE(png.isNull());
    // The title block: the project's client, its grid in the grid cell, the exaggeration
    // with the scale.
    const QString text = run("pdftotext", {"-layout", files.filePath("a.pdf"), "-"});
    for (const char* expected : {"SECTION Section 3", "3 holes \u00b7 Clay", "Harbour Board", "MGA2020 Zone 56",
                                 "at A3 \u00b7 V:H 10:1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " missing from\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Vertical exaggeration")) << text.toStdString();
    // The sheet as a reader sees it.
    QDir().mkpath(QStringLiteral(DRELK_ARTEFACTS "/desktop_sections"));
    run("pdftoppm", {"-png", "-r", "60", "-singlefile", files.filePath("a.pdf"),
                     QStringLiteral(DRELK_ARTEFACTS "/desktop_sections/section_sheet")});
    QFile dxf(files.filePath("a.dxf"));
    ASSERT_TRUE(dxf.open(QIODevice::ReadOnly));
    const DxfResult read = readDxf(dxf, "a", "a");
    QStringList layers;
    for (const OverlayLayer& layer : read.overlay.layers)
        layers << layer.name;
    for (const char* layer : {"UNIT_CLAY", "HOLES"})
        EXPECT_TRUE(layers.contains(QString::fromLatin1(layer))) << layer << " not in " << layers.join(',').toStdString();
    saved(*page);
}

TEST_F(Sections, SidePanelUnitRowsAndHoleRows)
{
    Computer computer(server);
    const Site s = site(computer);
    const QString uuid = makeSection(computer, s.project, "A-A", {{0, 0}, {40, 0}}, {}, 25);
    Desk desk(computer);
    SectionPage* page = openSection(desk, s.project, uuid);
    ASSERT_TRUE(page);
    SectionSidePanel* side = page->sidePanel();
    QTest::mouseClick(side->fromStrataButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return side->unitRows().size() == 2; }));
    const QString clay = side->unitRows()[0].id, sand = side->unitRows()[1].id;
    const auto unitData = [&](const QString& id) { return *page->editor().document()->unit(id)->data; };

    // The row's eye hides its unit and the lock locks it, each one undo step; a second
    // click undoes it.
    const struct {
        const char* what;
        int row;
        const char* key;
    } toggles[] = {{"visibility", 0, "hidden"}, {"lock", 1, "locked"}};
    for (const auto& t : toggles) {
        const auto button = [&] {
            const auto& row = side->unitRows()[t.row];
            return t.row == 0 ? row.visibility : row.lock;
        };
        const QString id = side->unitRows()[t.row].id;
        const int steps = page->editor().undoSteps();
        QTest::mouseClick(button(), Qt::LeftButton);
        EXPECT_TRUE(kit::strictBool(unitData(id), t.key).value_or(false)) << t.what;
        EXPECT_EQ(page->editor().undoSteps(), steps + 1) << t.what;
        QTest::mouseClick(button(), Qt::LeftButton);
        EXPECT_FALSE(kit::strictBool(unitData(id), t.key).value_or(false)) << t.what;
    }
    EXPECT_EQ(side->unitRows()[0].id, clay);
    EXPECT_EQ(side->unitRows()[1].id, sand);

    // Unticking BH2 takes it off the section and lists it as excluded.
    QCheckBox* tick = side->holeTick(s.holes[1]);
    ASSERT_TRUE(tick);
    ASSERT_TRUE(tick->isChecked());
    QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(8, tick->height() / 2));
    ASSERT_TRUE(settle([&] { return page->editor().sticks().size() == 2; }));
    EXPECT_TRUE(page->editor().document()->excluded().contains(s.holes[1]));
    ASSERT_TRUE(settle([&] { return side->holeTick(s.holes[1]) && !side->holeTick(s.holes[1])->isChecked(); }));
    EXPECT_EQ(side->holeSubtitle(s.holes[0])->text(), "ch 0.0 \u00b7 0.0 m left");
    shot(desk.top, "section_side_panel");
    saved(*page);
}

// A unit row's more menu renames the unit, and its swatch opens the legend picker: the
// legend chosen replaces the unit's own colour with the legend's. Each is one undo step,
// shown in the row and stored.
TEST_F(Sections, AUnitRowRenamedAndGivenALegend)
{
    Computer computer(server);
    const Site s = site(computer);
    const QString uuid = makeSection(computer, s.project, "A-A", {{0, 0}, {40, 0}}, {}, 25);
    Desk desk(computer);
    SectionPage* page = openSection(desk, s.project, uuid);
    ASSERT_TRUE(page);
    SectionSidePanel* side = page->sidePanel();
    QTest::mouseClick(side->fromStrataButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return side->unitRows().size() == 2; }));
    const QString clay = side->unitRows()[0].id;
    const auto unitData = [&] { return *page->editor().document()->unit(clay)->data; };
    page->change([&](SectionDocument& document) { document.updateUnit(clay, Json{{"colour", "#FF0000"}}); });

    // Rename… from the more menu, answered in the question's field.
    int steps = page->editor().undoSteps();
    ASSERT_TRUE(pickFromMenu(side->unitRows()[0].more, QStringLiteral("Rename\u2026")));
    QLineEdit* field = nullptr;
    ASSERT_TRUE(settle([&] {
        field = desk.top.findChild<QLineEdit*>(QStringLiteral("askField"));
        return field && field->isVisible();
    }));
    EXPECT_EQ(field->text(), "Clay");
    retype(field, "  Weathered clay ");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return kit::textOr(unitData(), "name") == "Weathered clay"; }));
    EXPECT_EQ(page->editor().undoSteps(), steps + 1);
    ASSERT_TRUE(settle([&] { return side->unitRows().size() == 2 && side->unitRows()[0].name->text() == "Weathered clay"; }));

    // The swatch's legend picker: "gravel" typed and taken with Enter.
    steps = page->editor().undoSteps();
    QWidget* swatch = side->unitRows()[0].swatch;
    QTest::mouseClick(swatch, Qt::LeftButton, {}, swatch->rect().center());
    LegendPicker* picker = nullptr;
    ASSERT_TRUE(settle([&] { return (picker = desk.top.findChild<LegendPicker*>()) != nullptr && picker->isVisible(); }));
    QTest::keyClicks(picker->search(), "gravel");
    computer.drain();
    QTest::keyClick(picker->search(), Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return kit::textOr(unitData(), "legend") == "gravel"; }));
    EXPECT_EQ(page->editor().undoSteps(), steps + 1);
    const GroundPattern* gravel = page->reference().pattern(QStringLiteral("gravel"));
    ASSERT_TRUE(gravel);
    EXPECT_EQ(kit::readString(unitData(), "colour"), gravel->defaultColour);
    ASSERT_TRUE(settle([&] {
        const auto* shown = dynamic_cast<LegendSwatch*>(side->unitRows()[0].swatch);
        return shown && shown->option().pattern == "gravel";
    }));
    EXPECT_EQ(side->unitRows()[0].name->text(), "Weathered clay");
    shot(desk.top, "section_unit_renamed");

    // Both reach the stored row.
    saved(*page);
    std::optional<SectionDocument> stored;
    for (const SectionOnDevice& row : sectionsOf(computer, s.project))
        if (row.uuid() == uuid)
            stored.emplace(row.document());
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->unit(clay));
    EXPECT_EQ(stored->unit(clay)->name(), "Weathered clay");
    EXPECT_EQ(stored->unit(clay)->legend(), "gravel");
}

// The hole panel of a project with holes off the line: those within the corridor come
// first by chainage, then the others as the tree sorts them; typing keeps the holes whose
// name holds the text. Until the holes are read the panel says so, never that the
// project has no hole with coordinates.
TEST_F(Sections, HolePanelListsTheCorridorFirstAndFindsByTyping)
{
    Computer computer(server);
    const Site s = site(computer);
    const QString far10 = placedHole(computer, s.log, "BH10", 20, 300);
    const QString farA = placedHole(computer, s.log, "A7", 0, 500);
    const QString far9 = placedHole(computer, s.log, "bh9", 10, 400);
    computer.sync();
    const QString uuid = makeSection(computer, s.project, "A-A", {{0, 0}, {40, 0}}, {}, 25);
    Desk desk(computer);
    desk.documents().show(sectionDocument(s.project, uuid), true);
    SectionPage* page = nullptr;
    bool saidNoHoles = false;
    ASSERT_TRUE(settle([&] {
        page = shownOf<SectionPage>(desk.workspace);
        if (!page)
            return false;
        const QLabel* none = page->sidePanel()->noHolesLabel();
        saidNoHoles = saidNoHoles || (none->isVisibleTo(page) && none->text() == SectionSidePanel::noHoleText);
        return page->editor().allSticks().size() == 6 && page->sidePanel()->holeTick(far10);
    }));
    EXPECT_FALSE(saidNoHoles);
    SectionSidePanel* side = page->sidePanel();
    const auto order = [&] {
        std::vector<std::pair<int, QString>> rows;
        for (QCheckBox* tick : side->findChildren<QCheckBox*>())
            if (tick->isVisibleTo(side))
                rows.emplace_back(tick->mapTo(side, QPoint(0, 0)).y(), tick->text());
        std::sort(rows.begin(), rows.end());
        QStringList names;
        for (const auto& row : rows)
            names << row.second;
        return names;
    };
    // The ticks show once the panel is laid out, which a loaded machine may take a while to do.
    ASSERT_TRUE(settle([&] { return order().size() == 6; })) << order().join(", ").toStdString();
    EXPECT_EQ(order(), (QStringList{"BH1", "BH2", "BH3", "A7", "bh9", "BH10"}));
    shot(desk.top, "section_hole_panel");

    retype(side->holeSearch(), "bh1");
    EXPECT_TRUE(settle([&] { return order() == QStringList{"BH1", "BH10"}; })) << order().join(' ').toStdString();
    EXPECT_FALSE(side->holeTick(far9));
    retype(side->holeSearch(), "zz");
    ASSERT_TRUE(settle([&] { return order().isEmpty(); }));
    EXPECT_TRUE(side->noHolesLabel()->isVisibleTo(side));
    EXPECT_EQ(side->noHolesLabel()->text(), QString("No hole matches \u201czz\u201d."));
    (void)farA;
    saved(*page);
}

// Strata without a geology unit or a legend give auto-correlation and units from strata
// nothing to go by: each says what it needs instead of doing nothing in silence.
TEST_F(Sections, AutoCorrelateAndFromStrataSayWhatTheyNeed)
{
    Computer computer(server);
    const auto made = computer.project({{"name", "Bare"}});
    for (int i = 0; i < 3; ++i) {
        const QString hole = placedHole(computer, made.log, QStringLiteral("BH%1").arg(i + 1), 20.0 * i, 0);
        awaitTask(computer.repo().saveRecord({{"top_depth", 0}, {"bottom_depth", 4}, {"description", "Clay"}}, hole,
                                             "strata"));
    }
    computer.sync();
    const QString uuid = makeSection(computer, made.project, "B-B", {{0, 0}, {40, 0}}, {}, 25);
    Desk desk(computer);
    desk.top.resize(1280, 800);
    SectionPage* page = openSection(desk, made.project, uuid);
    ASSERT_TRUE(page);
    ASSERT_TRUE(settle([&] { return page->editor().sticks()[0].strata.size() == 1; }));
    const struct {
        const char* what;
        std::function<void()> press;
        QString message;
    } cases[] = {
        {"auto-correlate", [&] { page->canvas()->autoCorrelate(); }, SectionPage::correlateNeedsKeys},
        {"from strata", [&] { QTest::mouseClick(page->sidePanel()->fromStrataButton(), Qt::LeftButton); },
         SectionPage::unitsNeedKeys},
    };
    for (const auto& c : cases) {
        const int steps = page->editor().undoSteps();
        c.press();
        EXPECT_TRUE(page->noticeLabel()->isVisibleTo(page)) << c.what;
        EXPECT_EQ(page->noticeLabel()->text(), c.message) << c.what;
        EXPECT_EQ(page->editor().undoSteps(), steps) << c.what;
        EXPECT_TRUE(page->state.proposals.empty()) << c.what;
        EXPECT_TRUE(page->editor().document()->units().empty()) << c.what;
    }
    shot(desk.top, "section_needs_legends");
}

// Holes two metres apart, two of them without a ground level, at both window sizes and in
// both themes: the toolbar lies in one row with no part over another, the status bar
// takes the theme, and the screenshots show the names and "no RL" tags kept apart.
TEST_F(Sections, CloseHolesAtBothSizesAndThemes)
{
    Computer computer(server);
    const auto made = computer.project({{"name", "Close"}});
    for (int i = 0; i < 6; ++i) {
        const std::optional<double> ground = i % 3 == 1 ? std::nullopt : std::optional(40.0 - 0.2 * i);
        const QString hole = placedHole(computer, made.log, QStringLiteral("BH%1").arg(101 + i), 2.0 * i, 0, ground);
        awaitTask(computer.repo().saveRecord(
            {{"top_depth", 0}, {"bottom_depth", 3}, {"description", "Clay"}, {"graphic_pattern", "clay"}}, hole,
            "strata"));
    }
    computer.sync();
    const QString uuid = makeSection(computer, made.project, "C-C", {{-4, 0}, {14, 0}}, {}, 10);
    atEachSizeAndTheme(computer, made.project, uuid, [&](Desk& desk, SectionPage& page, const QString& ending) {
        ASSERT_TRUE(settle([&] { return page.editor().sticks().size() == 6; }));
        QApplication::processEvents();
        const QString name = QStringLiteral("section_close_holes") + ending;
        SectionToolbar* bar = page.toolbar();
        EXPECT_TRUE(oneRow(bar)) << name.toStdString();
        std::vector<QRect> parts;
        for (QWidget* part : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (part->isVisible())
                parts.push_back(part->geometry());
        for (std::size_t i = 0; i < parts.size(); ++i)
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i].intersects(parts[j])) << name.toStdString() << " parts " << i << ", " << j;
        QWidget* status = page.findChild<QWidget*>(QStringLiteral("sectionStatus"));
        ASSERT_TRUE(status);
        const QColor back = status->grab().toImage().pixelColor(status->width() - 4, status->height() / 2);
        EXPECT_EQ(back.lightness() < 128, kit::themeIsDark(&desk.top)) << name.toStdString();
        shot(desk.top, name);
    });
}

// Holes a metre apart without ground levels, in the dark theme at 1280 x 800: the A3
// sheet is light as paper is, and the canvas keeps every hole's labels inside it.
TEST_F(Sections, TheSheetIsLightInTheDarkThemeAndKeepsEveryName)
{
    Computer computer(server);
    const auto made = computer.project({{"name", "Unlevelled"}});
    for (int i = 0; i < 6; ++i) {
        const QString hole = placedHole(computer, made.log, QStringLiteral("TP%1").arg(i + 1), 1.0 * i, 0, std::nullopt);
        awaitTask(computer.repo().saveRecord({{"top_depth", 0}, {"bottom_depth", 2}, {"description", "Clay"}}, hole,
                                             "strata"));
    }
    computer.sync();
    const QString uuid = makeSection(computer, made.project, "D-D", {{-2, 0}, {7, 0}}, {}, 10);
    Desk desk(computer, kit::Brightness::dark);
    desk.top.resize(1280, 800);
    desk.documents().show(sectionDocument(made.project, uuid), true);
    SectionPage* page = shownPage(desk);
    ASSERT_TRUE(page);
    ASSERT_TRUE(settle([&] { return page->editor().sticks().size() == 6; }));
    QTemporaryDir files;
    ScriptedSaveDialog dialog;
    dialog.answer = files.filePath("d.pdf");
    exportThrough(*page, QStringLiteral("A3 sheet (PDF)\u2026"));
    ASSERT_TRUE(settle([&] { return QFile::exists(*dialog.answer) && QFileInfo(*dialog.answer).size() > 0; }, 20000));
    // On screen every name, tag and depth stands inside the canvas, none over another.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&probe);
    const QSizeF size(page->canvas()->size());
    const std::vector<HoleLabel> labels = page->painter().holeLabelPlaces(canvas, size);
    EXPECT_EQ(labels.size(), 12u);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_TRUE(QRectF(QPointF(0, 0), size).contains(labels[i].box)) << labels[i].text.toStdString();
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(labels[i].box.intersects(labels[j].box))
                << labels[i].text.toStdString() << " over " << labels[j].text.toStdString();
    }
    const QString text = run("pdftotext", {"-layout", *dialog.answer, "-"});
    EXPECT_TRUE(text.contains(QStringLiteral("6 holes"))) << text.toStdString();
    const QString sheet = QStringLiteral(DRELK_ARTEFACTS "/desktop_sections/section_sheet_dark_theme");
    QDir().mkpath(QStringLiteral(DRELK_ARTEFACTS "/desktop_sections"));
    run("pdftoppm", {"-png", "-r", "60", "-singlefile", *dialog.answer, sheet});
    const QImage paper(sheet + ".png");
    ASSERT_FALSE(paper.isNull());
    // Nearly all of the sheet is paper: light, not the dark theme's page.
    double lightness = 0;
    for (int y = 0; y < paper.height(); y += 4)
        for (int x = 0; x < paper.width(); x += 4)
            lightness += paper.pixelColor(x, y).lightnessF();
    lightness /= double(((paper.height() + 3) / 4) * ((paper.width() + 3) / 4));
    EXPECT_GT(lightness, 0.85);
    saved(*page);
}
