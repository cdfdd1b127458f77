// The record inspector over a hole's strata grid: a locked hole shows its fields read
// only and cannot save, a row that leaves its grid keeps what was typed and cannot be
// saved, and a failed save lists the row's messages.
#include "app/desktop/grid/legend_memory.h"
#include "app/desktop/preview/field_input.h"
#include "app/desktop/visual_log/record_inspector.h"
#include "app/grid/open/grid_handles.h"
#include "core/src/api_exception.h"
#include "core/src/device_store.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/app/grid/grid_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace drelk_testing;
using drelk::RecordInspector;

namespace {

// Sets up the hole h1 with one saved stratum, from 0 to 3 m, and opens its grid through the same
// kind of handles the page uses. The tests then put an inspector over that grid's first row.
class RecordInspectorTest : public GridDatabaseTest {
protected:
    drelk::ReferenceStore reference;
    kit::MemoryDeviceStore deviceStore;
    std::unique_ptr<drelk::GridHandles> handles;
    // Built from deviceStore, and members are initialised in the order they are declared, so it
    // has to stay below it.
    drelk::LegendMemory memory{deviceStore};
    QString stratum;

    void SetUp() override
    {
        // The base goes first because the repo used a few lines down belongs to it.
        GridDatabaseTest::SetUp();
        reference.loadBundledSchema();
        // The uuid that saving returns is kept, so a test can later delete this very record behind
        // the inspector's back.
        stratum = awaitTask(repo.saveRecord({{"top_depth", 0}, {"bottom_depth", 3}, {"material_type", "soil"},
                                             {"boundary_type", "solid"}, {"description", "Sandy CLAY"}},
                                            "h1", "strata"));
        // Every request fails as if there were no network, so the tests rest on the local database
        // alone. The co_return is never reached, but it makes the lambda a coroutine; without it
        // the exception would be thrown at the call instead of being carried by the task.
        auto offline = [](QString, kit::ApiRequest) -> QCoro::Task<Json> {
            throw kit::OfflineException(QStringLiteral("offline"));
            co_return Json();
        };
        handles = std::make_unique<drelk::GridHandles>(
            drelk::GridHandlesServices{repo, engine, reference, db, offline}, deviceStore);
    }
    void TearDown() override
    {
        // The handles were built over the repo, engine and database of the base, so they go before
        // the base takes those down. Left to the destructor, they would outlive them.
        handles.reset();
        GridDatabaseTest::TearDown();
    }
    // Opens the strata grid of h1 and waits until it is ready, so the caller can read rows()[0]
    // straight away. The controller belongs to the handle, so the reference must not be used once
    // TearDown has reset the handles.
    drelk::GridController& strata()
    {
        drelk::GridHandle& handle = handles->of({.id = "h1/table/strata//",
                                                 .document = {{"kind", "table"}, {"location_uuid", "h1"}, {"record_type", "strata"}},
                                                 .locationUuid = QStringLiteral("h1"),
                                                 .recordType = QStringLiteral("strata")});
        awaitTask(handle.ready());
        return handle.controller();
    }
    // Gives null when the inspector has no field with this key. The callers here use the result
    // unchecked, so the key has to be one the strata form shows.
    static drelk::FieldInput* input(const RecordInspector& inspector, const QString& key)
    {
        for (drelk::FieldInput* each : inspector.inputs())
            if (each->field().key == key)
                return each;
        return nullptr;
    }
    // A field has either a multi-line or a single-line editor, and lines() is null for the latter.
    // Ctrl+End takes the multi-line cursor to the end, so the keys add to the text instead of
    // landing in front of it.
    static void type(drelk::FieldInput* field, const QString& text)
    {
        QWidget* target = field->lines() ? static_cast<QWidget*>(field->lines()) : field->line();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(target, text);
    }
};

} // namespace

TEST_F(RecordInspectorTest, ALockedHoleShowsEveryFieldReadOnly)
{
    awaitTask(repo.updateLocation("h1", {{"is_locked", true}}));
    drelk::GridController& grid = strata();
    // The grid has to know about the lock before the inspector takes the row, or the fields could
    // still be built as editable.
    ASSERT_TRUE(desktop_test::settle([&] { return !grid.editable(); }));
    desktop_test::Window window;
    // The inspector is on the stack but has a parent widget. Declared after the window, it is
    // destroyed first and leaves its parent in time; the other way round the window would try to
    // delete it.
    RecordInspector inspector(&memory, window.page);
    inspector.setRow(&grid, grid.rows()[0].key);
    inspector.resize(300, 700);
    inspector.show();
    EXPECT_EQ(inspector.title()->text(), "Stratum · Saved");
    // An inspector without fields would pass the loop below with nothing checked.
    ASSERT_FALSE(inspector.inputs().empty());
    for (drelk::FieldInput* field : inspector.inputs()) {
        ASSERT_NE(field->readOnlyNote(), nullptr) << field->field().key.toStdString();
        EXPECT_EQ(field->readOnlyNote()->text(), "Cannot be changed here");
    }
    // Only saving is barred by the lock. Discard and Close stay enabled, so the user can still
    // leave the inspector.
    EXPECT_FALSE(inspector.saveButton()->isEnabled());
    EXPECT_TRUE(inspector.discardButton()->isEnabled());
    EXPECT_TRUE(inspector.closeButton()->isEnabled());
}

TEST_F(RecordInspectorTest, ARowThatLeftItsGridKeepsTheTextAndCannotBeSaved)
{
    drelk::GridController& grid = strata();
    desktop_test::Window window;
    RecordInspector inspector(&memory, window.page);
    int changes = 0;
    inspector.onChanged = [&] { ++changes; };
    inspector.setRow(&grid, grid.rows()[0].key);
    inspector.resize(300, 700);
    inspector.show();

    // A failed save lists the row's messages and keeps it a draft.
    type(input(inspector, "bottom_depth"), "x");
    // The "x" lands in the field that held the base of 3 m, and the text no longer reads as a
    // number. The title turns to Draft at once, before any attempt to save.
    EXPECT_EQ(inspector.title()->text(), "Stratum · Draft");
    awaitTask(inspector.save());
    EXPECT_FALSE(inspector.errorLine()->text().isEmpty());
    EXPECT_EQ(inspector.title()->text(), "Stratum · Draft");
    // Typing and the failed save must both have been reported by now. The exact number is left
    // open, since one action may report more than once.
    EXPECT_GE(changes, 2);
    inspector.discard();
    // The default of 0.0 differs from the stored 3, so a key lost by the discard would fail here
    // as well as a wrong value.
    EXPECT_EQ(grid.rows()[0].working().value("bottom_depth", 0.0), 3);

    inspector.setRow(&grid, grid.rows()[0].key);
    awaitTask(repo.deleteRecord(stratum));
    // The deletion is made through the repo, not the grid, so the test waits until the grid has
    // dropped the row before typing.
    ASSERT_TRUE(desktop_test::settle([&] { return grid.rows().indexOf(stratum) < 0; }));
    // The inspector still shows the fields of the row that is gone, and typing in them must
    // neither crash nor clear them.
    type(input(inspector, "description"), ", stiff");
    EXPECT_EQ(inspector.errorLine()->text(), "This record is no longer available.");
    EXPECT_EQ(inspector.title()->text(), "Stratum · Draft");
    EXPECT_FALSE(inspector.saveButton()->isEnabled());
    QPlainTextEdit* lines = input(inspector, "description")->lines();
    // The stored text and the typed ending are both still there, so the user can copy them out
    // although the record cannot be saved.
    EXPECT_EQ(lines ? lines->toPlainText() : input(inspector, "description")->line()->text(), "Sandy CLAY, stiff");
}
