/*
 * Renders a chart into an image in memory and returns it as PNG bytes, without touching a widget,
 * at a fixed scale of 2 and in fixed colours that do not follow the theme.
 */
#include "app/desktop/charts/chart_image.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace drelk {

ChartPainter exportPainter(const ChartPicture& picture)
{
    return ChartPainter(picture.kind, picture.points, picture.designLines, picture.unitColours, QColor(0, 0, 0),
                        QColor(0, 0, 0, 0x8A), QColor(0, 0, 0, 0x42));
}

QByteArray chartPng(const ChartPicture& picture, QSizeF logicalSize)
{
    constexpr double scale = 2;
    QImage image(static_cast<int>(std::round(logicalSize.width() * scale)),
                 static_cast<int>(std::round(logicalSize.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // In its own block so that the painter has finished before the image is converted and
        // saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        painter.fillRect(QRectF(QPointF(0, 0), logicalSize), Qt::white);
        exportPainter(picture).paint(painter, logicalSize);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The white background leaves nothing transparent, so the alpha channel can go.
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG");
    return bytes;
}

} // namespace drelk
