// Two-tone icons: which elements get fill copies, their keys, the cache, and the colours
// an office icon is drawn in; an icon sheet in both themes.
#include "core/src/office/office_icon.h"
#include "office_test_support.h"

#include <QGridLayout>
#include <QLabel>
#include <gtest/gtest.h>

using namespace kit;

namespace {

// Checks how twoTone adds filled copies to an icon's elements and how paintOfficeIcon draws the
// result. Small icons are built from hand-written elements, so that the expected keys, attributes
// and pixel tones can be worked out. The drawing test paints into a transparent image and reads
// single pixels; the last test lays out library icons in a grid for a screenshot in each theme.
IconElement element(QString tag, std::vector<std::pair<QString, QString>> attributes)
{
    return IconElement{.tag = std::move(tag), .attributes = std::move(attributes)};
}

// Lists each element by its key, or by its tag if it has none, so that one comparison shows which
// elements there are and in what order.
std::vector<QString> keysOf(const IconData& icon)
{
    std::vector<QString> keys;
    for (const IconElement& e : *icon)
        keys.push_back(e.attribute("key").value_or(e.tag));
    return keys;
}

} // namespace

TEST(TwoTone, FillCopiesOfClosedShapes)
{
    const IconData plus = makeIcon({element("path", {{"d", "M12 5l0 14"}}), element("path", {{"d", "M5 12l14 0"}})});
    // Both strokes of the plus are open lines, so no copy is added to the two elements.
    EXPECT_EQ(twoTone(plus)->size(), 2u);

    // The first path counts as closed despite the space after its Z. With the rect and the circle
    // that makes three closed shapes; the open path, the line and the path without a "d" get no
    // copy.
    const IconData icon = makeIcon({
        element("path", {{"d", "M4 4h16v16H4Z "}, {"stroke", "currentColor"}, {"strokeWidth", "1.5"}}),
        element("rect", {{"x", "2"}, {"y", "2"}, {"width", "4"}, {"height", "4"}, {"key", "box"}}),
        element("path", {{"d", "M1 1l2 2"}}),
        element("circle", {{"cx", "12"}, {"cy", "12"}, {"r", "3"}}),
        element("line", {{"x1", "0"}}),
        element("path", {}),
    });
    const IconData twoToned = twoTone(icon);
    // The three copies come before the six originals, so the outlines are drawn over the fills. A
    // copy is named after its element's own key, or else after its number among the copies: the
    // circle is the fourth element but the third copy, hence fill-2.
    EXPECT_EQ(keysOf(twoToned), (std::vector<QString>{"fill-0", "fill-box", "fill-2", "path", "box", "path", "circle",
                                    "line", "path"}));
    const IconElement& fill = twoToned->front();
    EXPECT_EQ(fill.attribute("fill"), "currentColor");
    EXPECT_EQ(fill.attribute("opacity"), "0.42");
    EXPECT_EQ(fill.attribute("stroke"), std::nullopt);
    EXPECT_EQ(fill.attribute("strokeWidth"), std::nullopt);
    // The shape's data is passed on as it was, with the trailing space.
    EXPECT_EQ(fill.attribute("d"), "M4 4h16v16H4Z ");

    // The same data object gives the same result; equal data in another object is worked anew.
    EXPECT_EQ(twoTone(icon).get(), twoToned.get());
    const IconData copy = makeIcon(*icon);
    EXPECT_NE(twoTone(copy).get(), twoToned.get());
}

TEST(TwoTone, TablerIconsHaveNoFrame)
{
    // The invisible frame would otherwise become a fill of the whole square.
    for (const IconData& icon : {icons::plus(), icons::copy(), icons::search()}) {
        for (const IconElement& e : *icon) {
            // Spaces are removed first, so the frame is found however its path is spaced; an
            // element without a "d" compares as an empty string.
            EXPECT_NE(e.attribute("d").value_or(QString()).remove(' '), "M0 0h24v24H0z");
            EXPECT_EQ(e.attribute("strokeWidth"), "1.5");
        }
    }
    EXPECT_EQ(twoTone(icons::plus())->size(), icons::plus()->size());
    EXPECT_GT(twoTone(icons::copy())->size(), icons::copy()->size());
}

TEST(OfficeIconDrawing, DisabledInkAndFill)
{
    // An open line (outline only) over a closed box (filled), so that each tone can be
    // read off the image on its own.
    const IconData icon = makeIcon({
        element("path", {{"d", "M2 4.714h20"}, {"stroke", "currentColor"}, {"strokeWidth", "1.5"}}),
        element("path", {{"d", "M4 9h16v12H4Z"}, {"stroke", "currentColor"}, {"strokeWidth", "1.5"}}),
    });
    office_test::Host host(Brightness::light, QSize(100, 100));
    const QColor colour(200, 0, 0);
    for (bool enabled : {true, false}) {
        QImage image(28, 28, QImage::Format_ARGB32);
        // Starting from transparent, the alpha of a pixel is that of the icon alone.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintOfficeIcon(painter, QRectF(0, 0, 28, 28), icon, colour, enabled, &host.window);
        // Ended before the pixels are read, so that the painting is complete and the image is no
        // longer in use by the painter.
        painter.end();
        const QColor centre = image.pixelColor(14, 17);
        // The stroke is 1.5 × 28 / 24 = 1.75 pixels wide and covers y from about 4.6 to 6.4. Pixel
        // row 5 lies wholly inside it, so no smoothed edge lowers the alpha.
        const QColor edge = image.pixelColor(14, 5); // inside the line (y = 4.714 of 24 is 5.5 at 28)
        // Gives 0.42 when enabled and 0.35 × 0.42 = 0.147 when disabled. The outline has its own
        // pair of values below and is not scaled by 0.35.
        const double fillAlpha = (enabled ? 1.0 : 0.35) * 0.42;
        EXPECT_NEAR(centre.alphaF(), fillAlpha, 0.02) << enabled;
        EXPECT_NEAR(centre.red(), 200, 3);
        EXPECT_NEAR(edge.alphaF(), enabled ? 0.86 : 0.32, 0.02) << enabled;
        EXPECT_LT(edge.red(), 120); // ink, not the fill's red
    }
}

TEST(OfficeIconDrawing, IconSheet)
{
    const std::vector<IconData> sheet = {icons::plus(), icons::copy(), icons::clipboard(), icons::arrowBackUp(),
        icons::mapPin(), icons::search(), icons::refresh(), icons::alertTriangle(), icons::folder(), icons::flask(),
        icons::table(), icons::cylinder()};
    const QColor colour = QColor::fromRgba(0xFF1F9AAE);
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        office_test::Host host(brightness, QSize(10, 10));
        auto* grid = new QGridLayout;
        host.column->setContentsMargins(12, 12, 12, 12);
        host.column->addLayout(grid);
        int row = 0;
        for (int size : {16, 17, 28, 32}) {
            for (bool enabled : {true, false}) {
                auto* label = new QLabel(QStringLiteral("%1 px%2").arg(size).arg(enabled ? "" : ", disabled"));
                grid->addWidget(label, row, 0);
                int column = 1;
                for (const IconData& icon : sheet)
                    grid->addWidget(new OfficeIcon(icon, colour, size, enabled), row, column++, Qt::AlignCenter);
                ++row;
            }
        }
        // The host starts at 10 × 10; it has to grow to the grid of eight rows first, or the
        // picture would be cut off.
        host.window.adjustSize();
        host.show();
        office_test::screenshot(host.window, brightness == Brightness::dark ? "icons_dark" : "icons_light");
    }
}
