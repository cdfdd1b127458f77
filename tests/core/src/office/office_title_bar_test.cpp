// The title bar at its width thresholds, the centred and shortened title, quick buttons,
// the search, and the brand mark it carries. Screenshots at 460, 650 and 1200.
#include "core/src/office/office_title_bar.h"
#include "core/src/ui/kelvorand_brand.h"
#include "office_test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace kit;

namespace {

// A title bar alone in a window 36 high. The quick commands point into runs, which is declared
// before host and so is destroyed after the window and the bar in it.
struct TitleFixture {
    office_test::Runs runs;
    office_test::Host host;
    OfficeTitleBar* bar;
    // Raised by the onSearch given in the constructor; a test that calls setFields with another
    // onSearch no longer counts here.
    int searches = 0;

    // The commands of quick() need the runs of a finished fixture, so tests that want quick
    // buttons construct with an empty list and pass quick() to setFields afterwards.
    explicit TitleFixture(int width, std::vector<OfficeCommand> quick, QString title = "BH-01 · Strata",
        Brightness brightness = Brightness::light)
        : host(brightness, QSize(width, 36))
    {
        // The search callback captures this, so the fixture must stay where it was built. The
        // host's window is the parent and deletes the bar.
        bar = new OfficeTitleBar(OfficeTitleBarFields{.appName = "Borehole Logging",
                                     .documentTitle = std::move(title),
                                     .quickCommands = std::move(quick),
                                     .onSearch = [this] { ++searches; },
                                     .searchHint = "Search holes, tables and commands",
                                     .trailing = {}},
            &host.window);
        host.column->addWidget(bar);
        host.show();
    }
    // The bar's inside width is the bar less 10 at each end.
    void resizeInside(int inside)
    {
        // For example, an inside width of 479 needs a window 499 wide. The events are processed so
        // that the bar is laid out before a test looks at it.
        host.window.resize(inside + 20, 36);
        QApplication::processEvents();
    }
    // Tests pick these by position: 0 has a shortcut, 1 is disabled, and 2 is enabled without a
    // shortcut, as a counterpart to compare the disabled one with.
    std::vector<OfficeCommand> quick()
    {
        auto sync = office_test::command("sync.now", "Sync now", "Server", icons::refresh(), runs);
        sync.shortcut = KeySet{Qt::Key_F5};
        auto undo = office_test::command("edit.undo", "Undo", "History", icons::arrowBackUp(), runs);
        undo.enabled = [] { return false; };
        auto redo = office_test::command("edit.redo", "Redo", "History", icons::arrowForwardUp(), runs);
        return {sync, undo, redo};
    }
};

} // namespace

// Checks both sides of each threshold, one pixel apart: 479 and 480 for the name and title, 699
// and 700 for the change from search button to search box.
TEST(TitleBar, WidthThresholds)
{
    TitleFixture f(1200, {});
    EXPECT_EQ(f.bar->height(), 36);
    f.resizeInside(479);
    EXPECT_FALSE(f.bar->nameLabel()->isVisible());
    EXPECT_FALSE(f.bar->titleLabel()->isVisible());
    f.resizeInside(480);
    EXPECT_TRUE(f.bar->nameLabel()->isVisible());
    EXPECT_TRUE(f.bar->titleLabel()->isVisible());
    f.resizeInside(699);
    EXPECT_TRUE(f.bar->searchButton()->isVisible());
    EXPECT_FALSE(f.bar->searchBox()->isVisible());
    EXPECT_EQ(f.bar->searchButton()->toolTip(), "Search (Ctrl+K)");
    QTest::mouseClick(f.bar->searchButton(), Qt::LeftButton);
    // The button and the box share one callback, so the count goes on from 1 here to 2 after the
    // click on the box.
    EXPECT_EQ(f.searches, 1);
    f.resizeInside(700);
    EXPECT_FALSE(f.bar->searchButton()->isVisible());
    ASSERT_TRUE(f.bar->searchBox()->isVisible());
    EXPECT_EQ(f.bar->searchBox()->size(), QSize(240, 26));
    EXPECT_EQ(f.bar->searchBox()->toolTip(), "Search (Ctrl+K)");
    // The point is inside the 240 by 26 box but well right of its middle, so the click has to work
    // away from the centre too.
    QTest::mouseClick(f.bar->searchBox(), Qt::LeftButton, {}, QPoint(200, 13));
    EXPECT_EQ(f.searches, 2);
    // No quick commands: no separating line.
    EXPECT_EQ(f.bar->separator(), nullptr);
    EXPECT_TRUE(f.bar->quickButtons().empty());
}

TEST(TitleBar, LongTitleShortenedAndCentred)
{
    const QString title = "Northern bypass stage 2 · Borehole BH-114 · Strata, samples and in-situ tests of the upper terrace";
    TitleFixture f(1000, {}, title);
    for (int width : {600, 1000, 1400}) {
        f.host.window.resize(width, 36);
        QApplication::processEvents();
        QLabel* label = f.bar->titleLabel();
        // U+2026 is the ellipsis: the label's text itself is shortened, not just its painting.
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << width;
        // The limit is 40 percent of the inside width: 232 for a window of 600, 392 for 1000 and
        // 552 for 1400.
        EXPECT_LE(label->width(), int((width - 20) * 0.4)) << width;
        // The middle is that of the whole bar, 300 for a width of 600. QRect::center gives whole
        // pixels, hence the tolerance of one.
        EXPECT_NEAR(label->geometry().center().x(), f.bar->width() / 2.0, 1.0) << width;
    }
}

TEST(TitleBar, QuickButtons)
{
    office_test::Runs runs;
    TitleFixture f(1200, {});
    f.bar->setFields(OfficeTitleBarFields{.appName = "Borehole Logging",
        .documentTitle = "Holes",
        .quickCommands = f.quick(),
        .onSearch = [] {},
        .searchHint = "Search holes, tables and commands",
        .trailing = {}});
    QApplication::processEvents();
    // Asserted, not just expected, because the lines below index into the list and dereference the
    // separator.
    ASSERT_EQ(f.bar->quickButtons().size(), 3u);
    ASSERT_NE(f.bar->separator(), nullptr);
    EXPECT_EQ(f.bar->separator()->size(), QSize(1, 16));
    QAbstractButton* sync = f.bar->quickButtons()[0];
    QAbstractButton* undo = f.bar->quickButtons()[1];
    // The tooltip joins label and shortcut with a dot; a command without a shortcut shows its
    // label alone, as undo does.
    EXPECT_EQ(sync->toolTip(), "Sync now  ·  F5");
    EXPECT_EQ(undo->toolTip(), "Undo");
    QTest::mouseClick(sync, Qt::LeftButton);
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(f.runs["sync.now"], 1);
    EXPECT_EQ(f.runs["edit.undo"], 0);
    // The disabled one is drawn faded: less ink on the bar than its enabled neighbour.
    auto ink = [](QWidget* w) {
        const QImage image = w->grab().toImage();
        // Takes the corner pixel as the background and sums how far each pixel's grey is from it,
        // in either direction, so the corner must be free of the icon.
        const int background = qGray(image.pixel(0, 0));
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += std::abs(qGray(image.pixel(x, y)) - background);
        return sum;
    };
    // Undo is measured against redo, the enabled arrow. If redo's ink came to 1000, undo's would
    // have to stay below 600.
    EXPECT_LT(ink(undo), ink(f.bar->quickButtons()[2]) * 0.6);
    EXPECT_GT(sync->x(), f.bar->separator()->x());
}

TEST(TitleBar, Screenshots)
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        office_test::Runs runs;
        TitleFixture f(1200, {}, "Northern bypass · BH-114 · Strata", brightness);
        f.bar->setFields(OfficeTitleBarFields{.appName = "Borehole Logging",
            .documentTitle = "Northern bypass · BH-114 · Strata",
            .quickCommands = f.quick(),
            .onSearch = [] {},
            .searchHint = "Search holes, tables and commands",
            .trailing = {}});
        // One width for each layout: the inside widths are 440, 630 and 1180, which fall below
        // 480, between 480 and 700, and above 700. With both themes this makes six images, such as
        // title_bar_460_light.
        for (int width : {460, 650, 1200}) {
            f.host.window.resize(width, 36);
            office_test::screenshot(f.host.window, QStringLiteral("title_bar_%1_%2").arg(width).arg(
                brightness == Brightness::dark ? "dark" : "light"));
        }
    }
}

TEST(Brand, VariantSizeAndName)
{
    office_test::Host light;
    office_test::Host dark(Brightness::dark);
    // The first argument chooses the symbol over the full logo and the second is the width: 190
    // gives a logo 52 high, while the symbol is square.
    auto* logo = new KelvorandBrand(false, 190, &light.window);
    auto* symbol = new KelvorandBrand(true, 18, &dark.window);
    EXPECT_EQ(logo->size(), QSize(190, 52));
    EXPECT_EQ(symbol->size(), QSize(18, 18));
    EXPECT_EQ(logo->accessibleName(), "Kelvorand");
    light.show();
    // The dark artwork on the light theme: the name's ink is dark.
    const QImage image = logo->grab().toImage();
    // The count starts a third of the way in, to measure the right part of the logo, and takes
    // greys below 80 out of 255. Each comparison adds 0 or 1.
    int darkPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() / 3; x < image.width(); ++x)
            darkPixels += qGray(image.pixel(x, y)) < 80;
    EXPECT_GT(darkPixels, 50);
}
