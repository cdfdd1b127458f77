#pragma once
// A pattern canvas on a QPainter that hands the painter only the marks that can show:
// it follows the rectangles the pattern clips to, within a bound the caller gives, and
// leaves out every mark lying wholly outside them. The picture is the same; the
// rasteriser is spared the marks it would clip away.

#include "patterns/painter_canvas.h"

#include <QRectF>
#include <vector>

namespace drelk {

class ClippedPatternCanvas : public patterns::PatternCanvas {
public:
    // `bound` is the part of the painter's drawing area that can show, in the painter's
    // current coordinates.
    ClippedPatternCanvas(QPainter& painter, const QRectF& bound);

    void save() override;
    void restore() override;
    void clipRect(const QRectF& rect) override;
    void drawRect(const QRectF& rect, const patterns::Paint& paint) override;
    void drawLine(QPointF from, QPointF to, const patterns::Paint& paint) override;
    void drawPath(const patterns::PatternPath& path, const patterns::Paint& paint) override;
    void drawCircle(QPointF centre, double radius, const patterns::Paint& paint) override;
    void drawOval(const QRectF& rect, const patterns::Paint& paint) override;
    void translate(double dx, double dy) override;
    void scale(double sx, double sy) override;
    void drawImageRect(const QImage& image, const QRectF& source, const QRectF& target) override;

private:
    // Whether a mark within `box`, stroked with the paint, can reach the visible area.
    bool shows(const QRectF& box, const patterns::Paint& paint) const;

    patterns::PainterCanvas target_;
    std::vector<QRectF> visible_; // the visible area per saved state, the current one last
};

} // namespace drelk
