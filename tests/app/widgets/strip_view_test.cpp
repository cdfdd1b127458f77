// The strip view on its own: the header's title and scales, the taps, Alt-splits and drags
// it hands on, the layout issue texts, and the log sheet that cannot be opened.

#include "app/widgets/strip_view.h"
#include "app/log/strip/strip_painter.h"
#include "core/src/open_pdf.h"
#include "core/src/system_opener.h"
#include "core/src/ui/alert_dialog.h"
#include "tests/app/desktop/preview/preview_fixture.h"

#include <QFileInfo>
#include <array>
#include <cmath>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

namespace {

using namespace drelk;
using kit::Json;
using desktop_test::settle;
using preview_test::PreviewTest;

// Shows a strip view in the preview window and records what it hands on: the callbacks set by
// input() append to the lists or raise the counter here, and the tests compare these after
// clicking. A test builds an input, passes it to show(), which lays the view out, and then clicks
// by depth and column instead of by pixel.
class StripViewTest : public PreviewTest {
protected:
    // Table and uuid of what was picked, such as "samples" and "d1", in the order of the clicks.
    // The splits hold the same two and then the depth.
    std::vector<std::pair<QString, QString>> picks;
    std::vector<std::tuple<QString, QString, double>> splits;
    int moves = 0;
    std::vector<std::optional<QString>> selections;

    // With true the view gets pick, split and move; with false it gets only selectStratum, and a
    // tap then selects instead of picking.
    StripViewInput input(bool desktop = true)
    {
        // The two strata meet at 2 and end at 5, while the hole goes down to 12.5, so a depth such
        // as 8 is on the strip but in no stratum. The sample from 2.3 to 2.6 lies within s2, which
        // lets one depth hit either, depending on the column.
        auto records = std::make_shared<const Json>(Json{
            {"strata", {{{"uuid", "s1"}, {"top_depth", 0}, {"bottom_depth", 2}}, {{"uuid", "s2"}, {"top_depth", 2}, {"bottom_depth", 5}}}},
            {"samples", {{{"uuid", "d1"}, {"top_depth", 2.3}, {"bottom_depth", 2.6}, {"sample_number", "D1"}}}}});
        StripViewInput in{.finalDepth = 12.5, .records = records, .reference = reference.reference(), .identifier = "BH01"};
        if (desktop) {
            in.pick = [this](const QString& t, const QString& u) { picks.emplace_back(t, u); };
            in.split = [this](const QString& t, const QString& u, double d) { splits.emplace_back(t, u, d); };
            in.move = [this](const StripBoundary&, double) { ++moves; };
        } else {
            in.selectStratum = [this](const std::optional<QString>& u) { selections.push_back(u); };
        }
        return in;
    }
    StripView* show(StripViewInput in, kit::Brightness brightness = kit::Brightness::light)
    {
        auto& win = window(brightness, QSize(420, 760));
        auto* strip = new StripView(std::move(in));
        // The layout takes ownership of the strip. The events are processed before returning so
        // that the canvas has its size when a test asks for positions.
        win.page->layout()->addWidget(strip);
        QApplication::processEvents();
        return strip;
    }
    void click(StripView* strip, double depth, const QString& column, Qt::KeyboardModifiers keys = {})
    {
        // A click has to land on a visible part, so the depth is scrolled into view first, with
        // 100 points to spare above and below. pointAt() gives canvas coordinates, which scrolling
        // does not change.
        strip->ensureVisible(0, strip->pointAt(depth, column).y(), 0, 100);
        QTest::mouseClick(strip->canvas(), Qt::LeftButton, keys, strip->pointAt(depth, column));
    }
};

TEST_F(StripViewTest, TheHeaderShowsTheHoleAndTheScaleStartsAt1To100)
{
    StripView* strip = show(input());
    EXPECT_EQ(StripView::titleOf("BH01", 12.5), "BH01 · 12.50 m");
    EXPECT_EQ(StripView::titleOf("BH02", 0), "BH02 · 0.00 m");
    // A hole not yet drilled to a final depth shows none.
    EXPECT_EQ(StripView::titleOf("BH03", std::nullopt), "BH03");
    EXPECT_EQ(strip->title()->toolTip(), "BH01 · 12.50 m");
    // Index 1 is the 1:100 scale, at which the painter uses 80. Half the denominator doubles that,
    // so 1:50 gives 160 and 1:200 gives 40.
    EXPECT_EQ(strip->scaleIndex(), 1);
    EXPECT_EQ(strip->painter().scale(), 80);
    desktop_test::screenshot(w->window, "strip-1-100", "desktop_log_pane");
    const double at100 = strip->canvas()->minimumHeight();
    for (QPushButton* segment : strip->findChildren<QPushButton*>())
        if (segment->text() == "1:50")
            QTest::mouseClick(segment, Qt::LeftButton);
    EXPECT_EQ(strip->painter().scale(), 160);
    // 54 points of the height do not grow with the scale, so only the rest doubles: a canvas of
    // 1054 would become 2054. The 2 allows for rounding.
    EXPECT_NEAR(strip->canvas()->minimumHeight() - 54, 2 * (at100 - 54), 2);
    desktop_test::screenshot(w->window, "strip-1-50", "desktop_log_pane");
    for (QPushButton* segment : strip->findChildren<QPushButton*>())
        if (segment->text() == "1:200")
            QTest::mouseClick(segment, Qt::LeftButton);
    EXPECT_EQ(strip->painter().scale(), 40);
    desktop_test::screenshot(w->window, "strip-1-200", "desktop_log_pane");
    StripView* dark = show(input(), kit::Brightness::dark);
    desktop_test::screenshot(w->window, "strip-dark", "desktop_log_pane");
    // In dark the Log column is on the strip's own surface, not on white paper.
    const QImage canvas = dark->canvas()->grab().toImage();
    const QColor surface = dark->painter().colours().surface;
    // If the surface were light, the comparison below could not tell it from white paper.
    ASSERT_LT(surface.lightness(), 128);
    int onSurface = 0, steps = 0;
    // Takes 49 samples, from 0.1 to 4.9, across both strata. The limit of 4.95 lies between two
    // steps, so the small errors of adding 0.1 repeatedly cannot change their number.
    for (double depth = 0.1; depth < 4.95; depth += 0.1, ++steps)
        onSurface += QColor(canvas.pixel(dark->pointAt(depth, "graphic"))) == surface;
    // Samples that hit something drawn over the surface do not match, so more than half is asked
    // for and not all of them.
    EXPECT_GT(onSurface, steps / 2);
}

// The slider of the strip's scroll bar at the top, in the strip view's coordinates.
QRect sliderIn(StripView* strip)
{
    // The option is filled in by hand because the scroll bar's own initStyleOption() is protected.
    QScrollBar* bar = strip->verticalScrollBar();
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    const QRect slider = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    // The style answers in the bar's coordinates, so the rectangle is moved into those of the
    // strip view to be compared with the canvas.
    return slider.translated(bar->mapTo(strip, QPoint()));
}

TEST_F(StripViewTest, TheStripStandsInItsBoxAndScrollsOnlyWhenTooTall)
{
    StripViewInput shallow = input();
    shallow.finalDepth = 2;
    // Without records and with a final depth of 2 the strip fits the area; the default input, 12.5
    // deep, does not.
    shallow.records = std::make_shared<const Json>(Json::object());
    for (StripViewInput& in : std::array{std::move(shallow), input()}) {
        StripView* strip = show(std::move(in));
        testing_support::runQueued();
        const bool tall = strip->painter().data().depth() > 5;
        SCOPED_TRACE(tall ? "tall" : "shallow");
        QWidget* box = strip->canvas();
        const QRect inArea(box->mapTo(strip, QPoint()), box->size());
        // 12 points in from both sides of the area, the same whether it scrolls or not.
        EXPECT_EQ(inArea.left(), 12);
        EXPECT_EQ(inArea.width(), strip->width() - 24);
        // The height is rounded up to whole points. Taking off 1e-6 first keeps floating-point
        // noise from adding one: 1054.0000001 stays 1054 and does not become 1055.
        EXPECT_EQ(box->height(), int(std::ceil(StripPainter::heightFor(strip->painter().data(), 80) - 1e-6)));
        QScrollBar* bar = strip->verticalScrollBar();
        EXPECT_EQ(bar->isVisible(), tall) << "a scroll bar only for a strip too tall for the area";
        if (!tall)
            continue;
        // The bar's thumb runs beside the box, not beside the header above it, and stands
        // inside the area.
        EXPECT_GE(sliderIn(strip).top(), inArea.top());
        EXPECT_LE(bar->mapTo(strip, QPoint()).x() + bar->width(), strip->width());
        EXPECT_LE(bar->width(), 8);
        // Scrolled to the end, 120 points stay free below the strip.
        bar->setValue(bar->maximum());
        testing_support::runQueued();
        // Measures from the lower edge of the canvas to the lower edge of the visible area.
        EXPECT_EQ(strip->viewport()->height() - box->mapTo(strip->viewport(), QPoint(0, box->height())).y(), 120);
        desktop_test::screenshot(w->window, "strip-scrolled-to-its-end", "desktop_log_pane");
    }
}

TEST_F(StripViewTest, AltSplitsAStratumAtTheNearestStepAndPicksASample)
{
    StripView* strip = show(input());
    // 2.437 lies between 2.40 and 2.45 and is nearer to the second, so the split is expected
    // there. The stratum is s2, which starts at 2.
    click(strip, 2.437, "graphic", Qt::AltModifier);
    ASSERT_EQ(splits.size(), 1u);
    EXPECT_EQ(std::get<1>(splits[0]), "s2");
    EXPECT_NEAR(std::get<2>(splits[0]), 2.45, 1e-9);
    // The same depth and key in the samples column fall within D1, from 2.3 to 2.6. A sample is
    // not split, so this arrives as a pick.
    click(strip, 2.437, "samples", Qt::AltModifier);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], std::make_pair(QString("samples"), QString("d1")));
    click(strip, 1, "graphic");
    EXPECT_EQ(picks.back(), std::make_pair(QString("strata"), QString("s1")));

    // A drag let go at the boundary's own depth moves nothing.
    const QPoint boundary = strip->pointAt(2, "graphic");
    QTest::mousePress(strip->canvas(), Qt::LeftButton, {}, boundary);
    // The pointer really moves by one pixel before it returns, so this is a drag that ends where
    // it began and not a plain click.
    QTest::mouseMove(strip->canvas(), boundary + QPoint(0, 1));
    QTest::mouseRelease(strip->canvas(), Qt::LeftButton, {}, boundary);
    EXPECT_EQ(moves, 0);
}

TEST_F(StripViewTest, WithoutPickATapSelectsTheStratumOrNone)
{
    StripView* strip = show(input(false));
    click(strip, 1, "graphic");
    // At 8 the click is below the last stratum, which ends at 5, but still above the final depth.
    // It reports a selection of nothing, so the second entry exists and is empty.
    click(strip, 8, "graphic");
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[0], "s1");
    EXPECT_EQ(selections[1], std::nullopt);
}

TEST_F(StripViewTest, LayoutIssueTextsAndASheetThatCannotOpen)
{
    EXPECT_EQ(sheetIssuesTitle(1), "1 layout issue");
    EXPECT_EQ(sheetIssuesTitle(7), "7 layout issues");
    const QStringList seven{"a", "b", "c", "d", "e", "f", "g"};
    // Six issues are listed and the seventh is replaced by an ellipsis.
    EXPECT_EQ(sheetIssuesText(seven), "a\nb\nc\nd\ne\nf\n…");

    // The viewer refuses: the sheet says why; the file name stays inside the private folder.
    std::vector<QUrl> opened;
    // The call returns the opener used so far, which is put back at the end. Until then no real
    // viewer is started and each request lands in the list.
    const kit::UrlOpener before = kit::replaceSystemOpener([&opened](const QUrl& url) {
        opened.push_back(url);
        return false;
    });
    addHole("h", "inv-1", {{"identifier", "../../x"}, {"final_depth", 3}});
    const drelk::LocationOnDevice bh{*row(db.locations(), "h"), std::nullopt, "device-1", clock.now()};
    auto& win = window();
    // The sheet is opened detached, so the test goes on and waits for the alert instead of for the
    // task.
    kit::runDetached(openLogSheet(&win.window, repo, reference, bh), "test sheet");
    QLabel* title = nullptr;
    ASSERT_TRUE(settle([&] {
        for (QLabel* label : win.window.findChildren<QLabel*>("alert-title"))
            if (label->isVisible())
                title = label;
        return title != nullptr;
    }));
    EXPECT_EQ(title->text(), "Sheet not available");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].toLocalFile().startsWith(kit::privateTemporaryFolder()));
    // The identifier holds path separators and parent steps. The file name must be what
    // safePdfName() makes of it, so none of these can lead out of the folder.
    EXPECT_EQ(QFileInfo(opened[0].toLocalFile()).fileName(), kit::safePdfName("../../x"));
    EXPECT_FALSE(kit::safePdfName("a/b").contains('/'));
    kit::replaceSystemOpener(before);
}

} // namespace
