#pragma once
// Drawing on one PDF page, in the PDF's own coordinates: points from the bottom left
// corner of the page, x to the right and y upward. A path is built with the path calls
// and then filled, stroked or made the clip, which ends it.

#include "app/log/pdf/pdf_fonts.h"

#include <QString>
#include <vector>

class QColor;
class QTransform;

namespace drelk {

class PdfImage;

class PdfGraphics {
public:
    virtual ~PdfGraphics() = default;

    // State: colour, line width, dash, transform and clip are saved and restored together.
    virtual void saveContext() = 0;
    virtual void restoreContext() = 0;
    // The colour of fills, strokes and text, always opaque (alpha is not used).
    virtual void setColor(const QColor& colour) = 0;
    virtual void setLineWidth(double width) = 0;
    // Alternating on and off lengths, starting `phase` into the pattern; empty for solid.
    virtual void setLineDash(const std::vector<double>& pattern, double phase = 0) = 0;
    // Concatenates a matrix to the current transform (QTransform().rotate(90) turns
    // what follows a quarter turn counter-clockwise on the page).
    virtual void transform(const QTransform& matrix) = 0;

    virtual void moveTo(double x, double y) = 0;
    virtual void lineTo(double x, double y) = 0;
    virtual void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
    virtual void closePath() = 0;
    // A closed rectangle from its lower left corner.
    virtual void drawRect(double x, double y, double width, double height) = 0;
    virtual void drawEllipse(double cx, double cy, double rx, double ry) = 0;
    virtual void fillPath() = 0;
    virtual void strokePath() = 0;
    // Intersects the clip with the path.
    virtual void clipPath() = 0;

    // One line of text in the current colour, its baseline starting at (x, y), each glyph
    // placed at the advances that pdfTextWidth adds up.
    virtual void drawString(PdfFace face, double size, const QString& text, double x, double y) = 0;
    // The image stretched over the rectangle with lower left corner (x, y).
    virtual void drawImage(const PdfImage& image, double x, double y, double width, double height) = 0;
};

} // namespace drelk
