#pragma once
// The pattern canvas on a PDF page: canvas point (x, y), from the top left, becomes
// (scale x, page height - scale y) in PDF points, and lengths are scaled alike. Paths
// go in as straight segments 0.3 canvas units apart, so no curve reaches the page.
// Canvas operations the patterns do not use are refused.

#include "patterns/pattern_canvas.h"

#include <stdexcept>

namespace drelk {

class PdfGraphics;

// "Unsupported PDF pattern primitive: Symbol("name")".
class UnsupportedPatternPrimitive : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class PatternPdfCanvas : public patterns::PatternCanvas {
public:
    PatternPdfCanvas(PdfGraphics& graphics, double pageHeight, double scale = 0.5);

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
    [[noreturn]] static void refuse(const char* operation);
    void apply(const patterns::Paint& paint);
    void finish(const patterns::Paint& paint);
    void moveTo(QPointF point);
    void lineTo(QPointF point);
    void addRect(const QRectF& rect);
    void addEllipse(QPointF centre, double rx, double ry);

    PdfGraphics& graphics_;
    double pageHeight_;
    double factor_;
};

} // namespace drelk
