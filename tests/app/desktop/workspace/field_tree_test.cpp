// The field screens reached from the desktop window's project tree and ribbon: a hole's
// "Location details" and "Photos" rows open the header form and the photos pane, and
// "New row" on a table without a grid opens the record sheet of that table.

#include "app/desktop/project_explorer/project_explorer.h"
#include "app/desktop/workspace/desktop_workspace.h"
#include "app/field/record_sheet.h"
#include "app/widgets/log/form_widgets.h"
#include "app/widgets/log/photos_pane_view.h"
#include "app/widgets/log/record_forms.h"
#include "core/src/office/ribbon_button.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"

#include <QListView>
#include <QTest>

using namespace drelk;
using namespace workspace_test;

namespace {

// Drives one desktop window by mouse and key. The helpers look widgets up again on every call,
// because the tree and the pages fill in while the test waits.
class FieldTree : public testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};

    static ProjectExplorer* explorerOf(Desk& desk) { return desk.top.findChild<ProjectExplorer*>(); }
    // The ids are in row order, so a position in this list is also the row number that clickRow
    // hands to the list's model.
    static QStringList ids(ProjectExplorer* explorer)
    {
        QStringList out;
        for (const TreeNode& row : explorer->rows())
            out << row.id;
        return out;
    }
    // Clicks the tree's row once it is listed.
    static void clickRow(ProjectExplorer* explorer, const QString& id)
    {
        // ASSERT_ macros return from the function they stand in, so this helper must stay void,
        // and a failure here ends the click but not the calling test by itself.
        ASSERT_TRUE(settle([&] { return ids(explorer).contains(id); })) << id.toStdString();
        const int index = int(ids(explorer).indexOf(id));
        // The row may lie outside the visible part. Scrolling to it and letting events run gives
        // rowRect the row's final place.
        explorer->list()->scrollTo(explorer->list()->model()->index(index, 0));
        QApplication::processEvents();
        const QRect rect = explorer->rowRect(id);
        ASSERT_FALSE(rect.isEmpty()) << id.toStdString();
        // Mouse events of an item view go to its viewport, and the row's rectangle is used in the
        // viewport's coordinates.
        QTest::mouseClick(explorer->list()->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 60, rect.center().y()));
        QApplication::processEvents();
    }
    // Gives the first widget that has the name, is visible and is a T, or null. The null lets it
    // serve both as a wait for a page to appear and, on Escape below, as a wait for it to go.
    template <class T> static T* shown(Desk& desk, const char* name)
    {
        for (QWidget* found : desk.top.findChildren<QWidget*>(QString::fromLatin1(name)))
            if (found->isVisible())
                if (auto* view = dynamic_cast<T*>(found))
                    return view;
        return nullptr;
    }
};

TEST_F(FieldTree, DetailsPhotosAndNewRowWithoutAGridOpenTheFieldScreens)
{
    Computer computer(server);
    const Bridge b = bridge(computer);
    // A table page without a grid, as "New row" finds it when no grid is shown.
    PageRegistry pages = builtPages();
    // This replaces the table page that builtPages registered, since a later factory for a kind
    // wins. It must happen before the registry is moved into the desk.
    pages.add(DocumentKind::table, [](const WorkspaceContext&, const PageRequest&) -> QWidget* { return new QWidget; });
    Desk desk(computer, kit::Brightness::light, std::move(pages));
    ASSERT_TRUE(settle([&] { return desk.workspace->holes().size() == 1; }));
    ProjectExplorer* explorer = explorerOf(desk);
    ASSERT_NE(explorer, nullptr);

    // The rows are clicked from the outside in: project, investigation, hole, then the hole's own
    // row. Each click waits for its row, as a child may be listed only after its parent is
    // clicked.
    clickRow(explorer, "project:" + b.project);
    clickRow(explorer, "log:" + b.log);
    clickRow(explorer, "hole:" + b.bh01);
    clickRow(explorer, "hole:" + b.bh01 + "/details");
    ASSERT_TRUE(settle([&] { return shown<QWidget>(desk, "header-form") != nullptr; }));
    EXPECT_FALSE(shows(&desk.top, PageRegistry::missingTitle));

    clickRow(explorer, "hole:" + b.bh01 + "/photos");
    PhotosPaneView* photos = nullptr;
    // The assignment sits inside the condition, so photos holds the pane found by the poll that
    // succeeded.
    ASSERT_TRUE(settle([&] { return (photos = shown<PhotosPaneView>(desk, "photos-pane")) != nullptr; }));
    EXPECT_FALSE(shows(&desk.top, PageRegistry::missingTitle));
    EXPECT_TRUE(shows(&desk.top, QStringLiteral("No photos yet")));
    EXPECT_NE(button(&desk.top, QStringLiteral("Add a photo")), nullptr);
    screenshot(desk.top, "photos-pane");

    desk.documents().show(desktop_test::table(b.bh01), true);
    kit::RibbonButton* newRow = nullptr;
    ASSERT_TRUE(settle([&] {
        // The button is matched by its command id and must be enabled as well as visible. A click
        // before the table is active would reach a disabled button and open nothing.
        for (auto* found : desk.workspace->findChildren<kit::RibbonButton*>())
            if (found->isVisible() && found->command().id == QStringLiteral("row.new") && found->commandEnabled())
                newRow = found;
        return newRow != nullptr;
    }));
    QTest::mouseClick(newRow, Qt::LeftButton);
    RecordFormSheet* sheet = nullptr;
    ASSERT_TRUE(settle([&] { return (sheet = shown<RecordFormSheet>(desk, "record-form")) != nullptr; }, 20000));
    // The sheet gets its record kind from the active table, here strata, although the page itself
    // is an empty widget.
    EXPECT_EQ(sheet->model().kind().key, QStringLiteral("strata"));
    EXPECT_NE(button(&desk.top, QStringLiteral("Save")), nullptr);
    screenshot(desk.top, "new-row-record-sheet");
    // QTest sends a key straight to the widget it is given. The focused widget gets it as it would
    // from a real keyboard, and the sheet stands in when nothing has focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return shown<RecordFormSheet>(desk, "record-form") == nullptr; }));
}

} // namespace
