// The command table over a real database: the 70 commands in order and the project-type
// filter with its key, the typeable tools, the enabled tests as one table of cases (each
// asked at build and again before its key runs), the computed texts, and the actions with
// their messages and the arguments seen at the registry.
#include "app/desktop/commands/command_table.h"
#include "app/widgets/settings/settings_screen.h"
#include "app/sync/claim_keeper.h"
#include "core/src/ui/large_title_page.h"
#include "core/src/office/command_shortcuts.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_window.h"
#include "core/src/ui/detached_task.h"
#include "app/desktop/workspace/desktop_workspace.h"

#include <QLabel>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <map>

using namespace drelk;

#include "tests/app/desktop/commands/command_desk.h"
using namespace commands_test;

namespace table_cases {

// The exact order is compared, not just the set, so a command that is added, moved or renamed in
// the table needs the same change here, and a new one also changes the counts of 70 and 67 below.
const QStringList allIds = {"row.new", "row.fill", "row.delete", "edit.copy", "edit.paste", "edit.undo", "edit.redo",
    "edit.fill_bases", "edit.upper", "edit.macros", "hole.details", "find", "tree.search", "project.new",
    "project.list", "project.details", "project.borehole", "project.test_pit", "project.holes", "project.map",
    "project.charts", "project.site3d", "project.assign_units", "project.summary", "settings.project_types",
    "settings.log_sheet", "settings.sheet_templates", "settings.material_symbols", "project.quick_section",
    "project.section", "project.fence", "holes.section", "holes.set_rl", "project.log", "project.archive",
    "hole.borehole", "hole.test_pit", "hole.replicate", "hole.fracture_spacing", "hole.survey", "hole.release",
    "holes.columns.quick", "holes.columns.drilling", "holes.columns.alignment", "holes.columns.inclined",
    "holes.columns.all", "sync.now", "sync.review", "log.page", "log.pdf", "transfer.import", "transfer.survey",
    "hole.read-sheets", "hole.new_dcp", "lab.send", "log.sheets", "transfer.excel", "transfer.kml", "transfer.ags",
    "view.tree", "view.log", "view.panel", "log.checks", "log.sheet", "view.ribbon", "view.theme", "app.updates",
    "settings", "account.sign_out", "app.quit"};

QStringList idsOf(const std::vector<kit::OfficeCommand>& commands)
{
    QStringList out;
    for (const auto& command : commands)
        out << command.id;
    return out;
}

// Each test gets its own server and its own instance of this fixture. The server is declared first
// because `ca` is built from its certificate file.
class Commands : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
};

// A project of one investigation with a borehole BH01 and a trial pit TP01.
struct Site {
    QString project, log, bh01, tp01;
};

// The names are used again further down: "Bridge" is the file name expected of an AGS export, and
// the number and title appear as "A2 · Stage 1" on a button.
Site site(Computer& computer, Json projectFields = {{"name", "Bridge"}})
{
    const auto made = computer.project(projectFields, {{"title", "Stage 1"}, {"number", "A2"}});
    Site out{made.project, made.log, computer.hole(made.log, "BH01"), {}};
    // The pit is created through the repository because its location type has to be given.
    out.tp01 = awaitTask(computer.repo().createLocation(made.log, {{"identifier", "TP01"}, {"location_type", "trial_pit"}}));
    return out;
}

// Writes to the database directly, past the repository, to bring about states such as a lock. The
// desk's copies do not follow by themselves; load() has to come after it.
void exec(Computer& computer, const QString& sql)
{
    awaitTask(computer.services->database().call([sql](kit::Connection& c) { c.execute(sql.toStdString()); }));
}

} // namespace table_cases

using namespace table_cases;

// The type that filters the commands is read from log_options of the project.
TEST_F(Commands, OrderFilterByProjectTypeAndTypeableTools)
{
    Computer computer(server);
    const Site s = site(computer, {{"name", "Spill"}, {"log_options", {{"project_type", "contamination"}}}});
    CommandDesk desk(computer);
    desk.load();
    EXPECT_EQ(idsOf(desk.table.allCommands()), allIds);
    // No document is open yet, so there is no active project and commands() leaves nothing out.
    EXPECT_EQ(desk.table.commands().size(), 70u);

    // Opening a hole of this project makes the project active, and with it the filter.
    desk.parts.documents.show(DesktopDocument{.kind = DocumentKind::details, .locationUuid = s.bh01}, true);
    ASSERT_NE(desk.workspace.activeProject(), nullptr);
    const QStringList shown = idsOf(desk.table.commands());
    // 70 less the three that a contamination project does not show.
    EXPECT_EQ(shown.size(), 67);
    for (const char* hidden : {"hole.fracture_spacing", "hole.survey", "holes.columns.inclined"})
        EXPECT_FALSE(shown.contains(hidden)) << hidden;

    // Ctrl+Alt+F, pressed as a real key, reaches no command.
    desk.fake(QStringLiteral("fractureSpacing"), QStringLiteral("1"));
    // The bindings are made from the filtered list, so the key of a hidden command is bound to
    // nothing.
    kit::CommandShortcuts keys(&desk.parts.window, kit::commandBindings(desk.table.commands()));
    desk.parts.window.activateWindow();
    desk.parts.window.setFocus();
    QTest::keyClick(&desk.parts.window, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_TRUE(desk.calls.empty());

    const auto tools = desk.table.typeableTools();
    QStringList toolIds;
    for (const auto& tool : tools)
        toolIds << tool.id;
    // The tools are not filtered by project type: hole.fracture_spacing and hole.survey are listed
    // although the contamination project is still active.
    EXPECT_EQ(toolIds,
        QStringList({"holes.section", "holes.set_rl", "hole.borehole", "hole.test_pit", "hole.replicate",
            "hole.fracture_spacing", "hole.survey", "hole.release", "holes.columns.quick", "holes.columns.drilling",
            "holes.columns.alignment", "holes.columns.inclined", "holes.columns.all", "log.page", "log.pdf",
            "lab.send", "log.sheets", "transfer.excel", "transfer.kml", "transfer.ags", "log.checks", "log.sheet"}));
    EXPECT_EQ(tools.front().label, "Section through selected");
}

// The cases share one desk and one database and run from top to bottom, each starting from what
// the earlier ones left. The claim on BH01, for example, stays in place and is what the later "new
// row" case relies on, so a case cannot be moved without checking its neighbours.
TEST_F(Commands, EnabledTests)
{
    Computer computer(server);
    const Site s = site(computer);
    for (int i = 3; i <= 4; ++i)
        computer.hole(s.log, QStringLiteral("BH0%1").arg(i));
    // The sync gives the holes their server ids. Sending to the lab needs one, and the claim
    // inserted below is tied to the hole by it.
    computer.sync();
    CommandDesk desk(computer);
    desk.load();
    const DesktopDocument holesDoc{.kind = DocumentKind::holes, .projectUuid = s.project};
    const DesktopDocument bh01Table{.kind = DocumentKind::table, .locationUuid = s.bh01, .recordType = "strata"};
    const DesktopDocument tp01Details{.kind = DocumentKind::details, .locationUuid = s.tp01};
    // The first move sets the cell the selection starts from, and the second extends it. A `last`
    // of 0 therefore selects one hole and 1 selects two.
    const auto selectRows = [&](int last) {
        GridController& grid = desk.open(holesDoc);
        awaitTask(grid.moveTo(0, 0));
        awaitTask(grid.moveTo(last, 0, true));
    };
    const auto reload = [&] { desk.load(); };
    // `arrange` brings the desk into the state to be judged; `enabled` is the answer expected of
    // the command `id` in that state.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* id;
        bool enabled;
    };
    // A section needs two holes, so the first pair of cases stands on either side of that limit.
    // The column and RL commands are tried on the holes table and again on a hole's own table,
    // which has a grid but is the wrong one.
    const std::vector<Case> cases = {
        {"one hole selected", [&] { selectRows(0); }, "holes.section", false},
        {"two holes selected", [&] { selectRows(1); }, "holes.section", true},
        {"columns on the holes table", [&] { desk.open(holesDoc); }, "holes.columns.quick", true},
        {"all columns on the holes table", [&] { desk.open(holesDoc); }, "holes.columns.all", true},
        {"set RL on the holes table", [&] { desk.open(holesDoc); }, "holes.set_rl", true},
        {"columns off the holes table", [&] { desk.open(bh01Table); }, "holes.columns.drilling", false},
        {"set RL off the holes table", [&] { desk.open(bh01Table); }, "holes.set_rl", false},
        {"alignment columns off the holes table", [&] { desk.open(bh01Table); }, "holes.columns.alignment", false},
        {"inclined columns off the holes table", [&] { desk.open(bh01Table); }, "holes.columns.inclined", false},
        {"survey of a borehole", [&] { desk.open(bh01Table); }, "hole.survey", true},
        {"survey of a trial pit", [&] { desk.parts.documents.show(tp01Details, true); }, "hole.survey", false},
        {"survey of a locked hole",
            [&] {
                exec(computer, "UPDATE locations SET data = json_set(data, '$.is_locked', json('true')) WHERE uuid = '"
                        + s.bh01 + "'");
                // The enabled test reads the hole from the desk's copy, which still shows it
                // unlocked until this.
                reload();
                desk.open(bh01Table);
            },
            "hole.survey", false},
        {"survey of a hole held elsewhere",
            [&] {
                // The lock of the case before is taken off first, so that the claim alone explains
                // the answer.
                exec(computer, "UPDATE locations SET data = json_set(data, '$.is_locked', json('false')) WHERE uuid = '"
                        + s.bh01 + "'");
                // The claim names a device other than this computer, and its location_id is copied
                // from the hole's server_id.
                exec(computer, "INSERT INTO claims (uuid, location_id, device_uuid, device_name) SELECT 'c1', "
                               "server_id, 'other', 'Rig tablet' FROM locations WHERE uuid = '" + s.bh01 + "'");
                reload();
                desk.open(bh01Table);
            },
            "hole.survey", false},
        {"lab for a hole on the server", [&] { desk.parts.documents.show(tp01Details, true); }, "lab.send", true},
        {"lab for a hole not on the server",
            [&] {
                // Made after the sync above, so this hole has not been given a server id.
                const QString h = computer.hole(s.log, "BH09");
                reload();
                desk.parts.documents.show(DesktopDocument{.kind = DocumentKind::details, .locationUuid = h}, true);
            },
            "lab.send", false},
        {"sync when idle", [] {}, "sync.now", true},
        {"sync during a run", [&] { kit::runDetached(computer.services->sync().sync(), "test sync"); }, "sync.now",
            false},
        {"updates without an updater", [&] { desk.updater = false; }, "app.updates", false},
        {"updates with an updater", [&] { desk.updater = true; }, "app.updates", true},
        {"log PDF with no hole", [&] { desk.parts.documents.show(DesktopDocument{.kind = DocumentKind::projects}); },
            "log.pdf", false},
        {"log PDF on a hole's table", [&] { desk.open(bh01Table); }, "log.pdf", true},
        {"new row on a hole held elsewhere", [&] { desk.open(bh01Table); }, "row.new", false},
        {"new borehole in an editable investigation", [&] { desk.parts.documents.show(tp01Details, true); },
            "hole.borehole", true},
        {"new test pit in a final investigation",
            [&] {
                // There is no condition, so each investigation in the database becomes final. The
                // cases that need an editable one have to come before this.
                exec(computer, "UPDATE investigations SET data = json_set(data, '$.status', 'final')");
                reload();
                desk.parts.documents.show(tp01Details, true);
            },
            "hole.test_pit", false},
        {"fill bases with no grid", [&] { desk.parts.documents.show(tp01Details, true); }, "edit.fill_bases", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Fetched after arrange(), because whether a command is enabled is worked out when the
        // table is asked for it.
        const auto command = desk.command(QString::fromLatin1(c.id));
        ASSERT_TRUE(command);
        EXPECT_EQ(command->isEnabled(), c.enabled);
        // Asked again when run: the state has not changed, so the answer is the same.
        EXPECT_EQ(command->enabled(), c.enabled);
        (void)settle([&] { return !computer.services->sync().syncing(); }, 10000);
    }
}

// Covers the keys that depend on state and the texts that are worked out from it. The commands are
// built again on each request, so the same id can give another tooltip later in the test.
TEST_F(Commands, KeysAndComputedTexts)
{
    Computer computer(server, QStringLiteral("Rig laptop"), QString());
    const Site s = site(computer);
    CommandDesk desk(computer);
    desk.load();
    // Held by a pointer so that the bindings can be replaced once a document is open.
    auto keys = std::make_unique<kit::CommandShortcuts>(&desk.parts.window, kit::commandBindings(desk.table.commands()));
    desk.parts.window.activateWindow();
    desk.parts.window.setFocus();

    // Ctrl+P with no active hole does nothing; on a hole's table it exports once.
    desk.fake(QStringLiteral("holeLogPdf"));
    // The target is registered before the key is pressed, so a command that ran by mistake would
    // show up in `calls`.
    QTest::keyClick(&desk.parts.window, Qt::Key_P, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(desk.calls.empty());
    desk.open(DesktopDocument{.kind = DocumentKind::table, .locationUuid = s.bh01, .recordType = "strata"});
    // The new bindings take up the commands as they are with the table open. The old set is
    // destroyed by the assignment, before the key press, so there is one set left to answer it.
    keys = std::make_unique<kit::CommandShortcuts>(&desk.parts.window, kit::commandBindings(desk.table.commands()));
    QTest::keyClick(&desk.parts.window, Qt::Key_P, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(desk.calls.size(), 1u);
    // The hole is passed on with the call, taken from the document in front.
    EXPECT_EQ(desk.calls[0].call.hole->location.uuid, s.bh01);

    // F5 and Ctrl+R each start a sync.
    int runs = 0;
    // The engine can signal a change several times within one run, so just the step from idle to
    // syncing is counted: syncing, syncing, idle, syncing makes two runs.
    bool wasSyncing = false;
    QObject::connect(&computer.services->sync(), &kit::SyncEngine::changed, &desk.parts.window, [&] {
        if (computer.services->sync().syncing() && !wasSyncing)
            ++runs;
        wasSyncing = computer.services->sync().syncing();
    });
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_F5, Qt::KeyboardModifiers()},
             std::pair{Qt::Key_R, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        // sync.now is disabled during a run, so a key pressed before the last one has ended would
        // do nothing.
        ASSERT_TRUE(settle([&] { return !computer.services->sync().syncing(); }, 10000));
        const int before = runs;
        QTest::keyClick(&desk.parts.window, key, modifiers);
        // Waits for the end of the run as well as its start, and a second run from the same key
        // would break the count.
        EXPECT_TRUE(settle([&] { return runs == before + 1 && !computer.services->sync().syncing(); }, 10000));
    }

    // Without a version the tooltip is the plain sentence; once the desk has one, the next request
    // puts it in the text.
    EXPECT_EQ(desk.command("app.updates")->tooltip, "Check for a newer version");
    desk.version = "3.1.0";
    EXPECT_EQ(desk.command("app.updates")->tooltip, "Borehole Logging 3.1.0: check for a newer version");
    EXPECT_EQ(desk.command("account.sign_out")->tooltip, "Sign out of this account on this device");
    EXPECT_EQ(desk.command("view.theme")->label, "Theme: system");

    // A second computer signed in with the fixture's defaults has an email to show, so its tooltip
    // names the account where the first says "this account".
    Computer signedIn(server);
    CommandDesk withEmail(signedIn);
    EXPECT_EQ(withEmail.command("account.sign_out")->tooltip, "Sign out of ann@example.com on this device");
}

// One desk runs through several actions in turn. The bar's text and the number of recorded calls
// carry over from step to step, so the later counts include the earlier calls.
TEST_F(Commands, ActionsAndTheirMessages)
{
    Computer computer(server);
    const Site s = site(computer);
    // Both rows have a base, 1.0 and 3.0, which leaves the fill command nothing to do.
    for (const Json& row : {Json{{"top_depth", 0.0}, {"bottom_depth", 1.0}}, Json{{"top_depth", 1.0}, {"bottom_depth", 3.0}}})
        awaitTask(computer.repo().saveRecord(row, s.bh01, "strata"));
    computer.sync();
    CommandDesk desk(computer);
    desk.load();

    // Fill bases with every base filled.
    desk.open(DesktopDocument{.kind = DocumentKind::table, .locationUuid = s.bh01, .recordType = "strata"});
    ASSERT_TRUE(desk.enabled("edit.fill_bases"));
    desk.run("edit.fill_bases");
    // The action runs on after run() returns, so its message is waited for.
    ASSERT_TRUE(settle([&] { return !desk.message().isEmpty(); }));
    EXPECT_EQ(desk.message(), "Every row already has a base.");

    // Fracture spacing: the count written.
    desk.fake(QStringLiteral("fractureSpacing"), QStringLiteral("1"));
    // The earlier message is taken away first. Otherwise the wait below would end at once on the
    // old text.
    desk.parts.bars->hideBar();
    desk.run("hole.fracture_spacing");
    ASSERT_TRUE(settle([&] { return !desk.message().isEmpty(); }));
    EXPECT_EQ(desk.message(), "Wrote 1 defect spacing band.");

    // A target not in this build says so.
    desk.parts.bars->hideBar();
    // No target was registered for the macros in this desk, which gives the same state as a build
    // that lacks them.
    desk.run("edit.macros");
    ASSERT_TRUE(settle([&] { return !desk.message().isEmpty(); }));
    EXPECT_EQ(desk.message(), CommandTargets::missingMessage);

    // Three turns of the theme come back to the first.
    const kit::ThemeMode first = computer.preferences.themeMode();
    // Each turn must change the mode, and the third must return to the first. A cycle of two would
    // pass the first check but end on the other mode.
    for (int turn = 0; turn < 3; ++turn) {
        const kit::ThemeMode before = computer.preferences.themeMode();
        desk.run("view.theme");
        ASSERT_TRUE(settle([&] { return computer.preferences.themeMode() != before; }));
    }
    EXPECT_EQ(computer.preferences.themeMode(), first);

    // A cancelled new hole opens nothing.
    desk.fake(QStringLiteral("newHole"));
    // Taken before the command runs, to compare with afterwards.
    const size_t open = desk.parts.documents.open().size();
    desk.run("hole.borehole");
    // Two calls by now: the fracture spacing and this one. The macros had no target and the theme
    // does not go through the registry.
    ASSERT_TRUE(settle([&] { return desk.calls.size() == 2; }));
    // The target gets the hole type and the investigation of the active hole, although the dialog
    // is then cancelled.
    EXPECT_EQ(desk.calls.back().call.locationType, "borehole");
    EXPECT_EQ(desk.calls.back().call.investigation, s.log);
    EXPECT_EQ(desk.parts.documents.open().size(), open);

    // The updates window without an updater: nothing reaches the registry.
    desk.fake(QStringLiteral("updates"));
    // Awaited to its end, so a call made late would have been counted below.
    awaitTask(desk.table.actions().openUpdates(true));
    EXPECT_EQ(desk.calls.size(), 2u);
}

TEST_F(Commands, SendToLabPreselection)
{
    Computer computer(server);
    const Site s = site(computer);
    for (int i = 0; i < 3; ++i)
        awaitTask(computer.repo().saveRecord({{"depth", 1.0 + i}, {"type", "D"}}, s.bh01, "samples"));
    // lab.send needs the hole to be on the server.
    computer.sync();
    CommandDesk desk(computer);
    desk.load();
    desk.fake(QStringLiteral("sendToLab"));
    GridController& grid
        = desk.open(DesktopDocument{.kind = DocumentKind::table, .locationUuid = s.bh01, .recordType = "samples"});
    ASSERT_GE(grid.rows().size(), 3);
    // One row under the cursor is not taken as a choice of samples: the call goes out with an
    // empty list.
    awaitTask(grid.moveTo(0, 0));
    desk.run("lab.send");
    ASSERT_TRUE(settle([&] { return desk.calls.size() == 1; }));
    EXPECT_TRUE(desk.calls[0].call.chosen.isEmpty());
    // Extends the selection from row 0 to row 2, so the three samples are passed on in the order
    // of the grid.
    awaitTask(grid.moveTo(2, 0, true));
    desk.run("lab.send");
    ASSERT_TRUE(settle([&] { return desk.calls.size() == 2; }));
    EXPECT_EQ(desk.calls[1].call.chosen,
        QStringList({*grid.rows()[0].uuid, *grid.rows()[1].uuid, *grid.rows()[2].uuid}));
}

// Two things come together in one message: the number of bases filled and the rows that could not
// be saved.
TEST_F(Commands, FillBasesWithARowStillHeld)
{
    Computer computer(server);
    const Site s = site(computer);
    // The first row has no base and is the one that gets filled; the second has one that is spoilt
    // below.
    for (const Json& row : {Json{{"top_depth", 0.0}}, Json{{"top_depth", 1.0}, {"bottom_depth", 3.0}}})
        awaitTask(computer.repo().saveRecord(row, s.bh01, "strata"));
    CommandDesk desk(computer);
    desk.load();
    GridController& grid
        = desk.open(DesktopDocument{.kind = DocumentKind::table, .locationUuid = s.bh01, .recordType = "strata"});
    // The rows come in from the database, so the search below has to wait until both are there.
    ASSERT_TRUE(settle([&] { return grid.rows().size() >= 2; }));
    // The second row's base made unreadable: it stays held, and with no final depth it
    // takes no base either.
    int second = -1;
    // Found by its top depth and not by position, so the test does not depend on the order of the
    // grid's rows.
    for (int i = 0; i < grid.rows().size(); ++i)
        if (kit::readNumber(grid.rows()[i].working(), "top_depth") == 1.0)
            second = i;
    ASSERT_GE(second, 0);
    // commitRow() takes the row's key, which names the row whatever its index.
    const QString key = grid.rows()[second].key;
    grid.setField(second, "bottom_depth", "x");
    // "x" is not a number, so the commit is refused and the row stays held with its change
    // unsaved.
    EXPECT_FALSE(awaitTask(grid.commitRow(key)));
    ASSERT_FALSE(grid.heldRows().empty());
    desk.run("edit.fill_bases");
    ASSERT_TRUE(settle([&] { return !desk.message().isEmpty(); }));
    EXPECT_EQ(desk.message(), "Filled 1 base. Check the rows marked in red.");
}

TEST_F(Commands, AgsAsksWhichInvestigation)
{
    Computer computer(server);
    const Site s = site(computer);
    // A second investigation makes the question necessary. It has no number, which leads to
    // another file name and button text.
    const QString second = awaitTask(computer.repo().createLog(s.project, {{"title", "Stage 2"}}));
    CommandDesk desk(computer);
    desk.load();
    desk.fake(QStringLiteral("ags"));
    // Only the project is chosen, with no hole and no investigation, so the export cannot tell
    // which of the two is meant.
    desk.parts.documents.choose(std::nullopt, std::nullopt, s.project);
    ASSERT_TRUE(desk.enabled("transfer.ags"));

    // Dismissed: nothing is exported.
    desk.run("transfer.ags");
    ASSERT_TRUE(settle([&] { return shows(&desk.parts.window, "AGS file for which investigation?"); }));
    EXPECT_TRUE(button(&desk.parts.window, "A2 · Stage 1"));
    // Sent to the native window instead of a widget, so that the key finds its way to the question
    // as a real one would.
    QTest::keyClick(desk.parts.window.windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return !shows(&desk.parts.window, "AGS file for which investigation?"); }));
    // Lets the dismissed action run to its end first; checked earlier, the empty list could just
    // mean that it had not got there yet.
    computer.drain();
    EXPECT_TRUE(desk.calls.empty());

    // An investigation without a number: the scope's stem is the file name.
    desk.run("transfer.ags");
    // The button shows the bare title, as there is no number to put before it.
    ASSERT_TRUE(click(&desk.parts.window, "Stage 2"));
    ASSERT_TRUE(settle([&] { return desk.calls.size() == 1; }));
    EXPECT_EQ(desk.calls[0].target, "ags");
    EXPECT_EQ(desk.calls[0].call.investigation, second);
    // The project's name from site(), not the title of the chosen investigation.
    EXPECT_EQ(desk.calls[0].call.name, "Bridge");
    shot(desk.parts.window, "ags_after_choosing");
}

// An action waits for an answer while its window may be closed. On waking it has to notice this
// and stop: no target called, no document opened, no sync asked for.
TEST_F(Commands, ActionsEndSilentlyWhenTheWindowIsGone)
{
    Computer computer(server);
    const Site s = site(computer);
    awaitTask(computer.repo().createLog(s.project, {{"title", "Stage 2"}}));
    computer.sync();
    CommandDesk desk(computer);
    desk.load();
    // Connected after the sync above, so that run is not counted. It counts each signal during a
    // run and not the runs themselves, which is enough where zero is expected.
    int runs = 0;
    QObject::connect(&computer.services->sync(), &kit::SyncEngine::changed, &desk.parts.window, [&] {
        if (computer.services->sync().syncing())
            ++runs;
    });
    const size_t open = desk.parts.documents.open().size();

    // The window closes while the AGS question is open.
    desk.fake(QStringLiteral("ags"));
    desk.parts.documents.choose(std::nullopt, std::nullopt, s.project);
    // A window of its own, so that it can be deleted while the desk's window and documents live
    // on. Commands take the window from the workspace, which is why it is swapped there.
    auto* window = new QWidget;
    window->resize(600, 400);
    window->show();
    desk.workspace.window = window;
    desk.run("transfer.ags");
    ASSERT_TRUE(settle([&] { return shows(window, "AGS file for which investigation?"); }));
    // Deleted while the action is still waiting for the answer; drain() then gives the action the
    // chance to go on.
    delete window;
    computer.drain();
    EXPECT_TRUE(desk.calls.empty());

    // The new hole dialog answers after its window closed: nothing opens, no sync.
    desk.parts.documents.choose(std::nullopt, s.log, s.project);
    window = new QWidget;
    window->show();
    desk.workspace.window = window;
    // The target closes the window itself and then answers with a hole, as if the user had
    // finished the dialog in a window that is gone. The exchange sets the pointer to null, which
    // the wait below looks for.
    desk.targets.add(QStringLiteral("newHole"),
        [&window](QWidget*, CommandWorkspace&, TargetCall) -> QCoro::Task<std::optional<QString>> {
            delete std::exchange(window, nullptr);
            co_return QStringLiteral("new-hole");
        });
    desk.run("hole.borehole");
    EXPECT_TRUE(settle([&] { return window == nullptr; }));
    // A cancelled one, in the window still shown, neither.
    desk.workspace.window = &desk.parts.window;
    // Registered under the same name again, and from here on this one is called. The target before
    // it recorded nothing, so the first entry in `calls` is the cancelled one.
    desk.fake(QStringLiteral("newHole"));
    desk.run("hole.borehole");
    ASSERT_TRUE(settle([&] { return desk.calls.size() == 1; }));
    computer.drain();
    EXPECT_EQ(desk.parts.documents.open().size(), open);
    // A sync that is scheduled but has not begun would not show in `runs`, so both are checked.
    EXPECT_FALSE(computer.services->sync().scheduled()) << "a sync was scheduled";
    EXPECT_EQ(runs, 0) << "a sync ran";
}

// A shortcut can reach a command by two ways, the bindings on the window and the office window's
// own hook. For each key exactly one of them may act, whether or not a widget has the focus.
TEST_F(Commands, EveryBoundShortcutRunsItsCommandOnce)
{
    Computer computer(server);
    site(computer);
    CommandDesk desk(computer);
    desk.load();
    std::map<QString, int> runs;
    bool allowed = true;
    // A copy of the commands, whose actions are replaced by counters so that keys such as those
    // for quitting or syncing have no effect.
    std::vector<kit::OfficeCommand> counted = desk.table.commands();
    std::vector<std::pair<QString, kit::KeySet>> keys;
    for (kit::OfficeCommand& command : counted) {
        // Reads `allowed` by reference, so one assignment later turns the commands off without
        // building anything again.
        command.enabled = [&allowed] { return allowed; };
        // The id is copied into the function, which keeps it valid when the list of commands is
        // copied or moved.
        command.run = [&runs, id = command.id] { ++runs[id]; };
        // A command with two shortcuts gives two entries under the same id.
        for (const auto& set : {command.shortcut, command.secondShortcut})
            if (set)
                keys.emplace_back(command.id, *set);
    }
    ASSERT_EQ(keys.size(), 20u) << "19 shortcuts and the second one of sync.now";

    // The office window in the desk's window, the table's bindings around it.
    auto* body = new QWidget;
    // Something inside the window that can take the focus, for the passes that test the bindings.
    auto* edit = new QLineEdit(body);
    kit::OfficeWindowFields fields;
    fields.titleBar = new QLabel("Borehole Logging"), fields.commands = counted, fields.body = body;
    fields.tabs = {"Home", "Insert", "Hole", "Data", "Output", "View"}, fields.statusBar = new QLabel("Ready");
    auto* office = new kit::OfficeWindow(std::move(fields), &desk.parts.window);
    desk.parts.put(office);
    kit::CommandShortcuts bindings(&desk.parts.window, kit::commandBindings(counted));
    desk.parts.window.activateWindow();
    // Keys are delivered to the active window, and becoming active takes time.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&desk.parts.window));
    testing_support::runQueued();
    // Each path twice: enabled, then with every test answering no at the press, the
    // bindings and the window unchanged.
    for (const auto& [inside, enabled] : {std::pair{true, true}, {false, true}, {true, false}, {false, false}}) {
        // Named in a failure, since the four passes press the same keys.
        SCOPED_TRACE(inside ? "focus inside the window: the bindings" : "focus outside: the window's hook");
        allowed = enabled;
        if (inside)
            edit->setFocus();
        else if (QApplication::focusWidget())
            QApplication::focusWidget()->clearFocus();
        QApplication::processEvents();
        // Stops when the focus is not as intended, because the keys would then test the other
        // path.
        ASSERT_EQ(QApplication::focusWidget(), inside ? edit : nullptr);
        for (const auto& [id, set] : keys) {
            SCOPED_TRACE(kit::describeShortcut(set).toStdString());
            // Emptied before each key, so the comparison below is about this press alone.
            runs.clear();
            // Each shortcut is tested by its first combination and sent to the native window, from
            // where it passes through Qt's usual handling.
            const QKeyCombination combination = set.sequence()[0];
            QTest::keyClick(desk.parts.window.windowHandle(), combination.key(), combination.keyboardModifiers());
            QApplication::processEvents();
            // Comparing the whole map catches a key that runs a second command or the right one
            // twice: {id: 2} differs from {id: 1}. With the commands off it has to stay empty.
            const std::map<QString, int> expected = enabled ? std::map<QString, int>{{id, 1}} : std::map<QString, int>();
            EXPECT_EQ(runs, expected);
        }
    }
}

// Uses the full workspace of the fixture instead of the command desk, since the settings are laid
// over that workspace. Three ways of leaving them are tried, and the page is opened anew for each.
TEST_F(Commands, SettingsPushedOverTheWindow)
{
    Computer computer(server);
    bridge(computer);
    Desk desk(computer);
    // SettingsScreen has no meta-object of its own, so it is told apart by its type.
    const auto settings = [&]() -> SettingsScreen* {
        for (QWidget* child : desk.top.findChildren<QWidget*>())
            if (auto* found = dynamic_cast<SettingsScreen*>(child); found && found->isVisible())
                return found;
        return nullptr;
    };
    // Ctrl+Comma covers the window with the settings; Escape takes them away.
    desk.key(Qt::Key_Comma);
    ASSERT_TRUE(settle([&] { return settings() != nullptr; }));
    // The page takes the full size of the window, and the workspace below is hidden, not just
    // covered.
    EXPECT_EQ(settings()->size(), desk.top.size());
    EXPECT_FALSE(desk.workspace->isVisible());
    shot(desk.top, "settings_page");
    // The window's keys do not act under the page.
    const bool bottom = desk.workspace->paneLayout().bottomVisible();
    // The state of the bottom pane was noted before this key, so a change would show that it had
    // reached the workspace under the page.
    desk.key(Qt::Key_J);
    EXPECT_EQ(desk.workspace->paneLayout().bottomVisible(), bottom);
    // The key below goes to the focused widget, so there has to be one.
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return settings() == nullptr; }));
    EXPECT_TRUE(desk.workspace->isVisible());

    // With nothing focused (the focused widget went, as when a theme change rebuilds the
    // page), Escape at the window still takes the page away.
    desk.key(Qt::Key_Comma);
    ASSERT_TRUE(settle([&] { return settings() != nullptr; }));
    // Takes the focus away so that Escape has no widget to pass through and is sent to the window
    // itself.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    QTest::keyClick(desk.top.window(), Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return settings() == nullptr; }));
    EXPECT_TRUE(desk.workspace->isVisible());

    // Its back button does too.
    desk.key(Qt::Key_Comma);
    ASSERT_TRUE(settle([&] { return settings() != nullptr; }));
    ASSERT_TRUE(settings()->page()->backButton()->isVisible());
    QTest::mouseClick(settings()->page()->backButton(), Qt::LeftButton);
    // The page goes a little after the click, so its removal is waited for.
    EXPECT_TRUE(settle([&] { return settings() == nullptr; }));
}
