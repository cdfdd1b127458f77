// The legend memory over a device store: the recent list's order and limit, favourites,
// what a faulty stored value leaves, and one stored value shared by every page.
#include "app/desktop/grid/legend_memory.h"
#include "core/src/device_store.h"
#include "grid_test_support.h"

#include <QCoroTask>
#include <gtest/gtest.h>

using namespace drelk;

namespace {

// Exercises the legend memory against an in-memory store, checking both the lists it reports and
// the text it writes. Its operations are coroutines, and run() blocks until one has finished, so
// the next line sees its effect. Each LegendMemory holds its own copy of the lists; only the
// stored value is shared, and load() is what brings a copy up to date.
void run(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

QString stored(kit::MemoryDeviceStore& store)
{
    return store.values().value("drelk.legends");
}

} // namespace

TEST(LegendMemory, RecentKeepsTwelveMostRecentFirst)
{
    kit::MemoryDeviceStore store;
    LegendMemory memory(store);
    EXPECT_TRUE(memory.recent().isEmpty());
    // Thirteen uses against a limit of twelve push out exactly one entry, the oldest.
    for (int i = 1; i <= 13; ++i)
        run(memory.used(QStringLiteral("legend_%1").arg(i)));
    ASSERT_EQ(memory.recent().size(), 12);
    EXPECT_EQ(memory.recent().front(), "legend_13");
    EXPECT_EQ(memory.recent().back(), "legend_2");
    EXPECT_FALSE(memory.recent().contains("legend_1"));

    // Reuse of the third moves it to the front; the length stays.
    run(memory.used("legend_11"));
    EXPECT_EQ(memory.recent().mid(0, 3), QStringList({"legend_11", "legend_13", "legend_12"}));
    EXPECT_EQ(memory.recent().size(), 12);
    EXPECT_EQ(memory.recent().count("legend_11"), 1);
    // The list began 13, 12, 11; moving 11 to the front gives 11, 13, 12, and the store holds the
    // same order.
    EXPECT_TRUE(stored(store).startsWith(R"({"recent":["legend_11","legend_13","legend_12",)")) << stored(store).toStdString();
}

TEST(LegendMemory, FavouritesToggleInOrder)
{
    kit::MemoryDeviceStore store;
    LegendMemory memory(store);
    run(memory.toggleFavourite("clay"));
    run(memory.toggleFavourite("sand"));
    EXPECT_EQ(memory.favourites(), QStringList({"clay", "sand"}));
    run(memory.toggleFavourite("clay"));
    EXPECT_FALSE(memory.isFavourite("clay"));
    // Switching clay on again appends it, so it returns behind sand and not to its old place.
    run(memory.toggleFavourite("clay"));
    EXPECT_EQ(memory.favourites(), QStringList({"sand", "clay"}));
    EXPECT_EQ(stored(store), R"({"recent":[],"favourites":["sand","clay"]})");
}

TEST(LegendMemory, LoadKeepsWhatAFaultyValueLeaves)
{
    struct Case {
        const char* name;
        std::optional<QString> value;
        QStringList recent;
        QStringList favourites;
    };
    const QStringList oldRecent{"old"};
    const QStringList oldFavourites{"fav"};
    // A fault in the recent list rejects the whole value, even when the favourites beside it are
    // good; a fault in the favourites loses only those. A missing list counts as empty, but a null
    // one counts as a fault.
    const Case cases[] = {
        {"nothing stored", std::nullopt, oldRecent, oldFavourites},
        {"empty object", "{}", {}, {}},
        {"not JSON", "{recent", oldRecent, oldFavourites},
        {"not an object", R"(["a"])", oldRecent, oldFavourites},
        {"recent not texts", R"({"recent":[1],"favourites":["b"]})", oldRecent, oldFavourites},
        {"recent null", R"({"recent":null})", oldRecent, oldFavourites},
        {"broken favourites", R"({"recent":["a","b"],"favourites":"b"})", {"a", "b"}, oldFavourites},
        {"favourites with a repeat", R"({"recent":["a"],"favourites":["b","c","b"]})", {"a"}, {"b", "c"}},
    };
    for (const Case& c : cases) {
        kit::MemoryDeviceStore store;
        LegendMemory memory(store);
        // Good lists are loaded first, because from an empty memory "kept the old" and "cleared"
        // would look the same.
        run(store.write("drelk.legends", R"({"recent":["old"],"favourites":["fav"]})"));
        run(memory.load());
        run(store.write("drelk.legends", c.value));
        run(memory.load());
        EXPECT_EQ(memory.recent(), c.recent) << c.name;
        EXPECT_EQ(memory.favourites(), c.favourites) << c.name;
    }
}

TEST(LegendMemory, OneValueSharedByEveryPage)
{
    kit::MemoryDeviceStore store;
    LegendMemory grid(store);
    LegendMemory preview(store);
    run(preview.used("sand"));
    // Each picker loads before it opens, so a write keeps what other pages wrote.
    run(grid.load());
    run(grid.used("granite"));
    // The other page's write does not reach this copy until it loads again.
    EXPECT_EQ(preview.recent(), QStringList({"sand"}));
    run(preview.load());
    EXPECT_EQ(preview.recent(), QStringList({"granite", "sand"}));
}
