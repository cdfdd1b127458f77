// The paste preview bar, the hint line and the Columns presets of the record grid over a
// hole's strata on a real database: what a paste will do and its column chips, Enter as
// one undo step and Escape; the focus cell's hint and the tint legend; presets that
// hide, keep the order and come back with "All columns".
#include "app/desktop/grid/view/cell_tint.h"
#include "app/desktop/grid/view/column_presets.h"
#include "app/desktop/grid/view/hint_line.h"
#include "app/desktop/grid/view/paste_preview.h"
#include "app/grid/open/grid_handle.h"
#include "tests/app/desktop/grid/view/record_grid_fixture.h"

#include <QClipboard>
#include <QMenu>

using namespace grid_view_test;

namespace {

// Key presses, clicks and clipboard text go into a shown grid window, and the checks read back
// what the preview bar, the hint line, the menus and the column set then hold. PasteAndHint works
// on the controller the base fixture owns, while Presets hands that controller and its preferences
// to a GridHandle and goes through the handle from then on. A table factory or the editable flag
// has to be set before `open`, which builds the controller and the view from them. The plain tests
// beside the fixtures check texts, colours and preset lists without a database. The order of the
// three keys below matters, since chips and pasted cells are addressed by position.
const QStringList pastedStrataColumns{"top_depth", "bottom_depth", "description"};

// Strata matched by their description when a pasted header names it, as holes are by
// their identifier.
class MatchedStrata : public drelk::RecordTable {
public:
    MatchedStrata() : RecordTable("strata", Json::object(), [] { return 6.0; }) {}
    // With this key a pasted FILL row is matched to the stored FILL row and writes over it; rows
    // with new descriptions are added.
    std::optional<QString> identifierKey() const override { return QStringLiteral("description"); }
};

// An open menu is a top-level widget of its own, so it is found there and not under the button or
// chip that opened it. This relies on the menu opening without blocking, as the click that opens
// it has to return first. Gives null when no menu is visible.
QMenu* shownMenu()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// Picks the item whose text matches exactly. `trigger` runs the action but leaves the menu up, so
// it is closed by hand before events are run. It returns at once after that, so the loop does not
// touch the menu's actions again. A failed assertion here ends this helper and not the calling
// test.
void choose(const QString& text)
{
    QMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions())
        if (action->text() == text) {
            action->trigger();
            menu->close();
            grid_test::settle();
            return;
        }
    FAIL() << "no menu item " << text.toStdString();
}

// Separators come back as a dash so that a test can check where the groups split. Without an open
// menu the list is empty, and the caller's comparison fails instead of crashing.
QStringList menuTexts()
{
    QStringList texts;
    if (QMenu* menu = shownMenu())
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

class PasteAndHint : public RecordGridTest {
protected:
    // Tabs part the cells and line breaks the rows. The shortcut goes to the widget with the
    // keyboard focus, so the table or a cell must have it. This only brings up the preview; the
    // rows are written when Enter is pressed.
    void paste(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        press(Qt::Key_V, Qt::ControlModifier);
    }
    // Reads through `view`, so it may be used only after `open`.
    drelk::PastePreview& bar() { return *view->pastePreview(); }
    drelk::HintLine& hint() { return *view->hintLine(); }
};

} // namespace

TEST_F(PasteAndHint, PreviewCountsRowsAndMatchesHeadersThenEnterAppliesAsOneUndoStep)
{
    // Has to come before `open`, which asks the factory for the table once, when it builds the
    // controller.
    makeTable = [] { return std::make_unique<MatchedStrata>(); };
    open(pastedStrataColumns);
    addStratum({{"top_depth", 0}, {"bottom_depth", 1}, {"description", "FILL"}});
    awaitTask(grid->moveTo(0, 0));
    EXPECT_FALSE(bar().isVisible());
    // The first line is taken as headers, leaving three rows. FILL is already stored and is
    // written over, the other two are new: 1 + 2 gives the title's counts and the three strata
    // expected at the end.
    paste("Top\tBase\tDescription\n0\t0.5\tFILL\n1\t2\tSandy CLAY\n2\t3\tGravelly SAND\n");
    ASSERT_TRUE(bar().isVisible());
    EXPECT_EQ(bar().title(), "Paste 3 rows: adds 2 rows and writes over 1 row");
    EXPECT_EQ(bar().details(), "columns matched by name");
    ASSERT_EQ(bar().chips().size(), 3u);
    EXPECT_EQ(bar().chips()[0]->text(), "Top  \u2192  Top \u25BE");
    EXPECT_EQ(bar().chips()[0]->toolTip(), "Choose the field this column goes into");
    drelk::test::screenshot(host->window, "desktop_grid", "paste_preview");

    // Counted after the stored row was added and the preview opened, so the difference of one
    // comes from Enter alone, although three rows change.
    const size_t undoBefore = grid->undoStack().size();
    press(Qt::Key_Return);
    // Waits for the records stream to show three strata, because the save runs through the
    // database and is not finished when the key press returns.
    const Json strata = strataShown(3);
    ASSERT_EQ(strata.size(), 3u);
    EXPECT_EQ(strata[0]["description"], "FILL");
    EXPECT_EQ(strata[2]["description"], "Gravelly SAND");
    EXPECT_EQ(grid->undoStack().size(), undoBefore + 1) << "the paste is one undo step";
    EXPECT_FALSE(bar().isVisible());
}

TEST_F(PasteAndHint, DraftRowPasteByPositionAndAChipTakingAnotherColumnsFieldLeavesThatOneOut)
{
    open(pastedStrataColumns, std::nullopt, kit::Brightness::dark);
    view->focusBlankRow();
    grid_test::settle();
    // No cell of the first line names a field, so that line counts as data and the columns go by
    // position. The second line is one cell short and is still counted as a row.
    paste("1\t2\tCLAY\n2\t3\n");
    EXPECT_EQ(bar().title(), "Paste 2 rows: adds 2 rows");
    EXPECT_EQ(bar().details(), "columns by position");
    // Without headers a chip quotes the first row's value, here CLAY, to show which pasted column
    // it stands for.
    EXPECT_EQ(bar().chips()[2]->text(), "\u201CCLAY\u201D  \u2192  Description \u25BE");

    // This is the chip for the second pasted column. It is given Top, which the first chip holds,
    // and as a field takes one column, the first chip drops to left out. The number of chips stays
    // three.
    QTest::mouseClick(bar().chips()[1], Qt::LeftButton);
    grid_test::settle();
    const QStringList items = menuTexts();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items.mid(0, 2), (QStringList{"Leave out", "—"}));
    choose("Top");
    ASSERT_EQ(bar().chips().size(), 3u);
    EXPECT_TRUE(bar().chips()[0]->leftOut());
    EXPECT_EQ(bar().chips()[0]->text(), "\u201C1\u201D  \u2192  left out \u25BE");
    EXPECT_FALSE(bar().chips()[1]->leftOut());
    EXPECT_EQ(bar().details(), "columns by position \u00B7 1 left out");
    drelk::test::screenshot(host->window, "desktop_grid", "paste_preview_dark");

    // The key is sent to the focused widget, so the focus is put on the table first, after the
    // clicks on the chip and its menu.
    view->table()->setFocus();
    press(Qt::Key_Escape);
    EXPECT_FALSE(grid->pendingPaste.has_value());
    EXPECT_FALSE(bar().isVisible());
    EXPECT_EQ(focused(), view->table());
    // The one row left is the blank draft row.
    EXPECT_EQ(grid->rows().size(), 1) << "nothing was pasted";
}

TEST_F(PasteAndHint, TitleAndDetailsTexts)
{
    using drelk::PastePreview;
    // Counts not named in the braces are zero and their part is dropped from the sentence. The
    // second argument is the number of pasted rows, which also decides between "row" and "rows".
    EXPECT_EQ(PastePreview::titleText({.added = 1}, 1), "Paste 1 row: adds 1 row");
    EXPECT_EQ(PastePreview::titleText({.updated = 2}, 2), "Paste 2 rows: writes over 2 rows");
    // The parts come out in a fixed order: flagged, unreadable, left out. It differs from the
    // order of the fields given here.
    EXPECT_EQ(PastePreview::detailsText({.flagged = 2, .leftOut = 1, .unreadable = 3}, true),
              "columns matched by name \u00B7 2 not in a catalogue (kept, flagged) \u00B7 3 not readable (their rows "
              "are held) \u00B7 1 left out");
    // With no header and an empty first cell there is nothing to quote, so the name falls back to
    // the position counted from one: index 1 gives "Column 2".
    drelk::PastePlan plan;
    plan.columns.resize(2);
    plan.rows = {{"", ""}};
    EXPECT_EQ(drelk::PasteColumnChip::nameOf(plan, 1), "Column 2");
}

TEST_F(PasteAndHint, HintShowsErrorsHeldRowsReadOnlyCellsAndKeys)
{
    open(pastedStrataColumns);
    addStratum({{"top_depth", 0}, {"bottom_depth", 1}, {"description", "Topsoil"}});
    awaitTask(grid->moveTo(0, column("description")));
    // With no editor open and neither an error nor a flag on the cell, the hint falls back to the
    // summary of keys.
    EXPECT_EQ(hint().hint().text, drelk::HintLine::keySummary);
    EXPECT_EQ(hint().hint().tone, drelk::HintTone::muted);
    ASSERT_FALSE(hint().roles().empty());
    EXPECT_EQ(hint().roles().front(), drelk::CellRole::required) << "top depth is required";

    press(Qt::Key_F2);
    EXPECT_EQ(hint().hint().text, "Enter keeps it \u00B7 Alt+Enter new line \u00B7 Esc cancels") << "a long text";
    press(Qt::Key_Escape);
    // A depth is a single-line field, so its editing hint has no key for a new line and says where
    // Enter and Tab lead instead.
    awaitTask(grid->moveTo(0, column("bottom_depth")));
    press(Qt::Key_F2);
    EXPECT_EQ(hint().hint().text, "Enter keeps it and moves down \u00B7 Tab moves right \u00B7 Esc cancels");
    press(Qt::Key_Escape);

    // A text where a depth goes: the cell's parse error, in the error colour.
    grid->setCell(0, column("top_depth"), "deep");
    awaitTask(grid->moveTo(0, column("top_depth")));
    EXPECT_EQ(hint().hint().tone, drelk::HintTone::error);
    EXPECT_FALSE(hint().hint().text.isEmpty());
    // Kept for the check further down, where the same message has to reappear behind "Not saved:
    // ".
    const QString parseMessage = hint().hint().text;

    // Another cell of the held row: "Not saved: " and the row's first message.
    awaitTask(grid->commitRow(grid->rows()[0].key));
    // The description has no error of its own. It shows the row's message because the commit
    // before was refused and left the row held.
    awaitTask(grid->moveTo(0, column("description")));
    ASSERT_TRUE(grid->rows()[0].held);
    EXPECT_EQ(hint().hint(), (drelk::GridHint{"Not saved: " + parseMessage, drelk::HintTone::error}));
    drelk::test::screenshot(host->window, "desktop_grid", "hint_held_row");
}

TEST_F(PasteAndHint, GridTakingNoEditsGivesTheKeySummaryAndNoRequiredRole)
{
    // The controller asks for this flag through a callback, and it is set before `open` so that
    // the grid is read-only from the start.
    editable = false;
    open(pastedStrataColumns, QStringLiteral("locked in the office"));
    addStratum({{"top_depth", 0}, {"bottom_depth", 1}, {"description", "Topsoil"}});
    awaitTask(grid->moveTo(0, 0));
    EXPECT_EQ(hint().hint().text, drelk::HintLine::keySummary);
    // The loop also passes when the legend is empty; what counts is that a grid nobody can fill in
    // does not mark cells as required.
    for (drelk::CellRole role : hint().roles())
        EXPECT_NE(role, drelk::CellRole::required);
}

TEST(CellTint, LightAndDarkDiffer)
{
    grid_test::Host light(kit::Brightness::light), dark(kit::Brightness::dark);
    for (drelk::CellRole role : {drelk::CellRole::required, drelk::CellRole::calculated, drelk::CellRole::override})
        EXPECT_NE(drelk::cellTint(light.page, role), drelk::cellTint(dark.page, role));
    // The value is in Qt's alpha, red, green, blue order: alpha 0x26 is 38 of 255, about 15 per
    // cent, so the cell's background shows through the tint.
    EXPECT_EQ(drelk::cellTint(light.page, drelk::CellRole::required), QColor::fromRgba(0x26E0A526u));
    EXPECT_EQ(drelk::HintLine::roleLabel(drelk::CellRole::override), "hole override");
}

namespace {

class Presets : public RecordGridTest {
protected:
    // Owns the controller and the preferences once `openWithHandle` has run. The fixture's `grid`
    // and `prefs` are null from then on.
    std::unique_ptr<drelk::GridHandle> handle;

    // The view built by `open` refers to the controller and preferences themselves. Their
    // addresses are noted before the move and compared after it, because the view would be left
    // dangling if the handle held other objects.
    void openWithHandle(const QStringList& shown)
    {
        open(shown);
        drelk::GridController* controller = grid.get();
        drelk::ColumnPrefs* columnPrefs = prefs.get();
        handle = std::make_unique<drelk::GridHandle>(std::move(grid), std::move(prefs), 0);
        ASSERT_EQ(&handle->controller(), controller);
        ASSERT_EQ(&handle->prefs(), columnPrefs);
    }
    // The window goes first, since the view in it refers to objects the handle owns. Events are
    // run before the handle goes, so that pending deletions are carried out while those objects
    // still exist. The base class then finds the window already gone.
    void TearDown() override
    {
        host.reset();
        grid_test::settle();
        handle.reset();
        RecordGridTest::TearDown();
    }
    // Read from the controller and not from the preferences, so it gives the columns the grid
    // really arrived at, in their order on screen.
    QStringList shownKeys() const
    {
        QStringList keys;
        const drelk::GridColumns columns = handle->controller().columns();
        for (int i = 0; i < columns.size(); ++i)
            keys << columns[i].key;
        return keys;
    }
};

} // namespace

TEST_F(Presets, PresetKeepsTheGridsOrderAllColumnsKeepsWidthsAndUnknownKeysHideEverything)
{
    openWithHandle(allKeys());
    drelk::ColumnPrefs& columnPrefs = handle->prefs();
    // A width of 100 widened by 80 gives the 180 checked at the end, after two presets have hidden
    // and shown columns.
    columnPrefs.resize("description", 100, 80);
    // Puts the description in front of the top depth. The preset below lists the bottom depth
    // first, so the two orders can be told apart.
    columnPrefs.move("description", "top_depth", allKeys());
    grid_test::settle();
    drelk::ColumnPresetsButton button(
        *handle, {{"Short", {"bottom_depth", "top_depth", "description", "no_such_key"}}, {"Nothing", {"no_such_key"}}});
    EXPECT_EQ(button.text(), "Columns");
    EXPECT_EQ(button.toolTip(), "Choose the columns shown");
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    grid_test::settle();
    EXPECT_EQ(menuTexts(), (QStringList{"Short", "Nothing", "—", "All columns"}));
    choose("Short");
    grid_test::settle();
    EXPECT_EQ(shownKeys(), (QStringList{"description", "top_depth", "bottom_depth"})) << "the grid's own order";

    // No column matches the key, so none is left to show and the view explains the empty grid with
    // its own text.
    drelk::ColumnPresetsButton::apply(*handle, QStringList{"no_such_key"});
    grid_test::settle();
    EXPECT_TRUE(handle->controller().columns().empty());
    EXPECT_EQ(view->emptyText(), drelk::RecordGrid::allHiddenText);

    // No key list at all stands for "All columns", unlike a list that matches nothing.
    drelk::ColumnPresetsButton::apply(*handle, std::nullopt);
    grid_test::settle();
    EXPECT_EQ(shownKeys().size(), allKeys().size());
    EXPECT_EQ(shownKeys().first(), "description") << "the order stays";
    EXPECT_EQ(columnPrefs.widthOf("description", 0), 180) << "the widths stay";
}

TEST(PresetsWithoutLayout, NothingIsHidden)
{
    kit::MemoryDeviceStore device;
    kit::FakeClock clock;
    // An empty schema knows no strata type, which leaves the controller without a layout.
    auto reference = std::make_shared<const drelk::Reference>(Json::object(), drelk::RecordSchema::empty());
    auto controller = std::make_unique<drelk::GridController>(
        std::make_unique<drelk::RecordTable>("strata", Json::object(), [] { return 6.0; }), nullptr,
        [] { return true; }, [reference] { return reference; });
    auto prefs = std::make_unique<drelk::ColumnPrefs>(
        device, "strata", [] { return std::optional<drelk::ColumnDefaults>(); }, clock);
    drelk::GridHandle handle(std::move(controller), std::move(prefs), 0);
    ASSERT_EQ(handle.controller().layout(), nullptr);
    // Without a layout there are no columns to choose from. The preset is passed over, and nothing
    // is stored as hidden that would still be hidden once a schema arrives.
    drelk::ColumnPresetsButton::apply(handle, QStringList{"top_depth"});
    EXPECT_TRUE(handle.prefs().hidden().isEmpty());
}

TEST(SchemaPresets, InTheSchemasOrderWithTheHoleFirstAcrossAProject)
{
    drelk::RecordTypeSchema type;
    // The schema gives the fields before the name, while the preset list pairs the name with its
    // keys.
    type.presets = {{.fields = {"top_depth", "description"}, .name = "Short"}, {.fields = {"remarks"}, .name = "Notes"}};
    EXPECT_EQ(drelk::schemaPresets(type, false),
              (drelk::ColumnPresets{{"Short", {"top_depth", "description"}}, {"Notes", {"remarks"}}}));
    // The second argument asks for the project-wide form, where the hole's key is put in front of
    // the preset's own fields.
    EXPECT_EQ(drelk::schemaPresets(type, true).front().second,
              (QStringList{"location_uuid", "top_depth", "description"}));
}

TEST_F(PasteAndHint, AFlagIsAmberAndAnErrorBeatsAFlag)
{
    open({"top_depth", "bottom_depth", "graphic_pattern"});
    addStratum({{"top_depth", 0}, {"bottom_depth", 1}, {"material_type", "soil"}, {"boundary_type", "solid"}});
    const int pattern = column("graphic_pattern");
    // The value is kept although the catalogue does not have it, so the cell carries a flag and no
    // error.
    grid->setCell(0, pattern, "zzz");
    awaitTask(grid->moveTo(0, pattern));
    ASSERT_TRUE(grid->flagAt(0, pattern).has_value()) << "not in the catalogue";
    EXPECT_EQ(hint().hint(), (drelk::GridHint{*grid->flagAt(0, pattern), drelk::HintTone::flag}));

    // Still not in the catalogue and now 41 characters long, so after the commit the cell has a
    // flag and an error at once. Both are asserted first, because otherwise the hint would have
    // nothing to choose between.
    grid->setCell(0, pattern, QString(41, QLatin1Char('z')));
    awaitTask(grid->commitRow(grid->rows()[0].key));
    awaitTask(grid->moveTo(0, pattern));
    ASSERT_TRUE(grid->flagAt(0, pattern).has_value());
    ASSERT_TRUE(grid->errorAt(0, pattern).has_value()) << "longer than the field takes";
    EXPECT_EQ(hint().hint(), (drelk::GridHint{*grid->errorAt(0, pattern), drelk::HintTone::error}));
}

TEST_F(PasteAndHint, LegendListsAnOverrideOfAnyRowIncludingTheDraft)
{
    open(pastedStrataColumns, std::nullopt, kit::Brightness::light, QSize(900, 420), true);
    // The last argument of `open` asked for the test table. With the usual record table this cast
    // to a reference would throw.
    auto& table = dynamic_cast<drelk_testing::StrataTable&>(grid->table());
    EXPECT_EQ(std::count(hint().roles().begin(), hint().roles().end(), drelk::CellRole::override), 0);
    table.overrideKeys = {"description"};
    // The override is set on the table behind the controller's back, so the grid has to be told to
    // work out its cells again.
    grid->refresh();
    const std::vector<drelk::CellRole> roles = hint().roles();
    ASSERT_FALSE(roles.empty());
    // No stratum has been stored, so the role can come only from the draft row.
    EXPECT_EQ(roles.back(), drelk::CellRole::override) << "the draft row's cell counts";
}
