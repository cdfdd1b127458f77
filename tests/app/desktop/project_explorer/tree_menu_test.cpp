/*
 * Checks which items the context menu and the New… menu offer for each kind of row, and what the
 * items do when run. The plain tests build TreeNode values by hand and need no explorer: shown()
 * pops up a real menu and reads its labels, while Recorder turns the callbacks into lines of text
 * that can be compared in order. The last test goes through the explorer itself, with a right
 * click on a project and a click on the New… button of an investigation.
 */
#include "app/desktop/project_explorer/tree_menu.h"
#include "tests/app/desktop/project_explorer/explorer_fixture.h"
#include "tests/app/desktop/project_explorer/tree_fixture.h"

#include <QAction>
#include <QMenu>

using namespace drelk;
using namespace tree_test;

namespace {

// The labels of a row's items, "-" for a separator, as the popped-up menu shows them.
QStringList shown(const TreeNode& row, const TreeMenuActions& actions, bool onlyNew = false)
{
    QWidget parent;
    QMenu* menu = showTreeMenu(&parent, row, actions, QPoint(10, 10), onlyNew);
    // A null menu means that there was nothing to offer. It becomes an empty list, the same value
    // the cases use for rows without items.
    if (!menu)
        return {};
    QStringList out;
    for (QAction* action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    menu->close();
    return out;
}

// Writes one line per callback, so a test can compare what was called, with which arguments and in
// which order. The callbacks hold `this`, so the recorder must outlive the actions made from it
// and must not be moved. `editing` is read at each call, which lets a test switch it after
// actions() has returned.
struct Recorder {
    QStringList calls;
    bool editing = false;
    TreeMenuActions actions()
    {
        TreeMenuActions a;
        a.newHole = [this](const Investigation& log, const QString& type) { calls << "hole " + log.uuid + " " + type; };
        // The line is the file name, the investigations joined by commas, then uuid=label for
        // each, as in "sheets P-12-log-sheets l3,l4 l3=log l4=L4".
        a.logSheets = [this](const QString& name, const QStringList& logs, const std::vector<std::pair<QString, QString>>& labels) {
            QString line = "sheets " + name + " " + logs.join(',');
            for (const auto& [uuid, label] : labels)
                line += " " + uuid + "=" + label;
            calls << line;
        };
        a.exportAgs = [this](const QString& name, const QString& log, const QStringList& holes) {
            calls << "ags " + name + " " + log + " " + holes.join(',');
        };
        a.release = [this](const QString& hole) { calls << "release " + hole; };
        a.editing = [this](const QString&) { return editing; };
        a.showKept = [this](const DesktopDocument& d) { calls << "kept " + d.id(); };
        return a;
    }
};

// The row carries an investigation of its own only when the project has exactly one. With none or
// several there is no single target for a new hole or an AGS export, and those items are absent.
// Without a serverId the project counts as not yet on the server.
TreeNode projectRow(std::vector<Investigation> logs, std::optional<long long> serverId = 1)
{
    ProjectOnDevice p = project("p1", Json{{"number", "P-12"}, {"name", "Harbour"}}, logs, serverId);
    return {.id = "project:p1", .label = "P-12 · Harbour", .kind = TreeNodeKind::project, .project = p,
            .log = logs.size() == 1 ? std::optional(logs.front()) : std::nullopt};
}

TEST(TreeMenu, ItemsByRow)
{
    Recorder r;
    const auto a = r.actions();
    const Investigation open = log("l1", "p1", Json{{"number", "L1"}});
    // The status "final" closes an investigation: its menu loses the items that make something,
    // and its holes can't be replicated, while the exports remain.
    const Investigation final = log("l2", "p1", Json{{"number", 7}, {"status", "final"}});
    const Investigation unnumbered = log("l3", "p1");
    const LocationOnDevice bh = hole("h1", "l1", Json{{"identifier", "BH01"}});
    struct Case {
        const char* name;
        TreeNode row;
        QStringList items;
    };
    // The lists are exact, so order and separators count too. A separator appears only between two
    // filled parts: the hole of a final investigation has one item on either side of the place and
    // no "-".
    const std::vector<Case> cases{
        {"project, one open investigation", projectRow({open}),
         {"New borehole", "New test pit", "New investigation (stage)…", "New cross-section…", "New fence diagram…", "-",
          "Holes table", "Site map", "Project details", "Log sheets PDF…", "Export AGS4…", "Archive project…"}},
        {"project, two investigations", projectRow({open, final}),
         {"New investigation (stage)…", "New cross-section…", "New fence diagram…", "-", "Holes table", "Site map",
          "Project details", "Log sheets PDF…", "Archive project…"}},
        {"project, none", projectRow({}),
         {"New investigation (stage)…", "New cross-section…", "New fence diagram…", "-", "Holes table", "Site map",
          "Project details", "Archive project…"}},
        {"final investigation", {.id = "log:l2", .kind = TreeNodeKind::log, .log = final}, {"Log sheets PDF…", "Export AGS4…"}},
        {"hole of an open investigation",
         {.id = "hole:h1", .kind = TreeNodeKind::hole, .hole = bh, .log = open},
         {"Open location details", "Replicate hole…", "-", "Export AGS4…"}},
        {"hole of a final investigation",
         {.id = "hole:h1", .kind = TreeNodeKind::hole, .hole = bh, .log = final}, {"Open location details", "Export AGS4…"}},
        {"item with a document",
         {.id = "hole:h1/page", .document = DesktopDocument{.kind = DocumentKind::page, .locationUuid = "h1"}},
         {"Open in a new tab"}},
        {"item without a document", {.id = "hole:h1/group:soil"}, {}},
        {"heading", {.id = "heading:all", .kind = TreeNodeKind::heading}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.row, a), c.items) << c.name;

    // With onlyNew the menu keeps just the part above the separator, the five items that make
    // something.
    EXPECT_EQ(shown(projectRow({open}), a, true), QStringList({"New borehole", "New test pit", "New investigation (stage)…",
                                                               "New cross-section…", "New fence diagram…"}));
    EXPECT_TRUE(treeMakes(projectRow({open}), a));
    const TreeNode finalRow{.id = "log:l2", .kind = TreeNodeKind::log, .log = final};
    EXPECT_FALSE(treeMakes(finalRow, a));
    EXPECT_TRUE(shown(finalRow, a, true).isEmpty()) << "a make menu with nothing to make does not open";
    const TreeNode holeRow{.id = "hole:h1", .kind = TreeNodeKind::hole, .hole = bh, .log = open};
    EXPECT_FALSE(treeMakes(holeRow, a)) << "a hole has no New… button";

    // The same `a` is used again: the menu asks editing() each time it is built, so the release
    // item appears without new actions.
    r.editing = true;
    EXPECT_EQ(shown(holeRow, a), QStringList({"Open location details", "Replicate hole…", "-", "Release to other devices",
                                              "Export AGS4…"}));
    (void)unnumbered;
}

TEST(TreeMenu, ActionsNameTheirFiles)
{
    Recorder r;
    const auto a = r.actions();
    const Investigation unnumbered = log("l3", "p1");
    const LocationOnDevice bh = hole("h1", "l3", Json{{"identifier", "BH01"}});
    // Runs the item directly from treeMenu(), with no popup. A label that matches nothing runs
    // nothing, which then shows as a missing line in `calls`.
    const auto run = [&](const TreeNode& row, const QString& label) {
        for (const TreeMenuItem& item : treeMenu(row, a))
            if (item.label == label)
                item.action();
    };
    run({.kind = TreeNodeKind::log, .log = unnumbered}, "Log sheets PDF…");
    run({.kind = TreeNodeKind::log, .log = unnumbered}, "Export AGS4…");
    run({.kind = TreeNodeKind::hole, .hole = bh, .log = unnumbered}, "Export AGS4…");
    run(projectRow({unnumbered, log("l4", "p1", Json{{"number", "L4"}})}), "Log sheets PDF…");
    // The project isn't on the server, so its number P-12 is not used and the file is named after
    // "Harbour". The row above, with a server id, gives "P-12-log-sheets".
    run(projectRow({unnumbered}, std::nullopt), "Log sheets PDF…");
    run(projectRow({unnumbered}), "Export AGS4…");
    run(projectRow({unnumbered}), "New test pit");
    run(projectRow({unnumbered}), "Site map");
    // An investigation without a number is called "log" in names and labels. The trailing space in
    // "ags log l3 " is an empty list of holes, meaning the whole investigation; exporting from a
    // hole adds its identifier to the name and its uuid to the list. "New test pit" passes the
    // type trial_pit.
    EXPECT_EQ(r.calls, QStringList({
        "sheets log-log-sheets l3",
        "ags log l3 ",
        "ags log-BH01 l3 h1",
        "sheets P-12-log-sheets l3,l4 l3=log l4=L4",
        "sheets Harbour-log-sheets l3 l3=log",
        "ags P-12 l3 ",
        "hole l3 trial_pit",
        "kept /siteMap//p1",
    }));
}

// Uses the explorer fixture unchanged, under a suite name of its own.
class TreeMenuPane : public ExplorerTest {};

TEST_F(TreeMenuPane, RightClickAndNewButton)
{
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        const QString suffix = brightness == kit::Brightness::dark ? QStringLiteral("_dark") : QString();
        QStringList calls;
        // Set before open(), which builds the explorer with `menus`. The callback refers to this
        // pass's `calls`, so it has to be replaced in every pass.
        menus.newHole = [&](const Investigation& log, const QString& type) { calls << log.uuid + " " + type; };
        open(brightness);
        click("project:p1", Qt::RightButton);
        ASSERT_TRUE(explorer->openMenu());
        // Eleven items and one separator, the same menu as for a project with one open
        // investigation above. The first is "New borehole", which is triggered below for i1.
        EXPECT_EQ(explorer->openMenu()->actions().size(), 12);
        EXPECT_EQ(explorer->openMenu()->font(), explorer->font()) << "the menu in the pane's font";
        desktop_test::screenshot(*explorer->openMenu(), "tree_context_menu" + suffix, "desktop_project_explorer");
        explorer->openMenu()->actions().front()->trigger();
        EXPECT_EQ(calls, QStringList({"i1 borehole"}));

        clicks.advance(std::chrono::milliseconds(1000));
        click("log:i1");
        // Taken after the click, since the click can change the rows. The point 10 px inside the
        // right edge lies on the New… button, so this click opens the menu instead of acting on
        // the row.
        const QRect rect = explorer->rowRect("log:i1");
        QTest::mouseMove(explorer->list()->viewport(), rect.center());
        QTest::mouseClick(explorer->list()->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 10, rect.center().y()));
        ASSERT_TRUE(explorer->openMenu());
        EXPECT_EQ(explorer->openMenu()->actions().size(), 2);
        shot("tree_new_button" + suffix);
        desktop_test::screenshot(*explorer->openMenu(), "tree_make_menu" + suffix, "desktop_project_explorer");
        explorer->openMenu()->close();
    }
}

} // namespace
