// The Import command against the local server and a real database: an AGS file with
// breaches through its report and the import dialog to the rows, a clean file straight
// to the dialog, the files the server reads (its refusals told), a final log not taken
// as the target, a run that fails told in the dialog, and Escape during the write.
// Screenshots of the report (server and local), the dialog planned and done (at 1280 × 800
// and 1600 × 1000), and the progress dialog, light and dark.
#include "app/desktop/ags_export/ags_report_dialog.h"
#include "app/desktop/import/import_dialog.h"
#include "app/desktop/import/reading_dialog.h"
#include "app/import/first_value.h"
#include "app/import/import_source.h"
#include "app/log/import/ags_file.h"
#include "tests/app/desktop/import/import_support.h"

#include <QComboBox>
#include <QRadioButton>
#include <qcorotimer.h>

namespace import_dialog_test {

using namespace import_test;
using testing_support::awaitTask;

// Drives the Import command and its dialogs by mouse and keyboard, with a test computer synced to
// a local server. A test starts the command as a task it keeps but does not await, finds the
// dialog that opens, waits with settle for a stage of its model, clicks, and at the end checks
// that the task is ready once the last dialog has closed. Tests that import into a log call
// bridge() first, since it creates that log and stores its uuid. Files come from the test data;
// one is cut here so that it loses its TRAN group and breaks a rule.
QString withoutTran(QString ags)
{
    // Removes everything from the TRAN heading up to the UNIT heading, so the file must hold both,
    // with TRAN first.
    const qsizetype from = ags.indexOf(QStringLiteral("\"GROUP\",\"TRAN\""));
    const qsizetype to = ags.indexOf(QStringLiteral("\"GROUP\",\"UNIT\""));
    ags.remove(from, to - from);
    return ags;
}

struct Import : Fixture {
    // Uuid of the log to import into; empty until bridge() has run.
    QString log;
    // The log with a hole BH1 that the files' BH1 matches, on the server.
    void bridge()
    {
        // The qualified name is needed: a plain bridge() would find this member itself.
        const workspace_test::Bridge made = workspace_test::bridge(*computer);
        log = made.log;
        computer->hole(log, QStringLiteral("BH1"));
        // Comes after the hole is made, so that the sync carries it too.
        computer->sync();
    }
    drelk::ImportDialogView* importDialog()
    {
        // Assigned inside the search below, so it is null when no open dialog holds the view
        // within 15 seconds. Callers must check for null before using it.
        drelk::ImportDialogView* found = nullptr;
        settle([&] {
            for (auto* dialog : openDialogs(window->window))
                if ((found = dialog->findChild<drelk::ImportDialogView*>()))
                    return true;
            return false;
        }, 15000);
        return found;
    }
    // Each hole of the plan's list: identifier and subtitle.
    static std::vector<std::pair<QString, QString>> outcomes(drelk::ImportDialogView* dialog)
    {
        std::vector<std::pair<QString, QString>> out;
        // Reads the plan without checking that there is one, so the dialog must have reached the
        // planned stage first.
        for (const drelk::HoleOutcome& outcome : dialog->model().plan()->outcomes)
            out.push_back({ outcome.identifier, drelk::holeOutcomeSubtitle(outcome) });
        return out;
    }
};

TEST_F(Import, AgsWithBreachesIsReportedThenImportedIntoTheRows)
{
    // Four full imports, one for each pairing of theme and window size; the size also goes into
    // the screenshot names, so that the passes do not overwrite each other.
    for (const auto& [brightness, size] : { std::pair { kit::Brightness::light, QSize(1280, 800) },
                                            std::pair { kit::Brightness::dark, QSize(1280, 800) },
                                            std::pair { kit::Brightness::light, QSize(1600, 1000) },
                                            std::pair { kit::Brightness::dark, QSize(1600, 1000) } }) {
        open(brightness);
        window->window.resize(size);
        const QString at = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        // Each pass has its own computer and runs bridge() again, so log names the log of this
        // pass, and the holes and strata counted at the end are read from it.
        computer = std::make_unique<workspace_test::Computer>(server);
        bridge();
        const QString path = files.write(QStringLiteral("holes.ags"), withoutTran(dataFile("ags/server/complete.ags")).toUtf8());
        // Answers the file chooser with this path and records the extensions it was asked for,
        // which are checked below. It is kept in scope for the whole run.
        drelk::ScriptedOpenFile chooser(path);
        // Held rather than awaited: the command finishes when its dialogs are closed, and the test
        // itself has to close them.
        QCoro::Task<> running = drelk::showImportDialog(view(), log, services());

        kit::OfficeDialog* report = waitForDialog(window->window, QStringLiteral("Checking holes.ags"));
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(chooser.extensions, (QStringList { "ags", "txt", "gpj", "xlsx", "xlsm", "pdf" }));
        const QStringList shown = texts(report);
        const auto summary = std::find_if(shown.begin(), shown.end(),
                                          [](const QString& t) { return t.startsWith(QStringLiteral("Checked against ")); });
        // Must stop the test here, because the iterator is dereferenced on the next line.
        ASSERT_NE(summary, shown.end());
        EXPECT_TRUE(summary->contains(QStringLiteral(" breach"))) << summary->toStdString();
        // Accepts either the heading of Rule 14 with its count or any text that mentions TRAN, the
        // group cut from the file.
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& t) {
            return t.startsWith(QStringLiteral("AGS Format Rule 14 · 1")) || t.contains(QStringLiteral("TRAN"));
        })) << shown.join(" | ").toStdString();
        EXPECT_NE(buttonIn(report, QStringLiteral("Cancel")), nullptr);
        shot(window->window, QStringLiteral("ags_report_server") + at, brightness);
        QTest::mouseClick(buttonIn(report, QStringLiteral("Continue to import")), Qt::LeftButton);

        drelk::ImportDialogView* dialog = importDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(workspace_test::shows(dialog, QStringLiteral("Import holes.ags")));
        EXPECT_TRUE(workspace_test::shows(dialog, QStringLiteral("2 holes, 6 records.")))
            << texts(dialog).join(" | ").toStdString();
        // The dialog opens before its plan is ready, so the outcomes may be read only after this
        // wait.
        ASSERT_TRUE(settle([&] { return dialog->model().stage() == drelk::ImportModel::Stage::planned; }, 15000));
        // The log passed to the command is already chosen in the list.
        EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("import-log"))->currentText(),
                  QStringLiteral("P-12 · Bridge · P-12-01 · Stage 1"));
        const auto planned = outcomes(dialog);
        // Guards the indexing below.
        ASSERT_EQ(planned.size(), 2u);
        // BH1 matches the hole that bridge() made, so it is updated in place; the file's other
        // hole has no match and is planned as new.
        EXPECT_EQ(planned[0].first, QStringLiteral("BH1"));
        EXPECT_TRUE(planned[0].second.startsWith(QStringLiteral("already here · "))) << planned[0].second.toStdString();
        EXPECT_TRUE(planned[1].second.startsWith(QStringLiteral("new hole · "))) << planned[1].second.toStdString();

        // Another rule re-plans at once.
        QTest::mouseClick(buttonIn<QRadioButton>(dialog, QStringLiteral("Records")), Qt::LeftButton,
                          Qt::NoModifier, QPoint(6, 6));
        // No wait follows the click, so both the rule and the plan read next must have changed
        // within it.
        EXPECT_EQ(dialog->model().rule(), drelk::Overwrite::records);
        // Counted after the rule has changed, because the button's label carries the number of the
        // current plan; an earlier count could look for a label that is no longer there.
        const int changes = int(dialog->model().plan()->changes.size());
        QPushButton* go = buttonIn<QPushButton>(dialog, QStringLiteral("Import %1 changes").arg(changes));
        ASSERT_NE(go, nullptr);
        ASSERT_TRUE(go->isEnabled());
        shot(window->window, QStringLiteral("import_planned") + at, brightness);

        // While the rows are written, Cancel stays to stop the run.
        QTest::mouseClick(go, Qt::LeftButton);
        // Read straight after the click, before further events run, so the write has begun but
        // cannot yet have been seen to finish.
        EXPECT_EQ(dialog->model().stage(), drelk::ImportModel::Stage::running);
        EXPECT_TRUE(buttonIn(dialog, QStringLiteral("Cancel"))->isEnabled());
        ASSERT_TRUE(settle([&] { return dialog->model().done().has_value(); }, 15000));
        // Uses the planned count, so the message must report as many changes made as the button
        // offered.
        const QString done = QStringLiteral("%1 changes made. They are on this computer now and go to the server with "
                                            "the next sync.").arg(changes);
        EXPECT_TRUE(workspace_test::shows(dialog, done)) << dialog->model().done()->toStdString();
        shot(window->window, QStringLiteral("import_done") + at, brightness);
        QTest::mouseClick(buttonIn(dialog, QStringLiteral("Close")), Qt::LeftButton);
        // The command stays unfinished while the result is on show and completes after Close.
        ASSERT_TRUE(settle([&] { return running.isReady(); }));

        // The rows are here: BH2 made, the strata of both holes written.
        const auto holes = awaitTask(drelk::firstLocations(computer->repo(), log));
        QStringList names;
        int strata = 0;
        for (const auto& hole : holes) {
            names << hole.identifier();
            // Adds up the strata over all holes of the log, so the total of 3 covers BH1, which
            // was there before, as well as BH2.
            strata += int(kit::listAt(awaitTask(drelk::firstRecords(computer->repo(), hole.location.uuid)), "strata").size());
        }
        EXPECT_TRUE(names.contains(QStringLiteral("BH2"))) << names.join(',').toStdString();
        EXPECT_EQ(strata, 3);
    }
}

TEST_F(Import, ACleanFileOpensTheDialogAtOnceAndItsSummaryOpensNothing)
{
    bridge();
    // The same sample as in the breach test but uncut, so TRAN is present and the check finds
    // nothing to report.
    drelk::ScriptedOpenFile chooser(files.write(QStringLiteral("complete.ags"), dataFile("ags/server/complete.ags").toUtf8()));
    QCoro::Task<> running = drelk::showImportDialog(view(), log, services());
    drelk::ImportDialogView* dialog = importDialog();
    ASSERT_NE(dialog, nullptr);
    // Only the import dialog is open; a report shown first would have kept it from appearing until
    // someone continued.
    EXPECT_EQ(openDialogs(window->window).size(), 1) << "no report before it";
    auto* summary = dialog->findChild<drelk::AgsReportSummary*>();
    ASSERT_NE(summary, nullptr);
    const auto* line = summary->findChild<QLabel*>(QStringLiteral("ags-report-summary-text"));
    ASSERT_NE(line, nullptr);
    const QString said = line->text();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Checked against "))) << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral(": no rule broken."))) << said.toStdString();
    QTest::mouseClick(summary, Qt::LeftButton);
    // Lets whatever the click may have started run its course. Without this the count below could
    // pass simply because a second dialog had not had time to open.
    computer->drain();
    EXPECT_EQ(openDialogs(window->window).size(), 1);
    QTest::mouseClick(buttonIn(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return running.isReady(); }));
}

TEST_F(Import, FilesTheServerReadsAndItsRefusals)
{
    bridge();
    // One file and the failure expected for it. An empty text means that the wording is the
    // server's own and is not compared; synced chooses between the log on the server and one that
    // exists on this computer alone.
    struct Case {
        QString name;
        QString title;
        QString text;
        bool synced;
    };
    // LOG.PDF comes twice: with a synced log it gets as far as the server's refusal, with the
    // local log it is turned down because the log is unsynced. The upper-case extensions must be
    // recognised like the lower-case ones the chooser lists.
    const Case cases[] = {
        { "LOG.PDF", "Reading LOG.PDF",
          "", true },
        { "export.XLSM", "export.XLSM could not be read",
          "This server cannot read these files; export the log as AGS 4.", true },
        { "LOG.PDF", "LOG.PDF could not be read", drelk::logImportUnsynced, false },
    };
    // Created in the local repository with no sync afterwards, so the server does not know this
    // log.
    const QString local = awaitTask(computer->repo().createProject({ { "name", "Shed" } }, { { "title", "Here" } })).log;
    for (const Case& c : cases) {
        // Every case gets the same bytes, which open like a PDF but are not one, so only the name
        // tells the kinds of file apart.
        drelk::ScriptedOpenFile chooser(files.write(c.name, QByteArray("%PDF-1.4 not really")));
        QCoro::Task<> running = drelk::showImportDialog(view(), c.synced ? log : local, services());
        kit::OfficeDialog* told = nullptr;
        ASSERT_TRUE(settle([&] {
            // Cleared on each try, so that a dialog found earlier and since closed is not
            // returned.
            told = nullptr;
            for (auto* dialog : openDialogs(window->window))
                if (workspace_test::shows(dialog, c.title) && buttonIn(dialog, QStringLiteral("OK")))
                    told = dialog;
            return told != nullptr;
        }, 15000)) << c.name.toStdString();
        // With no text to compare, at least two texts must show, so the dialog says something
        // besides its title.
        if (!c.text.isEmpty())
            EXPECT_TRUE(workspace_test::shows(told, c.text)) << texts(told).join(" | ").toStdString();
        else // the server's own refusal of PDF logs
            EXPECT_GE(texts(told).size(), 2);
        QTest::mouseClick(buttonIn(told, QStringLiteral("OK")), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return running.isReady(); }));
        // Neither the progress dialog nor a second message may remain, and the next case starts
        // with no dialog open.
        EXPECT_TRUE(openDialogs(window->window).isEmpty()) << "one dialog for the failure";
    }
}

TEST_F(Import, TheProgressDialogWaitsAndCancelsDuringTheUpload)
{
    for (const auto brightness : { kit::Brightness::light, kit::Brightness::dark }) {
        open(brightness);
        // Shared between the test and the step, so the count stays valid for whichever of them
        // lasts longer.
        auto started = std::make_shared<int>(0);
        drelk::ReadingSteps steps {
            .start = [started]() -> QCoro::Task<kit::Json> {
                ++*started;
                // Far longer than the test needs, so the step is still under way when Cancel is
                // clicked and its answer is not what ends the reading.
                co_await QCoro::sleepFor(std::chrono::seconds(30));
                co_return kit::Json { { "id", "1" } };
            },
            .pathOf = [](const kit::Json&) { return QStringLiteral("/never"); },
            .progress = drelk::pdfLogProgress,
        };
        auto reading = drelk::readOnServer(view(), computer->api, steps, QStringLiteral("Reading LOG.PDF"));
        // Found by the text of the sending stage, which shows that the dialog is up while the
        // start step is still waiting.
        kit::OfficeDialog* dialog = waitForDialog(window->window, drelk::sendingText);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(workspace_test::shows(dialog, QStringLiteral("Reading LOG.PDF")));
        shot(window->window, QStringLiteral("reading_progress"), brightness);
        QTest::mouseClick(buttonIn(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return reading.isReady(); }));
        // The task is already ready, so this does not block; an empty result is how a cancelled
        // reading is told from a finished one.
        EXPECT_FALSE(awaitTask(std::move(reading)).has_value());
        EXPECT_TRUE(openDialogs(window->window).isEmpty()) << "nothing is told after a cancel";
        // The step ran once: the cancel did not start it again.
        EXPECT_EQ(*started, 1);
    }
}

TEST_F(Import, CancelOrEscapeDuringTheWriteStopsItWithNothingWritten)
{
    bridge();
    // Parsed here and handed over as a draft, so no file chooser and no report come before the
    // import dialog.
    const drelk::ImportDraft draft = drelk::ImportDraft::fromAgs(drelk::AgsFile::parse(dataFile("ags/server/complete.ags")));
    // The number of holes before any run; both passes compare with it, which works because neither
    // may write anything.
    const auto before = awaitTask(drelk::firstLocations(computer->repo(), log));
    // Key_unknown is not pressed; it marks the pass that clicks Cancel instead of pressing Escape.
    for (const auto key : { Qt::Key_Escape, Qt::Key_unknown }) {
        QCoro::Task<> running = drelk::showDraftImport(view(), draft, log, services(), QStringLiteral("Import stopped"));
        drelk::ImportDialogView* dialog = importDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(settle([&] { return dialog->model().stage() == drelk::ImportModel::Stage::planned; }, 15000));
        QTest::mouseClick(buttonIn(dialog, QStringLiteral("Import %1 changes").arg(dialog->model().plan()->changes.size())),
                          Qt::LeftButton);
        // Must hold before the stop is sent: if the run had already ended, the key or click would
        // test nothing.
        ASSERT_EQ(dialog->model().stage(), drelk::ImportModel::Stage::running);
        if (key == Qt::Key_Escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(buttonIn(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        // A stopped run also fills done(), with the cancel text in place of the number of changes.
        ASSERT_TRUE(settle([&] { return dialog->model().done().has_value(); }, 15000));
        EXPECT_EQ(*dialog->model().done(), drelk::importCancelled);
        EXPECT_TRUE(workspace_test::shows(dialog, drelk::importCancelled));
        EXPECT_EQ(awaitTask(drelk::firstLocations(computer->repo(), log)).size(), before.size());
        // Stopping the run leaves the dialog open with its message, so it still has to be closed
        // for the command to finish.
        QTest::mouseClick(buttonIn(dialog, QStringLiteral("Close")), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return running.isReady(); }));
    }
}

TEST_F(Import, AFinalLogIsNotTakenAndAFailedRunIsTold)
{
    bridge();
    const drelk::ImportDraft draft = drelk::ImportDraft::fromAgs(drelk::AgsFile::parse(dataFile("ags/server/complete.ags")));
    // Marks the log final directly in this computer's database after bridge() has synced, so the
    // dialog meets it as final from the start.
    sql("UPDATE investigations SET data = json_set(data, '$.status', 'final') WHERE uuid = ?", log);
    {
        QCoro::Task<> running = drelk::showDraftImport(view(), draft, log, services(), QStringLiteral("Import final"));
        drelk::ImportDialogView* dialog = importDialog();
        ASSERT_NE(dialog, nullptr);
        // The log is passed as the target all the same, but the dialog does not take it and waits
        // for another to be chosen.
        ASSERT_TRUE(settle([&] { return dialog->model().stage() == drelk::ImportModel::Stage::noTarget; }));
        EXPECT_TRUE(workspace_test::shows(dialog, drelk::ImportModel::chooseLog));
        auto* logs = dialog->findChild<QComboBox*>(QStringLiteral("import-log"));
        // The list's items carry the log's uuid as their data, and findData gives -1 when none
        // matches.
        EXPECT_EQ(logs->findData(log), -1) << "a final log is not offered";
        EXPECT_FALSE(buttonIn(dialog, QStringLiteral("Records"))->isEnabled());
        // Without a target there is no plan, so the label has no number, unlike "Import %1
        // changes" elsewhere.
        EXPECT_FALSE(buttonIn(dialog, QStringLiteral("Import"))->isEnabled());
        // With no run under way, Escape closes the dialog itself, where during a write it stops
        // the run and leaves the dialog open.
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return running.isReady(); }));
    }
    // A log that is gone by the time the rows are written: the dialog leaves its running
    // state and says why.
    QCoro::Task<> running = drelk::showDraftImport(view(), draft, QStringLiteral("0c5e4b52-0000-4000-8000-00000000dead"),
                                                   services(), QStringLiteral("Import gone"));
    drelk::ImportDialogView* dialog = importDialog();
    ASSERT_NE(dialog, nullptr);
    // The plan is made even though no log has this uuid; the lack of it comes to light when the
    // rows are written.
    ASSERT_TRUE(settle([&] { return dialog->model().stage() == drelk::ImportModel::Stage::planned; }));
    QTest::mouseClick(buttonIn(dialog, QStringLiteral("Import %1 changes").arg(dialog->model().plan()->changes.size())),
                      Qt::LeftButton);
    // A failed run ends in done() as well, so the same wait serves success, cancel and failure,
    // and the text tells them apart.
    ASSERT_TRUE(settle([&] { return dialog->model().done().has_value(); }));
    EXPECT_TRUE(workspace_test::shows(dialog, QStringLiteral("The log to import into is not on this computer.")));
    QPushButton* close = buttonIn<QPushButton>(dialog, QStringLiteral("Close"));
    ASSERT_NE(close, nullptr);
    // The dialog must be usable after the failure, or the command could not be ended.
    EXPECT_TRUE(close->isEnabled());
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return running.isReady(); }));
}

// A flawed file: the plan names each flaw with its reason (a hole named twice and which
// row wins, values that are not numbers, a hole with no place, a stratum of no thickness),
// shown opened; one that cannot be read is said so at once, never offered for import.
TEST_F(Import, AFlawedFileIsPlannedWithEachFlawNamedAndAnUnreadableOneIsNotOffered)
{
    for (const kit::Brightness brightness : { kit::Brightness::light, kit::Brightness::dark }) {
        open(brightness);
        window->window.resize(1280, 800);
        computer = std::make_unique<workspace_test::Computer>(server);
        bridge();
        drelk::ScriptedOpenFile chooser(files.write(QStringLiteral("flawed.ags"), dataFile("ags/flawed.ags").toUtf8()));
        QCoro::Task<> running = drelk::showImportDialog(view(), log, services());
        // The file breaks rules, so the report comes first and has to be continued past before the
        // import dialog opens.
        kit::OfficeDialog* report = waitForDialog(window->window, QStringLiteral("Checking flawed.ags"));
        ASSERT_NE(report, nullptr);
        QTest::mouseClick(buttonIn(report, QStringLiteral("Continue to import")), Qt::LeftButton);
        drelk::ImportDialogView* dialog = importDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(settle([&] { return dialog->model().stage() == drelk::ImportModel::Stage::planned; }, 15000));
        const auto planned = outcomes(dialog);
        // BH1 is already here, BH9 is new, and each of the three holes carries at least one
        // warning.
        ASSERT_EQ(planned.size(), 3u);
        EXPECT_TRUE(planned[0].second.startsWith(QStringLiteral("already here · "))) << planned[0].second.toStdString();
        EXPECT_TRUE(planned[0].second.endsWith(QStringLiteral(" · 1 left out · 2 warnings"))) << planned[0].second.toStdString();
        EXPECT_TRUE(planned[1].second.endsWith(QStringLiteral(" · 1 left out · 1 warning"))) << planned[1].second.toStdString();
        EXPECT_EQ(planned[2], std::pair(QStringLiteral("BH9"), QStringLiteral("new hole · 1 added · 1 warning")));
        QPushButton* flaws = dialog->findChild<QPushButton*>(QStringLiteral("import-left-out"));
        ASSERT_NE(flaws, nullptr);
        // The totals are the sums of the lines above: 1 and 1 records left out make 2 in 2 holes,
        // and 2, 1 and 1 warnings make 4 in 3 holes.
        EXPECT_EQ(flaws->text(), QStringLiteral("2 records are left out, in 2 holes. 4 warnings, in 3 holes. Show them"));
        // Unfolds the flaws, so that the screenshot shows them with their reasons.
        QTest::mouseClick(flaws, Qt::LeftButton);
        shot(window->window, QStringLiteral("import_flawed"), brightness);
        // Cancelled before any write, as the plan is all that this test examines.
        QTest::mouseClick(buttonIn(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return running.isReady(); }));
    }

    // Runs in the window, computer and log left by the last pass of the loop, the dark one.
    drelk::ScriptedOpenFile chooser(files.write(QStringLiteral("ragged.ags"), dataFile("ags/ragged.ags").toUtf8()));
    QCoro::Task<> running = drelk::showImportDialog(view(), log, services());
    kit::OfficeDialog* failed = waitForDialog(window->window, QStringLiteral("ragged.ags could not be read"));
    ASSERT_NE(failed, nullptr);
    // buttonIn gives null when no such button exists, so the failure message offers no way on to
    // the import.
    EXPECT_EQ(buttonIn(failed, QStringLiteral("Continue to import")), nullptr);
    EXPECT_EQ(openDialogs(window->window).size(), 1) << "no report offering the import first";
    QTest::mouseClick(buttonIn(failed, QStringLiteral("OK")), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return running.isReady(); }));
}

} // namespace import_dialog_test
