// The visual log page over a real database, driven with mouse and key events: the
// spinner until records and projects are read, the first drawing, a click on a stratum
// opening the inspector, typing and saving it, the sheets drawn again with the new text
// and the record marked; clicks in blank space starting drafts, and the messages of a
// dirty inspector.
#include "app/data/lab_results_service.h"
#include "app/data/log_sheets/first_emission.h"
#include "app/desktop/preview/field_input.h"
#include "app/desktop/save_dialog.h"
#include "app/desktop/visual_log/log_editor.h"
#include "app/desktop/visual_log/pdf_page_view.h"
#include "app/desktop/visual_log/record_inspector.h"
#include "app/desktop/visual_log/visual_log_page.h"
#include "app/grid/open/grid_handles.h"
#include "core/src/api_exception.h"
#include "core/src/device_store.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/app/grid/grid_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <poppler-qt6.h>

using namespace drelk_testing;
using drelk::LogEditor;
using drelk::VisualLogPage;

namespace {

// Runs events for a while, for clicks whose effect is nothing.
void pump(int ms = 300)
{
    QElapsedTimer timer;
    timer.start();
    // There is no condition to wait for when nothing should happen, so events run for the full
    // time. It is a lower bound on the wait, which makes each call cost that long.
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Pages count from 0 here. A document that cannot be read or a page past the end gives an empty
// text, so the caller's check fails instead of crashing. simplified() turns line breaks into
// single blanks, so a description wrapped in its column can still be found as one string.
QString pageText(const QByteArray& pdf, int page)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document || page >= document->numPages())
        return {};
    return document->page(page)->text(QRectF()).simplified();
}

// Gives each test a 10 m deep hole h1 with one stratum, in a project, and the services a page
// needs. Shown puts the page in a window, and the static helpers turn points and records of a
// drawn sheet into clicks and fields.
class VisualLogPageTest : public GridDatabaseTest {
protected:
    drelk::ReferenceStore reference;
    kit::MemoryDeviceStore deviceStore;
    std::unique_ptr<drelk::GridHandles> handles;
    QStringList labRequests;

    void SetUp() override
    {
        GridDatabaseTest::SetUp();
        reference.loadBundledSchema();
        // The project is written straight into the tables and linked to the investigation. Its job
        // number later turns up in the file name suggested for the export.
        exec(R"(INSERT INTO projects (uuid, data) VALUES ('p1', '{"name":"Riverside","job_number":"24017"}'))");
        exec("UPDATE investigations SET project_uuid = 'p1' WHERE uuid = 'i1'");
        // At the default 10 m a sheet this depth gives exactly one sheet, which is why the helpers
        // and tests can look at the first page only.
        awaitTask(repo.updateLocation("h1", {{"final_depth", 10}}));
        awaitTask(repo.saveRecord({{"top_depth", 0}, {"bottom_depth", 3}, {"material_type", "soil"}, {"boundary_type", "solid"}, {"description", "Sandy CLAY"}}, "h1", "strata"));
        // Answers at once with an empty object, so the hole has no laboratory results until a test
        // puts some in. The paths are kept to check what was asked.
        auto answer = [this](QString path, kit::ApiRequest) -> QCoro::Task<Json> {
            labRequests << path;
            co_return Json::object();
        };
        handles = std::make_unique<drelk::GridHandles>(
            drelk::GridHandlesServices{repo, engine, reference, db, answer}, deviceStore);
    }
    void TearDown() override
    {
        // The handles work on the repo and database of the base, so they must be gone before those
        // are taken down.
        handles.reset();
        GridDatabaseTest::TearDown();
    }
    // Reads the row afresh on each call but sets no claim, so this hole counts as unclaimed even
    // if the database holds a claim on it.
    drelk::LocationOnDevice hole() { return drelk::LocationOnDevice(*row(db.locations(), "h1"), std::nullopt, "device-1"); }
    // Takes the first value the repo's own watch delivers, which unlike hole() brings the claim
    // along. The hole has to exist, since the optional is opened unchecked.
    QCoro::Task<drelk::LocationOnDevice> firstLocation()
    {
        auto first = drelk::firstEmission<std::optional<drelk::LocationOnDevice>>(
            db, [this](auto sink) { return repo.watchLocation("h1", sink); });
        co_return *co_await std::move(first);
    }
    drelk::LogEditorServices services() { return {repo, reference, engine, *handles, deviceStore}; }

    // The page in a themed window, drawn once.
    struct Shown {
        desktop_test::Window window;
        // The page is made without a parent and gets one when it is added to the layout, so the
        // window deletes it and this pointer must not be deleted.
        VisualLogPage* page;
        LogEditor* editor = nullptr;
        Shown(VisualLogPageTest& test, kit::Brightness brightness)
            : window(brightness), page(new VisualLogPage(test.services(), test.hole()))
        {
            // The test window comes with a layout of its own. It has to go first, because Qt
            // refuses a second layout on a widget that still has one.
            delete window.page->layout();
            qDeleteAll(window.page->children());
            auto* column = new QVBoxLayout(window.page);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(page);
            window.window.resize(1180, 820);
        }
        // True once a result is there, no drawing is running and the viewer is ready. It also
        // fetches the editor, which is null until the page has read its data, so tests use the
        // editor only after this has returned true.
        bool drawn()
        {
            editor = page->editor();
            return editor && editor->drawings().result() && !editor->drawings().rendering() && editor->viewer()->ready();
        }
    };

    // Clicks the canvas of the viewer at a point of a page, in page points from the top left.
    static void clickAt(LogEditor& editor, int page, QPointF point)
    {
        drelk::PdfPageView* viewer = editor.viewer();
        // The viewer counts pages from 1, while the hit regions and geometries of a drawing are
        // indexed from 0.
        const QRectF r = viewer->pageRect(page);
        const double scale = viewer->scaleOf(page);
        // From page points to canvas pixels: at a scale of 1.5 the point (100, 40) lies 150 px
        // right of and 60 px below the page's corner.
        const QPoint at = (r.topLeft() + point * scale).toPoint();
        // Brings the point on screen before the click. It is a position on the scrolled canvas
        // itself, so scrolling does not change it.
        viewer->ensureVisible(at.x(), at.y(), 10, 80);
        QApplication::processEvents();
        QTest::mouseClick(viewer->widget(), Qt::LeftButton, {}, at);
    }
    // Looks at the first page only and needs a finished drawing. The pointer leads into that
    // drawing's result, so callers copy the region if they need it after the sheets are drawn
    // again.
    static const drelk::LogHitRegion* regionOf(const LogEditor& editor, const QString& table)
    {
        for (const auto& region : editor.drawings().result()->hitRegions[0])
            if (region.table == table)
                return &region;
        return nullptr;
    }
    static drelk::FieldInput* input(const LogEditor& editor, const QString& key)
    {
        for (drelk::FieldInput* each : editor.inspector()->inputs())
            if (each->field().key == key)
                return each;
        return nullptr;
    }
};

} // namespace

TEST_F(VisualLogPageTest, DrawsOpensTheClickedRecordAndSavesItsEdit)
{
    Shown shown(*this, kit::Brightness::light);
    EXPECT_EQ(shown.page->editor(), nullptr); // records and projects not read yet
    EXPECT_TRUE(shown.page->spinner()->isVisibleTo(shown.page));
    // The editor is made only after records and projects have been read, which takes some rounds
    // of the event loop.
    ASSERT_TRUE(desktop_test::settle([&] { return shown.page->editor() != nullptr; }));
    LogEditor* first = shown.page->editor();
    if (!first->viewer()->ready()) { // the sheets may already be on screen
        EXPECT_TRUE(first->preparing()->isVisibleTo(first));
    }
    EXPECT_EQ(first->preparing()->text(), "Preparing the local PDF…");
    ASSERT_TRUE(desktop_test::settle([&] { return shown.drawn(); }));
    LogEditor& editor = *shown.editor;
    // Opening the page asks for this hole's laboratory results, and does so once, however often it
    // has been redrawn while loading.
    EXPECT_TRUE(labRequests.size() == 1 && labRequests[0].contains("h1"));
    EXPECT_EQ(editor.settingsButton()->text(), "10 m / sheet · Start coring");
    EXPECT_EQ(editor.pagePicker()->currentText(), "1 · Soil 0–10 m");
    desktop_test::screenshot(shown.window.window, "first_drawing", "visual_log");

    ASSERT_NE(regionOf(editor, "strata"), nullptr);
    // A copy, because saving below replaces the drawing that the region belongs to, and its id is
    // needed afterwards.
    const drelk::LogHitRegion stratum = *regionOf(editor, "strata");
    clickAt(editor, 1, stratum.rect.center());
    ASSERT_TRUE(desktop_test::settle([&] { return editor.inspector()->isVisible(); }));
    EXPECT_EQ(editor.inspector()->title()->text(), "Stratum · Saved");
    QStringList order;
    for (drelk::FieldInput* each : editor.inspector()->inputs())
        order << each->field().key;
    // Only the start of the order is pinned: the depths first, then the material. Fields added
    // further down do not disturb the test.
    EXPECT_EQ(order.mid(0, 3), QStringList({"top_depth", "bottom_depth", "ground_material_type_id"}));
    desktop_test::screenshot(shown.window.window, "inspector_saved", "visual_log");

    drelk::FieldInput* description = input(editor, "description");
    ASSERT_NE(description, nullptr);
    QWidget* typing = description->lines() ? static_cast<QWidget*>(description->lines()) : description->line();
    typing->setFocus();
    QTest::keyClick(typing, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(typing, ", stiff");
    EXPECT_EQ(editor.inspector()->title()->text(), "Stratum · Draft");
    // The sheet on screen lacks the unsaved text, so the export is held back while the inspector
    // has a draft.
    EXPECT_FALSE(editor.exportButton()->isEnabled());
    desktop_test::screenshot(shown.window.window, "inspector_draft", "visual_log");

    // Taken before the save, so the wait below can tell the new drawing from the old one, for
    // which drawn() is already true.
    const int before = editor.drawings().started();
    QTest::mouseClick(editor.inspector()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(desktop_test::settle([&] { return editor.inspector()->title()->text() == "Stratum · Saved"; }))
        << editor.inspector()->errorLine()->text().toStdString();
    ASSERT_TRUE(desktop_test::settle([&] { return editor.drawings().started() > before && shown.drawn(); }));
    // The edit is looked for twice: in the stored record, and then in the text of the PDF drawn
    // from it.
    EXPECT_EQ(document(stratum.id)->value("description", ""), "Sandy CLAY, stiff");
    EXPECT_TRUE(pageText(editor.drawings().result()->bytes, 0).contains("Sandy CLAY, stiff"));
    EXPECT_TRUE(editor.exportButton()->isEnabled());
    desktop_test::screenshot(shown.window.window, "saved_and_marked", "visual_log");

    // A rebuild with the same data draws nothing; laboratory results reach the next drawing.
    const int drawn = editor.drawings().started();
    shown.page->setHole(hole());
    EXPECT_EQ(editor.drawings().started(), drawn);
    // One new record must lead to one drawing and no more. The sample also gives the laboratory
    // results below something to belong to.
    const QString sample = awaitTask(repo.saveRecord(
        {{"top_depth", 1}, {"bottom_depth", 1.5}, {"sample_type", "D"}, {"sample_number", "S1"}}, "h1", "samples",
        std::nullopt, false));
    ASSERT_TRUE(desktop_test::settle([&] { return editor.drawings().started() == drawn + 1 && shown.drawn(); }));
    // Results are keyed by the sample's uuid, each sample with a list of tests, so they have to
    // name the record just saved.
    handles->labService().put(
        "h1", drelk::LabResults::fromJson({{"samples",
                                            {{kit::toStdString(sample),
                                              {{{"test", "mc"}, {"status", "approved"},
                                                {"values", {{"moisture_content_percent", 23.4}}}}}}}}}));
    // Checked without waiting: putting the results starts the next drawing within the call itself.
    EXPECT_EQ(editor.drawings().started(), drawn + 2);
}

TEST_F(VisualLogPageTest, AFirstDrawingThatFailsShowsTheFallback)
{
    // Stored through the repo, past the checks of the settings dialog, so the bad scale is met
    // only when the sheet is drawn.
    awaitTask(repo.updateLocation("h1", {{"borehole_data", {{"depth_per_sheet", 0}}}}));
    desktop_test::Window window;
    QString shownError;
    // The last argument makes the widget to show in place of the sheets. It receives the error of
    // the failed drawing, which the test keeps.
    auto* page = new VisualLogPage(services(), hole(), [&](const QString& error) -> QWidget* {
        shownError = error;
        return new QLabel(QStringLiteral("Quick preview"));
    });
    window.page->layout()->addWidget(page);
    ASSERT_TRUE(desktop_test::settle([&] { return !shownError.isEmpty(); }));
    EXPECT_EQ(shownError, "Metres per sheet must be greater than zero and at most 5000.");
    QLabel* fallback = nullptr;
    // Finding the label among the page's children shows that the page has taken the widget in, and
    // its visibility that it is really on show.
    ASSERT_TRUE(desktop_test::settle([&] {
        for (auto* label : page->findChildren<QLabel*>())
            if (label->text() == "Quick preview" && label->isVisible())
                fallback = label;
        return fallback != nullptr;
    }));
    // The editor still exists after the failure; only its viewer gives way to the fallback.
    EXPECT_FALSE(page->editor()->viewer()->isVisible());
}

TEST_F(VisualLogPageTest, BlankClicksStartDraftsAndADirtyInspectorBlocksOthers)
{
    Shown shown(*this, kit::Brightness::dark);
    ASSERT_TRUE(desktop_test::settle([&] { return shown.drawn(); }));
    LogEditor& editor = *shown.editor;
    // Refers into the current drawing, so it is used only for the clicks before any stored data
    // changes.
    const drelk::LogPageGeometry& g = editor.drawings().result()->geometries[0];

    // The ticks column adds nothing.
    clickAt(editor, 1, QPointF(g.column("ticks").center().x(), g.y(4)));
    pump(); // let the click run
    EXPECT_TRUE(editor.drafts().empty());

    clickAt(editor, 1, QPointF(g.column("samples").center().x(), g.y(2.3456)));
    ASSERT_TRUE(desktop_test::settle([&] { return editor.inspector()->isVisible(); }));
    EXPECT_EQ(editor.inspector()->title()->text(), "Sample · Draft");
    ASSERT_EQ(editor.drafts().size(), 1u);
    EXPECT_EQ(editor.drafts()[0].type, "samples");
    drelk::GridController* samples = editor.drafts()[0].grid;
    const int at = samples->rows().indexOf(editor.drafts()[0].rowKey);
    // The depth under the pointer, to the centimetre.
    const double top = samples->rows()[at].working().value("top_depth", 0.0);
    // A click lands on a whole pixel, so the depth found can be a centimetre off the 2.3456 aimed
    // at. The tolerance allows for that.
    EXPECT_NEAR(top, 2.35, 0.011);
    // Whatever depth the pixel gave, it must equal itself written with two decimals. This proves
    // the rounding without fixing the value.
    EXPECT_DOUBLE_EQ(top, QString::number(top, 'f', 2).toDouble());
    desktop_test::screenshot(shown.window.window, "sample_draft", "visual_log");

    // Copied because it is picked again at the end, after its record has been deleted.
    const drelk::LogHitRegion stratum = *regionOf(editor, "strata");
    clickAt(editor, 1, stratum.rect.center());
    auto* bars = drelk::MessageBarHost::of(editor.viewer());
    ASSERT_TRUE(desktop_test::settle([&] { return !bars->shownText().isEmpty(); }));
    EXPECT_EQ(bars->shownText(), "Save or discard the current draft before choosing another record.");
    // Adding a record is refused as well as choosing one, with its own wording. The draft for the
    // sample stays as it was.
    awaitTask(editor.add("comments", 1.0));
    EXPECT_EQ(bars->shownText(), "Save or discard the current draft first.");

    // Discarding the new row removes it from the samples grid.
    const int rows = samples->rows().size();
    QTest::mouseClick(editor.inspector()->discardButton(), Qt::LeftButton);
    // The draft was never saved, so there is no earlier state to return to and the whole row goes.
    // It happens within the click, so nothing is waited for.
    EXPECT_EQ(samples->rows().size(), rows - 1);
    EXPECT_FALSE(editor.inspector()->isVisible());
    EXPECT_TRUE(editor.drafts().empty());

    // A region whose record is gone.
    awaitTask(repo.deleteRecord(stratum.id));
    pump();
    // Picked directly rather than clicked, because the sheet may have been drawn again without the
    // region after the deletion.
    awaitTask(editor.pick(stratum));
    EXPECT_EQ(bars->shownText(), "This record is no longer available.");
}

TEST_F(VisualLogPageTest, SheetSettingsIssuesFailuresAndExport)
{
    Shown shown(*this, kit::Brightness::light);
    // The workspace hands the page the hole again whenever its row changes.
    kit::Subscription holeFeed = repo.watchLocation("h1", [&](const std::optional<drelk::LocationOnDevice>& hole) {
        // The watch may report no hole at all, which the page cannot take. The subscription is
        // declared after the window, so it ends first and never calls into a page that is gone.
        if (hole)
            shown.page->setHole(*hole);
    });
    ASSERT_TRUE(desktop_test::settle([&] { return shown.drawn(); }));
    LogEditor& editor = *shown.editor;
    auto* bars = drelk::MessageBarHost::of(editor.viewer());
    // Finds a field of the open dialog by its accessible name. The dialog is used unchecked, so it
    // must be open.
    const auto field = [&](const QString& name) -> QLineEdit* {
        for (auto* each : shown.window.dialog()->findChildren<QLineEdit*>())
            if (each->accessibleName() == name)
                return each;
        return nullptr;
    };
    // A hidden error line counts as no error, whatever text it still holds.
    const auto dialogError = [&] {
        auto* label = shown.window.dialog()->findChild<QLabel*>("settingsError");
        return label && label->isVisible() ? label->text() : QString();
    };

    // A number that does not read keeps the dialog open; 5 m a sheet is applied.
    QTest::mouseClick(editor.settingsButton(), Qt::LeftButton);
    ASSERT_TRUE(desktop_test::settle([&] { return shown.window.dialog() != nullptr; }));
    desktop_test::screenshot(shown.window.window, "sheet_settings", "visual_log");
    QLineEdit* metres = field("Metres per sheet");
    ASSERT_NE(metres, nullptr);
    // The hole sets no scale, so the dialog shows the 10 m its sheets are drawn at.
    EXPECT_EQ(metres->text(), "10");
    // Selecting first makes the typed keys replace the old text instead of adding to it.
    metres->selectAll();
    QTest::keyClicks(metres, "five");
    QTest::mouseClick(shown.window.dialogButton("Apply"), Qt::LeftButton);
    // The form is checked within the click, so the message can be read at once. The dialog stays
    // open, which is why the same field can be typed in again.
    EXPECT_EQ(dialogError(), "Enter a valid number.");
    metres->selectAll();
    QTest::keyClicks(metres, "5");
    QTest::mouseClick(shown.window.dialogButton("Apply"), Qt::LeftButton);
    ASSERT_TRUE(desktop_test::settle([&] { return editor.settingsButton()->text() == "5 m / sheet · Start coring"; }));
    // The toolbar text can change before the new sheets are ready, so the drawing is awaited
    // separately: 10 m at 5 m a sheet makes two pages.
    ASSERT_TRUE(desktop_test::settle([&] { return shown.drawn() && editor.pagePicker()->count() == 2; }));
    EXPECT_EQ(editor.pagePicker()->itemText(1), "2 · Soil 5–10 m");

    // Undo twice returns to the settings before the first undo. The button waits while
    // a change is being stored, as a user's click would.
    const auto undoReady = [&] { return editor.undoSettingsButton()->isVisible() && editor.undoSettingsButton()->isEnabled(); };
    ASSERT_TRUE(desktop_test::settle(undoReady));
    QTest::mouseClick(editor.undoSettingsButton(), Qt::LeftButton);
    ASSERT_TRUE(desktop_test::settle([&] { return editor.settingsButton()->text().startsWith("10 m"); }));
    ASSERT_TRUE(desktop_test::settle(undoReady));
    // The first undo kept the 5 m it replaced, so the second brings them back: the scale goes 10,
    // 5, 10, 5.
    QTest::mouseClick(editor.undoSettingsButton(), Qt::LeftButton);
    ASSERT_TRUE(desktop_test::settle([&] { return editor.settingsButton()->text().startsWith("5 m"); }));

    // Export saves the drawing once nothing stands in its way.
    ASSERT_TRUE(desktop_test::settle([&] { return shown.drawn() && editor.exportButton()->isEnabled(); }));
    QTemporaryDir saved;
    // Answers the save dialog with a path and records what was asked, so no real dialog opens. It
    // has to stay in scope until the file has been written.
    drelk::ScriptedSaveDialog saving;
    saving.answer = saved.filePath("log.pdf");
    QTest::mouseClick(editor.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(desktop_test::settle([&] { return QFile::exists(saved.filePath("log.pdf")); }));
    ASSERT_EQ(saving.asked.size(), 1u);
    // The name joins the project's job number and the hole's identifier.
    EXPECT_EQ(saving.asked[0].suggestedName, "24017 BH1.pdf");
    QFile file(saved.filePath("log.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // These four characters open every PDF, so this tells a real document from an empty or broken
    // file.
    EXPECT_TRUE(file.read(4) == "%PDF");

    // A record below the final depth is a layout issue, which holds the export back.
    awaitTask(repo.saveRecord({{"top_depth", 12}, {"bottom_depth", 13}, {"material_type", "soil"}}, "h1", "strata"));
    ASSERT_TRUE(desktop_test::settle([&] { return shown.drawn() && editor.issuesButton()->isVisible(); }));
    EXPECT_EQ(editor.issuesButton()->text(), "1 layout issue");
    EXPECT_FALSE(editor.exportButton()->isEnabled());
    EXPECT_EQ(editor.exportButton()->toolTip(), "Fix the layout issues to export");
    QTest::mouseClick(editor.issuesButton(), Qt::LeftButton);
    ASSERT_TRUE(desktop_test::settle([&] { return shown.window.dialogButton("Close") != nullptr; }));
    desktop_test::screenshot(shown.window.window, "issues_dialog", "visual_log");
    QTest::mouseClick(shown.window.dialogButton("Close"), Qt::LeftButton);
    ASSERT_TRUE(desktop_test::settle([&] { return shown.window.dialog() == nullptr; }));

    // A drawing that fails shows why in red over the last good one.
    awaitTask(repo.updateLocation("h1", {{"borehole_data", {{"depth_per_sheet", 6000}}}}));
    ASSERT_TRUE(desktop_test::settle([&] { return editor.errorLine()->isVisible(); }));
    EXPECT_EQ(editor.errorLine()->text(), "Metres per sheet must be greater than zero and at most 5000.");
    // A failed drawing leaves the earlier result in place, so a result alone does not mean that
    // the last drawing succeeded.
    EXPECT_NE(editor.drawings().result(), nullptr);
    desktop_test::screenshot(shown.window.window, "failed_over_last_good", "visual_log");

    // The header button and a click on the sheet's header open the hole header dialog.
    QTest::mouseClick(editor.headerButton(), Qt::LeftButton);
    // Any dialog would satisfy a plain null check. The label "Hole ID *" tells the hole header
    // dialog from the others.
    const auto headerShown = [&] {
        if (!shown.window.dialog())
            return false;
        for (auto* label : shown.window.dialog()->findChildren<QLabel*>())
            if (label->text() == "Hole ID *")
                return true;
        return false;
    };
    ASSERT_TRUE(desktop_test::settle(headerShown));
    shown.window.dialog()->dismiss();
    ASSERT_TRUE(desktop_test::settle([&] { return shown.window.dialog() == nullptr; }));

    // A hole claimed by another device meanwhile keeps its settings.
    holeFeed = kit::Subscription();
    // The claim refers to the hole by its server id, so the row gets that id first. With the feed
    // ended above, the page still believes the hole is open: Apply stays enabled, and the refusal
    // has to come from the check made when the settings are stored.
    exec("UPDATE locations SET server_id = 7 WHERE uuid = 'h1'");
    addClaim("c1", 7, "device-2", std::nullopt);
    QTest::mouseClick(editor.settingsButton(), Qt::LeftButton);
    ASSERT_TRUE(desktop_test::settle([&] { return shown.window.dialogButton("Apply") != nullptr; }));
    field("Metres per sheet")->selectAll();
    QTest::keyClicks(field("Metres per sheet"), "10");
    QTest::mouseClick(shown.window.dialogButton("Apply"), Qt::LeftButton);
    ASSERT_TRUE(desktop_test::settle([&] { return bars->shownText().startsWith("Settings not saved"); }));
    EXPECT_EQ(bars->shownText(), "Settings not saved: The hole is now read-only.");

    // Held elsewhere, the dialog shows the settings read-only.
    shown.page->setHole(awaitTask(firstLocation()));
    // This time the page has been given the claim, so the dialog itself must bar the change rather
    // than the store refusing it later.
    QTest::mouseClick(editor.settingsButton(), Qt::LeftButton);
    ASSERT_TRUE(desktop_test::settle([&] { return shown.window.dialogButton("Apply") != nullptr; }));
    EXPECT_FALSE(shown.window.dialogButton("Apply")->isEnabled());
    EXPECT_TRUE(field("Metres per sheet")->isReadOnly());
    desktop_test::screenshot(shown.window.window, "sheet_settings_read_only", "visual_log");
    QTest::mouseClick(shown.window.dialogButton("Cancel"), Qt::LeftButton);
}

// The 30 m borehole of the sheet fixtures, cored from 12.5 m, on its first core sheet.
// At 1280 wide with the tree and the strip pane open the page is 628 wide: the
// toolbar's groups wrap into rows, each button with its whole text.
TEST_F(VisualLogPageTest, TheToolbarWrapsOnTheWidthLeftByBothPanes)
{
    for (kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Shown shown(*this, brightness);
        // A fixed narrow width, set before the first drawing, forces the button groups onto more
        // than one row.
        shown.window.window.resize(628, 760);
        ASSERT_TRUE(desktop_test::settle([&] { return shown.drawn(); }));
        LogEditor& editor = *shown.editor;
        EXPECT_EQ(editor.settingsButton()->text(), "10 m / sheet · Start coring");
        int checked = 0;
        for (QAbstractButton* button : editor.findChildren<QAbstractButton*>()) {
            // Hidden buttons and those without text have nothing to cut off, and the inspector's
            // buttons are not part of the toolbar.
            if (!button->isVisibleTo(&editor) || button->text().isEmpty() || editor.inspector()->isAncestorOf(button))
                continue;
            ++checked;
            // A button at least as wide as its size hint shows its whole text. The next check maps
            // its right edge into the editor, so a button running out of view fails too.
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            EXPECT_LE(button->mapTo(&editor, QPoint(button->width(), 0)).x(), editor.width()) << button->text().toStdString();
        }
        // Guards against a loop that skipped everything and so passed without checking a button.
        EXPECT_GE(checked, 4);
        desktop_test::screenshot(shown.window.window,
                                 brightness == kit::Brightness::light ? "toolbar_628_light" : "toolbar_628_dark", "visual_log");
    }
}

TEST_F(VisualLogPageTest, TheCoredBoreholeInLightAndDark)
{
    QFile file(QStringLiteral(DRELK_TEST_DATA "/log_sheets/borehole_30m.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const Json fixture = kit::parseJson(std::string_view(bytes.constData(), size_t(bytes.size())));
    Json document = fixture["hole"];
    // The hole is written into the existing row h1, which keeps its own uuid.
    document.erase("uuid");
    awaitTask(repo.updateLocation("h1", document));
    for (const auto& [table, records] : fixture["records"].items()) {
        // These two tables are not saved, so the sheets below are drawn without them.
        if (table == "lab_results" || table == "dcp_tests")
            continue;
        for (Json record : records) {
            // The uuid is passed beside the record so that it keeps its identity from the fixture,
            // and is then taken out of the data together with the _dirty mark.
            const QString uuid = kit::toQString(record["uuid"].get<std::string>());
            record.erase("uuid");
            record.erase("_dirty");
            awaitTask(repo.saveRecord(record, "h1", kit::toQString(table), uuid, false));
        }
    }
    // The records are stored once, and each theme then opens a page of its own over the same data.
    for (kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Shown shown(*this, brightness);
        ASSERT_TRUE(desktop_test::settle([&] { return shown.drawn(); }));
        LogEditor& editor = *shown.editor;
        EXPECT_EQ(editor.settingsButton()->text(), "10 m / sheet · Core from 12.5 m");
        // Soil 0–10 and 10–20 m, then core 10–20 and 20–30 m: the interval with the break at 12.5
        // m has a sheet of each kind.
        ASSERT_EQ(editor.pagePicker()->count(), 4);
        EXPECT_EQ(editor.pagePicker()->itemText(2), "3 · Core 10–20 m");
        editor.viewer()->goToPage(3);
        // The viewer counts pages from 1 and the picker from 0, so page 3 is entry 2. The wait
        // also covers the picker following the view.
        ASSERT_TRUE(desktop_test::settle([&] { return editor.pagePicker()->currentIndex() == 2; }));
        QStringList records;
        // The edit menu lists the records printed on the page in view, so it is read only after
        // the picker has reached the core sheet.
        for (int i = 0; i < editor.editButton()->menu()->actions().size(); ++i)
            records << editor.editButton()->menu()->actions()[i]->text();
        EXPECT_TRUE(records.contains("core runs · 12.5 m")) << records.join(", ").toStdString();
        QStringList distinct = records;
        // removeDuplicates returns how many entries it took out, and it changes the list, hence
        // the copy.
        EXPECT_EQ(distinct.removeDuplicates(), 0); // each record once
        // Down to the runs, weathering, strength and spacing below the coring depth.
        QScrollBar* scroll = editor.viewer()->verticalScrollBar();
        scroll->setValue(scroll->value() + 560);
        desktop_test::screenshot(shown.window.window,
                                 brightness == kit::Brightness::light ? "cored_light" : "cored_dark", "visual_log");
    }
}
