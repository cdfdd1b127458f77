#pragma once
// Draws a whole image as the parallelogram spanned by three screen points, a quarter
// pixel past each edge so that neighbouring tiles overlap without a seam. The painter's
// state carries the smoothing and, through its opacity, the image's transparency.

#include <QImage>
#include <QPainter>
#include <QPointF>

namespace drelk {

void drawImageOn(QPainter& painter, const QImage& image, QPointF topLeft, QPointF topRight, QPointF bottomLeft);

} // namespace drelk
