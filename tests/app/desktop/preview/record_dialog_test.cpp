// The record dialog over a hole's strata on a real database: titles and positions,
// stepping that saves first and follows a row to its new place, a refused row that stays
// with its message, Cancel taking back drafts and held edits where a click beside the
// dialog only closes it, a redraw at each keystroke, a row deleted meanwhile, and the read-only rules of the samples and the
// project-wide tables. Screenshots go to artefacts/desktop_preview.
#include "app/desktop/grid/legend_memory.h"
#include "app/desktop/preview/record_dialog.h"
#include "preview_fixture.h"

#include <QToolButton>

using namespace preview_test;

namespace {

// Tests usually save strata, wait with settled() until the grid has them, and then open() a row.
// Edits are typed into the dialog and checked both in its texts and in the grid's rows.
class RecordDialogTest : public PreviewTest {
protected:
    // Lives until the fixture itself is destroyed, which is after TearDown has dropped the window
    // and the dialogs given it.
    std::unique_ptr<drelk::LegendMemory> legends;
    // Belongs to the dialog opened last; open() replaces it.
    std::shared_ptr<bool> done;

    void SetUp() override
    {
        PreviewTest::SetUp();
        legends = std::make_unique<drelk::LegendMemory>(deviceStore);
        setHole("h1", {{"identifier", "BH1"}, {"final_depth", 30}});
    }
    static drelk::GridDocument table(const QString& type, std::optional<QString> project = std::nullopt)
    {
        // The id tells the two kinds apart: strata of the hole give "h1/table/strata/", strata of
        // project p1 give "/projectTable/strata/p1". Closing a table takes the same id.
        const QString id = project ? "/projectTable/" + type + "/" + *project : "h1/table/" + type + "/";
        drelk::GridDocument document{.id = id, .document = Json::object()};
        if (project)
            document.projectUuid = project;
        else
            document.locationUuid = QStringLiteral("h1");
        document.recordType = type;
        return document;
    }
    // The controller belongs to the handle, so the reference is good until that table is closed.
    // Waiting for ready() comes first so that the rows can be read.
    drelk::GridController& strata()
    {
        drelk::GridHandle& handle = handles->of(table("strata"));
        awaitTask(handle.ready());
        return handle.controller();
    }
    // Twelve strata a metre thick, from 0 m every 2 m.
    void twelveStrata()
    {
        // Row i runs from 2i to 2i + 1, so row 2 is 4–5 m and the last is 22–23 m. The free metre
        // between two rows leaves space to move a row without overlap.
        for (int i = 0; i < 12; ++i)
            stratum(2.0 * i, 2.0 * i + 1);
    }
    // Opens a new window each time. The dialog appears through the event loop, so the frame is
    // waited for before anything is read from it.
    void open(drelk::GridController& grid, const drelk::GridRow& row, kit::Brightness brightness = kit::Brightness::light)
    {
        window(brightness, QSize(900, 760));
        done = start(drelk::showRecordDialog(w->page, grid, "BH1", *legends, row));
        ASSERT_TRUE(settle([&] { return frame() != nullptr; }));
        pause();
    }
    QString title() const { return headerText(0); }
    QString subtitle() const { return headerText(1); }
    QString footer() const { return frame()->footerText()->text(); }
    // The grid counts one row more than the saved records: 13 for twelve strata, 2 for one, and 1
    // once the last is deleted.
    bool settled(drelk::GridController& grid, int rows)
    {
        return settle([&] { return grid.rows().size() == rows; });
    }
};

} // namespace

TEST(RecordWhere, DepthsOfTheTitle)
{
    // Two depths give a range, a lone one gives "from" for an interval and "at" for a point. The
    // cases also cover a depth stored as text, a null depth that counts as absent, and a record
    // without depths, whose text is empty.
    const struct {
        Json working;
        drelk::RecordShape shape;
        const char* where;
    } cases[] = {
        {{{"top_depth", 1.2}, {"bottom_depth", 3.45}}, drelk::RecordShape::interval, "1.20\u20133.45 m"},
        {{{"depth", 3}}, drelk::RecordShape::point, "at 3.00 m"},
        {{{"top_depth", "2.5"}}, drelk::RecordShape::interval, "from 2.50 m"},
        {{{"depth", 1}, {"end_depth", 1.5}}, drelk::RecordShape::point, "1.00\u20131.50 m"},
        {{{"top_depth", nullptr}, {"depth", 4}}, drelk::RecordShape::point, "at 4.00 m"},
        {Json::object(), drelk::RecordShape::interval, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drelk::recordWhereText(c.working, c.shape), c.where) << c.working.dump();
}

TEST_F(RecordDialogTest, SavedRowsShowTheirPlaceAndNextAfterADepthChangeFollowsTheRow)
{
    twelveStrata();
    drelk::GridController& grid = strata();
    ASSERT_TRUE(settled(grid, 13));
    // Index 2 is 4–5 m, the third stratum. The total in the subtitle is 12, not the grid's 13
    // rows.
    open(grid, grid.rows()[2]);
    EXPECT_EQ(title(), "Stratum \u00B7 4.00\u20135.00 m");
    EXPECT_EQ(subtitle(), "BH1 \u00B7 3 of 12");
    click(frame()->cancelButton());
    ASSERT_TRUE(settle([&] { return *done; }));

    open(grid, grid.rows()[0]);
    EXPECT_EQ(subtitle(), "BH1 \u00B7 1 of 12");
    EXPECT_FALSE(frame()->previousButton()->isEnabled());
    EXPECT_TRUE(frame()->nextButton()->isEnabled());
    EXPECT_EQ(frame()->nextButton()->toolTip(), "Next (saves this one)");
    // 5.2–5.6 m fits the gap after 4–5 m, so the first row becomes the third and the next one is
    // 6–7 m, 4 of 12. Counting on from the old place in the new order would give 4–5 m instead.
    typeInto("top_depth", "5.2");
    typeInto("bottom_depth", "5.6");
    click(frame()->nextButton());
    ASSERT_TRUE(settle([&] { return title() == "Stratum \u00B7 6.00\u20137.00 m"; }))
        << title().toStdString() << " / " << footer().toStdString() << " / " << subtitle().toStdString();
    EXPECT_EQ(subtitle(), "BH1 \u00B7 4 of 12") << "the row after the moved row's new place";
    // The grid has already sorted the saved row in: 2–3 m and 4–5 m now stand before it.
    EXPECT_EQ(grid.rows()[2].working()["top_depth"], 5.2);
}

TEST_F(RecordDialogTest, ARefusedRowStaysWithItsMessageAndCancelRevertsIt)
{
    twelveStrata();
    drelk::GridController& grid = strata();
    ASSERT_TRUE(settled(grid, 13));
    open(grid, grid.rows()[0]);
    // Text that is no depth makes the save fail, and Next may not step away from a row it could
    // not save.
    typeInto("bottom_depth", "deep");
    click(frame()->nextButton());
    ASSERT_TRUE(settle([&] { return footer().startsWith("Not saved: "); })) << footer().toStdString();
    EXPECT_EQ(subtitle(), "BH1 \u00B7 1 of 12") << "still on the row";
    // The grid marks the row held as well, so the refused edit lives in the grid and not just in
    // the open dialog.
    EXPECT_TRUE(grid.rows()[0].held);
    EXPECT_NE(input("bottom_depth")->errorLabel()->text(), "");
    drelk::test::screenshot(w->window, "desktop_preview", "record_dialog_refused");
    click(frame()->cancelButton());
    ASSERT_TRUE(settle([&] { return *done; }));
    // Cancel has to clear three things: the held mark, the list of touched fields and the typed
    // value, which returns to the saved 1 m.
    EXPECT_FALSE(grid.rows()[0].held);
    EXPECT_TRUE(grid.rows()[0].touched.isEmpty());
    EXPECT_EQ(grid.rows()[0].working()["bottom_depth"], 1);
}

TEST_F(RecordDialogTest, DraftsGoWithCancelAndStayAfterAClickBesideTheDialog)
{
    drelk::GridController& grid = strata();
    // Counted before the draft is added, so that an equal count after Cancel proves the draft is
    // gone.
    const int before = grid.rows().size();
    const drelk::GridRow draft = grid.startDraft({{"top_depth", 2.5}});
    open(grid, draft, kit::Brightness::dark);
    EXPECT_EQ(title(), "New stratum \u00B7 from 2.50 m");
    EXPECT_EQ(subtitle(), "BH1");
    // A draft has no place among the saved rows to step from: the buttons are missing altogether,
    // not disabled, and the subtitle has no position.
    EXPECT_EQ(frame()->previousButton(), nullptr);
    EXPECT_EQ(frame()->nextButton(), nullptr);
    drelk::test::screenshot(w->window, "desktop_preview", "record_dialog_new_dark");
    click(frame()->cancelButton());
    ASSERT_TRUE(settle([&] { return *done; }));
    EXPECT_EQ(grid.rows().size(), before);

    // A click beside the dialog closes it without Cancel's steps: the draft stays a draft.
    const drelk::GridRow another = grid.startDraft({{"top_depth", 4}});
    open(grid, another);
    // The dialog's parent covers the area around it, and the point (4, 4) lies in that area's
    // corner, clear of the dialog.
    QWidget* barrier = w->dialog()->parentWidget();
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(settle([&] { return *done; }));
    EXPECT_EQ(grid.rows().size(), before + 1);
    // A draft has no uuid yet, so it is found by its key; indexOf gives a negative number when it
    // is missing.
    const int kept = grid.rows().indexOf(another.key);
    ASSERT_GE(kept, 0) << "the draft stays in the grid";
    EXPECT_FALSE(grid.rows()[kept].uuid) << "still a draft";
}

TEST_F(RecordDialogTest, ARefusedRowStaysHeldAfterAClickBesideTheDialog)
{
    twelveStrata();
    drelk::GridController& grid = strata();
    ASSERT_TRUE(settled(grid, 13));
    open(grid, grid.rows()[0]);
    typeInto("bottom_depth", "deep");
    click(frame()->saveButton());
    // The refusal must have arrived before the click beside the dialog, or the test would close it
    // with the save still running.
    ASSERT_TRUE(settle([&] { return footer().startsWith("Not saved: "); })) << footer().toStdString();
    QTest::mouseClick(w->dialog()->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(settle([&] { return *done; }));
    EXPECT_TRUE(grid.rows()[0].held);
    EXPECT_FALSE(grid.rows()[0].touched.isEmpty()) << "the refused edit is kept";
}

// The dialog reads the grid only when it redraws, and every keystroke redraws it: a row
// that a sync adds meanwhile shows in the position at the next key.
TEST_F(RecordDialogTest, EachKeystrokeRedrawsTheDialog)
{
    twelveStrata();
    drelk::GridController& grid = strata();
    ASSERT_TRUE(settled(grid, 13));
    open(grid, grid.rows()[0]);
    EXPECT_EQ(subtitle(), "BH1 \u00B7 1 of 12");
    // Written through the repository, not the dialog. Waiting for 14 rows shows that the grid
    // already has the new stratum, so an unchanged subtitle can only mean that the dialog has not
    // looked.
    stratum(28, 29);
    ASSERT_TRUE(settled(grid, 14));
    EXPECT_EQ(subtitle(), "BH1 \u00B7 1 of 12") << "the dialog does not listen to the grid";
    drelk::FieldInput* top = input("top_depth");
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top->line(), nullptr);
    // No events are processed after the key, so the redraw has to happen within the handling of
    // the key itself.
    QTest::keyClick(top->line(), Qt::Key_5);
    EXPECT_EQ(subtitle(), "BH1 \u00B7 1 of 13");
}

TEST_F(RecordDialogTest, SavingARowDeletedMeanwhileSaysSo)
{
    stratum(0, 1);
    drelk::GridController& grid = strata();
    ASSERT_TRUE(settled(grid, 2));
    open(grid, grid.rows()[0]);
    // The grid must have dropped the row before Save is pressed. The dialog still shows the
    // deleted stratum, while index 0 of the grid is now another row.
    awaitTask(repo.deleteRecord(*grid.rows()[0].uuid));
    ASSERT_TRUE(settled(grid, 1));
    typeInto("bottom_depth", "1.5");
    click(frame()->saveButton());
    ASSERT_TRUE(settle([&] { return footer() == drelk::RecordDialog::goneText; })) << footer().toStdString();
    // A failed save has to give the button back, or the dialog could only be closed.
    EXPECT_TRUE(frame()->saveButton()->isEnabled()) << "not left busy";
}

TEST_F(RecordDialogTest, LabResultsAndTheHoleOfAProjectRow)
{
    drelk::GridHandle& samples = handles->of(table("samples"));
    awaitTask(samples.ready());
    const drelk::GridRow sample = samples.controller().startDraft({{"top_depth", 1}});
    // These dialogs are built directly and not shown, since only their read-only rule is asked
    // for.
    drelk::RecordDialog sampleDialog(samples.controller(), sample, "BH1", *legends);
    const drelk::RecordTypePtr sampleLayout = samples.controller().layout();
    ASSERT_NE(sampleLayout, nullptr);
    // Compares every field of the layout, so it fails both when a lab result or derived field can
    // be edited and when another field is locked.
    for (const drelk::FieldSpec& field : sampleLayout->fields)
        EXPECT_EQ(sampleDialog.fieldReadOnly(field), field.key == "lab_results" || field.derived) << field.key.toStdString();

    stratum(0, 1);
    drelk::GridHandle& project = handles->projectTable(table("strata", QStringLiteral("p1")));
    awaitTask(project.ready());
    ASSERT_TRUE(settle([&] { return project.controller().rows().size() == 2; }));
    const drelk::RecordTypePtr layout = project.controller().layout();
    const drelk::FieldSpec* hole = nullptr;
    // The loop variable has to be a reference: hole keeps the address of the field in the layout,
    // and a copy would be gone after the loop.
    for (const drelk::FieldSpec& field : layout->fields)
        if (field.key == "location_uuid")
            hole = &field;
    ASSERT_NE(hole, nullptr);
    drelk::RecordDialog saved(project.controller(), project.controller().rows()[0], "Riverside", *legends);
    // A saved record stays with its hole, while a draft in the project-wide table still has to be
    // given one.
    EXPECT_TRUE(saved.fieldReadOnly(*hole));
    drelk::RecordDialog fresh(project.controller(), project.controller().startDraft(Json::object()), "Riverside", *legends);
    EXPECT_FALSE(fresh.fieldReadOnly(*hole));
}

// The hole's table may close while its dialog is open or saving (a sync takes the hole
// off the device): the dialog closes with it and touches nothing of the grid after (the
// sanitizers catch any read).
TEST_F(RecordDialogTest, TheDialogClosesWithItsGridAndTouchesNothingOfItAfter)
{
    const struct {
        const char* name;
        bool saving;
    } cases[] = {{"open with an edit", false}, {"saving", true}};
    stratum(0, 1);
    // Each pass asks strata() for the table anew, because the pass before closed it and its
    // controller may not be used again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drelk::GridController& grid = strata();
        ASSERT_TRUE(settled(grid, 2));
        open(grid, grid.rows()[0]);
        typeInto("bottom_depth", "1.5");
        if (c.saving)
            click(frame()->saveButton());
        // Follows the click on Save without a wait, so in the second case the close arrives while
        // the save may still be under way. From here on the test does not read grid either.
        handles->close(table("strata").id);
        ASSERT_TRUE(settle([&] { return *done; }));
        EXPECT_EQ(frame(), nullptr);
        // Gives late work of the closed dialog the chance to run inside the pass, where a stray
        // read would be caught under its case.
        pause();
    }
}
