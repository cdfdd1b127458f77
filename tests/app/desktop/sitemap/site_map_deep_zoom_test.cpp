// The site map zoomed in as far as it goes: the hole's symbol stays a small crisp mark
// of the size it has at every other zoom, drawn at the screen's pixels. Screenshots light
// and dark.
#include "tests/app/desktop/sitemap/site_map_fixture.h"

#include <QWheelEvent>

using namespace sitemap_test;

namespace {

// The pixels about the point that differ from the map's background.
int markedPixels(const QImage& image, QPoint at, int reach, QColor background)
{
    int marked = 0;
    for (int y = at.y() - reach; y <= at.y() + reach; ++y)
        for (int x = at.x() - reach; x <= at.x() + reach; ++x)
            if (image.rect().contains(x, y)) {
                const QColor c = image.pixelColor(x, y);
                marked += std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                                  + std::abs(c.blue() - background.blue()) > 60 ? 1 : 0;
            }
    return marked;
}

} // namespace

TEST_F(SiteMapTest, AtTheDeepestZoomAHoleIsStillASmallMark)
{
    const auto made = project("Corridor", "British National Grid");
    hole(made.log, {{"identifier", "SWS2B101_C"}, {"easting", 500120}, {"northing", 210040}});
    hole(made.log, {{"identifier", "3854_C"}, {"easting", 520300}, {"northing", 210900}});
    computer.sync();
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        makeParts(brightness);
        parts->window.resize(1600, 1000);
        open(made.project, 2);
        const QPointF grid(500120, 210040);
        for (int i = 0; i < 80; ++i) {
            const QPointF at = page->view()->toScreen(grid, page->mapSize());
            QWheelEvent wheel(at, page->canvas()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(page->canvas(), &wheel);
        }
        clock.advance(std::chrono::milliseconds(1000));
        computer.drain();
        const QPoint at = page->view()->toScreen(grid, page->mapSize()).toPoint();
        const QImage frame = page->canvas()->grab().toImage();
        const QColor background = frame.pixelColor(at + QPoint(200, 200));
        // A circle of radius 5.5 with its outline, and nothing more within 40 px but
        // its label.
        EXPECT_LT(markedPixels(frame, at, 9, background), 19 * 19) << "the symbol fills its box";
        EXPECT_GT(markedPixels(frame, at, 9, background), 40);
        EXPECT_LT(markedPixels(frame, at + QPoint(0, 25), 12, background), 40) << "nothing below the hole";
        shot(parts->window, brightness == kit::Brightness::dark ? "deepest_zoom_dark" : "deepest_zoom_light");
    }
}
