/*
 * Carries out pattern drawing calls on a borrowed QPainter, turning the paint of each filled or
 * stroked shape into the painter's pen and brush just before drawing. Pen and brush stay set after
 * a call, so a caller that needs the earlier ones brackets its drawing with save and restore,
 * which also bring back clip and transform.
 */
#include "patterns/painter_canvas.h"

#include "patterns/pattern_path.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace patterns {

void PainterCanvas::apply(const Paint& paint)
{
    if (paint.style == PaintStyle::fill) {
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(paint.colour);
    } else {
        // A stroke width of 0, the default, is Qt's cosmetic pen: one device pixel wide at any
        // scale.
        painter_.setPen(QPen(paint.colour, paint.strokeWidth));
        painter_.setBrush(Qt::NoBrush);
    }
}

void PainterCanvas::save() { painter_.save(); }

void PainterCanvas::restore() { painter_.restore(); }

void PainterCanvas::clipRect(const QRectF& rect)
{
    // The first clip replaces, later ones intersect: x 0 to 10, then 5 to 20, leaves 5 to 10.
    painter_.setClipRect(rect, painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void PainterCanvas::drawRect(const QRectF& rect, const Paint& paint)
{
    apply(paint);
    painter_.drawRect(rect);
}

void PainterCanvas::drawLine(QPointF from, QPointF to, const Paint& paint)
{
    // Bypasses apply, whose fill style sets no pen and would make the line vanish.
    painter_.setPen(QPen(paint.colour, paint.strokeWidth));
    painter_.drawLine(from, to);
}

void PainterCanvas::drawPath(const PatternPath& path, const Paint& paint)
{
    apply(paint);
    painter_.drawPath(path.toPainterPath());
}

void PainterCanvas::drawCircle(QPointF centre, double radius, const Paint& paint)
{
    apply(paint);
    painter_.drawEllipse(centre, radius, radius);
}

void PainterCanvas::drawOval(const QRectF& rect, const Paint& paint)
{
    apply(paint);
    painter_.drawEllipse(rect);
}

void PainterCanvas::translate(double dx, double dy) { painter_.translate(dx, dy); }

void PainterCanvas::scale(double sx, double sy) { painter_.scale(sx, sy); }

void PainterCanvas::drawImageRect(const QImage& image, const QRectF& source, const QRectF& target)
{
    painter_.drawImage(target, image, source);
}

} // namespace patterns
