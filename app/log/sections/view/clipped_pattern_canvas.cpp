/*
 * Passes pattern marks on to a painter canvas only when their box can touch the area still
 * visible, and skips the rest. That area is kept in the coordinates the next mark will use:
 * clipping shrinks it, while translating or scaling applies the inverse change to it. Saving and
 * restoring push and pop it alongside the painter's own state, so the two stay in step only while
 * state changes go through this canvas.
 */
#include "app/log/sections/view/clipped_pattern_canvas.h"

#include "patterns/pattern_path.h"

#include <algorithm>

namespace drelk {

ClippedPatternCanvas::ClippedPatternCanvas(QPainter& painter, const QRectF& bound)
    : target_(painter)
    , visible_{bound.normalized()}
{
}

bool ClippedPatternCanvas::shows(const QRectF& box, const patterns::Paint& paint) const
{
    // Half the stroke and a unit more for the pixels the rasteriser may touch.
    const double margin = (paint.style == patterns::PaintStyle::stroke ? paint.strokeWidth : 0) + 1;
    const QRectF area = visible_.back();
    const QRectF reach = box.normalized().adjusted(-margin, -margin, margin, margin);
    // The margin is at least 1, so a level line, whose own box has no height, can still overlap
    // the area.
    return reach.left() < area.right() && area.left() < reach.right() && reach.top() < area.bottom()
        && area.top() < reach.bottom();
}

void ClippedPatternCanvas::save()
{
    visible_.push_back(visible_.back());
    target_.save();
}

void ClippedPatternCanvas::restore()
{
    // The construction bound stays at the bottom, so an extra restore cannot leave back() without
    // an element.
    if (visible_.size() > 1)
        visible_.pop_back();
    target_.restore();
}

void ClippedPatternCanvas::clipRect(const QRectF& rect)
{
    const QRectF area = visible_.back();
    const QRectF r = rect.normalized();
    const double left = std::max(area.left(), r.left()), top = std::max(area.top(), r.top());
    const double right = std::min(area.right(), r.right()), bottom = std::min(area.bottom(), r.bottom());
    // A clip that misses the area collapses to no width rather than an inverted box: 0 to 10
    // clipped to 20 to 30 gives left 20 and right max(20, 10) = 20.
    visible_.back() = QRectF(QPointF(left, top), QPointF(std::max(left, right), std::max(top, bottom)));
    target_.clipRect(rect);
}

void ClippedPatternCanvas::drawRect(const QRectF& rect, const patterns::Paint& paint)
{
    if (shows(rect, paint))
        target_.drawRect(rect, paint);
}

void ClippedPatternCanvas::drawLine(QPointF from, QPointF to, const patterns::Paint& paint)
{
    // Lines are stroked whatever the paint's style.
    const patterns::Paint stroked{paint.colour, patterns::PaintStyle::stroke, paint.strokeWidth};
    if (shows(QRectF(from, to), stroked))
        target_.drawLine(from, to, paint);
}

void ClippedPatternCanvas::drawPath(const patterns::PatternPath& path, const patterns::Paint& paint)
{
    // Control points bound a cubic, so the box of every point bounds the path.
    double left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    const auto take = [&](QPointF p) {
        if (first) {
            left = right = p.x();
            top = bottom = p.y();
            first = false;
            return;
        }
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    };
    for (const auto& contour : path.contours()) {
        take(contour.start);
        for (const auto& segment : contour.segments) {
            if (segment.cubic) {
                take(segment.control1);
                take(segment.control2);
            }
            take(segment.end);
        }
    }
    // A path without points has no box to test and is handed on as it is.
    if (first || shows(QRectF(QPointF(left, top), QPointF(right, bottom)), paint))
        target_.drawPath(path, paint);
}

void ClippedPatternCanvas::drawCircle(QPointF centre, double radius, const patterns::Paint& paint)
{
    if (shows(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), paint))
        target_.drawCircle(centre, radius, paint);
}

void ClippedPatternCanvas::drawOval(const QRectF& rect, const patterns::Paint& paint)
{
    if (shows(rect, paint))
        target_.drawOval(rect, paint);
}

void ClippedPatternCanvas::translate(double dx, double dy)
{
    // Moving the origin by 10 makes an area of 0 to 100 read as -10 to 90.
    visible_.back().translate(-dx, -dy);
    target_.translate(dx, dy);
}

void ClippedPatternCanvas::scale(double sx, double sy)
{
    const QRectF area = visible_.back();
    // A scale of 2 halves the area's coordinates; a negative one swaps its edges, hence
    // normalized. A zero factor cannot be divided by and leaves the area alone.
    if (sx != 0 && sy != 0)
        visible_.back() = QRectF(QPointF(area.left() / sx, area.top() / sy), QPointF(area.right() / sx, area.bottom() / sy))
                              .normalized();
    target_.scale(sx, sy);
}

void ClippedPatternCanvas::drawImageRect(const QImage& image, const QRectF& source, const QRectF& target)
{
    if (shows(target, {}))
        target_.drawImageRect(image, source, target);
}

} // namespace drelk
