// The command palette: matching and ranking over tables of entries, and the dialog with
// real keys and clicks: the 50-line limit, the selection, disabled entries, dismissal,
// and an entry that runs after the palette has closed. Screenshot with a query.
#include "core/src/office/command_palette.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/theme_switch.h"
#include "office_test_support.h"

#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace kit;

namespace {

// Entries with just a title and an icon; tests set the other fields afterwards on the entries they
// need.
std::vector<PaletteEntry> entries(const std::vector<QString>& titles)
{
    std::vector<PaletteEntry> result;
    for (const QString& title : titles)
        result.push_back(PaletteEntry{.title = title, .icon = icons::file()});
    return result;
}

// paletteMatches returns indices into the caller's list, best match first, so reading the titles
// in that order shows both the filter and the ranking.
std::vector<QString> listed(const std::vector<PaletteEntry>& list, const QString& query)
{
    std::vector<QString> result;
    for (int i : paletteMatches(list, query))
        result.push_back(list[size_t(i)].title);
    return result;
}

TEST(PaletteMatches, RanksAndFilters)
{
    struct Case {
        const char* name;
        std::vector<QString> titles;
        QString query;
        std::vector<QString> listed;
    };
    // Take "bh 12": the title equal to it comes first, then the one starting with it, then the one
    // holding it in the middle. "BH12 strip" has "bh" and "12" but not the run "bh 12", so it
    // comes last although it was given first.
    const std::vector<Case> cases = {
        {"equal, then starts with, then contains", {"Borehole log", "Logs page", "Log"}, "log",
            {"Log", "Logs page", "Borehole log"}},
        {"words matched separately rank last", {"BH12 strip", "Strip BH 12 view", "bh 12", "BH 12 log"}, "bh 12",
            {"bh 12", "BH 12 log", "Strip BH 12 view", "BH12 strip"}},
        {"equal ranks keep the caller's order", {"Sample B", "Sample A", "Samples"}, "sample",
            {"Sample B", "Sample A", "Samples"}},
        {"every word must occur", {"BH12 strip", "BH13 strip"}, "strip 12", {"BH12 strip"}},
        {"case is ignored", {"CPT sounding"}, "cpt SOUND", {"CPT sounding"}},
        {"no match", {"Holes", "Strata"}, "zz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listed(entries(c.titles), c.query), c.listed);
    }

    // The subtitle is matched but not ranked.
    std::vector<PaletteEntry> withSubtitle = entries({"Strata", "BH01"});
    // Both entries match "bh01", one by title and one by subtitle. "Strata" stands first in the
    // list but falls behind, as its title holds no part of the query.
    withSubtitle[0].subtitle = "BH01 · table";
    EXPECT_TRUE(withSubtitle[0].matches("bh01 table"));
    EXPECT_EQ(listed(withSubtitle, "bh01"), (std::vector<QString>{"BH01", "Strata"}));

    // Search-only entries only for a query; spaces count as empty.
    std::vector<PaletteEntry> holes = entries({"BH1", "Sync now"});
    holes[0].searchOnly = true;
    EXPECT_EQ(listed(holes, ""), (std::vector<QString>{"Sync now"}));
    EXPECT_EQ(listed(holes, "   "), (std::vector<QString>{"Sync now"}));
    EXPECT_EQ(listed(holes, " bh "), (std::vector<QString>{"BH1"}));
    // A search-only entry still matches a blank query by itself; it is paletteMatches that leaves
    // it out.
    EXPECT_TRUE(holes[0].matches("  "));

    std::vector<QString> many;
    for (int i = 0; i < 120; ++i)
        many.push_back(QString("Hole %1").arg(i));
    // 120 titles match, and the result is cut to the limit, with a query and without one.
    EXPECT_EQ(paletteMatches(entries(many), "hole").size(), size_t(paletteLimit));
    EXPECT_EQ(paletteMatches(entries(many), "").size(), size_t(paletteLimit));
}

// Hosts one palette in a light 900 by 640 window. The entries write to log when they run, and done
// turns true when the palette's task has finished, so a test can tell what ran and whether the
// palette was open then. Both are held by reference in callbacks, so the fixture must outlive the
// palette.
struct PaletteFixture {
    office_test::Host host{Brightness::light, QSize(900, 640)};
    std::vector<QString> log;
    bool done = false;

    PaletteFixture() { host.show(); }
    void open(std::vector<PaletteEntry> list)
    {
        for (PaletteEntry& entry : list) {
            const QString title = entry.title;
            // The title is copied into the callback because the list is moved away below.
            // palette() is asked when the entry runs, not now, which is how the log tells "while
            // open" from "after closing".
            entry.run = [this, title] {
                log.push_back(title + (palette() ? " while open" : " after closing"));
            };
        }
        // The lambda captures nothing on purpose: it is a temporary, and captures would die with
        // it while the coroutine is still suspended. Parameters live in the coroutine's own frame
        // instead, and done refers to the fixture's member.
        runDetached([](QWidget* context, std::vector<PaletteEntry> list, bool& done) -> QCoro::Task<> {
            auto shown = showCommandPalette(context, std::move(list));
            co_await std::move(shown);
            done = true;
        }(&host.window, std::move(list), done), "The palette");
        QApplication::processEvents();
    }
    // A palette that still exists but is hidden counts as closed, so callers get null for it.
    CommandPalette* palette() const
    {
        auto* found = host.window.findChild<CommandPalette*>();
        return found && found->isVisible() ? found : nullptr;
    }
    // Needs an open palette, since the search box is looked up again for each press. A key that
    // closes the palette is therefore sent once.
    void key(Qt::Key key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(palette()->searchBox(), key);
        QApplication::processEvents();
    }
    // Keeps the event loop running until the task ends, for two seconds at most; a plain check
    // would come too early if closing takes a few events.
    bool closed()
    {
        return QTest::qWaitFor([&] { return done; }, 2000);
    }
};

TEST(CommandPalette, LimitSelectionAndTyping)
{
    PaletteFixture f;
    std::vector<QString> titles;
    for (int i = 0; i < 120; ++i)
        titles.push_back(QString("Hole BH%1").arg(i + 1));
    f.open(entries(titles));
    ASSERT_TRUE(f.palette());
    EXPECT_EQ(QApplication::focusWidget(), f.palette()->searchBox());
    EXPECT_EQ(f.palette()->searchBox()->placeholderText(), "Find a hole, a table or a command…");
    EXPECT_EQ(f.palette()->shown().size(), 50u);
    // Sixty presses on 50 lines stop at the last, index 49, with no wrap to the top; two presses
    // up then give 47.
    f.key(Qt::Key_Down, 60);
    EXPECT_EQ(f.palette()->selected(), 49);
    f.key(Qt::Key_Up, 2);
    EXPECT_EQ(f.palette()->selected(), 47);
    // Typing puts the selection back on the first line. "bh1" leaves 32 holes (1, 10 to 19, 100 to
    // 120), enough for the two steps down below.
    QTest::keyClicks(f.palette()->searchBox(), "bh1");
    EXPECT_EQ(f.palette()->selected(), 0);
    f.key(Qt::Key_Up);
    EXPECT_EQ(f.palette()->selected(), 0);
    f.key(Qt::Key_Down, 2);
    EXPECT_EQ(f.palette()->selected(), 2);
    office_test::screenshot(f.host.window, "palette_query");
    // Typed after "bh1", so the query is now "bh1zz" and matches nothing; the message takes the
    // list's place.
    QTest::keyClicks(f.palette()->searchBox(), "zz");
    EXPECT_TRUE(f.palette()->nothing()->isVisible());
    EXPECT_FALSE(f.palette()->list()->isVisible());
    // With no line to choose, Return neither runs an entry nor closes the palette.
    f.key(Qt::Key_Return);
    EXPECT_TRUE(f.palette());
    f.key(Qt::Key_Escape);
    EXPECT_TRUE(f.closed());
    EXPECT_TRUE(f.log.empty());
}

TEST(CommandPalette, ChoosingDisabledAndDismissing)
{
    {
        SCOPED_TRACE("a disabled entry keeps the palette open; an enabled one runs after it closed");
        PaletteFixture f;
        auto list = entries({"Export AGS", "Sync now"});
        list[0].enabled = false;
        list[0].shortcut = "Ctrl+E";
        f.open(list);
        f.key(Qt::Key_Return);
        QTest::mouseClick(f.palette()->list(), Qt::LeftButton, {}, f.palette()->lineRect(0).center());
        QApplication::processEvents();
        EXPECT_TRUE(f.palette());
        EXPECT_TRUE(f.log.empty());
        QTest::mouseClick(f.palette()->list(), Qt::LeftButton, {}, f.palette()->lineRect(1).center());
        EXPECT_TRUE(f.closed());
        EXPECT_EQ(f.log, (std::vector<QString>{"Sync now after closing"}));
    }
    {
        SCOPED_TRACE("Enter on the selected line");
        PaletteFixture f;
        f.open(entries({"Holes", "Strata"}));
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Return);
        EXPECT_TRUE(f.closed());
        EXPECT_EQ(f.log, (std::vector<QString>{"Strata after closing"}));
    }
    {
        SCOPED_TRACE("a click on the barrier runs nothing");
        PaletteFixture f;
        f.open(entries({"Holes"}));
        QTest::mouseClick(f.palette()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 630));
        EXPECT_TRUE(f.closed());
        EXPECT_TRUE(f.log.empty());
    }
}

TEST(CommandPalette, ShorterListLeavesNoTrace)
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString tag = brightness == Brightness::dark ? "dark" : "light";
        SCOPED_TRACE(tag.toStdString());
        PaletteFixture f;
        // The theme is switched before the palette opens, so the palette is built under the theme
        // being tested.
        applyTheme(&f.host.window, appTheme(brightness));
        std::vector<QString> titles;
        for (int i = 0; i < 120; ++i)
            titles.push_back(QString("Hole BH%1").arg(i + 1));
        f.open(entries(titles));
        ASSERT_TRUE(f.palette());
        // Kept from the full list, as the measure for the shrink awaited below.
        const QRect tall = f.palette()->parentWidget()->geometry();
        QTest::keyClicks(f.palette()->searchBox(), "bh12");
        QApplication::processEvents();
        ASSERT_EQ(f.palette()->shown().size(), 2u);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.palette()->parentWidget()->height() < tall.height(); }, 2000));
        QApplication::processEvents();

        // What the window shows after the list shrank is what a full repaint shows: no
        // outline of the taller panel left behind.
        QScreen* screen = f.host.window.screen();
        // Reads the pixels on the screen, including leftovers. It must come before repaint(),
        // which paints at once and would wipe the very traces looked for.
        const QImage shown = screen->grabWindow(f.host.window.winId()).toImage();
        f.host.window.repaint();
        const QImage fresh = screen->grabWindow(f.host.window.winId()).toImage();
        ASSERT_EQ(shown.size(), fresh.size());
        int stale = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                stale += shown.pixel(x, y) != fresh.pixel(x, y);
        // Differing pixels are counted and checked once, so a stale outline gives one failure and
        // not one per pixel.
        EXPECT_EQ(stale, 0);

        // Below its last line the palette shows its own paper.
        CommandPalette& palette = *f.palette();
        const QImage own = palette.grab().toImage();
        // The line's rectangle is in the list's coordinates and is mapped to the palette's.
        // QRect's bottom is the last row inside, so one more is the first row below the line.
        const int below = palette.list()->mapTo(&palette, palette.lineRect(1).bottomLeft()).y() + 1;
        // Without a row below the last line the loop would check nothing and pass.
        ASSERT_LT(below, own.height());
        for (int y = below; y < own.height(); ++y)
            for (int x : {20, own.width() / 2, own.width() - 20})
                EXPECT_EQ(QColor(own.pixel(x, y)), themePaper(&palette)) << x << "," << y;
        office_test::screenshot(f.host.window, "palette_shorter_" + tag);
        f.key(Qt::Key_Escape);
        EXPECT_TRUE(f.closed());
    }
}

} // namespace
