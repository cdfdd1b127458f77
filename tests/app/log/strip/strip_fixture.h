#pragma once
// Painting strips for tests: fixed colours and font (Noto Sans), the painted image,
// the texts drawn with their places, and readers of pixels.

#include "app/log/strip/strip_painter.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <vector>

namespace drelk::test {

// White surface, black ink, blue muted, green lines, red accent.
StripColours testColours();

// The y of a depth on a strip of `scale` pixels a metre.
inline double yOf(double depth, double scale = 80)
{
    return 34 + depth * scale;
}

// At a device pixel ratio of 2 the image has twice the pixels; readers of pixels below
// take logical coordinates only at ratio 1.
QImage paintStrip(const StripPainter& painter, double width, double pixelRatio = 1);

struct DrawnText {
    QString text;
    QPointF baseline; // start of the baseline, after the painter's transform
    double width;
    QColor colour;
};
std::vector<DrawnText> stripTexts(const StripPainter& painter, double width);
// Painted into a rectangle of the given size instead of the strip's own height.
std::vector<DrawnText> stripTexts(const StripPainter& painter, QSizeF size);
// The texts equal to `text`.
std::vector<DrawnText> textsEqual(const std::vector<DrawnText>& texts, const QString& text);
bool hasText(const std::vector<DrawnText>& texts, const QString& text);

// Ink (dark grey or black) on the pixel row holding y or the one above it (a line of
// width 1 at a whole y covers both halves).
bool inkAt(const QImage& image, double x, double y);
// The pixel is the white surface.
bool blankAt(const QImage& image, double x, double y);
// Accent red, solid or as a light tint.
bool accentAt(const QImage& image, double x, double y);
bool accentTintAt(const QImage& image, double x, double y);

// Writes the image to the artefacts folder under strip/.
bool saveArtefact(const QImage& image, const QString& name);

} // namespace drelk::test
