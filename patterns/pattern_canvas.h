#pragma once
// The drawing surface the hatch patterns paint on. Coordinates are canvas units,
// x to the right and y downward. Caps, joins and anti-aliasing are the canvas's own.

#include <QColor>
#include <QPointF>
#include <QRectF>

class QImage;

namespace patterns {

class PatternPath;

enum class PaintStyle { fill, stroke };

struct Paint {
    QColor colour;
    PaintStyle style = PaintStyle::fill;
    double strokeWidth = 0;
};

class PatternCanvas {
public:
    virtual ~PatternCanvas() = default;

    // The operations the patterns use.
    virtual void save() = 0;
    virtual void restore() = 0;
    // Restricts later drawing to the rectangle, within the current drawing area,
    // until the matching restore.
    virtual void clipRect(const QRectF& rect) = 0;
    virtual void drawRect(const QRectF& rect, const Paint& paint) = 0;
    // Lines are stroked whatever the paint's style.
    virtual void drawLine(QPointF from, QPointF to, const Paint& paint) = 0;
    virtual void drawPath(const PatternPath& path, const Paint& paint) = 0;
    virtual void drawCircle(QPointF centre, double radius, const Paint& paint) = 0;
    // The oval inscribed in the rectangle.
    virtual void drawOval(const QRectF& rect, const Paint& paint) = 0;

    // Further canvas operations, which the patterns never call; a canvas may refuse them.
    virtual void translate(double dx, double dy) = 0;
    virtual void scale(double sx, double sy) = 0;
    virtual void drawImageRect(const QImage& image, const QRectF& source, const QRectF& target) = 0;
};

} // namespace patterns
