/*
 * Turns pattern drawing calls into PDF path calls, converting each canvas coordinate as it is
 * handed on. A shape sets colour and line width first, then builds its path, then fills or strokes
 * it, which ends the path. Colour and width stay set on the shared graphics afterwards, so a
 * caller who needs the old ones back must wrap the drawing in save and restore.
 */
#include "app/log/pdf/pattern_pdf_canvas.h"

#include "app/log/pdf/pdf_graphics.h"
#include "patterns/pattern_path.h"

#include <QColor>
#include <algorithm>

namespace drelk {

namespace {

// Distance between the points a path is flattened into, in canvas units.
constexpr double flatStep = 0.3;

} // namespace

PatternPdfCanvas::PatternPdfCanvas(PdfGraphics& graphics, double pageHeight, double scale)
    : graphics_(graphics), pageHeight_(pageHeight), factor_(scale)
{
}

void PatternPdfCanvas::refuse(const char* operation)
{
    throw UnsupportedPatternPrimitive(std::string("Unsupported PDF pattern primitive: Symbol(\"") + operation + "\")");
}

void PatternPdfCanvas::apply(const patterns::Paint& paint)
{
    // The colour's alpha is not passed on, so a translucent paint comes out opaque.
    graphics_.setColor(QColor(paint.colour.red(), paint.colour.green(), paint.colour.blue()));
    graphics_.setLineWidth(paint.strokeWidth * factor_);
}

void PatternPdfCanvas::finish(const patterns::Paint& paint)
{
    if (paint.style == patterns::PaintStyle::fill)
        graphics_.fillPath();
    else
        graphics_.strokePath();
}

void PatternPdfCanvas::moveTo(QPointF point) { graphics_.moveTo(factor_ * point.x(), pageHeight_ - factor_ * point.y()); }

void PatternPdfCanvas::lineTo(QPointF point) { graphics_.lineTo(factor_ * point.x(), pageHeight_ - factor_ * point.y()); }

void PatternPdfCanvas::addRect(const QRectF& rect)
{
    // The PDF rectangle starts at its lower left corner, which is the canvas rectangle's bottom
    // edge once y is flipped. With page height 800 and factor 0.5, a rectangle from (100, 40) to
    // (140, 60) starts at (50, 770) and is 20 by 10.
    graphics_.drawRect(factor_ * rect.left(), pageHeight_ - factor_ * rect.bottom(), factor_ * rect.width(),
                       factor_ * rect.height());
}

void PatternPdfCanvas::addEllipse(QPointF centre, double rx, double ry)
{
    graphics_.drawEllipse(factor_ * centre.x(), pageHeight_ - factor_ * centre.y(), factor_ * rx, factor_ * ry);
}

void PatternPdfCanvas::save() { graphics_.saveContext(); }

void PatternPdfCanvas::restore() { graphics_.restoreContext(); }

void PatternPdfCanvas::clipRect(const QRectF& rect)
{
    // The clip can only shrink until a restore brings the wider one back.
    addRect(rect);
    graphics_.clipPath();
}

void PatternPdfCanvas::drawRect(const QRectF& rect, const patterns::Paint& paint)
{
    apply(paint);
    addRect(rect);
    finish(paint);
}

void PatternPdfCanvas::drawLine(QPointF from, QPointF to, const patterns::Paint& paint)
{
    // The paint's style is not consulted, because a line has no area to fill.
    apply(paint);
    moveTo(from);
    lineTo(to);
    graphics_.strokePath();
}

void PatternPdfCanvas::drawPath(const patterns::PatternPath& path, const patterns::Paint& paint)
{
    apply(paint);
    for (const patterns::PatternPath::Contour& contour : path.contours()) {
        const patterns::ContourMeasure measure(contour);
        const double length = measure.length();
        // Written this way round so that a NaN length is skipped along with zero.
        if (!(length > 0))
            continue;
        moveTo(measure.pointAt(0));
        // Running one step past the length and capping d puts the last point exactly on the
        // contour's end: for length 1 the points are at 0.3, 0.6, 0.9 and 1.
        for (double d = flatStep; d < length + flatStep; d += flatStep)
            lineTo(measure.pointAt(std::min(d, length)));
        if (measure.closed())
            graphics_.closePath();
    }
    // Painted once after the loop, so that the contours form one path and inner ones can cut holes
    // in a fill.
    finish(paint);
}

void PatternPdfCanvas::drawCircle(QPointF centre, double radius, const patterns::Paint& paint)
{
    apply(paint);
    addEllipse(centre, radius, radius);
    finish(paint);
}

void PatternPdfCanvas::drawOval(const QRectF& rect, const patterns::Paint& paint)
{
    apply(paint);
    addEllipse(rect.center(), rect.width() / 2, rect.height() / 2);
    finish(paint);
}

void PatternPdfCanvas::translate(double, double) { refuse("translate"); }

void PatternPdfCanvas::scale(double, double) { refuse("scale"); }

void PatternPdfCanvas::drawImageRect(const QImage&, const QRectF&, const QRectF&) { refuse("drawImageRect"); }

} // namespace drelk
