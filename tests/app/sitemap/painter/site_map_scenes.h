#pragma once
// Site map frames for the painter's tests and benchmark: a light theme, a view of 800 ×
// 500 pixels at 0.25 m a pixel about (1000, 2000), and the pieces each scene adds.

#include "app/log/geometry/triangulation.h"
#include "app/sitemap/painter/site_map_painter.h"

#include <QImage>
#include <QPainter>
#include <cmath>

namespace drelk_testing {

inline drelk::SiteMapColours lightColours()
{
    return {QColor(0xFFFFFFFF), QColor(0xFF1F2328), QColor(0xFF6E7781), QColor(0xFFB8C0CC), QColor(0xFF1F6FEB)};
}

inline drelk::SiteMapFrame baseFrame()
{
    drelk::SiteMapFrame frame;
    frame.view = {QPointF(1000, 2000), 0.25};
    frame.colours = lightColours();
    return frame;
}

inline drelk::SiteHole hole(const char* id, const char* type, const char* status, QPointF at)
{
    return drelk::SiteHole{.uuid = QString::fromUtf8(id), .identifier = QString::fromUtf8(id),
                           .locationType = QString::fromUtf8(type), .status = QString::fromUtf8(status), .position = at};
}

// A value surface over a square of holes: the value rises to the north-east.
inline drelk::Surface valueSurface(QPointF origin, double span, int n)
{
    std::vector<QPointF> points;
    std::vector<double> values;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const QPointF p = origin + QPointF(span * i / n, span * j / n);
            points.push_back(p);
            values.push_back(100 + 0.04 * (p.x() - origin.x()) + 0.03 * (p.y() - origin.y())
                             + std::sin(i * 0.9) * std::cos(j * 0.7));
        }
    return drelk::triangulate(points, values);
}

inline QImage render(const drelk::SiteMapFrame& frame, QSize size = QSize(800, 500))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drelk::SiteMapPainter(frame).paint(painter, QSizeF(size));
    painter.end();
    return image;
}

} // namespace drelk_testing
