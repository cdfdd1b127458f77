/*
 * Draws an image through an affine transform from its pixels to the three given corners.
 */
#include "app/sitemap/draw_image_on.h"

#include <QTransform>

namespace drelk {

void drawImageOn(QPainter& painter, const QImage& image, QPointF topLeft, QPointF topRight, QPointF bottomLeft)
{
    const double w = image.width(), h = image.height();
    if (w <= 0 || h <= 0)
        return;
    const QPointF across = (topRight - topLeft) / w, down = (bottomLeft - topLeft) / h;
    painter.save();
    // Combined with the painter's existing transform, so the corners are in its current
    // coordinates.
    painter.setTransform(QTransform(across.x(), across.y(), down.x(), down.y(), topLeft.x(), topLeft.y()), true);
    painter.drawImage(QRectF(-0.25, -0.25, w + 0.5, h + 0.5), image);
    painter.restore();
}

} // namespace drelk
