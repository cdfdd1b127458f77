// The holes page offscreen over a real database: the title before and after the
// projects arrive, "Loading the holes…" until the holes have come, the Inclined holes
// preset, the lock of a project whose logs are all final, a project removed from the
// computer, and the first edit keeping a preview tab. Screenshots light and dark.
#include "app/data/repository.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/grid/view/column_presets.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/grid/view/record_grid_table.h"
#include "app/grid/column_prefs.h"
#include "core/src/office/office_theme.h"
#include "app/desktop/holes/holes_page.h"
#include "app/grid/open/grid_handles.h"
#include "core/src/api_exception.h"
#include "core/src/device_store.h"
#include "tests/app/desktop/holes/holes_fixture.h"

#include <QFontMetrics>
#include <QVBoxLayout>

using namespace drelk;
using namespace holes_test;

namespace {

// Opens the holes page of project p1 over a test database and reads back what it shows: title,
// columns, lock text, empty text and column widths. SetUp stores the project, its log and one
// hole, then builds the grid handles that the page works through. A test changes rows or the theme
// first if it needs to, calls open() to put a page in the window, and waits with settle, because
// the page's data arrives after the constructor has returned. What is checked without a wait must
// hold at that very moment, such as the loading text or the width just set.
class HolesPageTest : public HolesTest {
protected:
    kit::MemoryDeviceStore store;
    DocumentsController documents;
    std::unique_ptr<GridHandles> handles;
    // The uuid must be that of the project row SetUp inserts, or the page would find no such
    // project.
    DesktopDocument document{.kind = DocumentKind::holes, .projectUuid = QStringLiteral("p1")};

    void SetUp() override
    {
        HolesTest::SetUp();
        exec(R"(INSERT INTO projects (uuid, data) VALUES ('p1', '{"name":"Riverside","number":"P-17"}'))");
        // Moves the fixture's log i1 under p1, which makes its hole h1 a hole of this project.
        exec(R"(UPDATE investigations SET project_uuid = 'p1', data = '{"number":"1"}' WHERE uuid = 'i1')");
        awaitTask(repo.updateLocation("h1", {{"final_depth", 20}, {"easting", 500.0}, {"northing", 600.0},
                                             {"borehole_data", {{"plunge_deg", -60}, {"azimuth_deg", 90}}}}));
        // The co_return is not reached, but it makes the lambda a coroutine, so the exception
        // comes out where the task is awaited and not at the call.
        auto offline = [](QString, kit::ApiRequest) -> QCoro::Task<Json> {
            throw kit::OfflineException(QStringLiteral("offline"));
            co_return Json();
        };
        handles = std::make_unique<GridHandles>(GridHandlesServices{repo, engine, reference, db, offline}, store);
    }
    void TearDown() override
    {
        // The window goes first because the page inside it was given the handles by reference. The
        // handles go before the base class takes down the database they were built on; its own
        // reset of the window then finds nothing to do.
        window.reset();
        handles.reset();
        HolesTest::TearDown();
    }
    HolesPage* open()
    {
        auto* page = new HolesPage(holeServices, document, *handles, documents, store);
        // The layout gives the page to the window's widget as its parent, so it is deleted with
        // the window. The cast is unchecked and relies on that layout being a QVBoxLayout.
        static_cast<QVBoxLayout*>(window->page->layout())->insertWidget(2, page, 10);
        return page;
    }
};

TEST_F(HolesPageTest, TitlePresetsAndTheKeptTab)
{
    // Shown before the page opens, so that the document has a tab, which is still a preview until
    // the edit at the end.
    documents.show(document);
    HolesPage* page = open();
    EXPECT_EQ(page->title(), "Holes · …");
    // Until the holes have come the page says so; the grid shows with them, never counting
    // no rows in the meantime.
    EXPECT_EQ(page->emptyText(), "Loading the holes…");
    // No events have run since open(), so this sees the page before its data.
    EXPECT_EQ(page->grid(), nullptr);
    shot(*page, "holes_page_loading_light");
    // Waits for the project's name and for the grid's handle, as either alone would not show that
    // both have arrived.
    ASSERT_TRUE(desktop_test::settle([&] { return page->title() == "Holes · Riverside" && page->handle().isReady(); }));
    ASSERT_NE(page->grid(), nullptr);
    EXPECT_EQ(page->emptyText(), QString());
    EXPECT_TRUE(page->grid()->headerTexts().contains("Holes · Riverside"));
    EXPECT_FALSE(page->grid()->headerTexts().contains("0 rows")) << page->grid()->headerTexts().join(" | ").toStdString();
    EXPECT_FALSE(page->lockText());
    EXPECT_EQ(page->grid()->findChildren<ColumnPresetsButton*>().size(), 1);

    const QStringList inclined = HolesPage::presets().back().second;
    // Pins the last preset by name, since the keys above are taken by position.
    EXPECT_EQ(HolesPage::presets().back().first, "Inclined holes");
    ColumnPresetsButton::apply(page->handle(), inclined);
    QStringList shown;
    const GridColumns columns = page->handle().controller().columns();
    for (int c = 0; c < columns.size(); ++c)
        shown << columns[c].key;
    // The expected order follows the fields of the layout, not the order in which the preset lists
    // its keys.
    QStringList inGridOrder;
    for (const FieldSpec& field : page->handle().controller().layout()->fields)
        if (inclined.contains(field.key))
            inGridOrder << field.key;
    EXPECT_EQ(shown.size(), 10) << shown.join(", ").toStdString();
    EXPECT_EQ(shown, inGridOrder);
    QApplication::processEvents();
    shot(*page, "holes_page_inclined_light");

    EXPECT_TRUE(documents.isPreview(document));
    // Called by hand, so the tab is kept without any cell being changed.
    page->grid()->edited();
    EXPECT_FALSE(documents.isPreview(document));
}

TEST_F(HolesPageTest, FinalLogsLockTheGridAndARemovedProjectIsGone)
{
    exec(R"(UPDATE investigations SET data = '{"number":"1","status":"final"}' WHERE uuid = 'i1')");
    // useDark() replaces the window, so it must come before open(); a page already in the old
    // window would be deleted with it.
    useDark();
    HolesPage* page = open();
    ASSERT_TRUE(desktop_test::settle([&] { return page->lockText().has_value() && page->grid(); }));
    EXPECT_EQ(page->lockText(), "every log of this project is final");
    EXPECT_FALSE(page->handle().controller().editable());
    EXPECT_TRUE(page->grid()->headerTexts().join(" ").contains("every log of this project is final"));
    shot(*page, "holes_page_final_dark");

    // Holes go first, then logs, then the project, so no row points at a deleted one in between.
    exec("DELETE FROM locations");
    exec("DELETE FROM investigations");
    exec("DELETE FROM projects");
    // This hole belongs to another log, so the page must still report p1 as gone although the
    // database holds a hole again.
    awaitTask(repo.createLocation("elsewhere", {{"identifier", "X"}}));
    ASSERT_TRUE(desktop_test::settle([&] { return !page->emptyText().isEmpty(); }));
    EXPECT_EQ(page->emptyText(), "This project is no longer on this computer.");
    EXPECT_EQ(page->grid(), nullptr);
    shot(*page, "holes_page_gone_dark");
}

} // namespace

TEST_F(HolesPageTest, TheIdentifierColumnFitsTheLongestIdentifierUntilTheUserSetsItsWidth)
{
    // Written before the page opens, so the first layout of the columns already meets the long
    // identifier.
    awaitTask(repo.updateLocation("h1", {{"identifier", "BH-CH12500-LEFT-07A"}}));
    documents.show(document);
    HolesPage* page = open();
    ASSERT_TRUE(desktop_test::settle([&] { return page->handle().isReady() && page->grid(); }));
    GridController& grid = page->handle().controller();
    ASSERT_TRUE(desktop_test::settle([&] { return grid.rows().size() > 0; }));
    // Looked up by key, as the column's position depends on the layout; -1 remains if the column
    // is not shown and stops the test below.
    int id = -1;
    for (int c = 0; c < grid.columns().size(); ++c)
        if (grid.columns()[c].key == "identifier")
            id = c;
    ASSERT_GE(id, 0);
    const int row = [&] {
        for (int r = 0; r < grid.rows().size(); ++r)
            if (grid.text(r, id) == "BH-CH12500-LEFT-07A")
                return r;
        return -1;
    }();
    ASSERT_GE(row, 0);
    // The width must hold the text, measured in the theme font at 12.5, plus 12 pixels, and stay
    // within 240.
    const int width = page->grid()->table()->geometry().columnWidth(id);
    const int text = QFontMetrics(kit::themeFont(page, 12.5)).horizontalAdvance("BH-CH12500-LEFT-07A");
    EXPECT_GE(width, text + 12) << "the whole identifier shows";
    EXPECT_LE(width, 240);
    shot(*page, "holes_page_long_identifier_light");
    // A width the user sets wins.
    page->handle().prefs().resize("identifier", 100, 0);
    // Read without waiting, so the geometry has to follow the preference at once.
    EXPECT_EQ(page->grid()->table()->geometry().columnWidth(id), 100);
}
