/*
 * Paints a legend's ground pattern, in the LegendSwatch widget or on a painter the caller
 * supplies. Both ways go through paintLegendSwatch, which wraps the painter in a canvas and leaves
 * the drawing to GroundPatterns.
 */
#include "app/desktop/grid/legend_swatch.h"

#include "patterns/ground_patterns.h"
#include "patterns/painter_canvas.h"

#include <QPainter>

namespace drelk {

void paintLegendSwatch(QPainter& painter, const QRectF& rect, const LegendOption& option)
{
    patterns::PainterCanvas canvas(painter);
    patterns::GroundPatterns::draw(canvas, rect, option.pattern, option.colour, option.recipe.get(), true);
}

LegendSwatch::LegendSwatch(LegendOption option, QSize size, QWidget* parent)
    : QWidget(parent)
    , option_(std::move(option))
{
    setFixedSize(size);
}

void LegendSwatch::setOption(LegendOption option)
{
    // Compared before the move overwrites option_. The new option is stored even when it looks the
    // same, since its other fields may differ.
    const bool same = option.pattern == option_.pattern && option.colour == option_.colour
        && option.recipe == option_.recipe;
    option_ = std::move(option);
    if (!same)
        update();
}

void LegendSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Half a pixel in, so that the border's right and bottom strokes are not cut off.
    paintLegendSwatch(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), option_);
}

} // namespace drelk
