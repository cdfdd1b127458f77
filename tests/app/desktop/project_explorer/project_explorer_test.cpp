/*
 * Drives the project tree the way a user does, with clicks, keys, typed searches and tooltip
 * events, and compares the row ids it lists, its selection, the tabs in `documents` and the values
 * in `store`. A test first prepares the database and the store, then calls open(), so stored
 * settings have to be written before it. Results that arrive later are awaited with settle(). The
 * time between clicks is set by hand through clicks.advance(), which makes the double click limit
 * testable to the millisecond. Most tests also take pictures in light and dark.
 */
#include "tests/app/desktop/project_explorer/explorer_fixture.h"

#include <QMenu>
#include <QToolButton>
#include <QToolTip>

using namespace drelk;
using namespace tree_test;

namespace {

// With nothing stored, p1 and its investigation come up expanded, while the holes and p2 stay
// collapsed: nothing below hole:h1 is listed and log:i2 is absent. The whole list is compared, so
// the order of the rows is fixed as well.
TEST_F(ExplorerTest, FirstStartOpensTheFirstProjectWithItsInvestigations)
{
    open();
    EXPECT_EQ(ids(), QStringList({"project:p1", "log:i1", "hole:h1", "hole:h2", "project:p1/views", "project:p2"}));
    EXPECT_EQ(row("hole:h1")->lockedBy, QStringLiteral("Rig tablet"));
    EXPECT_EQ(explorer->order(), ProjectSort::newest);
    shot("tree_first_start");
    open(kit::Brightness::dark);
    shot("tree_first_start_dark");
}

// One continuous session: the steps build on the tabs, the selection and the expanded rows left by
// the steps before, so they can't be reordered or split without setting that state up again.
TEST_F(ExplorerTest, ClicksOnProjectsHolesAndTables)
{
    open();
    // A project: its holes table as the preview tab, the project row stays selected.
    click("project:p2");
    const DesktopDocument holesTable{.kind = DocumentKind::holes, .projectUuid = "p2"};
    EXPECT_EQ(documents.activeDocument(), holesTable);
    EXPECT_TRUE(documents.isPreview(holesTable));
    EXPECT_EQ(explorer->selection(), QStringLiteral("project:p2"));
    EXPECT_TRUE(ids().contains("log:i2"));
    EXPECT_EQ(explorer->recent(), QStringList({"p2"}));

    // A hole: toggled and the tree's choice, no tab.
    clicks.advance(std::chrono::milliseconds(1000));
    click("hole:h2");
    EXPECT_TRUE(ids().contains("hole:h2/details"));
    EXPECT_EQ(documents.choice().hole, QStringLiteral("h2"));
    EXPECT_EQ(documents.open().size(), 1u);
    // Enter keeps its details.
    press(Qt::Key_Return);
    const DesktopDocument details{.kind = DocumentKind::details, .locationUuid = "h2"};
    EXPECT_EQ(documents.activeDocument(), details);
    EXPECT_FALSE(documents.isPreview(details));

    // A table: the preview tab, a double click keeps it.
    EXPECT_EQ(explorer->selection(), QStringLiteral("hole:h2/details")) << "the selection follows the tab";
    // Left on a child row goes to its parent, Left on an expanded parent collapses it, and Right
    // expands it again. The selection therefore passes from the details row to hole:h2 before the
    // hole's children vanish.
    press(Qt::Key_Left);
    EXPECT_EQ(explorer->selection(), QStringLiteral("hole:h2"));
    press(Qt::Key_Left);
    EXPECT_FALSE(ids().contains("hole:h2/details"));
    press(Qt::Key_Right);
    // The group rows can appear after the key press has returned, hence the wait. It is an ASSERT
    // because front() on an empty list below would be undefined.
    ASSERT_TRUE(desktop_test::settle([&] { return !ids().filter("hole:h2/group:").isEmpty(); }));
    const QString group = ids().filter("hole:h2/group:").front();
    clicks.advance(std::chrono::milliseconds(1000));
    click(group);
    ASSERT_TRUE(desktop_test::settle([&] { return !ids().filter("hole:h2/table:").isEmpty(); }));
    const QString table = ids().filter("hole:h2/table:").front();
    // No time is advanced between the click on the group and this one, yet the table must open as
    // a preview. Two quick clicks make a double click only when they hit the same row.
    click(table);
    ASSERT_TRUE(row(table)->document);
    EXPECT_TRUE(documents.isPreview(*row(table)->document));
    EXPECT_TRUE(explorer->list()->model()->index(static_cast<int>(ids().indexOf(table)), 0).isValid());
    shot("tree_table_preview");
    // 599 ms is the longest gap in whole milliseconds that still counts as a double click; the
    // same tab turns from preview to kept.
    clicks.advance(std::chrono::milliseconds(599));
    click(table);
    EXPECT_FALSE(documents.isPreview(*row(table)->document));
    EXPECT_EQ(documents.activeDocument(), row(table)->document);
}

// Traced in time: the click at 0 ms expands h1, the one at 600 ms counts as single again and
// collapses it, and the one at 1199 ms is 599 ms after the second, so that pair opens the details
// as a kept tab.
TEST_F(ExplorerTest, DoubleClickIsUnder600ms)
{
    open();
    click("hole:h1");
    clicks.advance(std::chrono::milliseconds(600));
    click("hole:h1");
    EXPECT_TRUE(documents.open().empty()) << "600 ms apart: two single clicks";
    EXPECT_FALSE(ids().contains("hole:h1/details"));
    clicks.advance(std::chrono::milliseconds(599));
    click("hole:h1");
    // The extra parentheses are needed: without them the preprocessor would split the braced
    // initialiser at its comma and see three macro arguments.
    EXPECT_EQ(documents.activeDocument(), (DesktopDocument{.kind = DocumentKind::details, .locationUuid = "h1"}));
    EXPECT_FALSE(documents.isPreview(*documents.activeDocument()));
}

TEST_F(ExplorerTest, ActivatingAHoleTabRevealsItsRow)
{
    // Thirty more holes, BH10 to BH39, lengthen i1 so that the tree can outgrow its viewport and
    // revealing a row may need scrolling as well as expanding.
    for (int i = 0; i < 30; ++i)
        addHole(QStringLiteral("x%1").arg(i), "i1", {{"identifier", QStringLiteral("BH%1").arg(10 + i).toStdString()}});
    open();
    click("project:p1");
    ASSERT_FALSE(ids().contains("log:i2"));
    documents.show({.kind = DocumentKind::details, .locationUuid = "h3"}, true);
    // The tab is opened through `documents`, not by a click in the tree. To list the details row
    // the explorer has to expand p2, its investigation i2 and the hole h3 on its own.
    ASSERT_TRUE(desktop_test::settle([&] { return ids().contains("hole:h3/details"); }));
    EXPECT_EQ(explorer->selection(), QStringLiteral("hole:h3/details"));
    EXPECT_TRUE(ids().contains("log:i2"));
    // Scrolling is awaited separately, since a row can be listed before it is in view. contains()
    // asks for the whole row, so one cut off at the edge doesn't pass.
    ASSERT_TRUE(desktop_test::settle([&] {
        return explorer->list()->viewport()->rect().contains(explorer->rowRect("hole:h3/details"));
    }));
    shot("tree_revealed");
}

TEST_F(ExplorerTest, SearchAndMessages)
{
    // Built by hand and read before any events are processed, because open() would leave the
    // loading message behind. Resetting the window deletes the explorer, its child, so the
    // `explorer` pointer must not be used until open() has set it again.
    window = std::make_unique<QWidget>();
    explorer = new ProjectExplorer({repo, reference, store, documents, clicks}, menus, window.get());
    EXPECT_EQ(explorer->message()->text(), QStringLiteral("Loading\u2026"));
    window.reset();
    open();
    // The leading space and the lower case don't matter to the match. A hit is listed with its
    // project and investigation above it, and its sibling hole:h1 drops out.
    QTest::keyClicks(explorer->searchBox(), " bh02");
    EXPECT_EQ(ids(), QStringList({"project:p1", "log:i1", "hole:h2"}));
    shot("tree_search");
    open(kit::Brightness::dark);
    QTest::keyClicks(explorer->searchBox(), "bh0");
    EXPECT_EQ(ids(), QStringList({"project:p1", "log:i1", "hole:h1", "hole:h2", "project:p2", "log:i2", "hole:h3"}));
    shot("tree_search_dark");
    explorer->searchBox()->clear();
    QTest::keyClicks(explorer->searchBox(), "xyz");
    EXPECT_TRUE(explorer->rows().empty());
    EXPECT_EQ(explorer->message()->text(), QStringLiteral("No hole matches \"xyz\"."));
    EXPECT_TRUE(explorer->message()->isVisible());
    shot("tree_no_match");
}

// Follows the recent list from the store into the tree and back. The sort key is stored as a plain
// word, the recent projects as a JSON array with the newest first.
TEST_F(ExplorerTest, StoredOrderAndRecentProjects)
{
    awaitTask(store.write(ProjectExplorer::sortKey, QStringLiteral("name")));
    awaitTask(store.write(ProjectExplorer::recentKey, QStringLiteral("[\"p9\", 7]")));
    for (int i = 0; i < 12; ++i)
        exec("INSERT INTO projects (uuid, data, server_id) VALUES (?, ?, ?)",
             {QStringLiteral("q%1").arg(i), QStringLiteral("{\"number\":\"R-%1\",\"name\":\"Site %1\"}").arg(i), 100 + i});
    for (int i = 0; i < 12; ++i)
        exec("INSERT INTO investigations (uuid, data, project_uuid) VALUES (?, '{}', ?)",
             {QStringLiteral("j%1").arg(i), QStringLiteral("q%1").arg(i)});
    open();
    ASSERT_TRUE(desktop_test::settle([&] { return explorer->order() == ProjectSort::name; }));
    // The number 7 is read as the text "7". Neither entry names an existing project; both stay in
    // recent(), but the tree shows no recent section for them, as project:p1 is still the first
    // row.
    EXPECT_EQ(explorer->recent(), QStringList({"p9", "7"}));
    EXPECT_EQ(ids().front(), QStringLiteral("project:p1")) << "Harbour Road before Quarry";
    EXPECT_EQ(explorer->orderButton()->toolTip(), QStringLiteral("Order projects: Name A\u2013Z"));

    // Each click puts its project in front, so the list ends as q11 down to q0. With p9 and 7 that
    // would be 14 entries; the list holds 12, and the two oldest fall off the end.
    for (int i = 0; i < 12; ++i)
        click(QStringLiteral("project:q%1").arg(i));
    EXPECT_EQ(explorer->recent().size(), 12);
    EXPECT_EQ(explorer->recent().front(), QStringLiteral("q11"));
    EXPECT_FALSE(explorer->recent().contains("p9")) << "the oldest dropped";
    ASSERT_TRUE(desktop_test::settle([&] { return stored(ProjectExplorer::recentKey)->startsWith("[\"q11\""); }));
    // Only the five newest of the twelve recent projects get a row, between the two headings: 1 +
    // 5 + 1 makes the seven ids compared.
    EXPECT_EQ(ids().mid(0, 7), QStringList({"heading:recent", "recent:q11", "recent:q10", "recent:q9", "recent:q8",
                                            "recent:q7", "heading:all"}));
    QApplication::processEvents();
    explorer->list()->scrollToTop();
    shot("tree_recent");
    open(kit::Brightness::dark);
    ASSERT_TRUE(desktop_test::settle([&] { return !ids().isEmpty() && ids().front() == QStringLiteral("heading:recent"); }));
    QApplication::processEvents();
    shot("tree_recent_dark");
    // Reopening the first project writes nothing.
    awaitTask(store.write(ProjectExplorer::recentKey, QStringLiteral("sentinel")));
    clicks.advance(std::chrono::milliseconds(1000));
    click("project:q11");
    QApplication::processEvents();
    // q11 is already in front, so the click changes nothing in the list. Any write would have
    // replaced the sentinel.
    EXPECT_EQ(stored(ProjectExplorer::recentKey), QStringLiteral("sentinel"));

    explorer->setOrder(ProjectSort::oldest);
    EXPECT_EQ(stored(ProjectExplorer::sortKey), QStringLiteral("oldest"));
}

// "largest" is no known order, and the recent value is valid JSON but an object where an array is
// expected. Both fall back to the defaults.
TEST_F(ExplorerTest, StoredValuesThatNameNothingAreIgnored)
{
    awaitTask(store.write(ProjectExplorer::sortKey, QStringLiteral("largest")));
    awaitTask(store.write(ProjectExplorer::recentKey, QStringLiteral("{\"p1\": 1}")));
    open();
    // The expected values are also the ones the explorer starts with. Events run first so that the
    // stored values have a chance to be read; without that the checks could pass too early.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(explorer->order(), ProjectSort::newest);
    EXPECT_TRUE(explorer->recent().isEmpty());
}

// The marks at a row's end, each with its own tooltip: the lock of a held hole, the dot
// of one not yet on the server and the New… button; the rest of the row has none.
TEST_F(ExplorerTest, MarksOfHeldAndUnsentHolesSayWhatTheyMean)
{
    // h1 is also held by the rig tablet, so it shows lock and dot together, while h2 shows the dot
    // alone.
    exec("UPDATE locations SET dirty = 1 WHERE uuid IN ('h1', 'h2')");
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        open(brightness);
        ASSERT_TRUE(desktop_test::settle([&] { return row("hole:h1") && row("hole:h1")->unsent; }));
        // Gives the tooltip at a point of the viewport, or an empty string where none appears. The
        // previous tooltip must be gone first, or its text would be taken as the answer for the
        // new point.
        const auto tipAt = [&](QPoint at) {
            QToolTip::hideText(); // hidden after a short delay
            EXPECT_TRUE(desktop_test::settle([] { return !QToolTip::isVisible(); }));
            QHelpEvent help(QEvent::ToolTip, at, explorer->list()->viewport()->mapToGlobal(at));
            QApplication::sendEvent(explorer->list()->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        const QRect held = explorer->rowRect("hole:h1");
        // The delegate is asked for the rectangles of the marks, so the points probed below follow
        // its layout instead of fixed pixels.
        const TreeRowMarks marks = TreeRowDelegate::marks(held, *row("hole:h1"), {});
        ASSERT_FALSE(marks.lock.isEmpty());
        ASSERT_FALSE(marks.dot.isEmpty());
        EXPECT_GT(marks.dot.left(), marks.lock.right()) << "the dot at the end, the lock before it";
        EXPECT_EQ(tipAt(marks.lock.center()), QStringLiteral("Held by Rig tablet"));
        EXPECT_EQ(tipAt(marks.dot.center()), QStringLiteral("Not yet on the server"));
        EXPECT_EQ(tipAt(QPoint(held.left() + 150, held.center().y())), QString());
        const QRect unsent = explorer->rowRect("hole:h2");
        EXPECT_TRUE(TreeRowDelegate::marks(unsent, *row("hole:h2"), {}).lock.isEmpty());
        EXPECT_TRUE(row("log:i1")->unsent) << "its investigation is marked too";

        click("log:i1");
        const QRect log = explorer->rowRect("log:i1");
        EXPECT_EQ(tipAt(TreeRowDelegate::newButtonRect(log).center()), QStringLiteral("New\u2026"));
        QToolTip::hideText();
        EXPECT_TRUE(desktop_test::settle([] { return !QToolTip::isVisible(); }));
        shot(brightness == kit::Brightness::dark ? "tree_held_unsent_dark" : "tree_held_unsent");
    }
}

// A new hole whose creation the server refused carries a mark that says so until the
// review settles it; a pending creation carries none.
TEST_F(ExplorerTest, ARefusedNewHoleIsMarkedUntilItIsSettled)
{
    addHole("h4", "i1", {{"identifier", "BH01"}});
    // The mark comes from the queue of mutations, not from the hole's own row: a 'create' for h4
    // with the status 'conflict' makes it refused.
    exec(R"(INSERT INTO mutations (client_operation_id, subject_type, operation, uuid, attributes, status, created_at)
            VALUES ('m-h4', 'geo_subsurface_locations', 'create', 'h4', '{"identifier":"BH01"}', 'conflict', 0))");
    exec(R"(INSERT INTO mutations (client_operation_id, subject_type, operation, uuid, attributes, status, created_at)
            VALUES ('m-h3', 'geo_subsurface_locations', 'create', 'h3', '{}', 'pending', 0))");
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        open(brightness);
        ASSERT_TRUE(desktop_test::settle([&] { return row("hole:h4") && row("hole:h4")->refused; }));
        EXPECT_FALSE(row("hole:h2")->refused);
        const QRect refused = explorer->rowRect("hole:h4");
        const TreeRowMarks marks = TreeRowDelegate::marks(refused, *row("hole:h4"), {});
        ASSERT_FALSE(marks.refused.isEmpty());
        const QPoint at = marks.refused.center();
        QHelpEvent help(QEvent::ToolTip, at, explorer->list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(explorer->list()->viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), refusedHoleTip);
        QToolTip::hideText();
        EXPECT_TRUE(desktop_test::settle([] { return !QToolTip::isVisible(); }));
        shot(brightness == kit::Brightness::dark ? "tree_refused_hole_dark" : "tree_refused_hole");
    }
    // The explorer stays open here, so the tree has to notice the change in the table and drop the
    // mark without being reopened.
    exec("DELETE FROM mutations WHERE uuid = 'h4'");
    EXPECT_TRUE(desktop_test::settle([&] { return row("hole:h4") && !row("hole:h4")->refused; }));
}

TEST_F(ExplorerTest, AccessibleTextsOfRows)
{
    open();
    QAbstractItemModel* model = explorer->list()->model();
    const QModelIndex hole = model->index(static_cast<int>(ids().indexOf("hole:h1")), 0);
    EXPECT_EQ(model->data(hole, Qt::AccessibleTextRole).toString(), QStringLiteral("BH01, 12.50 m"));
    EXPECT_EQ(model->data(hole, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("collapsed"));
    click("hole:h1");
    // The click adds rows and changes states, so the index is looked up again; a plain QModelIndex
    // isn't meant to be kept across changes of the model.
    const QModelIndex again = model->index(static_cast<int>(ids().indexOf("hole:h1")), 0);
    EXPECT_EQ(model->data(again, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("selected, expanded"));
}

} // namespace
