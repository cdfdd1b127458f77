/*
 * Measures plan polygons, tests points against them and keeps them as JSON. The last vertex joins
 * back to the first, so the first need not be repeated.
 */
#include "app/log/geometry/site_boundary.h"

#include "app/log/geometry/geometry_io.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace drelk {

double polygonArea(const std::vector<QPointF>& points)
{
    if (points.size() < 3)
        return 0;
    // Each edge adds twice the signed area of its triangle with the origin. The rectangle (0, 0),
    // (4, 0), (4, 3), (0, 3) gives 0 + 12 + 12 + 0 = 24, so 12. The absolute value makes the
    // direction of the vertices irrelevant.
    double sum = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % points.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(sum) / 2;
}

QRectF polygonBounds(const std::vector<QPointF>& points)
{
    if (points.empty())
        return QRectF(0, 0, 0, 0);
    double left = points[0].x(), right = left, top = points[0].y(), bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

bool polygonContains(const std::vector<QPointF>& polygon, QPointF point)
{
    bool inside = false;
    // For an empty polygon j wraps round, but the loop ends before using it.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const QPointF& pi = polygon[i];
        const QPointF& pj = polygon[j];
        // An end level with the point counts as below it, so a shared vertex is not crossed twice
        // and level edges, which would divide by zero, are skipped.
        if ((pi.y() > point.y()) != (pj.y() > point.y())) {
            const double crossX = pi.x() + (pj.x() - pi.x()) * (point.y() - pi.y()) / (pj.y() - pi.y());
            if (point.x() < crossX)
                inside = !inside;
        }
    }
    return inside;
}

kit::Json SiteBoundary::toDocument() const
{
    kit::Json list = kit::Json::array();
    for (const QPointF& p : points)
        list.push_back(kit::Json::array({roundMm(p.x()), roundMm(p.y())}));
    return kit::Json{{"schema", "corvek.boundary.v1"}, {"points", std::move(list)}};
}

SiteBoundary SiteBoundary::fromDocument(const QString& uuid, const QString& name, const kit::Json& document)
{
    SiteBoundary boundary{.uuid = uuid, .name = name, .points = {}};
    // A missing or null list gives a boundary without vertices, not an error.
    const auto it = document.find("points");
    if (it == document.end() || it->is_null())
        return boundary;
    if (!it->is_array())
        throw kit::JsonFormatError("points", "a list");
    for (const kit::Json& entry : *it)
        if (entry.is_array() && entry.size() >= 2 && entry[0].is_number() && entry[1].is_number())
            boundary.points.emplace_back(entry[0].get<double>(), entry[1].get<double>());
    return boundary;
}

} // namespace drelk
