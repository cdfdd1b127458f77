// The pane layout: reading the stored value within its bounds, drags, the one write after
// a quiet spell, the bottom panel's tab, and the pane widths that fit a body width.
#include "app/desktop/desktop_layout.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"
#include "tests/core/src/await_task.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using testing_support::awaitTask;
using namespace std::chrono_literals;

namespace {

// A store in memory that counts its writes.
class CountingStore : public kit::DeviceStore {
public:
    // Open to the tests, so that they can put a value in place without raising the count.
    kit::MemoryDeviceStore memory;
    int writes = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        auto reading = memory.read(key);
        co_return co_await std::move(reading);
    }
    QCoro::Task<> write(QString key, std::optional<QString> value) override
    {
        // Counted before the write is awaited, so a write counts as soon as it starts.
        ++writes;
        auto writing = memory.write(key, value);
        co_await std::move(writing);
    }
    std::optional<QString> stored() const { return memory.values().value("drelk.desktop_layout"); }
};

// The order of the members matters: the layout is built from the store and the clock and is
// destroyed before them.
struct Fixture {
    CountingStore store;
    kit::FakeClock clock;
    DesktopLayout layout{store, clock};

    // Writes past the counter, so that writes stays 0 unless the layout itself writes.
    void restoreFrom(const QString& value)
    {
        awaitTask(store.memory.write("drelk.desktop_layout", value));
        awaitTask(layout.restore());
    }
};

} // namespace

TEST(DesktopLayout, RestoresWithinBounds)
{
    // Each row gives the stored text and what restoring makes of it; fields not stored keep their
    // defaults of 300, 340 and 220. A width of 900 is cut to 520 and one of 100 raised to 220. A
    // height that is no number falls back to 220 and still notifies.
    const struct {
        const char* stored;
        double tree, log, bottom;
        bool bottomVisible;
        QString tab;
        bool notified;
    } cases[] = {
        {R"({"tree_width":900})", 520, 340, 220, true, "checks", true},
        {R"({"log_width":100})", 300, 220, 220, true, "checks", true},
        {R"({"bottom_height":"tall"})", 300, 340, 220, true, "checks", true},
        {R"({"tree_width":250,"log_width":400.5,"bottom_height":300,"bottom_visible":false,"bottom_tab":"sheet",
            "tree_visible":null})", 250, 400.5, 300, false, "sheet", true},
        // A flag of the wrong type ends the reading: what came before it stays, no notification.
        {R"({"tree_width":200,"bottom_visible":"no","bottom_tab":"sheet"})", 200, 340, 220, true, "checks", false},
        {"not json", 300, 340, 220, true, "checks", false},
        {"[300]", 300, 340, 220, true, "checks", false},
    };
    for (const auto& c : cases) {
        Fixture f;
        QSignalSpy changes(&f.layout, &DesktopLayout::changed);
        f.restoreFrom(c.stored);
        EXPECT_EQ(f.layout.treeWidth(), c.tree) << c.stored;
        EXPECT_EQ(f.layout.logWidth(), c.log) << c.stored;
        EXPECT_EQ(f.layout.bottomHeight(), c.bottom) << c.stored;
        EXPECT_EQ(f.layout.bottomVisible(), c.bottomVisible) << c.stored;
        EXPECT_EQ(f.layout.bottomTab(), c.tab) << c.stored;
        // Holds for the stored null as well, which leaves the tree visible as by default.
        EXPECT_TRUE(f.layout.treeVisible()) << c.stored;
        EXPECT_EQ(changes.count(), c.notified ? 1 : 0) << c.stored;
        EXPECT_EQ(f.store.writes, 0) << "restoring writes nothing: " << c.stored;
    }
}

TEST(DesktopLayout, DragsAreHeldWithinBounds)
{
    Fixture f;
    // The arguments are distances added to the current size. The log and the bottom panel grow the
    // other way: 300 + 50 gives 350, 340 - 50 gives 290, and 220 - 500 is held at 100.
    f.layout.resizeTree(50);
    f.layout.resizeLog(50);
    f.layout.resizeBottom(500);
    EXPECT_EQ(f.layout.treeWidth(), 350);
    EXPECT_EQ(f.layout.logWidth(), 290);
    EXPECT_EQ(f.layout.bottomHeight(), 100);
    // Continues from the sizes above: 350 - 1000 is held at 180, 290 + 1000 at 720 and 100 + 1000
    // at 640.
    f.layout.resizeTree(-1000);
    f.layout.resizeLog(-1000);
    f.layout.resizeBottom(-1000);
    EXPECT_EQ(f.layout.treeWidth(), 180);
    EXPECT_EQ(f.layout.logWidth(), 720);
    EXPECT_EQ(f.layout.bottomHeight(), 640);
}

TEST(DesktopLayout, WritesOnceAfterAQuietSpell)
{
    Fixture f;
    QSignalSpy changes(&f.layout, &DesktopLayout::changed);
    // Each drag starts the quiet spell of 400 ms again. The ten passes take 390 ms, and the last
    // change then has 39 ms behind it; 360 more make 399, still too early, and the next one brings
    // the write.
    for (int i = 1; i <= 10; ++i) {
        f.layout.resizeTree(1);
        f.clock.advance(39ms);
    }
    EXPECT_EQ(changes.count(), 10);
    EXPECT_EQ(f.store.writes, 0);
    f.clock.advance(360ms);
    EXPECT_EQ(f.store.writes, 0);
    f.clock.advance(1ms);
    EXPECT_EQ(f.store.writes, 1);
    // Ten drags of 1 take the tree from 300 to 310. Comparing the whole text also fixes the order
    // of the keys and the decimal form of the sizes.
    EXPECT_EQ(f.store.stored(), QString(R"({"tree_width":310.0,"log_width":340.0,"bottom_height":220.0,)"
                                        R"("tree_visible":true,"log_visible":true,"bottom_visible":true,)"
                                        R"("bottom_tab":"checks","ribbon_collapsed":false})"));
    f.clock.advance(5000ms);
    EXPECT_EQ(f.store.writes, 1);

    // What is written reads back the same.
    f.layout.toggleRibbon();
    f.layout.showBottom("detail");
    f.layout.toggleLog();
    f.clock.advance(400ms);
    kit::FakeClock clock;
    DesktopLayout again(f.store, clock);
    awaitTask(again.restore());
    EXPECT_EQ(again.treeWidth(), 310);
    EXPECT_TRUE(again.ribbonCollapsed());
    EXPECT_EQ(again.bottomTab(), "detail");
    EXPECT_FALSE(again.logVisible());

    // A change not yet written when the layout goes is dropped.
    const int writes = f.store.writes;
    {
        // The block destroys this layout before its spell ends. It shares the clock advanced
        // below, so a timer it left behind would fire there and raise the count.
        DesktopLayout closing(f.store, f.clock);
        closing.toggleTree();
    }
    f.clock.advance(1000ms);
    EXPECT_EQ(f.store.writes, writes);
}

TEST(DesktopLayout, BottomPanelTab)
{
    Fixture f;
    f.layout.toggleBottom();
    EXPECT_FALSE(f.layout.bottomVisible());
    // Choosing a tab also opens the hidden panel, while toggling leaves the chosen tab alone.
    f.layout.showBottom("sheet");
    EXPECT_TRUE(f.layout.bottomVisible());
    EXPECT_EQ(f.layout.bottomTab(), "sheet");
    f.layout.toggleBottom();
    EXPECT_FALSE(f.layout.bottomVisible());
    EXPECT_EQ(f.layout.bottomTab(), "sheet");
}

TEST(DesktopLayout, PaneWidthsFitTheBody)
{
    // What the tree leaves over decides the log's width. With 700 left, in 1000 - 300 and in 700
    // without a tree, the log shrinks to 268 and 432 remain for the rest. With 600 left even its
    // least width of 220 would leave 380, and it gets 0. In a body of 600 the tree falls to its
    // own minimum of 180.
    const struct {
        bool treeVisible;
        double body, tree, log;
    } cases[] = {
        {true, 1400, 300, 340},
        {true, 1000, 300, 268},
        {true, 900, 300, 0},
        {true, 600, 180, 0},
        {false, 700, 0, 268},
        {false, 600, 0, 0},
    };
    for (const auto& c : cases) {
        Fixture f;
        if (!c.treeVisible)
            f.layout.toggleTree();
        const PaneWidths widths = paneWidths(f.layout, c.body);
        EXPECT_EQ(widths.tree, c.tree) << c.body;
        EXPECT_EQ(widths.log, c.log) << c.body;
        // Fitting does not change the layout, so a wider body brings the chosen widths back.
        EXPECT_EQ(f.layout.treeWidth(), 300) << "the stored widths stay";
    }
}
