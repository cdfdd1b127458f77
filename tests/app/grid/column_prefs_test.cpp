/*
 * Checks how one grid's column widths, order and hidden keys are restored, changed and saved. The
 * fixture joins the preferences object to an in-memory store, replaceable defaults and a
 * hand-driven clock, so a test can make a change, step the time and look at the store without real
 * waiting. A change notifies without waiting for its write, which comes after 400 ms of quiet or
 * at dispose. Stored values and altered defaults have to be in place before restore, which
 * combines the two.
 */
#include "app/grid/column_prefs.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using drelk::ColumnDefaults;
using drelk::ColumnPrefs;
using kit::Json;

// Must equal the key ColumnPrefs uses for the name "strata" given in make(). With a mismatch,
// restore would miss what put() wrote, and checks that nothing was written would pass for the
// wrong reason.
const QString storeKey = QStringLiteral("drelk.grid.strata");

class ColumnPrefsTest : public ::testing::Test {
protected:
    kit::FakeClock clock;
    kit::MemoryDeviceStore store;
    std::optional<ColumnDefaults> defaults =
        ColumnDefaults{.known = {"depth", "soil", "colour", "notes"}, .shown = {"depth", "soil"}};
    int notified = 0;
    int writes = 0;

    // The defaults go in as a callback that reads the fixture member, so a test can replace or
    // reset them. The count in notified runs on across several objects made in one test.
    std::unique_ptr<ColumnPrefs> make()
    {
        auto prefs = std::make_unique<ColumnPrefs>(store, "strata", [this] { return defaults; }, clock);
        QObject::connect(prefs.get(), &ColumnPrefs::changed, [this] { ++notified; });
        return prefs;
    }

    // Blocks until the coroutine has ended, so the checks that follow see the finished state.
    void restore(ColumnPrefs& prefs) { QCoro::waitFor(prefs.restore()); }

    void put(const QString& text) { QCoro::waitFor(store.write(storeKey, text)); }

    std::optional<Json> stored() const
    {
        if (!store.values().contains(storeKey))
            return std::nullopt;
        return kit::parseJson(kit::toStdString(store.values().value(storeKey)));
    }
};

TEST_F(ColumnPrefsTest, NothingStoredAppliesTheDefaultsAndWritesThemLater)
{
    auto prefs = make();
    restore(*prefs);
    // Hidden is known minus shown: four known keys without depth and soil leave colour and notes.
    EXPECT_EQ(prefs->hidden().keys(), QStringList({"colour", "notes"}));
    EXPECT_EQ(notified, 1);
    clock.advance(399ms);
    EXPECT_FALSE(stored());
    clock.advance(1ms);
    ASSERT_TRUE(stored());
    EXPECT_EQ(kit::dumpJson(*stored()),
              R"({"widths":{},"hidden":["colour","notes"],"order":[],"defaulted":true,)"
              R"("default_keys":["depth","soil"],"known_keys":["depth","soil","colour","notes"]})");
}

TEST_F(ColumnPrefsTest, NoDefaultsShowsEveryColumnAndWritesNothing)
{
    defaults.reset();
    auto prefs = make();
    restore(*prefs);
    EXPECT_TRUE(prefs->hidden().isEmpty());
    EXPECT_EQ(notified, 0);
    // An empty store alone would not rule out a write that is still waiting, so the timers are
    // checked too.
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_FALSE(stored());
}

TEST_F(ColumnPrefsTest, StoredMembersStandInOrderAndOptionalOnesAreLeftOut)
{
    defaults.reset();
    auto prefs = make();
    prefs->resize("soil", 100, 20);
    prefs->resize("depth", 80, 0);
    prefs->hide("notes");
    prefs->move("soil", "depth", {"depth", "soil"});
    clock.advance(400ms);
    ASSERT_TRUE(stored());
    // Compared as text because member order counts: soil was resized first and stays ahead of
    // depth, with 100 + 20 = 120. The three members about defaults are absent since none were
    // applied.
    EXPECT_EQ(kit::dumpJson(*stored()),
              R"({"widths":{"soil":120.0,"depth":80.0},"hidden":["notes"],"order":["soil","depth"]})");
}

TEST_F(ColumnPrefsTest, ResizeKeepsTheWidthWithinBounds)
{
    auto prefs = make();
    // 100 - 80 = 20 is raised to the minimum of 36, and below 100 + 900 = 1000 is cut to 900. The
    // second argument of widthOf is the fallback for a column without a stored width.
    prefs->resize("soil", 100, -80);
    EXPECT_EQ(prefs->widthOf("soil", 50), 36);
    prefs->resize("soil", 100, 900);
    EXPECT_EQ(prefs->widthOf("soil", 50), 900);
    EXPECT_EQ(prefs->widthOf("depth", 50), 50);
}

TEST_F(ColumnPrefsTest, ADragOfFiftyResizesWritesOnce400msAfterTheLast)
{
    auto prefs = make();
    int counted = 0;
    // The loop spans 500 ms, so a delay counted from the first resize would write inside it. Each
    // resize has to restart the wait.
    for (int step = 0; step < 50; ++step) {
        prefs->resize("soil", 100 + step, 1);
        clock.advance(10ms);
        if (stored())
            ++counted;
    }
    EXPECT_EQ(notified, 50);
    EXPECT_EQ(counted, 0);
    // 10 ms have already passed since the last resize, so this reaches 399 ms. The last width is
    // 149 + 1 = 150.
    clock.advance(389ms);
    EXPECT_FALSE(stored());
    clock.advance(1ms);
    ASSERT_TRUE(stored());
    EXPECT_EQ((*stored())["widths"]["soil"], 150.0);
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(ColumnPrefsTest, MoveBuildsTheOrderFromTheShownColumns)
{
    auto prefs = make();
    prefs->move("notes", "soil", {"depth", "soil", "notes"});
    EXPECT_EQ(prefs->order(), QStringList({"depth", "notes", "soil"}));
    // Onto a column that is not shown: the moved column goes last, and only the shown
    // columns make up the order.
    prefs->move("depth", "colour", {"notes", "depth", "soil"});
    EXPECT_EQ(prefs->order(), QStringList({"notes", "soil", "depth"}));
}

TEST_F(ColumnPrefsTest, ShowOnlyKeepsOrderAndWidthsAndShowAllForgetsThem)
{
    auto prefs = make();
    prefs->resize("soil", 100, 10);
    prefs->move("soil", "depth", {"depth", "soil"});
    prefs->showOnly({"soil", "depth"}, {"depth", "soil", "colour", "notes"});
    EXPECT_EQ(prefs->hidden().keys(), QStringList({"colour", "notes"}));
    EXPECT_EQ(prefs->order(), QStringList({"soil", "depth"}));
    EXPECT_EQ(prefs->widthOf("soil", 0), 110);
    prefs->showAll();
    EXPECT_TRUE(prefs->hidden().isEmpty());
    EXPECT_TRUE(prefs->order().isEmpty());
    EXPECT_TRUE(prefs->widths().isEmpty());
}

TEST_F(ColumnPrefsTest, NewSchemaColumnsFollowTheirDefaultsWithoutUndoingTheUser)
{
    // The user hid "soil" (a default column) and showed "colour" (a known one).
    put(R"({"widths":{},"hidden":["soil","notes"],"order":[],"defaulted":true,)"
        R"("default_keys":["depth","soil"],"known_keys":["depth","soil","colour","notes"]})");
    defaults = ColumnDefaults{.known = {"depth", "soil", "colour", "notes", "plasticity", "moisture"},
                              .shown = {"depth", "soil", "moisture"}};
    auto prefs = make();
    restore(*prefs);
    // Only keys missing from the stored known_keys follow the new defaults: plasticity becomes
    // hidden and moisture stays visible. Colour is not hidden again, and soil is not shown again.
    EXPECT_EQ(prefs->hidden().keys(), QStringList({"soil", "notes", "plasticity"}));
    EXPECT_EQ(notified, 2);
    clock.advance(400ms);
    ASSERT_TRUE(stored());
    EXPECT_EQ((*stored())["known_keys"].size(), 6u);
    EXPECT_EQ((*stored())["default_keys"], Json::parse(R"(["depth","soil","moisture"])"));
}

TEST_F(ColumnPrefsTest, UnchangedDefaultsNotifyButWriteNothing)
{
    put(R"({"widths":{"soil":140},"hidden":["soil"],"order":["soil"],"defaulted":true,)"
        R"("default_keys":["depth","soil"],"known_keys":["depth","soil","colour","notes"]})");
    auto prefs = make();
    restore(*prefs);
    // The defaults would hide colour and notes, but a value marked as defaulted wins over them
    // when no key is new.
    EXPECT_EQ(prefs->hidden().keys(), QStringList({"soil"}));
    EXPECT_EQ(prefs->order(), QStringList({"soil"}));
    EXPECT_EQ(prefs->widthOf("soil", 0), 140);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(ColumnPrefsTest, AValueFromBeforeDefaultsKeepsItsWidthsAndTakesTheDefaults)
{
    // Without the defaulted mark, the stored hidden keys and order give way to the defaults, and
    // only the width survives.
    put(R"({"widths":{"soil":140},"hidden":["depth"],"order":["soil","depth"]})");
    auto prefs = make();
    restore(*prefs);
    EXPECT_TRUE(prefs->defaulted());
    EXPECT_EQ(prefs->widthOf("soil", 0), 140);
    EXPECT_EQ(prefs->hidden().keys(), QStringList({"colour", "notes"}));
    EXPECT_TRUE(prefs->order().isEmpty());
}

TEST_F(ColumnPrefsTest, ABrokenStoredValueEndsRestoreSilently)
{
    const QStringList broken = {
        "not json",
        "[1,2]",
        R"({"defaulted":"yes"})",
        R"({"widths":{"soil":"wide"}})",
        R"({"widths":{"soil":140},"hidden":[1]})",
    };
    for (const QString& text : broken) {
        SCOPED_TRACE(text.toStdString());
        put(text);
        notified = 0;
        auto prefs = make();
        restore(*prefs);
        EXPECT_EQ(notified, 0);
        // The fixture has defaults, so an empty hidden set shows that a broken value does not fall
        // back to them. No pending write means the stored text is left as it was.
        EXPECT_TRUE(prefs->hidden().isEmpty());
        EXPECT_EQ(clock.pending(), 0);
    }
    // Taken over before the failing step stays.
    put(R"({"widths":{"soil":140},"hidden":[1]})");
    auto prefs = make();
    restore(*prefs);
    EXPECT_EQ(prefs->widthOf("soil", 0), 140);
}

TEST_F(ColumnPrefsTest, DisposeWritesAWaitingChangeAtOnce)
{
    auto prefs = make();
    prefs->hide("notes");
    clock.advance(100ms);
    // Only 100 ms of the wait have passed, so the change would be lost if dispose merely stopped
    // the timer.
    prefs->dispose();
    ASSERT_TRUE(stored());
    EXPECT_EQ((*stored())["hidden"], Json::parse(R"(["notes"])"));
    EXPECT_EQ(clock.pending(), 0);
    // Listeners are released.
    prefs->hide("soil");
    EXPECT_EQ(notified, 1);
}

TEST_F(ColumnPrefsTest, DisposeWithoutAWaitingChangeWritesNothing)
{
    auto prefs = make();
    prefs->dispose();
    EXPECT_FALSE(stored());
}

} // namespace
