// The workspace's project actions and the closing of documents, driven with the mouse
// against the local server: a new investigation's proposed title and an emptied one, an
// archive refused for an unsent change with its sync offered, an archive closing the
// project's documents but its charts, the Info page, and closing tables and a visual log
// over rows that break a rule. Screenshots of the Info page, light and dark.
#include "app/desktop/documents_controller.h"
#include "app/desktop/workspace/close_document.h"
#include "app/desktop/grid_documents.h"
#include "app/desktop/workspace/project_info.h"
#include "app/grid/open/grid_handles.h"
#include "app/sync/claim_keeper.h"
#include "core/src/db/document_codec.h"
#include "core/src/office/office_backstage.h"
#include "core/src/office/office_window.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"

#include "core/src/ui/detached_task.h"

#include <QLineEdit>

using namespace drelk;
using namespace workspace_test;

namespace {

// Actions that ask a question are started detached or through the workspace's context, so the test
// stays free to press the dialog's buttons. Their results are then read from the open documents,
// the grids or the database.
class Actions : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    Computer computer{server};

    // Waits until the workspace lists the project. The reference points into the workspace's own
    // list, so a test that needs the project across later waits should copy it. If the wait fails,
    // the expectation is recorded and the first project returned, which needs a list that is not
    // empty.
    const ProjectOnDevice& projectOf(Desk& desk, const QString& uuid)
    {
        EXPECT_TRUE(settle([&] {
            return std::any_of(desk.workspace->projects().begin(), desk.workspace->projects().end(),
                [&](const ProjectOnDevice& p) { return p.uuid() == uuid; });
        }));
        for (const ProjectOnDevice& project : desk.workspace->projects())
            if (project.uuid() == uuid)
                return project;
        return desk.workspace->projects().front();
    }
    QStringList logTitles(const QString& project)
    {
        // Reads the database itself, not the window's list. Ordering by rowid puts the
        // investigation created last at the end, which is why the tests look at back().
        return awaitTask(computer.services->database().call([project](kit::Connection& c) {
            QStringList out;
            c.query("SELECT json_extract(data, '$.title') AS title FROM investigations WHERE project_uuid = ? ORDER BY "
                    "rowid",
                {project}, [&](const kit::SqlRow& row) { out << row.text("title"); });
            return out;
        }));
    }
    // A grid of the document, ready, with one new row whose bottom lies above its top.
    GridController& brokenRow(Desk& desk, const DesktopDocument& table, double top = 2)
    {
        // The handle must be ready before a draft is started. With top 2 the bottom is 1, so the
        // row breaks the rule and stays an unsaved draft.
        GridHandle& handle = *gridOf(desk.workspace->grids(), table);
        awaitTask(handle.ready());
        handle.controller().startDraft({{"top_depth", top}, {"bottom_depth", top - 1}, {"description", "Clay"}});
        return handle.controller();
    }
};

} // namespace

TEST_F(Actions, NewInvestigationProposesTheNextStage)
{
    const auto made = computer.project({{"name", "Bridge"}});
    awaitTask(computer.repo().createLog(made.project, {{"title", "Stage 2"}}));
    Desk desk(computer);
    const ProjectOnDevice project = projectOf(desk, made.project);
    // One investigation came with the project and "Stage 2" was added, so the title proposed next
    // is "Stage 3".
    ASSERT_EQ(project.investigations.size(), 2u);
    // newLog waits for the dialog's answer. Awaiting it here would block before the test could
    // give that answer.
    kit::runDetached(desk.workspace->newLog(project), "test");
    ASSERT_TRUE(settle([&] { return shows(&desk.top, "New investigation in Bridge"); }));
    auto* field = desk.top.findChild<QLineEdit*>("investigation-title");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "Stage 3");
    // The dialog must put the cursor in the title by itself. On failure the message names the
    // widget that has focus instead.
    EXPECT_TRUE(settle([&] { return field->hasFocus(); }, 1000)) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    // Spaces alone count as no title, and the new investigation then takes the project's name,
    // "Bridge".
    QTest::keyClicks(field, "   ");
    ASSERT_TRUE(click(&desk.top, "Create investigation"));
    ASSERT_TRUE(settle([&] { return logTitles(made.project).size() == 3; }));
    EXPECT_EQ(logTitles(made.project).back(), "Bridge");

    // Cancel creates nothing.
    kit::runDetached(desk.workspace->newLog(projectOf(desk, made.project)), "test");
    ASSERT_TRUE(click(&desk.top, "Cancel"));
    // Lets outstanding work finish first. Otherwise a row created late could be missed and the
    // count of 3 would prove nothing.
    computer.drain();
    EXPECT_EQ(logTitles(made.project).size(), 3);
}

TEST_F(Actions, ArchiveRefusedWhileAChangeIsUnsent)
{
    const Bridge b = bridge(computer);
    Desk desk(computer);
    const DesktopDocument siteMap{.kind = DocumentKind::siteMap, .projectUuid = b.project};
    // Kept open as a witness: an archive that went ahead would close it.
    desk.documents().show(siteMap, true);
    // One change of the hole that has not reached the server.
    awaitTask(computer.repo().saveRecord({{"top_depth", 0}, {"bottom_depth", 1}, {"description", "Fill"}}, b.bh01, "strata"));
    kit::runDetached(desk.workspace->archiveProject(projectOf(desk, b.project)), "test");
    ASSERT_TRUE(click(&desk.top, "Archive"));
    ASSERT_TRUE(settle([&] { return shows(&desk.top, "Not archived yet"); }));
    EXPECT_TRUE(shows(&desk.top,
        "1 change under this project have not reached the server yet. Sync first, then archive it."));
    // Remembered before the click, so that the wait can tell the sync asked for here from an
    // earlier one.
    const auto runs = computer.services->sync().lastSyncedAt();
    ASSERT_TRUE(click(&desk.top, "Sync now"));
    // Both conditions are needed: a new time shows that a sync has taken place, and syncing()
    // being false that none is still running.
    ASSERT_TRUE(settle([&] {
        return computer.services->sync().lastSyncedAt() != runs && !computer.services->sync().syncing();
    }, 10000));
    EXPECT_FALSE(shows(&desk.top, "Not archived yet"));
    // Syncing does not close the project's documents, so the site map is still there afterwards.
    EXPECT_EQ(desk.documents().open(), std::vector<DesktopDocument>{siteMap});
}

TEST_F(Actions, ArchiveClosesTheProjectsDocumentsButItsCharts)
{
    const Bridge b = bridge(computer);
    Desk desk(computer);
    const DesktopDocument siteMap{.kind = DocumentKind::siteMap, .projectUuid = b.project};
    const DesktopDocument holes{.kind = DocumentKind::holes, .projectUuid = b.project};
    const DesktopDocument section{.kind = DocumentKind::section, .recordType = "S1", .projectUuid = b.project};
    // This document names only its hole and no project, yet it must close along with the project.
    const DesktopDocument table{.kind = DocumentKind::table, .locationUuid = b.bh01, .recordType = "strata"};
    const DesktopDocument charts{.kind = DocumentKind::charts, .projectUuid = b.project};
    for (const DesktopDocument& document : {siteMap, holes, section, table, charts})
        desk.documents().show(document, true);
    // The hole is the table's only link to the project, so the workspace has to know it before the
    // archive starts.
    ASSERT_TRUE(settle([&] { return desk.workspace->holes().contains(b.bh01); }));
    // Opens the table's grid. Without it the last check, that no grid is left for the table, would
    // pass for nothing.
    gridOf(desk.workspace->grids(), table);
    kit::runDetached(desk.workspace->archiveProject(projectOf(desk, b.project)), "test");
    ASSERT_TRUE(click(&desk.top, "Archive"));
    // Five documents were opened and four of them go, leaving the charts.
    ASSERT_TRUE(settle([&] { return desk.documents().open().size() == 1; }));
    EXPECT_EQ(desk.documents().open(), std::vector<DesktopDocument>{charts});
    EXPECT_FALSE(desk.workspace->grids().existing(table.id()));
}

TEST_F(Actions, InfoPage)
{
    const Bridge b = bridge(computer);
    const auto local = computer.project({{"name", "Quarry"}});
    // Written straight into the stored JSON before any window exists, so each desk reads it on
    // loading. It is not recorded as a change to send: the page still says "Synced".
    awaitTask(computer.services->database().call([uuid = b.project](kit::Connection& c) {
        c.execute("UPDATE projects SET data = json_set(data, '$.job_number', 'J-204') WHERE uuid = ?", {uuid});
    }));
    // Lists the label texts in the order they are found: the project's name, then each caption
    // followed by its value.
    const auto facts = [](QWidget* info) {
        QStringList out;
        for (const QLabel* label : info->findChildren<QLabel*>())
            out << label->text();
        return out;
    };
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Desk desk(computer, brightness);
        ASSERT_TRUE(settle([&] { return desk.workspace->projects().size() == 2 && desk.workspace->holes().size() == 1; }));
        // With no project the page is only the prompt. The widget has no parent, so the test owns
        // it.
        const std::unique_ptr<QWidget> none(projectInfo(nullptr, desk.workspace->holes()));
        EXPECT_EQ(facts(none.get()), QStringList{"Pick a project in the tree to see it here."});
        // The third argument picks the project without opening a document, and activeProject()
        // follows it.
        desk.documents().choose(std::nullopt, std::nullopt, local.project);
        const std::unique_ptr<QWidget> quarry(projectInfo(desk.workspace->activeProject(), desk.workspace->holes()));
        // A missing number shows as a dash, while a missing job number leaves out its whole row.
        // "Quarry" was made on this device only, hence its status.
        EXPECT_EQ(facts(quarry.get()), (QStringList{"Quarry", "Number", "—", "Investigations", "1", "Holes", "0", "Status",
                                          "Not yet on the server"}));
        desk.documents().choose(std::nullopt, std::nullopt, b.project);
        // This time the page is reached through the backstage, which shows the same facts for the
        // active project.
        desk.workspace->officeWindow()->openBackstage();
        ASSERT_TRUE(settle([&] { return desk.top.findChild<QWidget*>("project-info") != nullptr; }));
        EXPECT_EQ(facts(desk.top.findChild<QWidget*>("project-info")),
            (QStringList{"Bridge", "Number", "P-12", "Job number", "J-204", "Investigations", "1", "Holes", "1",
                "Status", "Synced"}));
        screenshot(desk.top, brightness == kit::Brightness::light ? QStringLiteral("info_page") : QStringLiteral("info_page_dark"));
        desk.workspace->officeWindow()->closeBackstage();
    }
}

TEST_F(Actions, ClosingATableOverARowThatBreaksARule)
{
    const Bridge b = bridge(computer);
    Desk desk(computer);
    const DesktopDocument table{.kind = DocumentKind::table, .locationUuid = b.bh01, .recordType = "strata"};
    desk.documents().show(table);
    ASSERT_TRUE(desk.documents().isPreview(table));
    brokenRow(desk, table);
    // Closing through the context returns before the question is answered, so the test can go on
    // to answer it.
    desk.workspace->context().closeDocument(table);
    ASSERT_TRUE(settle([&] { return shows(&desk.top, "1 row is not saved"); }));
    ASSERT_TRUE(click(&desk.top, "Keep the table open"));
    ASSERT_TRUE(settle([&] { return !shows(&desk.top, "1 row is not saved"); }));
    EXPECT_EQ(desk.documents().open(), std::vector<DesktopDocument>{table});
    // Keeping the table open also makes its tab a kept one, and its grid stays with the draft in
    // it.
    EXPECT_FALSE(desk.documents().isPreview(table));
    EXPECT_TRUE(desk.workspace->grids().existing(table.id()));

    // The draft is still there, so the question comes again. Discarding closes the tab and lets
    // the grid go too.
    desk.workspace->context().closeDocument(table);
    ASSERT_TRUE(click(&desk.top, "Close and discard"));
    ASSERT_TRUE(settle([&] { return desk.documents().open().empty(); }));
    EXPECT_FALSE(desk.workspace->grids().existing(table.id()));

    // A document without a grid closes at once.
    const DesktopDocument siteMap{.kind = DocumentKind::siteMap, .projectUuid = b.project};
    desk.documents().show(siteMap, true);
    // Awaited directly, which works only because no question is asked: nobody would be there to
    // answer it.
    awaitTask(desk.workspace->closeDocument(siteMap));
    EXPECT_TRUE(desk.documents().open().empty());
}

TEST_F(Actions, ClosingAVisualLogOverDraftsOfTwoTables)
{
    const Bridge b = bridge(computer);
    // Saved before the window opens, so the grid loads it as a stored row from 0 to 1. Its uuid
    // identifies it later.
    const QString saved = awaitTask(computer.repo().saveRecord(
        {{"top_depth", 0}, {"bottom_depth", 1}, {"description", "Fill"}}, b.bh01, "strata"));
    Desk desk(computer);
    const DesktopDocument strata{.kind = DocumentKind::table, .locationUuid = b.bh01, .recordType = "strata"};
    const DesktopDocument moisture{.kind = DocumentKind::table, .locationUuid = b.bh01, .recordType = "moisture_bands"};
    const DesktopDocument visualLog{.kind = DocumentKind::visualLog, .locationUuid = b.bh01};
    for (const DesktopDocument& document : {strata, moisture, visualLog})
        desk.documents().show(document, true);
    // Top 3 gives bottom 2, the first of the three broken entries.
    GridController& first = brokenRow(desk, strata, 3);
    // The saved stratum edited to break its rule too.
    ASSERT_TRUE(settle([&] { return first.rows().size() >= 2 && first.rows()[0].uuid == saved; }));
    // The bottom goes from 1 to -1, above the top at 0. The text is turned into a number, as the
    // check on working() below shows.
    first.setField(0, "bottom_depth", "-1");
    GridController& second = brokenRow(desk, moisture, 2);
    ASSERT_EQ(first.rows()[0].working().value("bottom_depth", 0.0), -1.0);

    desk.workspace->context().closeDocument(visualLog);
    // The visual log counts the unsaved rows of both tables of its hole: a new and an edited
    // stratum, and a new moisture band, so 3.
    ASSERT_TRUE(settle([&] { return shows(&desk.top, "3 entries are not saved"); }));
    ASSERT_TRUE(click(&desk.top, "Discard drafts"));
    // Only the visual log closes. The two tables stay open with their grids, so the references
    // first and second can still be used below.
    ASSERT_TRUE(settle([&] { return desk.documents().open().size() == 2; }));
    EXPECT_EQ(desk.documents().open(), (std::vector<DesktopDocument>{strata, moisture}));
    // The new rows are gone, the saved one is as stored.
    for (GridController* grid : {&first, &second})
        for (int i = 0; i < grid->rows().size(); ++i)
            EXPECT_FALSE(grid->rows()[i].dirty()) << i;
    // Discarding brings an edited row back to its stored value, here from -1 to 1, and does not
    // remove it as it does a new row.
    EXPECT_EQ(first.rows()[0].working().value("bottom_depth", 0.0), 1.0);
    EXPECT_TRUE(first.heldRows().empty());
}
