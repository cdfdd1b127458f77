// The desktop workspace over a real database signed in to the local server: the title and
// the active project, the linked hole in place of a preview, the keys that cycle and close
// tabs, a hole deleted on a second device closing its tabs and grid, the tabs restored by a
// second window, closing the window giving back the claims, and the updater over the
// server's feed with its status bar item and a required update opening by itself.
// Screenshots of the empty window and of tabs with a preview, light and dark.
#include "app/desktop/desktop_layout.h"
#include "app/desktop/updater/update_indicator.h"
#include "app/desktop/workspace/desktop_status_bar.h"
#include "app/desktop/workspace/desktop_workspace.h"
#include "app/desktop/workspace/document_area.h"
#include "app/desktop/workspace/document_tab_strip.h"
#include "app/desktop/workspace/workspace_focus.h"
#include "app/sync/claim_keeper.h"
#include "core/src/db/document_codec.h"
#include "core/src/office/app_lifecycle.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_title_bar.h"
#include "core/src/office/office_window.h"
#include "core/src/office/ribbon_button.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace drelk;
using namespace workspace_test;

namespace {

// Googletest builds a new fixture for each test, so every test starts with its own server. The
// server is declared before the certificate authority because the latter is built from the
// server's CA file; members are constructed in declaration order and destroyed in reverse, so the
// order of the two must stay.
class Workspace : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
};

} // namespace

TEST_F(Workspace, TitleLinkedHoleAndTabKeys)
{
    Computer computer(server);
    const Bridge b = bridge(computer);
    Desk desk(computer);
    // Holes and projects reach the workspace asynchronously. The titles checked below are made
    // from both, so the test waits for them before it opens a tab.
    ASSERT_TRUE(settle([&] { return desk.workspace->holes().contains(b.bh01) && desk.workspace->projects().size() == 1; }));
    // One project is loaded, but with no tab open it does not count as active, so the title is the
    // program's name alone.
    EXPECT_EQ(desk.title(), "Kelvorand Borehole Logging");
    screenshot(desk.top, "empty_window");

    // A preview of the site map; the link's details take its place, kept.
    const DesktopDocument siteMap{.kind = DocumentKind::siteMap, .projectUuid = b.project};
    // The second argument decides whether a tab is kept. Projects is shown with true and stays as
    // tab 0; the site map is shown without it and becomes the preview at index 1.
    desk.documents().show(DesktopDocument{.kind = DocumentKind::projects}, true);
    desk.documents().show(siteMap);
    EXPECT_EQ(desk.title(), "P-12 Bridge");
    computer.services->setLinkedHole(b.bh01);
    const DesktopDocument details{.kind = DocumentKind::details, .locationUuid = b.bh01};
    // The count stays at 2 because the details take over index 1 from the preview. A third tab
    // here would mean that the link had been opened beside the preview.
    ASSERT_TRUE(settle([&] { return desk.documents().open().size() == 2 && desk.documents().open()[1] == details; }));
    // Opening the hole uses the link up, and the tab it leaves is a kept one, so neither a linked
    // hole nor a preview remains.
    EXPECT_FALSE(computer.services->linkedHole());
    EXPECT_FALSE(desk.documents().preview());
    EXPECT_EQ(desk.title(), "P-12 Bridge — BH01");
    EXPECT_EQ(desk.titles(), (QStringList{"Projects", "BH01 details"}));

    // Ctrl+Tab and Ctrl+Shift+Tab cycle; Ctrl+W closes.
    desk.key(Qt::Key_Tab);
    // The details at index 1 were active, and they are the last of two tabs, so going forward
    // wraps round to index 0.
    EXPECT_EQ(desk.documents().active(), 0);
    desk.key(Qt::Key_Tab);
    EXPECT_EQ(desk.documents().active(), 1);
    desk.key(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(desk.documents().active(), 0);
    // Tab 0, Projects, is active at this point, so it is the one that closes and the details are
    // left as the single tab.
    desk.key(Qt::Key_W);
    ASSERT_TRUE(settle([&] { return desk.documents().open().size() == 1; }));
    EXPECT_EQ(desk.titles(), (QStringList{"BH01 details"}));
    // With one tab Ctrl+Tab does nothing; without any, Ctrl+W does nothing.
    desk.key(Qt::Key_Tab);
    EXPECT_EQ(desk.documents().active(), 0);
    desk.key(Qt::Key_W);
    ASSERT_TRUE(settle([&] { return desk.documents().open().empty(); }));
    desk.key(Qt::Key_W);
    EXPECT_TRUE(desk.documents().open().empty());
    EXPECT_EQ(desk.title(), "Kelvorand Borehole Logging");
}

TEST_F(Workspace, HoleDeletedElsewhereClosesItsTabsAndGrid)
{
    Computer computer(server);
    const Bridge b = bridge(computer);
    const QString bh02 = computer.hole(b.log, "BH02");
    computer.sync();
    Desk desk(computer);
    ASSERT_TRUE(settle([&] { return desk.workspace->holes().size() == 2; }));
    const DesktopDocument table{.kind = DocumentKind::table, .locationUuid = b.bh01, .recordType = "strata"};
    const DesktopDocument details{.kind = DocumentKind::details, .locationUuid = b.bh01};
    const DesktopDocument other{.kind = DocumentKind::details, .locationUuid = bh02};
    const DesktopDocument summary{.kind = DocumentKind::summary, .projectUuid = b.project};
    // The tabs stand as BH02 details, BH01 table, summary, BH01 details. The two tabs of BH01 are
    // not neighbours, so both must be found by their hole, and the two that stay must keep their
    // order.
    for (const DesktopDocument& document : {other, table, summary, details})
        desk.documents().show(document, true);
    // Activating the table at index 1 brings its grid into being. The test waits for the grid to
    // exist first, since otherwise its absence at the end would prove nothing.
    desk.documents().activate(1);
    ASSERT_TRUE(settle([&] { return desk.workspace->grids().existing(table.id()) != nullptr; }));

    // A second device of the same account deletes BH01.
    Computer second(server, "Site tablet");
    // The order of the syncs matters: the second device first pulls the hole, then queues the
    // deletion and sends it with its next sync, and after that the first computer's sync brings
    // the deletion in.
    second.sync();
    awaitTask(second.services->sync().queue().enqueue("delete", "geo_subsurface_locations", b.bh01, Json::object()));
    second.sync();
    computer.sync();
    ASSERT_TRUE(settle([&] { return desk.documents().open().size() == 2; }));
    EXPECT_EQ(desk.documents().open(), (std::vector<DesktopDocument>{other, summary}));
    // Grids are looked up by the document's id, so this shows that the closed table's grid went
    // with its tab and is not kept for a hole that no longer exists.
    EXPECT_FALSE(desk.workspace->grids().existing(table.id()));
}

TEST_F(Workspace, SecondWindowRestoresTheTabs)
{
    Computer computer(server);
    const Bridge b = bridge(computer);
    const DesktopDocument table{.kind = DocumentKind::table, .locationUuid = b.bh01, .recordType = "strata"};
    const DesktopDocument summary{.kind = DocumentKind::summary, .projectUuid = b.project};
    {
        // The inner block ends the first window's life before the second is built, so the second
        // can know the tabs from what was stored and not from a window still open. Draining before
        // the block ends lets pending work finish first.
        Desk desk(computer);
        desk.documents().show(table, true);
        desk.documents().show(summary);
        computer.drain();
    }
    Desk again(computer);
    ASSERT_TRUE(settle([&] { return again.documents().open().size() == 2; }));
    EXPECT_EQ(again.documents().open(), (std::vector<DesktopDocument>{table, summary}));
    // Which tab is the preview is restored as well as the list: the summary was shown without
    // being kept and comes back the same way.
    EXPECT_EQ(again.documents().preview(), summary);
    EXPECT_EQ(again.titles(), (QStringList{"Strata · BH01", "Summary · Bridge"}));
    screenshot(again.top, "tabs_with_preview");
}

// This test takes pictures and asserts nothing about the tabs itself; their behaviour is checked
// in the tests above.
TEST_F(Workspace, TabsWithAPreviewInDark)
{
    Computer computer(server);
    const Bridge b = bridge(computer);
    Desk desk(computer, kit::Brightness::dark);
    screenshot(desk.top, "empty_window_dark");
    desk.documents().show(DesktopDocument{.kind = DocumentKind::table, .locationUuid = b.bh01, .recordType = "strata"}, true);
    desk.documents().show(DesktopDocument{.kind = DocumentKind::summary, .projectUuid = b.project});
    computer.drain();
    screenshot(desk.top, "tabs_with_preview_dark");
}

TEST_F(Workspace, ClosingTheWindowGivesTheClaimsBack)
{
    Computer computer(server);
    const Bridge b = bridge(computer);
    Desk desk(computer);
    // The workspace gives the claim keeper its own idle time when it is built, so the two values
    // must agree once a window exists.
    EXPECT_EQ(computer.services->claims().idleRelease, DesktopWorkspace::idleRelease);
    // An edit of the hole takes its claim on the server.
    awaitTask(computer.repo().saveRecord({{"top_depth", 0}, {"bottom_depth", 1.2}, {"description", "Clay"}}, b.bh01,
        "strata"));
    ASSERT_TRUE(settle([&] { return computer.services->claims().editing(b.bh01); }));
    // Counts the claims stored in this computer's database. The query runs through the database's
    // call and is awaited, so each use reads the present state, and the count comes back as a
    // variant holding a long long.
    const auto claimed = [&] {
        return awaitTask(computer.services->database().call([](kit::Connection& c) {
            return c.queryValue("SELECT COUNT(*) FROM claims")->variant();
        }));
    };
    ASSERT_TRUE(settle([&] { return std::get<long long>(claimed()) == 1; }));

    desk.top.close();
    // Closing is not finished when close() returns, because the claims are given back first. The
    // test therefore waits for closedDown, with a limit of 10 seconds, before it looks at the
    // window and the claims.
    ASSERT_TRUE(settle([&] { return desk.workspace->closedDown(); }, 10000));
    EXPECT_FALSE(desk.top.isVisible());
    EXPECT_EQ(std::get<long long>(claimed()), 0);
    // The server holds no claim of this device: another device gets the hole's claim.
    Computer second(server, "Site tablet");
    second.sync();
    const auto row = second.location(b.bh01);
    ASSERT_TRUE(row);
    awaitTask(second.services->claims().take(row->location));
    // The row read earlier is a copy from before the claim was taken, so the location is read
    // again to see who holds it now.
    const auto taken = second.location(b.bh01);
    ASSERT_TRUE(taken && taken->claim);
    EXPECT_EQ(taken->claim->deviceUuid, second.deviceUuid);
}

TEST_F(Workspace, ActiveGridAndTheProjectTablesHole)
{
    Computer computer(server);
    const Bridge b = bridge(computer);
    // The record is saved before the window is built, so the project's table has a stored row of
    // BH01 to show.
    awaitTask(computer.repo().saveRecord({{"top_depth", 0}, {"bottom_depth", 1}, {"description", "Fill"}}, b.bh01, "strata"));
    Desk desk(computer);
    EXPECT_FALSE(desk.workspace->activeGrid());
    const DesktopDocument table{.kind = DocumentKind::projectTable, .recordType = "strata", .projectUuid = b.project};
    desk.documents().show(table, true);
    // The project's table names strata in its document, yet the workspace reports no active record
    // type for it. The hole's own table below, with the same type, does report strata.
    EXPECT_EQ(desk.workspace->activeRecordType(), std::nullopt);
    GridController* grid = desk.workspace->activeGrid();
    ASSERT_TRUE(grid);
    // Waits for a first row with a uuid, that is, one backed by a stored record, because the hole
    // is found from the row in focus.
    ASSERT_TRUE(settle([&] { return grid->rows().size() >= 1 && grid->rows()[0].uuid; }));
    grid->focus = CellPosition{0, 0};
    EXPECT_EQ(desk.workspace->projectTableHole(), b.bh01);
    desk.documents().show(DesktopDocument{.kind = DocumentKind::table, .locationUuid = b.bh01, .recordType = "strata"}, true);
    EXPECT_EQ(desk.workspace->activeRecordType(), "strata");
    EXPECT_EQ(desk.workspace->projectTableHole(), std::nullopt);
    // Both tables show strata, but each document has a grid of its own, so changing tabs changes
    // the active grid.
    EXPECT_NE(desk.workspace->activeGrid(), grid);
}

TEST_F(Workspace, ClosingWaitsNoLongerThanItsBoundForAServerThatDoesNotAnswer)
{
    Computer computer(server);
    const Bridge b = bridge(computer);
    Desk desk(computer);
    awaitTask(computer.repo().saveRecord({{"top_depth", 0}, {"bottom_depth", 1.2}, {"description", "Clay"}}, b.bh01,
        "strata"));
    ASSERT_TRUE(settle([&] { return computer.services->claims().editing(b.bh01); }));
    // The server is paused once the hole is being edited, so closing has a claim to give back and
    // gets no answer when it tries.
    server.pause();
    QElapsedTimer closing;
    closing.start();
    desk.top.close();
    ASSERT_TRUE(settle([&] { return desk.workspace->closedDown(); }, 15000));
    // The 15 seconds above merely keep the test from hanging. This is the real check: closing may
    // take the workspace's own bound plus 1500 ms of slack for a slow machine.
    EXPECT_LT(closing.elapsed(), DesktopWorkspace::closingWait.count() + 1500);
    EXPECT_FALSE(desk.top.isVisible());
    // The claim is left to expire on the server.
    EXPECT_FALSE(computer.services->claims().releaseAfterSync().isEmpty());
    server.resume();
}

TEST_F(Workspace, TheUpdaterAsksTheServersFeedAndARequiredUpdateOpensItself)
{
    // A required build newer than this one, published on the local server.
    QTemporaryDir files;
    QFile build(files.filePath(QStringLiteral("drelk-999.0.0.AppImage")));
    ASSERT_TRUE(build.open(QIODevice::WriteOnly));
    build.write("a build");
    build.close();
    // QProcess::execute blocks until the program ends and returns its exit code, so 0 means the
    // build is published before the computer and the window below exist and can ask the feed.
    ASSERT_EQ(QProcess::execute(testing_support::LocalServer::binary(),
                  {"publish-update", "--data", server.dataFolder(), "--platform", "linux", "--channel", "stable",
                      "--version", "999.0.0", "--file", build.fileName(), "--required"}),
        0);
    Computer computer(server);
    Desk desk(computer);
    auto* indicator = desk.workspace->statusBar()->findChild<UpdateIndicator*>();
    ASSERT_NE(indicator, nullptr);
    ASSERT_TRUE(settle([&] { return indicator->text() == QStringLiteral("Update 999.0.0 available"); }));
    EXPECT_TRUE(indicator->isVisible());
    const auto dialogs = [&] { return desk.top.findChildren<kit::OfficeDialog*>(); };
    // Nothing is clicked between building the window and this wait, so the dialog has opened by
    // itself.
    ASSERT_TRUE(settle([&] { return dialogs().size() == 1; }));
    EXPECT_TRUE(shows(dialogs()[0], QStringLiteral("Borehole Logging 999.0.0")));
    screenshot(desk.top, "required_update");
}

TEST_F(Workspace, TextMacrosAndUpdatesFromTheirCommands)
{
    Computer computer(server);
    Desk desk(computer);
    // No release on the feed: the backstage's Updates says the version and checks again.
    desk.workspace->officeWindow()->openBackstage();
    QAbstractButton* updates = nullptr;
    QAbstractButton* options = nullptr;
    // The lookup is repeated on each pass and assigns the pointer as it goes, since the
    // backstage's buttons may not exist yet straight after it is opened. The tile below must also
    // be visible before it can be clicked.
    ASSERT_TRUE(settle([&] { return (options = desk.workspace->findChild<QAbstractButton*>("rail:Options")); }));
    QTest::mouseClick(options, Qt::LeftButton);
    ASSERT_TRUE(settle([&] {
        updates = desk.workspace->findChild<QAbstractButton*>(QStringLiteral("tile:app.updates"));
        return updates && updates->isVisible();
    }));
    EXPECT_TRUE(updates->isEnabled());
    EXPECT_TRUE(shows(updates, QStringLiteral("Borehole Logging ") + programVersion()
                                   + QStringLiteral(": check for a newer version")));
    QTest::mouseClick(updates, Qt::LeftButton);
    ASSERT_TRUE(settle([&] {
        const auto dialogs = desk.top.findChildren<kit::OfficeDialog*>();
        return !dialogs.isEmpty() && shows(dialogs.first(), QStringLiteral("Borehole Logging ") + programVersion()
                                                                + QStringLiteral(" is the newest version."));
    }));
    QTest::mouseClick(button(&desk.top, QStringLiteral("Close")), Qt::LeftButton);
    // The dialog must be gone before the macros are opened; otherwise the later wait for any
    // dialog would be met by this old one.
    ASSERT_TRUE(settle([&] { return desk.top.findChildren<kit::OfficeDialog*>().isEmpty(); }));
    desk.workspace->officeWindow()->closeBackstage();

    kit::RibbonButton* macros = nullptr;
    // Buttons are matched by command id, and hidden ones are passed over because a click has to
    // land on one the user could see.
    for (auto* button : desk.workspace->findChildren<kit::RibbonButton*>())
        if (button->isVisible() && button->command().id == QStringLiteral("edit.macros"))
            macros = button;
    ASSERT_NE(macros, nullptr);
    QTest::mouseClick(macros, Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return !desk.top.findChildren<kit::OfficeDialog*>().isEmpty(); }));
    EXPECT_TRUE(shows(desk.top.findChildren<kit::OfficeDialog*>().first(), QStringLiteral("Text macros")));
}
