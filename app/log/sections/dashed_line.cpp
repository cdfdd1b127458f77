/*
 * Measures the running length along the polyline, then cuts it by distance into dashes and draws
 * each as its own path through the corners it spans.
 */
#include "app/log/sections/dashed_line.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace drelk {

void strokeDashed(QPainter& canvas, std::vector<QPointF> points, bool closed, double on, double off)
{
    if (points.size() < 2 || on <= 0)
        return;
    if (closed)
        points.push_back(points.front());
    std::vector<double> along{0};
    for (std::size_t i = 1; i < points.size(); ++i)
        along.push_back(along.back() + QLineF(points[i - 1], points[i]).length());
    const double length = along.back();
    auto pointAt = [&](double s, std::size_t& segment) {
        // The index moves forward only, which works because the distances asked for rise from dash
        // to dash.
        while (segment + 2 < along.size() && along[segment + 1] < s)
            ++segment;
        const double span = along[segment + 1] - along[segment];
        const double t = span > 0 ? (s - along[segment]) / span : 0;
        return points[segment] + (points[segment + 1] - points[segment]) * t;
    };
    std::size_t segment = 0;
    // A negative gap counts as zero, so each step is at least `on` and the loop ends. Length 10
    // with dashes of 4 and gaps of 2 gives 0 to 4 and 6 to 10.
    for (double start = 0; start < length; start += on + std::max(off, 0.0)) {
        const double end = std::min(start + on, length);
        QPainterPath path(pointAt(start, segment));
        std::size_t through = segment;
        while (through + 1 < along.size() - 1 && along[through + 1] < end) {
            ++through;
            path.lineTo(points[through]);
        }
        path.lineTo(pointAt(end, through));
        canvas.drawPath(path);
    }
}

} // namespace drelk
