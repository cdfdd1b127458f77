/*
 * Declares an adapter that lets pattern code draw through the abstract canvas while a QPainter
 * does the work and holds all drawing state.
 */
#pragma once
// The pattern canvas on a QPainter: the screen, and PNG files painted into a QImage.

#include "patterns/pattern_canvas.h"

class QPainter;

namespace patterns {

class PainterCanvas : public PatternCanvas {
public:
    // Keeps a reference and takes no ownership: the painter must outlive this canvas and be active
    // while it draws.
    explicit PainterCanvas(QPainter& painter) : painter_(painter) {}

    void save() override;
    void restore() override;
    void clipRect(const QRectF& rect) override;
    void drawRect(const QRectF& rect, const Paint& paint) override;
    void drawLine(QPointF from, QPointF to, const Paint& paint) override;
    void drawPath(const PatternPath& path, const Paint& paint) override;
    void drawCircle(QPointF centre, double radius, const Paint& paint) override;
    void drawOval(const QRectF& rect, const Paint& paint) override;
    void translate(double dx, double dy) override;
    void scale(double sx, double sy) override;
    void drawImageRect(const QImage& image, const QRectF& source, const QRectF& target) override;

private:
    // Sets both pen and brush, so nothing from the previous shape's paint carries over.
    void apply(const Paint& paint);
    QPainter& painter_;
};

} // namespace patterns
