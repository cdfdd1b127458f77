// Sending samples to the laboratory of the local server: three samples of which the
// middle one has changes here ("not synced", no ticks), three tests ticked against the
// two others ("Send 2 samples, 6 tests"), a refusal of one test shown under the table in
// place of the note with the ticks kept, then the request sent and its number given
// back, the samples table's Lab results column then showing what was sent whole; a hole
// without samples is told so. Screenshots with ticks, light and dark.
#include "app/data/lab_results_service.h"
#include "app/data/server_request.h"
#include "app/desktop/lab/send_to_lab_dialog.h"
#include "app/import/first_value.h"
#include "app/desktop/commands/command_targets.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/grid/view/record_grid_table.h"
#include "app/grid/grid_controller.h"
#include "core/src/office/office_theme.h"
#include "tests/support/screenshot.h"
#include "tests/app/desktop/import/import_support.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QScrollBar>

namespace send_to_lab_test {

using testing_support::awaitTask;
using workspace_test::settle;

// Samples are sent to a laboratory through the real dialog, with a local server answering from a
// catalogue that the tests replace as they go. One test calls the dialog directly and provokes a
// refusal, one goes through the ribbon and follows the result into the message bar and the samples
// grid, and one has nothing to send. The usual order is to make the samples, put the catalogue,
// open the dialog, tick and send. The expected counts rest on three samples of which one has
// unsynced changes.
kit::Json catalogue(bool particleSize)
{
    kit::Json methods = kit::Json::array({
        { { "id", "moisture_content" }, { "label", "Moisture content" }, { "test", "Moisture content" } },
        { { "id", "atterberg_limits" }, { "label", "Atterberg limits" }, { "test", "Liquid and plastic limits" } },
    });
    // This method is optional so that a test can withdraw it while a dialog that already offers it
    // is open.
    if (particleSize)
        methods.push_back({ { "id", "particle_size" }, { "label", "Particle size" }, { "test", "Sieve analysis" } });
    // nlohmann turns a braced list of pairs that start with a string into an object, which is what
    // the priorities rely on; the laboratories and methods are spelled as arrays so that they stay
    // lists.
    return { { "available", true },
             { "laboratories", kit::Json::array({ { { "id", "local" }, { "name", "Local laboratory" } } }) },
             { "methods", methods },
             { "priorities", { { "normal", "Normal" }, { "urgent", "Urgent" } } } };
}

struct SendToLab : testing::Test {
    // The suite's setup runs before the first fixture is constructed, so the variable is already
    // set when the first LocalServer starts.
    static void SetUpTestSuite() { qputenv("DRELK_TEST_FAULTS", "1"); }
    static void TearDownTestSuite() { qunsetenv("DRELK_TEST_FAULTS"); }

    testing_support::LocalServer server;
    testing_support::TrustedCa trust { server.caFile() };
    // Held by pointer because the light and dark passes replace it while the server stays the
    // same.
    std::unique_ptr<workspace_test::Computer> computer = std::make_unique<workspace_test::Computer>(server);
    std::unique_ptr<desktop_test::Window> window;
    std::unique_ptr<drelk::LabResultsService> results;
    QString log, hole;

    // Call this after replacing the computer, never before: the results service is tied to the
    // database and connection of the computer that is current at this moment.
    void open(kit::Brightness brightness)
    {
        window = std::make_unique<desktop_test::Window>(brightness);
        window->window.resize(1280, 800);
        results = std::make_unique<drelk::LabResultsService>(computer->services->database(),
                                                             drelk::requestVia(computer->api));
    }
    // Leaves S1 and S3 synced and S2 with a local change. The order matters: a sync after the last
    // save would send that change too, and the expected "2 samples" would no longer hold.
    void samples()
    {
        log = computer->project({ { "name", "Bridge" } }).log;
        hole = awaitTask(computer->repo().createLocation(log, { { "identifier", "BH01" }, { "location_type", "borehole" } }));
        QStringList made;
        for (const auto& [number, top] : { std::pair { "S1", 1.5 }, std::pair { "S2", 3.0 }, std::pair { "S3", 4.5 } })
            made << awaitTask(computer->repo().saveRecord(
                { { "sample_number", number }, { "sample_type", "U" }, { "top_depth", top }, { "bottom_depth", top + 0.45 } },
                hole, QStringLiteral("samples"), std::nullopt, false));
        computer->sync();
        // Passing the uuid of S2 edits the existing record, where nullopt above made new ones.
        awaitTask(computer->repo().saveRecord({ { "sample_number", "S2" }, { "sample_type", "D" }, { "top_depth", 3.0 } },
                                              hole, QStringLiteral("samples"), made[1], false));
    }
    void putCatalogue(bool particleSize)
    {
        // Waits for the server's answer, so whatever follows already meets the new catalogue.
        awaitTask(computer->api.request(QStringLiteral("/test/lab-catalogue"), kit::jsonRequest("PUT", catalogue(particleSize))));
    }
    // The dialog open over the window (the test's, unless another is given).
    drelk::SendToLabDialog* dialog(QWidget* over = nullptr)
    {
        // Looks through the unfinished office dialogs for one that contains the laboratory view,
        // and gives null after 15 seconds without one. Without an argument it needs the fixture's
        // window, so open() must have run.
        drelk::SendToLabDialog* found = nullptr;
        settle([&] {
            for (auto* d : (over ? over : &window->window)->findChildren<kit::OfficeDialog*>())
                if (!d->isFinished() && (found = d->findChild<drelk::SendToLabDialog*>()))
                    return true;
            return false;
        }, 15000);
        return found;
    }
    static QCheckBox* method(QWidget* view, const QString& label)
    {
        for (auto* box : view->findChildren<QCheckBox*>(QStringLiteral("lab-method")))
            if (box->isVisible() && box->text() == label)
                return box;
        return nullptr;
    }
    // Found by the start of its text because the rest changes with the ticks, as in "Send 2
    // samples, 6 tests". Callers look it up again instead of keeping the pointer.
    static QPushButton* sendButton(QWidget* view)
    {
        for (auto* b : view->findChildren<QPushButton*>())
            if (b->isVisible() && b->text().startsWith(QStringLiteral("Send")))
                return b;
        return nullptr;
    }
};

// Runs the whole exchange once in light and once in dark, each time with a new computer, project
// and samples on the same server.
TEST_F(SendToLab, TwoSamplesThreeTestsARefusalThenTheNumber)
{
    for (const auto brightness : { kit::Brightness::light, kit::Brightness::dark }) {
        computer = std::make_unique<workspace_test::Computer>(server);
        open(brightness);
        samples();
        putCatalogue(true);
        const auto here = computer->location(hole);
        ASSERT_TRUE(here);
        // A QCoro task starts running at once and yields its result when the dialog ends, so it is
        // kept here while the test works the dialog and is awaited at the end.
        QCoro::Task<std::optional<QString>> running
            = drelk::showSendToLabDialog(window->page, *here, *results, {}, *computer->services);
        drelk::SendToLabDialog* view = dialog();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(workspace_test::shows(view, QStringLiteral("Send BH01 samples to the laboratory")));
        EXPECT_TRUE(workspace_test::shows(view, QStringLiteral("Tick the tests to request on the left.\nEach becomes a "
                                                               "column to tick against the samples.")));
        EXPECT_FALSE(sendButton(view)->isEnabled());

        for (const char* label : { "Moisture content", "Atterberg limits", "Particle size" }) {
            QCheckBox* box = nullptr;
            ASSERT_TRUE(settle([&] { return (box = method(view, label)) != nullptr; }));
            // The click lands near the left edge, on the box itself. The default is the widget's
            // centre, which a stretched check box ignores when it lies beyond the label.
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
            testing_support::runQueued();
        }
        // Three tests against the two synced samples make 6; S2 adds nothing.
        ASSERT_TRUE(settle([&] { return sendButton(view)->text() == QStringLiteral("Send 2 samples, 6 tests"); }))
            << sendButton(view)->text().toStdString();
        const auto unsynced = view->findChildren<QLabel*>(QStringLiteral("lab-unsynced"));
        ASSERT_EQ(unsynced.size(), 1);
        EXPECT_EQ(unsynced[0]->text(), QStringLiteral("not synced"));
        // Counts the boxes that cannot be ticked: one sample, S2, times three tests. They must
        // also be unticked, or the total on the button would not be 6.
        int disabled = 0;
        for (auto* tick : view->findChildren<QCheckBox*>(QStringLiteral("lab-tick")))
            if (!tick->isEnabled()) {
                ++disabled;
                EXPECT_FALSE(tick->isChecked());
            }
        EXPECT_EQ(disabled, 3) << "the unsynced sample's three boxes";
        drelk::test::screenshot(window->window, QStringLiteral("desktop_lab"),
                                brightness == kit::Brightness::dark ? QStringLiteral("ticked_dark") : QStringLiteral("ticked"));

        // The laboratory drops a test meanwhile: its refusal shows in place of the note.
        putCatalogue(false);
        // The dialog still shows the three tests it was opened with, so it sends particle_size and
        // the server refuses it by its id.
        QTest::mouseClick(sendButton(view), Qt::LeftButton);
        QLabel* note = view->findChild<QLabel*>(QStringLiteral("lab-note"));
        ASSERT_TRUE(settle([&] { return note->text().contains(QStringLiteral("particle_size")); }, 15000))
            << note->text().toStdString();
        EXPECT_EQ(note->text(), QStringLiteral("The test particle_size is not in the catalogue."));
        // The unchanged count shows that the refusal cost no ticks, so the next click can send the
        // same request again.
        ASSERT_TRUE(settle([&] { return sendButton(view)->text() == QStringLiteral("Send 2 samples, 6 tests"); }));
        EXPECT_TRUE(sendButton(view)->isEnabled());

        putCatalogue(true);
        QTest::mouseClick(sendButton(view), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return running.isReady(); }, 15000));
        // The task can be moved but not copied, and awaiting it hands over the request number.
        const std::optional<QString> number = awaitTask(std::move(running));
        ASSERT_TRUE(number.has_value());
        EXPECT_FALSE(number->isEmpty());
        // The window goes before the next pass replaces the computer whose services its dialog was
        // given.
        window.reset();
    }
}

// open() is not called here, so the fixture's own window and results service stay null; the desk
// brings its own window and services.
TEST_F(SendToLab, HoleSendToLabFromTheRibbonGivesTheRequestNumberInTheWindow)
{
    samples();
    putCatalogue(false);
    workspace_test::Desk desk(*computer);
    ASSERT_TRUE(settle([&] { return desk.workspace->holes().size() == 1; }));
    // The command acts on the open hole, and showing its samples table also creates the grid that
    // is examined at the end.
    desk.documents().show(drelk::DesktopDocument { .kind = drelk::DocumentKind::table, .locationUuid = hole,
                                                   .recordType = QStringLiteral("samples") },
                          true);
    kit::RibbonButton* send = import_test::ribbonButton(*desk.workspace, QStringLiteral("Hole"), QStringLiteral("lab.send"));
    ASSERT_NE(send, nullptr);
    QTest::mouseClick(send, Qt::LeftButton);
    // The desk's window must be passed, as the default would go through the null window pointer.
    drelk::SendToLabDialog* view = dialog(&desk.top);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(workspace_test::shows(&desk.top, drelk::CommandTargets::missingMessage));
    QCheckBox* moisture = nullptr;
    ASSERT_TRUE(settle([&] { return (moisture = method(view, QStringLiteral("Moisture content"))) != nullptr; }));
    QTest::mouseClick(moisture, Qt::LeftButton, Qt::NoModifier, QPoint(6, moisture->height() / 2));
    // One test against the two synced samples makes 2.
    ASSERT_TRUE(settle([&] { return sendButton(view)->text() == QStringLiteral("Send 2 samples, 2 tests"); }))
        << sendButton(view)->text().toStdString();
    QTest::mouseClick(sendButton(view), Qt::LeftButton);

    drelk::MessageBarHost* bars = drelk::MessageBarHost::of(desk.workspace);
    ASSERT_NE(bars, nullptr);
    const QString after = QStringLiteral(" sent. The laboratory will receive the samples and authorise it.");
    ASSERT_TRUE(settle([&] { return bars->shownText().endsWith(after); }, 15000)) << bars->shownText().toStdString();
    EXPECT_TRUE(bars->shownText().startsWith(QStringLiteral("Request ")));
    // The start and end of the text are checked separately, so the length must exceed both
    // together to prove that a number stands between them.
    EXPECT_GT(bars->shownText().size(), QStringLiteral("Request ").size() + after.size()) << "a number";
    EXPECT_TRUE(import_test::openDialogs(desk.top).isEmpty());

    // The samples table's Lab results column says what was sent, whole.
    drelk::RecordGrid* grid = desk.top.findChild<drelk::RecordGrid*>();
    ASSERT_NE(grid, nullptr);
    const drelk::GridController& controller = grid->controller();
    // The column is looked up by key, so the test does not depend on its position; -1 means it was
    // not found.
    int column = -1;
    for (int c = 0; c < controller.columns().size(); ++c)
        if (controller.columns()[c].key == QStringLiteral("lab_results"))
            column = c;
    ASSERT_GE(column, 0);
    QString line;
    // The cells change some time after the message bar does, so the rows are read again until one
    // reports the request. If several match, the last one is measured.
    ASSERT_TRUE(settle([&] {
        for (int r = 0; r < controller.rows().size(); ++r)
            if (controller.text(r, column).endsWith(QStringLiteral(": sent, not yet received")))
                line = controller.text(r, column);
        return !line.isEmpty();
    }, 15000));
    const int needed = QFontMetrics(kit::themeFont(grid->table(), 12.5)).horizontalAdvance(line) + 16;
    EXPECT_GE(grid->table()->geometry().columnWidth(column), needed) << line.toStdString();
    const int lab = grid->table()->geometry().columnLeft(column);
    // Scrolling to the column's left edge brings it into the screenshot; Qt limits the value to
    // the bar's maximum when the column is near the end.
    grid->table()->horizontalScrollBar()->setValue(lab);
    QApplication::processEvents();
    drelk::test::screenshot(desk.top, QStringLiteral("desktop_lab"), QStringLiteral("samples_lab_column_light"));
}

// With no samples a plain message takes the place of the laboratory dialog, so it is read through
// the window's own dialog helpers. No sync or catalogue is needed to get that far.
TEST_F(SendToLab, AHoleWithoutSamplesIsTold)
{
    open(kit::Brightness::light);
    log = computer->project({ { "name", "Bridge" } }).log;
    hole = awaitTask(computer->repo().createLocation(log, { { "identifier", "BH09" }, { "location_type", "borehole" } }));
    QCoro::Task<std::optional<QString>> running
        = drelk::showSendToLabDialog(window->page, *computer->location(hole), *results, {}, *computer->services);
    ASSERT_TRUE(settle([&] { return window->dialog() != nullptr; }, 15000));
    EXPECT_TRUE(workspace_test::shows(window->dialog(), drelk::sendToLabTitle));
    EXPECT_TRUE(workspace_test::shows(window->dialog(),
                                      QStringLiteral("BH09 has no samples yet. Add them in the Samples table first.")));
    QTest::mouseClick(window->dialogButton(QStringLiteral("OK")), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return running.isReady(); }));
    // Closing the message ends the task without a request number, unlike a completed send.
    EXPECT_FALSE(awaitTask(std::move(running)).has_value());
}

} // namespace send_to_lab_test
