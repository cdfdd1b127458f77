// The section page as a real upload leaves it: the view fitted again when the window is
// resized until the user zooms, and holes brought in twice told apart by their
// investigation in the holes panel. Screenshots light and dark at both window sizes.
#include "app/desktop/sections/open_section.h"
#include "app/desktop/sections/section_canvas.h"
#include "app/desktop/sections/section_page.h"
#include "app/desktop/sections/section_side_panel.h"
#include "tests/app/desktop/sections/sections_fixture.h"

#include <QCheckBox>
#include <QWheelEvent>

using namespace drelk;
using namespace sections_test;

namespace {

// Holes named like the upload's every 30 m, one of them without a ground level.
QStringList uploadHoles(Computer& computer, const QString& log, int count)
{
    // The list keeps creation order, so index i is hole SWS2B(101+i)_C at easting 30 * i; the
    // tests rely on this to match names to uuids.
    QStringList holes;
    for (int i = 0; i < count; ++i) {
        // With i = 2 the ground level is left out; the others step down by a metre from 40, so
        // five holes give 40, 39, none, 37 and 36.
        const QString hole = placedHole(computer, log, QStringLiteral("SWS2B%1_C").arg(101 + i), 30.0 * i, 0,
                                        i == 2 ? std::nullopt : std::optional(40.0 - i));
        awaitTask(computer.repo().saveRecord({{"top_depth", 0}, {"bottom_depth", 6}, {"description", "Clay"}}, hole,
                                             "strata"));
        holes << hole;
    }
    return holes;
}

// Sends one upward wheel notch (120 units of angle delta) straight to the canvas. sendEvent
// returns after the event is handled, so no queue has to run first.
void wheelOn(QWidget* canvas, QPoint at)
{
    QWheelEvent wheel(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
}

} // namespace

TEST_F(Sections, TheViewIsFittedAgainOnResizeUntilTheUserZooms)
{
    Computer computer(server);
    const auto made = computer.project({{"name", "Corridor"}});
    uploadHoles(computer, made.log, 5);
    computer.sync();
    // The line runs from -10 to 130 at northing 0, so the holes at 0, 30, 60, 90 and 120 all lie
    // on it and give five sticks.
    const QString uuid = makeSection(computer, made.project, "B-B", {{-10, 0}, {130, 0}}, {}, 10);
    Desk desk(computer);
    desk.top.resize(1600, 1000);
    desk.documents().show(sectionDocument(made.project, uuid), true);
    SectionPage* page = shownPage(desk);
    ASSERT_TRUE(page);
    // shownPage waits for the document, canvas and view but not for the sticks, and the expected
    // fit is computed from them.
    ASSERT_TRUE(settle([&] { return page->editor().sticks().size() == 5; }));
    // Computes the expected view from the page's present sticks, canvas size and exaggeration. It
    // is a lambda so that each call after a resize uses the new size.
    const auto fitNow = [&] {
        return SectionView::fit(page->editor().sticks(), QSizeF(page->canvas()->size()),
                                page->editor().document()->exaggeration());
    };
    QApplication::processEvents();
    const double wide = page->state.view->scale;
    EXPECT_DOUBLE_EQ(wide, fitNow().scale);

    desk.top.resize(1280, 800);
    // The canvas size in the page's state must catch up with the widget before the view is
    // compared, or the old fit would be read.
    ASSERT_TRUE(settle([&] { return page->state.canvasSize == QSizeF(page->canvas()->size()); }));
    // A smaller canvas needs a smaller scale, which shows the view really changed between the two
    // sizes.
    EXPECT_LT(page->state.view->scale, wide);
    EXPECT_DOUBLE_EQ(page->state.view->scale, fitNow().scale);
    EXPECT_EQ(page->state.view->centre, fitNow().centre);

    // Once zoomed, the view stays where the user put it.
    wheelOn(page->canvas(), page->canvas()->rect().center());
    ASSERT_TRUE(settle([&] { return page->state.viewMoved; }));
    // A copy, since the page's own view may change with the next resize.
    const SectionView zoomed = *page->state.view;
    desk.top.resize(1600, 1000);
    ASSERT_TRUE(settle([&] { return page->state.canvasSize == QSizeF(page->canvas()->size()); }));
    EXPECT_DOUBLE_EQ(page->state.view->scale, zoomed.scale);
    saved(*page);
}

TEST_F(Sections, HolesImportedTwiceAreToldApartByTheirInvestigation)
{
    Computer computer(server);
    const auto made = computer.project({{"name", "Corridor"}}, {{"title", "Stage 1"}, {"number", "20150810t"}});
    const QStringList first = uploadHoles(computer, made.log, 3);
    const QString again = awaitTask(computer.repo().createLog(made.project, {{"title", "Stage 1 again"}, {"number", "20150810t-2"}}));
    const QStringList second = uploadHoles(computer, again, 3);
    // The seventh hole has an identifier used in one log only, and its easting of 45 puts it on
    // the section line.
    const QString single = placedHole(computer, made.log, "BH99", 45, 0);
    computer.sync();
    const QString uuid = makeSection(computer, made.project, "C-C", {{-10, 0}, {70, 0}}, {}, 10);
    // Runs four times, for two themes and two sizes, with a new desk each time over the same
    // section.
    atEachSizeAndTheme(computer, made.project, uuid, [&](Desk& desk, SectionPage& page, const QString& ending) {
        SectionSidePanel* side = page.sidePanel();
        // Three holes from each log and BH99 make seven sticks. The tick of the last hole of the
        // second log is awaited too, as the panel's ticks are read next. A failure here leaves
        // only this lambda, so the remaining sizes still run.
        ASSERT_TRUE(settle([&] { return page.editor().allSticks().size() == 7 && side->holeTick(second[2]); }));
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("SWS2B%1_C").arg(101 + i);
            // A shared identifier is followed by its log's number, as in "SWS2B101_C  ·
            // 20150810t"; the log titles play no part in the text.
            EXPECT_EQ(side->holeTick(first[i])->text(), name + QStringLiteral("  \u00b7 20150810t"));
            EXPECT_EQ(side->holeTick(second[i])->text(), name + QStringLiteral("  \u00b7 20150810t-2"));
        }
        // BH99 is the only hole of that name, so its tick carries no log number.
        EXPECT_EQ(side->holeTick(single)->text(), "BH99");
        QApplication::processEvents();
        shot(desk.top, QStringLiteral("section_twice_imported") + ending);
        saved(page);
    });
}
