// The section tab through the workspace over a real database: reaching the new section
// dialog from the ribbon's "New section", "Quick section" and "Section through selected"
// and from the project tree, the page that opens, drawing a snapped polygon, the status
// line, a second computer's edit arriving through the local server, and a stored
// document that does not read. Screenshots light and dark.
#include "app/desktop/grid/elided_label.h"
#include "app/desktop/grid/view/grid_geometry.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/grid/view/record_grid_table.h"
#include "app/desktop/project_explorer/project_explorer.h"
#include "app/desktop/sections/open_section.h"
#include "app/desktop/sections/quick_section_page.h"
#include "app/desktop/sections/section_canvas.h"
#include "app/desktop/sections/section_page.h"
#include "app/desktop/sections/section_side_panel.h"
#include "app/desktop/sections/section_toolbar.h"
#include "tests/app/desktop/sections/sections_fixture.h"

#include <QAction>
#include <QListView>
#include <QMenu>

using namespace drelk;
using namespace sections_test;

TEST_F(Sections, TheRibbonAndTheTreeReachTheDialogAndTheTabShowsThePage)
{
    Computer computer(server);
    const Site s = site(computer);
    Desk desk(computer);
    ASSERT_TRUE(settle([&] { return desk.workspace->projects().size() == 1 && desk.workspace->holes().size() == 3; }));
    desk.documents().show(DesktopDocument{.kind = DocumentKind::project, .projectUuid = s.project}, true);

    // "Quick section" and "New section" on the ribbon open the dialog.
    for (const auto& [id, title] : {std::pair{"project.quick_section", "Quick section"},
                                    std::pair{"project.section", "New cross-section"}}) {
        kit::RibbonButton* button = ribbonButton(desk, QStringLiteral("Data"), QString::fromLatin1(id));
        ASSERT_TRUE(button) << id;
        QTest::mouseClick(button, Qt::LeftButton);
        NewSectionDialog* dialog = openDialog(desk.top);
        ASSERT_TRUE(dialog) << id;
        EXPECT_TRUE(shows(dialog, QString::fromLatin1(title)));
        if (QString::fromLatin1(id) == "project.section") {
            EXPECT_EQ(dialog->nameField()->text(), "A-A");
            clickTick(*dialog, s.holes[0]);
            clickTick(*dialog, s.holes[2]);
            QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
        } else {
            cancelDialog(desk.top);
        }
    }
    SectionPage* page = shownPage(desk);
    ASSERT_TRUE(page);
    EXPECT_EQ(desk.documents().activeDocument()->kind, DocumentKind::section);
    EXPECT_FALSE(shows(&desk.top, PageRegistry::missingMessage));
    ASSERT_TRUE(settle([&] { return page->editor().sticks().size() == 3; }));
    EXPECT_TRUE(page->editing());
    EXPECT_EQ(page->toolbar()->titleButton()->text(), "Section A-A");
    shot(desk.top, "workspace_section");

    // Beside the tree in a window 1100 wide the toolbar folds auto-correlation, undo, redo,
    // fit and export into "More" and stays one row; wider, they come back.
    desk.top.resize(1100, 800);
    SectionToolbar* toolbar = page->toolbar();
    ASSERT_TRUE(settle([&] { return toolbar->folded(); }));
    EXPECT_TRUE(toolbar->folded());
    EXPECT_TRUE(toolbar->moreButton()->isVisible());
    EXPECT_FALSE(toolbar->correlateButton()->isVisible());
    EXPECT_TRUE(oneRow(toolbar));
    ASSERT_TRUE(pickFromMenu(toolbar->moreButton(), QStringLiteral("Auto-correlate")));
    EXPECT_TRUE(settle([&] { return !page->state.proposals.empty(); }));
    page->escape();
    desk.top.resize(1920, 800);
    ASSERT_TRUE(settle([&] { return !toolbar->folded(); }));
    EXPECT_TRUE(toolbar->correlateButton()->isVisible());
    EXPECT_FALSE(toolbar->moreButton()->isVisible());
    EXPECT_TRUE(oneRow(toolbar));
    desk.top.resize(1100, 800);
    ASSERT_TRUE(settle([&] { return toolbar->folded(); }));

    // The tree's menu of the project row: "New cross-section…".
    auto* explorer = desk.workspace->findChild<ProjectExplorer*>();
    ASSERT_TRUE(explorer);
    int row = -1;
    ASSERT_TRUE(settle([&] {
        const auto& rows = explorer->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].kind == TreeNodeKind::project)
                row = static_cast<int>(i);
        return row >= 0;
    }));
    QListView* list = explorer->list();
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    QMenu* menu = nullptr;
    ASSERT_TRUE(settle([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    QAction* item = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("New cross-section\u2026"))
            item = action;
    ASSERT_TRUE(item);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    NewSectionDialog* fromTree = openDialog(desk.top);
    ASSERT_TRUE(fromTree);
    EXPECT_EQ(fromTree->nameField()->text(), "B-B");
    cancelDialog(desk.top);
    EXPECT_FALSE(shows(&desk.top, QStringLiteral("Sections are not in this build yet.")));
}

// "Section through selected": the rows picked in the holes table by a click and a
// Shift+click come ticked in the table's order, and Create opens the new section's tab.
TEST_F(Sections, SectionThroughTheHolesSelectedInTheHolesTable)
{
    Computer computer(server);
    const Site s = site(computer);
    Desk desk(computer);
    ASSERT_TRUE(settle([&] { return desk.workspace->projects().size() == 1 && desk.workspace->holes().size() == 3; }));
    desk.documents().show(DesktopDocument{.kind = DocumentKind::holes, .projectUuid = s.project}, true);
    RecordGrid* grid = nullptr;
    const auto rowOf = [&](const QString& uuid) {
        const GridRows rows = grid->controller().rows();
        for (int row = 0; row < rows.size(); ++row)
            if (rows[row].uuid == uuid)
                return row;
        return -1;
    };
    ASSERT_TRUE(settle([&] {
        grid = shownOf<RecordGrid>(desk.workspace);
        return grid && rowOf(s.holes[1]) >= 0 && rowOf(s.holes[2]) >= 0 && !grid->table()->geometry().cellRect(0, 0).isEmpty();
    }));
    QWidget* cells = grid->table()->viewport();
    const auto cellOf = [&](const QString& uuid) { return grid->table()->geometry().cellRect(rowOf(uuid), 0).center(); };
    QTest::mouseClick(cells, Qt::LeftButton, {}, cellOf(s.holes[1]));
    QTest::mouseClick(cells, Qt::LeftButton, Qt::ShiftModifier, cellOf(s.holes[2]));
    ASSERT_TRUE(settle([&] { return grid->controller().selection().lastRow == rowOf(s.holes[2]); }));

    kit::RibbonButton* button = ribbonButton(desk, QStringLiteral("Holes table"), QStringLiteral("holes.section"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    NewSectionDialog* dialog = openDialog(desk.top);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->order(), (QStringList{s.holes[1], s.holes[2]}));
    EXPECT_FALSE(dialog->tick(s.holes[0])->isChecked());
    EXPECT_EQ(dialog->badge(s.holes[1])->text(), "1");
    EXPECT_EQ(dialog->badge(s.holes[2])->text(), "2");
    shot(desk.top, "dialog_through_selected");
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);

    SectionPage* page = shownPage(desk);
    ASSERT_TRUE(page);
    EXPECT_EQ(desk.documents().activeDocument()->kind, DocumentKind::section);
    EXPECT_EQ(page->editor().document()->included(), (QStringList{s.holes[1], s.holes[2]}));
    EXPECT_EQ(page->toolbar()->titleButton()->text(), "Section A-A");
    saved(*page);
}

TEST_F(Sections, DrawingASnappedPolygonAndASecondComputersEdit)
{
    Computer computer(server);
    const Site s = site(computer);
    const QString uuid = makeSection(computer, s.project, "A-A", {{0, 0}, {40, 0}}, {}, 25);
    computer.sync();
    Desk desk(computer);
    desk.documents().show(sectionDocument(s.project, uuid), true);
    SectionPage* page = shownPage(desk);
    ASSERT_TRUE(page);
    ASSERT_TRUE(settle([&] { return page->editor().sticks().size() == 3 && page->editor().sticks()[0].strata.size() == 2; }));
    computer.drain();
    EXPECT_NE(page->statusLabel()->text().indexOf(toolInfo(SectionTool::select).tooltip), -1);

    // The polygon tool: three clicks near the collars and the clay bases snap; Shift
    // places the fourth exactly; a click near the first corner closes it.
    QTest::mouseClick(page->toolbar()->toolButton(1), Qt::LeftButton);
    EXPECT_EQ(page->state.tool, SectionTool::polygon);
    const auto& sticks = page->editor().sticks();
    clickAt(*page, {sticks[0].chainage + 0.05, sticks[0].collarRl - 0.05});
    ASSERT_EQ(page->state.drawing.size(), 1u);
    EXPECT_TRUE(page->state.drawing[0].snap);
    EXPECT_EQ(page->state.drawing[0].at, QPointF(sticks[0].chainage, sticks[0].collarRl));
    clickAt(*page, {sticks[1].chainage, sticks[1].collarRl});
    clickAt(*page, {sticks[1].chainage, sticks[1].strata[0].baseRl});
    // The pointer moves over a collar and away: the frame shows the snap and then not,
    // painted as a fresh frame would be.
    for (const QPointF at : {QPointF(sticks[2].chainage, sticks[2].collarRl), QPointF(sticks[1].chainage + 7, 46.0)}) {
        const QPoint screen = page->state.view->toScreen(at, page->state.canvasSize).toPoint();
        QTest::mouseMove(page->canvas(), screen);
        ASSERT_TRUE(settle([&] { return page->state.cursor == QPointF(screen); }));
        EXPECT_EQ(page->state.snap.has_value(), at.x() == sticks[2].chainage);
        EXPECT_TRUE(shownFrame(*page) == freshFrame(*page)) << at.x();
    }
    // Two corners short of closing: a click by the first corner adds a corner instead.
    const QPointF odd(sticks[0].chainage + 6, sticks[0].strata[0].baseRl + 0.4);
    clickAt(*page, odd, Qt::ShiftModifier);
    ASSERT_EQ(page->state.drawing.size(), 4u);
    EXPECT_FALSE(page->state.drawing[3].snap);
    shot(desk.top, "section_drawing");
    clickAt(*page, {sticks[0].chainage, sticks[0].collarRl});
    ASSERT_TRUE(settle([&] { return page->editor().document()->polygons().size() == 1; }));
    EXPECT_TRUE(page->state.drawing.empty());
    EXPECT_TRUE(page->editor().selectedPolygon());
    EXPECT_EQ(page->editor().document()->units().size(), 1u);
    EXPECT_EQ(page->editor().document()->units()[0].name(), "Unit 1");
    EXPECT_TRUE(settle([&] { return page->savedLabel()->isVisible(); }));
    EXPECT_TRUE(shownFrame(*page) == freshFrame(*page));
    shot(desk.top, "section_polygon");

    // Escape clears the selection; the saved document goes to the server.
    page->canvas()->setFocus();
    QTest::keyClick(page->canvas(), Qt::Key_Escape);
    EXPECT_FALSE(page->editor().selectedPolygon());
    EXPECT_TRUE(shownFrame(*page) == freshFrame(*page));
    ASSERT_TRUE(settle([&] { return !page->editor().savePending(); }, 5000));
    computer.sync();

    // A second computer renames the section and adds a unit; it arrives here.
    Computer second(server, "Site tablet");
    second.sync();
    std::optional<SectionOnDevice> there;
    for (const auto& row : sectionsOf(second, s.project))
        if (row.uuid() == uuid)
            there = row;
    ASSERT_TRUE(there);
    SectionDocument theirs(there->document());
    EXPECT_EQ(theirs.polygons().size(), 1u);
    theirs.setName("North");
    awaitTask(second.repo().saveSection(uuid, theirs.data, QStringLiteral("North")));
    second.sync();
    computer.sync();
    ASSERT_TRUE(settle([&] { return page->editor().document()->name() == "North"; }));
    EXPECT_EQ(page->toolbar()->titleButton()->text(), "Section North");
}

TEST_F(Sections, ADocumentThatDoesNotReadIsShownAsItsMessageAndNotEdited)
{
    Computer computer(server);
    const Site s = site(computer);
    const Json bad{{"schema", "corvek.desktop-section.v1"}, {"name", "Broken"}, {"units", "not a list"},
                   {"line", Json::array({Json::array({0, 0}), Json::array({10, 0})})}};
    const QString uuid = awaitTask(computer.repo().createSection(s.project, bad, "Broken"));
    Desk desk(computer);
    desk.documents().show(sectionDocument(s.project, uuid), true);
    SectionPage* page = nullptr;
    ASSERT_TRUE(settle([&] {
        page = shownOf<SectionPage>(desk.workspace);
        return page && page->messageLabel()->isVisible();
    }));
    EXPECT_TRUE(page->messageLabel()->text().startsWith(SectionPage::unreadable));
    EXPECT_FALSE(page->editing());
    page->change([](SectionDocument& document) { document.setName("Overwritten"); });
    EXPECT_FALSE(page->editor().savePending());
    const auto rows = sectionsOf(computer, s.project);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].document(), bad);
}

// A section whose row is not read yet (here: none of that uuid) says so instead of a blank page.
TEST_F(Sections, ASectionNotReadYetSaysItIsBeingRead)
{
    Computer computer(server);
    const Site s = site(computer);
    Desk desk(computer);
    desk.documents().show(sectionDocument(s.project, QStringLiteral("not-read")), true);
    SectionPage* page = nullptr;
    ASSERT_TRUE(settle([&] { return (page = shownOf<SectionPage>(desk.workspace)) != nullptr; }));
    auto* reading = page->findChild<QLabel*>(QStringLiteral("sectionReading"));
    ASSERT_TRUE(reading);
    EXPECT_TRUE(reading->isVisible());
    EXPECT_EQ(reading->text(), SectionPage::readingSection);
    EXPECT_FALSE(page->toolbar()->isVisible());
}
