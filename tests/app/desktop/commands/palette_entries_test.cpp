// The palette's entries over a real database: the commands, the active hole's tables, the
// other holes' tables only as search results, the holes with their depths, the sections and
// fences by their names; choosing a hole opens the kind of table that is active. In the window: Ctrl+K and the title bar's search
// open the kit's palette with them, a disabled command stays unrun, a chosen hole opens,
// and the keys typed next go into the grid of the table opened. Screenshot of the palette
// listing holes and tables.
#include "app/desktop/commands/palette_entries.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/grid/view/record_grid_table.h"
#include "app/desktop/workspace/hole_table_page.h"
#include "app/log/record_schema.h"
#include "core/src/db/document_codec.h"
#include "app/log/reference.h"
#include "app/log/reference_store.h"
#include "core/src/office/office_icons.h"

#include <QLineEdit>

using namespace drelk;

#include "tests/app/desktop/commands/command_desk.h"
using namespace commands_test;

namespace palette_cases {

// googletest builds a new fixture object for each TEST_F, so holes and documents made through one
// case's server object are not carried to the next by this class. The exact counts and lookups by
// title below lean on that.
class Palette : public testing::Test {
protected:
    testing_support::LocalServer server;
    // Built from the server's CA file, so it has to stay declared after the server: members are
    // constructed in declaration order and destroyed in reverse.
    testing_support::TrustedCa ca{server.caFile()};
};

// Investigation A2 with BH01 (12 m), BH02 (7.25 m) and the trial pit TP01 (no depth).
struct Holes {
    QString project, log, bh01, bh02, tp01;
};

// Creates the holes one after another, waiting for each task, and returns their uuids. The tests
// call it before they build a desk, so the records exist by the time the desk reads them.
Holes holes(Computer& computer)
{
    const auto made = computer.project({{"name", "Bridge"}}, {{"title", "Stage 1"}, {"number", "A2"}});
    Holes out{made.project, made.log, {}, {}, {}};
    out.bh01 = awaitTask(computer.repo().createLocation(made.log, {{"identifier", "BH01"}, {"final_depth", 12}}));
    out.bh02 = awaitTask(computer.repo().createLocation(made.log, {{"identifier", "BH02"}, {"final_depth", 7.25}}));
    // No final_depth is given, which exercises the entry's subtitle for a missing depth, and the
    // location_type is what sets this hole apart for the icon check.
    out.tp01 = awaitTask(computer.repo().createLocation(made.log, {{"identifier", "TP01"}, {"location_type", "trial_pit"}}));
    return out;
}

// The schema is borrowed, not copied, so the computer must outlive the reference. The reference
// data has to be loaded already, since the pointers are followed without a check.
const RecordSchema& schemaOf(Computer& computer) { return *computer.services->reference().reference()->schema; }

// Matches the whole title exactly, so "BH01" finds the hole and not one of its tables, whose
// titles read "label · BH01". The result points into the caller's vector and is good only while
// that vector is alive and unchanged; null means no such title.
const kit::PaletteEntry* entry(const std::vector<kit::PaletteEntry>& entries, const QString& title)
{
    for (const kit::PaletteEntry& e : entries)
        if (e.title == title)
            return &e;
    return nullptr;
}

// The palette on show over the window, or null.
kit::CommandPalette* shownPalette(QWidget& window)
{
    // Visibility decides, not existence: a closed palette may still be a child of the window for a
    // while, and the waits for closing count it as gone once it is hidden.
    for (auto* found : window.findChildren<kit::CommandPalette*>())
        if (found->isVisible())
            return found;
    return nullptr;
}

// The grid of the table page on show, or null.
RecordGrid* shownGrid(QWidget& window)
{
    // A page can be on show before it has a grid. Such a page is passed over, so a caller that
    // polls keeps waiting until there is a grid to use.
    for (auto* page : window.findChildren<HoleTablePage*>())
        if (page->isVisible() && page->grid())
            return page->grid();
    return nullptr;
}

} // namespace palette_cases

using namespace palette_cases;

TEST_F(Palette, CommandsTablesAndHoles)
{
    Computer computer(server);
    const Holes h = holes(computer);
    CommandDesk desk(computer);
    desk.load();
    const RecordSchema& schema = schemaOf(computer);
    const size_t types = schema.types().size();
    ASSERT_GT(types, 2u);
    const QString strata = schema.type(QStringLiteral("strata"))->label;
    const auto commands = desk.table.commands();

    {
        SCOPED_TRACE("no active hole: every table is search-only");
        const auto entries = paletteEntries(commands, schema, desk.workspace);
        // Each of the three holes gives one entry for itself and one per record type, hence 3 *
        // (types + 1). With 5 types that would be 18 entries on top of the commands. An exact
        // count also catches duplicates and stray entries.
        EXPECT_EQ(entries.size(), commands.size() + 3 * (types + 1));
        QStringList shown;
        for (const kit::PaletteEntry& e : entries)
            if (!e.searchOnly)
                shown << e.title;
        QStringList expected;
        for (const kit::OfficeCommand& c : commands)
            expected << c.label;
        // The entries that are not search-only must be the commands in table order and then
        // exactly the three holes. Comparing the whole tail, from commands.size() to the end,
        // would expose a table listed without a query.
        EXPECT_EQ(shown.mid(0, int(commands.size())), expected);
        EXPECT_EQ(shown.mid(int(commands.size())), QStringList({"BH01", "BH02", "TP01"})) << "by identifier";
        for (const kit::PaletteEntry& e : entries)
            EXPECT_FALSE(e.subtitle && e.subtitle->startsWith("Table · open hole")) << e.title.toStdString();

        // The depth is written with at least one decimal and keeps further ones: 12 becomes 12.0,
        // 7.25 stays as it is, and the pit without a depth reads 0.0 instead of leaving the part
        // out.
        EXPECT_EQ(entry(entries, "BH01")->subtitle, "A2 · 12.0 m");
        EXPECT_EQ(entry(entries, "BH02")->subtitle, "A2 · 7.25 m");
        EXPECT_EQ(entry(entries, "TP01")->subtitle, "A2 · 0.0 m");
        EXPECT_EQ(entry(entries, "BH01")->icon, kit::icons::cylinder());
        EXPECT_EQ(entry(entries, "TP01")->icon, kit::icons::shovel());

        const kit::PaletteEntry* fill = entry(entries, "Fill down");
        EXPECT_EQ(fill->shortcut, "Ctrl+D") << "a shown shortcut is shown";
        EXPECT_EQ(fill->subtitle, "Copy the top of the selection into the cells below");
        EXPECT_EQ(entry(entries, "Sync now")->shortcut, "F5");
        // A disabled command keeps its entry and carries the flag, so the palette can list it and
        // still refuse to run it. The window test below presses Enter on this same command.
        EXPECT_FALSE(entry(entries, "Section through selected")->enabled);
        EXPECT_TRUE(entry(entries, "Projects")->enabled);
    }
    {
        SCOPED_TRACE("a second shortcut alone is not shown");
        kit::OfficeCommand only;
        only.id = "x.second", only.label = "Second only", only.icon = kit::icons::plus(), only.run = [] {};
        only.secondShortcut = kit::primary(Qt::Key_R);
        // Commands come first in the result, so with a list of one command its entry is the front
        // one, whatever holes follow.
        const auto entries = paletteEntries({only}, schema, desk.workspace);
        EXPECT_FALSE(entries.front().shortcut);
    }
    {
        SCOPED_TRACE("on BH01's table: its tables at once, the others' only for a matching query");
        desk.parts.documents.show(DesktopDocument{.kind = DocumentKind::table, .locationUuid = h.bh01,
                                      .recordType = "strata"}, true);
        // The entries are a snapshot returned by value. They are built again after the table is
        // shown, because which tables are search-only depends on the active document.
        const auto entries = paletteEntries(desk.table.commands(), schema, desk.workspace);
        const kit::PaletteEntry* own = entry(entries, strata + " · BH01");
        ASSERT_TRUE(own);
        EXPECT_FALSE(own->searchOnly);
        EXPECT_EQ(own->subtitle, "Table · open hole · A2");
        EXPECT_EQ(own->icon, kit::icons::table());
        const kit::PaletteEntry* other = entry(entries, strata + " · BH02");
        ASSERT_TRUE(other);
        EXPECT_TRUE(other->searchOnly);
        EXPECT_EQ(other->subtitle, "Table · A2");
        // paletteMatches returns indices into the entries in ranked order, and this turns them
        // into titles in the same order, so the first title is what Enter would choose.
        const auto titles = [&](const QString& query) {
            QStringList out;
            for (int i : kit::paletteMatches(entries, query))
                out << entries[size_t(i)].title;
            return out;
        };
        EXPECT_FALSE(titles("").contains(strata + " · BH02"));
        // value(0) gives an empty string when nothing matched, so a miss fails the comparison
        // instead of reading past the end.
        EXPECT_EQ(titles(strata + " · BH02").value(0), strata + " · BH02");
        EXPECT_EQ(titles("bh02").value(0), "BH02") << "the hole itself ranks first";
        // The active hole's tables come after the commands and before the other holes'.
        const auto position = [&](const QString& title) { return entry(entries, title) - entries.data(); };
        EXPECT_LT(position("Sign out"), position(strata + " · BH01"));
        EXPECT_LT(position(strata + " · BH01"), position(strata + " · BH02"));
    }
}

TEST_F(Palette, ChoosingAHoleOpensTheKindOfTableActive)
{
    Computer computer(server);
    const Holes h = holes(computer);
    CommandDesk desk(computer);
    desk.load();
    const RecordSchema& schema = schemaOf(computer);
    const QString samples = schema.type(QStringLiteral("samples"))->label;
    DocumentsController& documents = desk.parts.documents;

    struct Case {
        const char* name;
        DesktopDocument active;
        const char* opened;
    };
    // With a samples table of BH01 active, choosing BH02 must open BH02's samples. A site map has
    // no record type to carry over, so the choice falls back to strata.
    const std::vector<Case> cases = {
        {"a samples table active", {.kind = DocumentKind::table, .locationUuid = h.bh01, .recordType = "samples"},
            "samples"},
        {"a site map active", {.kind = DocumentKind::siteMap, .projectUuid = h.project}, "strata"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        documents.show(c.active, true);
        const auto entries = paletteEntries(desk.table.commands(), schema, desk.workspace);
        entry(entries, "BH02")->run();
        const DesktopDocument expected{.kind = DocumentKind::table, .locationUuid = h.bh02, .recordType = c.opened};
        EXPECT_EQ(documents.activeDocument(), expected);
        EXPECT_FALSE(documents.preview()) << "kept";
    }

    // A table entry of another hole opens that table, kept.
    const auto entries = paletteEntries(desk.table.commands(), schema, desk.workspace);
    // The loop ended on BH02's strata, so opening samples here shows that a table entry uses its
    // own record type and not the active one.
    entry(entries, samples + " · TP01")->run();
    const DesktopDocument pit{.kind = DocumentKind::table, .locationUuid = h.tp01, .recordType = "samples"};
    EXPECT_EQ(documents.activeDocument(), pit);
    EXPECT_FALSE(documents.preview());
}

TEST_F(Palette, SectionsAndFencesAreFoundByTheirNames)
{
    Computer computer(server);
    const Holes h = holes(computer);
    CommandDesk desk(computer);
    desk.load();
    // Name and kind exist only inside the encoded data, so an entry can get its title and subtitle
    // only by decoding the document.
    const auto site = [&](const char* uuid, kit::Json data) {
        return SectionOnDevice{DesktopSection{.uuid = uuid, .data = kit::encodeDocument(data), .projectUuid = h.project}};
    };
    // Replaces the workspace's source of sections with a fixed list, so nothing has to be stored.
    // The lambda holds locals by reference and must not be called after this test's scope ends.
    desk.workspace.sections = [&] {
        return std::vector<SectionOnDevice>{site("s1", {{"name", "Creek crossing"}, {"kind", "section"}}),
            site("f1", {{"name", "Abutments"}, {"kind", "fence"}}),
            site("a1", {{"name", "Main line"}, {"kind", "alignment"}})};
    };
    const auto entries = paletteEntries(desk.table.commands(), schemaOf(computer), desk.workspace);
    const auto first = [&](const QString& query) {
        const std::vector<int> found = kit::paletteMatches(entries, query);
        return found.empty() ? nullptr : &entries[size_t(found.front())];
    };
    struct Case {
        const char* query;
        const char* title;
        const char* subtitle;
        DesktopDocument opens;
    };
    // The queries are lower-case beginnings of the names, so matching must ignore case and accept
    // part of a word. For sections and fences the document's recordType carries the section's
    // uuid, such as "s1".
    for (const Case& c : {Case{"creek", "Creek crossing", "Section",
                              {.kind = DocumentKind::section, .recordType = "s1", .projectUuid = h.project}},
             Case{"abutm", "Abutments", "Fence diagram",
                 {.kind = DocumentKind::fence, .recordType = "f1", .projectUuid = h.project}}}) {
        SCOPED_TRACE(c.query);
        const kit::PaletteEntry* found = first(QString::fromLatin1(c.query));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->title, c.title);
        EXPECT_EQ(found->subtitle, c.subtitle);
        found->run();
        EXPECT_EQ(desk.parts.documents.activeDocument(), c.opens);
        EXPECT_FALSE(desk.parts.documents.preview()) << "kept";
    }
    // Looks through the full entry list instead of a query's matches, so the alignment is shown to
    // be absent and not merely ranked low or search-only.
    EXPECT_EQ(entry(entries, "Main line"), nullptr) << "other site documents are not sections";
}

TEST_F(Palette, OpenedByKeyAndTitleBarInTheWindow)
{
    Computer computer(server);
    const Holes h = holes(computer);
    Desk desk(computer);
    // The palette's hole entries come from the workspace, which fills after the window is built.
    // Opening the palette sooner could list fewer than the three holes.
    ASSERT_TRUE(settle([&] { return desk.workspace->holes().size() == 3; }));
    // Looked up afresh on each call, so no pointer is kept across a close and reopen. The type and
    // close helpers below dereference it and need a palette on show.
    const auto palette = [&] { return shownPalette(desk.top); };
    const auto type = [&](const QString& text) {
        // Key clicks add to whatever text is there, so the box is emptied first. Events are then
        // processed to let the list follow the query before Enter is pressed.
        palette()->searchBox()->clear();
        QTest::keyClicks(palette()->searchBox(), text);
        QApplication::processEvents();
    };
    const auto close = [&] {
        QTest::keyClick(palette()->searchBox(), Qt::Key_Escape);
        return settle([&] { return !palette(); });
    };

    // Ctrl+K; a disabled command is listed but Enter leaves the palette open.
    desk.key(Qt::Key_K);
    ASSERT_TRUE(settle([&] { return palette() != nullptr; }));
    type("Section through selected");
    QTest::keyClick(palette()->searchBox(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(palette());
    ASSERT_TRUE(close());
    // No document was open before, so an empty list here confirms that Enter on the disabled
    // command opened nothing.
    EXPECT_TRUE(desk.documents().open().empty());

    // The title bar's search; choosing a hole opens its strata table.
    QTest::mouseClick(desk.workspace->titleBar()->searchBox(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return palette() != nullptr; }));
    type("BH01");
    QTest::keyClick(palette()->searchBox(), Qt::Key_Return);
    const DesktopDocument strata{.kind = DocumentKind::table, .locationUuid = h.bh01, .recordType = "strata"};
    ASSERT_TRUE(settle([&] { return !palette() && desk.documents().activeDocument() == strata; }));

    // On that table the palette lists the holes with its tables and the others' for a query.
    desk.key(Qt::Key_K);
    ASSERT_TRUE(settle([&] { return palette() != nullptr; }));
    type("bh0");
    // BH01 and BH02 are the only holes containing "bh0", so more than three results means that
    // tables are listed as well.
    EXPECT_GT(palette()->shown().size(), 3u);
    shot(desk.top, "palette_holes_and_tables");
    EXPECT_TRUE(close());
}

// From one table to another by keyboard alone: after Enter in the palette the next key
// starts an edit in the new grid, whose page is built only once its hole has been read.
TEST_F(Palette, KeysTypedNextGoIntoTheTableOpened)
{
    Computer computer(server);
    const Holes h = holes(computer);
    Desk desk(computer);
    ASSERT_TRUE(settle([&] { return desk.workspace->holes().size() == 3; }));
    const QString samples = schemaOf(computer).type(QStringLiteral("samples"))->label;
    desk.documents().show(DesktopDocument{.kind = DocumentKind::table, .locationUuid = h.bh01, .recordType = "strata"}, true);
    // A QPointer turns null if the grid is destroyed, which may happen when the samples page takes
    // over, so the comparison further down never touches a dead object.
    QPointer<RecordGrid> strata;
    ASSERT_TRUE(settle([&] { return (strata = shownGrid(desk.top)) != nullptr; }));
    // The old grid must really hold the focus before the palette opens; otherwise the test would
    // not show the focus moving from one table to the other.
    strata->table()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(settle([&] { return QApplication::focusWidget() == strata->table(); }));

    desk.key(Qt::Key_K);
    kit::CommandPalette* palette = nullptr;
    ASSERT_TRUE(settle([&] { return (palette = shownPalette(desk.top)) != nullptr; }));
    QTest::keyClicks(palette->searchBox(), samples + " · BH01");
    QApplication::processEvents();
    QTest::keyClick(palette->searchBox(), Qt::Key_Return);
    const DesktopDocument opened{.kind = DocumentKind::table, .locationUuid = h.bh01, .recordType = "samples"};
    QPointer<RecordGrid> grid;
    ASSERT_TRUE(settle([&] {
        grid = shownGrid(desk.top);
        // The old strata page can still be the visible one when the active document has already
        // changed, so the grid must also differ from the old one. If the old grid is gone, data()
        // is null and any grid found passes.
        return !shownPalette(desk.top) && desk.documents().activeDocument() == opened && grid && grid != strata.data();
    }));
    // The grid takes the keyboard focus once it is shown.
    ASSERT_TRUE(settle([&] {
        QWidget* focus = QApplication::focusWidget();
        // Focus may rest on a child of the grid, such as its table, so both the grid and its
        // descendants count.
        return grid && focus && (focus == grid || grid->isAncestorOf(focus));
    }));

    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && grid);
    // The key goes to whichever widget holds the focus, as a real keyboard's would. Sending it
    // straight to the grid would hide a lost focus.
    QTest::keyClick(focus, Qt::Key_5);
    EXPECT_EQ(grid->controller().editing, "5") << "the key went to " << focus->metaObject()->className();
}

// The palette sits over the whole window: the workspace may go while it is open (a sync
// told that the access was revoked signs out), and a choice then runs nothing of it.
TEST_F(Palette, AChoiceAfterTheWorkspaceHasGoneRunsNothing)
{
    Computer computer(server);
    holes(computer);
    Desk desk(computer);
    ASSERT_TRUE(settle([&] { return desk.workspace->holes().size() == 3; }));
    const auto palette = [&] { return shownPalette(desk.top); };
    desk.key(Qt::Key_K);
    ASSERT_TRUE(settle([&] { return palette() != nullptr; }));
    // The query is typed while the workspace still exists, so the chosen entry was built from an
    // object that is gone when Enter arrives.
    QTest::keyClicks(palette()->searchBox(), "BH01");
    QApplication::processEvents();
    // exchange clears the desk's pointer before the delete runs, so nothing reached through the
    // desk during or after the destruction sees a dangling workspace.
    delete std::exchange(desk.workspace, nullptr);
    ASSERT_NE(palette(), nullptr) << "the palette outlives the workspace";
    // The entry's action belongs to the deleted workspace. Enter must still close the palette,
    // without reaching into freed memory.
    QTest::keyClick(palette()->searchBox(), Qt::Key_Return);
    EXPECT_TRUE(settle([&] { return !palette(); }));
}
