// The legend picker opened over a window and driven with real keys and clicks: its
// first tab and tile, moving, tabs, searching, taking a legend, closing, the empty state,
// placement and the favourite star; screenshots in both themes.
#include "app/desktop/grid/legend_memory.h"
#include "app/desktop/grid/legend_option.h"
#include "app/desktop/grid/legend_picker.h"
#include "app/desktop/grid/legend_swatch.h"
#include "app/log/reference.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"
#include "grid_test_support.h"
#include "legend_test_support.h"
#include "tests/support/settle.h"

#include <QAbstractButton>
#include <QCoroTimer>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace drelk;
using kit::Json;
using legend_test::builtIns;
using legend_test::valuesOf;

namespace {

// Six soil options s1..s6 and one rock option.
std::vector<LegendOption> sevenOptions()
{
    // Value, code and label differ for each option, so a test can tell which of them was taken.
    // Six soil options make one full row of four tiles and a second row of two, which the arrow
    // test relies on.
    std::vector<LegendOption> options;
    for (int i = 1; i <= 6; ++i)
        options.push_back({.value = QStringLiteral("s%1").arg(i), .code = QStringLiteral("S%1").arg(i),
            .label = QStringLiteral("Soil %1").arg(i), .pattern = "sand", .group = LegendGroup::soil});
    options.push_back({.value = "r1", .code = "R1", .label = "Rock 1", .pattern = "granite", .group = LegendGroup::rock});
    return options;
}

// A picker opened over a host window with a memory on its own store.
struct Picker {
    // The order of these members matters: memory works on store, and pending is destroyed before
    // all three, so a popup still open is closed while its window, memory and store exist.
    grid_test::Host host;
    kit::MemoryDeviceStore store;
    LegendMemory memory{store};
    std::unique_ptr<grid_test::Pending> pending;
    // Null until open() has run, and not to be used once the popup has closed, since the picker is
    // deleted then; each open() looks it up afresh.
    LegendPicker* view = nullptr;

    explicit Picker(kit::Brightness brightness = kit::Brightness::light, QSize size = QSize(1000, 700))
        : host(brightness, size)
    {
    }
    void open(std::vector<LegendOption> options, Json row = Json::object(), std::optional<QString> current = {},
        QRect anchor = QRect(120, 80, 140, 26), QString title = "Legend")
    {
        // Options, row and title are copied into the opener, but memory is reached through this,
        // so the tests can read from picker.memory what the popup recorded.
        pending = std::make_unique<grid_test::Pending>([=, this] {
            return showLegendPicker(host.page, anchor, current, memory, options, row, title);
        });
        // Pending has already run the event loop, so the memory is loaded and the picker exists by
        // now.
        view = host.window.findChild<LegendPicker*>();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // All keys go to the search field, which keeps the focus; the picker acts on arrows, Tab
        // and Enter from there.
        QTest::keyClick(view->search(), key, modifiers);
        grid_test::settle();
    }
    // Needs a selected tile: at() throws when the index lies outside the shown list, as it would
    // with no tiles.
    QString selectedValue() const { return view->shown().at(size_t(view->selectedTile())).value; }
    bool closedWith(const std::optional<QString>& value)
    {
        grid_test::settle();
        // Looking for the view as well shows that the picker was deleted, not only that the
        // coroutine returned.
        return pending->result && *pending->result == value && !host.window.findChild<LegendPicker*>();
    }
};

} // namespace

TEST(LegendPicker, OpensOnSuggestedForAClayRow)
{
    for (auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Picker picker(brightness);
        picker.open(builtIns(), Json{{"description", "Silty CLAY, firm, grey"}});
        ASSERT_NE(picker.view, nullptr);
        EXPECT_EQ(picker.view->size(), QSize(660, 430));
        // A Suggested tab appears because the row names a soil. Recent and Favourites are missing
        // because the memory is empty.
        EXPECT_EQ(picker.view->tabs(), QStringList({"Suggested", "Soil", "Rock", "Fill & made ground"}));
        EXPECT_EQ(picker.view->selectedTab(), 0);
        EXPECT_EQ(valuesOf(picker.view->shown()).mid(0, 2), QStringList({"silty_clay", "clay"}));
        EXPECT_EQ(picker.view->selectedTile(), 0);
        EXPECT_TRUE(picker.view->search()->hasFocus());
        EXPECT_EQ(picker.view->search()->placeholderText(), "Search legend: clay, CL, sandstone…");
        EXPECT_EQ(picker.view->sideSwatch()->option().value, "silty_clay");
        EXPECT_EQ(picker.view->sideSwatch()->size(), QSize(156, 156));
        // Tile 4 sits under tile 0, and tile 3 is level with tile 0, so a row holds four tiles. A
        // tile is 72 high with a gap of 4, which makes the step 76.
        EXPECT_EQ(picker.view->tileRect(4).top() - picker.view->tileRect(0).top(), 76);
        EXPECT_EQ(picker.view->tileRect(0).height(), 72);
        EXPECT_EQ(picker.view->tileRect(0).top(), picker.view->tileRect(3).top());
        grid_test::screenshot(picker.host.window, "desktop_grid",
            brightness == kit::Brightness::dark ? "picker_suggested_dark" : "picker_suggested_light");
    }
}

TEST(LegendPicker, OpensOnTheCurrentLegendsGroup)
{
    for (auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Picker picker(brightness);
        // Done before opening, because the tabs are settled when the picker opens.
        QCoro::waitFor(picker.memory.toggleFavourite("granite"));
        picker.open(builtIns(), Json::object(), QStringLiteral("granite"));
        EXPECT_EQ(picker.view->tabs(), QStringList({"Favourites", "Soil", "Rock", "Fill & made ground"}));
        // Granite is in Favourites too, but a current legend opens its group's tab and not the
        // first tab that contains it.
        EXPECT_EQ(picker.view->tabs()[picker.view->selectedTab()], "Rock");
        EXPECT_EQ(picker.selectedValue(), "granite");
        EXPECT_EQ(picker.view->starButton()->toolTip(), "Remove from favourites");
        grid_test::screenshot(picker.host.window, "desktop_grid",
            brightness == kit::Brightness::dark ? "picker_group_dark" : "picker_group_light");
    }
}

TEST(LegendPicker, CurrentTextEqualToAMaterialsCodeSelectsIt)
{
    const Reference reference(kit::parseJson(R"({"ground_material_types":[
        {"id":1,"code":"GR","name":"Granite"},
        {"id":2,"code":"LC","name":"Lean clay","classification_code":"CL"},
        {"id":3,"code":"SA","name":"Sand"}]})"));
    const FieldSpec field = FieldSpec::fromJson(Json{{"key", "m"}, {"label", "Material"}, {"lookup", "ground_material_types"}});
    Picker picker;
    // No option has the value "CL"; the text matches the code that Lean clay takes from its
    // classification. The empty anchor is there only to reach the title argument.
    picker.open(legendOptions(reference, field), Json::object(), QStringLiteral("CL"), {}, "Material");
    // None of the materials has a type, so all three are in Soil, even the one named Granite.
    EXPECT_EQ(picker.view->tabs(), QStringList({"Soil"}));
    EXPECT_EQ(picker.view->tabs()[picker.view->selectedTab()], "Soil");
    EXPECT_EQ(picker.selectedValue(), "Lean clay");
    // The field's title goes into the hint in lower case.
    EXPECT_EQ(picker.view->search()->placeholderText(), "Search material: clay, CL, sandstone…");
}

TEST(LegendPicker, ArrowsMoveByOneAndByARow)
{
    Picker picker;
    picker.open(sevenOptions());
    // The seventh option is rock and waits under its own tab.
    ASSERT_EQ(picker.view->shown().size(), 6u);
    struct Step {
        Qt::Key key;
        int tile;
    };
    // Left and Up stop at the first tile; Down with no tile 4 further takes the last.
    const Step steps[] = {{Qt::Key_Left, 0}, {Qt::Key_Up, 0}, {Qt::Key_Right, 1}, {Qt::Key_Right, 2},
        {Qt::Key_Down, 5}, {Qt::Key_Right, 5}, {Qt::Key_Up, 1}, {Qt::Key_Down, 5}, {Qt::Key_Left, 4}};
    // Each step starts where the last one ended. From tile 2, Down would need tile 6, so it takes
    // the last tile, 5; Up then goes to 5 - 4 = 1, and Down from there reaches 5 exactly.
    for (const Step& step : steps) {
        picker.key(step.key);
        EXPECT_EQ(picker.view->selectedTile(), step.tile) << step.key;
    }
    EXPECT_TRUE(picker.pending->open());
    // The arrows move tiles without leaving anything in the search field or closing the popup.
    EXPECT_EQ(picker.view->search()->text(), "");
}

TEST(LegendPicker, TabsWrapAndClearTheSearch)
{
    for (auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Picker picker(brightness);
        picker.open(builtIns());
        const QStringList tabs{"Soil", "Rock", "Fill & made ground"};
        ASSERT_EQ(picker.view->tabs(), tabs);
        // Going back from tab 0 wraps to the last tab, 2, and the Tab after it wraps forward to 0.
        picker.key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(picker.view->selectedTab(), 2);
        picker.key(Qt::Key_Tab);
        EXPECT_EQ(picker.view->selectedTab(), 0);
        // Moves off the first tile, so the check after typing shows that a search puts the
        // selection back to 0.
        picker.key(Qt::Key_Right);

        // Typing hides the tabs and ranks matches across all groups.
        QTest::keyClicks(picker.view->search(), "sandy, clay");
        grid_test::settle();
        EXPECT_FALSE(picker.view->tabsVisible());
        EXPECT_EQ(valuesOf(picker.view->shown()),
            QStringList({"sandy_clay", "sandy_silty_clay", "gravelly_sandy_clay", "clayey_sandy_silt"}));
        EXPECT_EQ(picker.view->selectedTile(), 0);
        grid_test::screenshot(picker.host.window, "desktop_grid",
            brightness == kit::Brightness::dark ? "picker_search_dark" : "picker_search_light");

        // The tab chosen before the search is remembered. One press clears the text, brings the
        // tabs back and moves on from tab 0 to 1, with the first rock tile selected.
        picker.key(Qt::Key_Tab);
        EXPECT_EQ(picker.view->search()->text(), "");
        EXPECT_TRUE(picker.view->tabsVisible());
        EXPECT_EQ(picker.view->selectedTab(), 1);
        EXPECT_EQ(picker.selectedValue(), "sandstone");

        // A click on a tab title selects it and gives the focus back to the search.
        QTest::mouseClick(picker.view->tabChip(2), Qt::LeftButton);
        grid_test::settle();
        EXPECT_EQ(picker.view->selectedTab(), 2);
        EXPECT_EQ(picker.selectedValue(), "topsoil");
        EXPECT_TRUE(picker.view->search()->hasFocus());
    }
}

TEST(LegendPicker, EnterDoubleClickAndUseTakeTheLegend)
{
    enum class Way { enter, keypadEnter, doubleClick, use };
    for (Way way : {Way::enter, Way::keypadEnter, Way::doubleClick, Way::use}) {
        Picker picker;
        // An earlier use gives the picker a Recent tab and shows later that a newly taken legend
        // goes in front of the old one.
        QCoro::waitFor(picker.memory.used("s1"));
        picker.open(sevenOptions());
        ASSERT_EQ(picker.view->tabs(), QStringList({"Recent", "Soil", "Rock"}));
        // Recent opens first and holds only s1, so one Tab is needed to reach Soil, where tile 2
        // is s3.
        picker.key(Qt::Key_Tab);
        // A single click selects a tile without taking it.
        QTest::mouseClick(picker.view->tileGrid(), Qt::LeftButton, {}, picker.view->tileRect(2).center());
        grid_test::settle();
        ASSERT_EQ(picker.selectedValue(), "s3");
        // Asserted before the switch, so that a popup closed by the single click is not credited
        // to the way under test.
        ASSERT_TRUE(picker.pending->open());
        switch (way) {
        case Way::enter:
            picker.key(Qt::Key_Return);
            break;
        case Way::keypadEnter:
            // The keypad's Enter is a key of its own in Qt and carries the keypad modifier, so it
            // needs a case apart from Return.
            QTest::keyClick(picker.view->search(), Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case Way::doubleClick:
            QTest::mouseDClick(picker.view->tileGrid(), Qt::LeftButton, {}, picker.view->tileRect(2).center());
            break;
        case Way::use:
            QTest::mouseClick(picker.view->useButton(), Qt::LeftButton);
            break;
        }
        EXPECT_TRUE(picker.closedWith(QStringLiteral("s3"))) << int(way);
        // Taking a legend records it: s3 goes before s1, in the memory and in the stored text
        // alike.
        EXPECT_EQ(picker.memory.recent(), QStringList({"s3", "s1"}));
        EXPECT_TRUE(picker.store.values().value("drelk.legends").contains(R"(["s3","s1"])"));
    }
}

TEST(LegendPicker, EscapeAndAClickOutsideGiveNone)
{
    Picker picker;
    int saves = 0;
    // A shortcut on the host window counts its activations, to show whether the popup holds the
    // window's shortcuts back.
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &picker.host.window);
    QObject::connect(save, &QShortcut::activated, [&] { ++saves; });
    picker.open(sevenOptions());
    // The window's shortcuts wait while the popup is open.
    picker.key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 0);
    picker.key(Qt::Key_Escape);
    EXPECT_TRUE(picker.closedWith(std::nullopt));

    // The first popup has closed, as open() requires: an unfinished Pending replaced here would
    // close the new picker as well.
    picker.open(sevenOptions());
    QWidget* layer = picker.view->parentWidget();
    EXPECT_EQ(layer->accessibleName(), "Close");
    // The layer covers the whole window, so a click anywhere beside the picker lands on it. The
    // picker spans 120 to 780 across and 108 to 538 down, which leaves (900, 650) outside.
    EXPECT_EQ(layer->geometry(), picker.host.window.rect());
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(900, 650));
    EXPECT_TRUE(picker.closedWith(std::nullopt));
    // Leaving without a choice records nothing as recent.
    EXPECT_TRUE(picker.memory.recent().isEmpty());
    QTest::keyClick(&picker.host.window, Qt::Key_S, Qt::ControlModifier);
    // The count goes from 0 to 1: the press made while the popup was open was dropped, not
    // delayed, and the shortcut works again.
    EXPECT_EQ(saves, 1);
}

TEST(LegendPicker, NothingHereYet)
{
    for (auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        Picker picker(brightness);
        picker.open({});
        EXPECT_TRUE(picker.view->tabs().isEmpty());
        EXPECT_EQ(picker.view->emptyMessage(), "Nothing here yet.");
        EXPECT_FALSE(picker.view->useButton()->isVisible());
        grid_test::screenshot(picker.host.window, "desktop_grid",
            brightness == kit::Brightness::dark ? "picker_empty_dark" : "picker_empty_light");
        // With no tabs and no tiles these keys have nothing to act on; they must leave the popup
        // open and the message unchanged.
        picker.key(Qt::Key_Return);
        picker.key(Qt::Key_Tab);
        picker.key(Qt::Key_Down);
        EXPECT_TRUE(picker.pending->open());
        EXPECT_EQ(picker.view->emptyMessage(), "Nothing here yet.");
        QTest::keyClicks(picker.view->search(), "zz");
        grid_test::settle();
        // Once there is search text, the message names it instead of saying that the picker is
        // empty.
        EXPECT_EQ(picker.view->emptyMessage(), "No legend matches “zz”.");
        picker.key(Qt::Key_Escape);
        EXPECT_TRUE(picker.closedWith(std::nullopt));
    }

    // Remembered legends that no option has: the tabs are there, with the same message.
    Picker picker;
    // Remembered values alone are enough for the Recent and Favourites tabs, even when no option
    // matches them.
    QCoro::waitFor(picker.memory.used("gone"));
    QCoro::waitFor(picker.memory.toggleFavourite("gone"));
    picker.open({});
    EXPECT_EQ(picker.view->tabs(), QStringList({"Recent", "Favourites"}));
    EXPECT_EQ(picker.view->emptyMessage(), "Nothing here yet.");
    // A tab without tiles has nothing to take, so Return leaves the popup open.
    picker.key(Qt::Key_Return);
    EXPECT_TRUE(picker.pending->open());
}

TEST(LegendPicker, PlacementInTheWindow)
{
    struct Case {
        QSize window;
        QRect anchor;
        QPoint topLeft;
    };
    // Below the anchor means 100 + 24 + 2 = 126. When 626 + 430 passes the bottom, the picker goes
    // above, at 168. At y 300 in a window 700 high neither fits, so the top is 8, while 800 leaves
    // room for 326. Across, x is at most 1000 - 660 - 8 = 332, and never below 8.
    const Case cases[] = {
        {{1000, 700}, {100, 100, 120, 24}, {100, 126}},
        {{1000, 700}, {100, 600, 120, 24}, {100, 600 - 430 - 2}},
        {{1000, 700}, {500, 300, 120, 24}, {332, 8}},
        {{1000, 800}, {500, 300, 120, 24}, {332, 326}},
        {{600, 700}, {300, 100, 120, 24}, {8, 126}},
        {{1000, 300}, {100, 200, 120, 24}, {100, 8}},
    };
    for (const Case& c : cases) {
        Picker picker(kit::Brightness::light, c.window);
        picker.open(sevenOptions(), Json::object(), {}, c.anchor);
        // The size stays 660 by 430 even where the window is smaller; only the position gives way.
        EXPECT_EQ(picker.view->geometry(), QRect(c.topLeft, QSize(660, 430))) << c.anchor.y() << " " << c.window.width();
    }
}

TEST(LegendPicker, StarMarksAFavourite)
{
    Picker picker;
    picker.open(sevenOptions());
    QAbstractButton* star = picker.view->starButton();
    EXPECT_EQ(star->toolTip(), "Add to favourites");
    // The star acts on the selected tile, here s1, the first one under Soil.
    QTest::mouseClick(star, Qt::LeftButton);
    grid_test::settle();
    EXPECT_EQ(picker.memory.favourites(), QStringList({"s1"}));
    EXPECT_EQ(star->toolTip(), "Remove from favourites");
    // The click must not keep the focus, or the next key would miss the search field.
    EXPECT_TRUE(picker.view->search()->hasFocus());
    // The tabs stay as they were opened.
    EXPECT_EQ(picker.view->tabs(), QStringList({"Soil", "Rock"}));
    grid_test::screenshot(picker.host.window, "desktop_grid", "picker_favourite_light");
    // The same button takes the favourite away again, and the picker stays open throughout.
    QTest::mouseClick(star, Qt::LeftButton);
    grid_test::settle();
    EXPECT_TRUE(picker.memory.favourites().isEmpty());
}

namespace {

// A store whose reads answer after a short wait, as the platform's does.
class SlowStore final : public kit::DeviceStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // The timer lives in the coroutine's frame, so it lasts across the wait and goes away with
        // the read.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(30);
        auto waiting = qCoro(timer).waitForTimeout();
        co_await std::move(waiting);
        // Looked up after the wait, so a write made in the meantime is what the reader gets.
        co_return values_.value(key);
    }
    QCoro::Task<> write(QString key, std::optional<QString> value) override
    {
        if (value)
            values_.insert(key, *value);
        // Makes this function a coroutine; it finishes without waiting, so only reads are slow.
        co_return;
    }

private:
    QHash<QString, QString> values_;
};

} // namespace

TEST(LegendPicker, OpensNothingWhenTheOpenerWentAwayWhileLoading)
{
    // Pending is declared last and so destroyed first, while the host, the store and the memory it
    // uses still exist.
    grid_test::Host host;
    SlowStore store;
    LegendMemory memory(store);
    // A separate child of the window, so it can be deleted on its own while the host stays.
    auto* opener = new QWidget(&host.window);
    grid_test::Pending pending([&] {
        return showLegendPicker(opener, QRect(10, 10, 50, 20), std::nullopt, memory, sevenOptions(), Json::object(), "Legend");
    });
    // Still open because the picker is waiting for the 30 ms read, and that gap is where the
    // opener is removed.
    EXPECT_TRUE(pending.open());
    delete opener;
    // The event rounds alone do not wait for time to pass, so they are repeated until the timer
    // has fired and the load has ended.
    ASSERT_TRUE(testing_support::settle([&] {
        grid_test::settle();
        return !pending.open();
    }));
    // The call must still finish, with no legend, so that whoever awaits it goes on; no picker may
    // appear in the window.
    EXPECT_EQ(*pending.result, std::nullopt);
    EXPECT_EQ(host.window.findChild<LegendPicker*>(), nullptr);
}
