/*
 * Projects plan points onto a section line and samples levels along it. Chainage is built the same
 * way throughout, as the summed lengths of the earlier segments plus the distance into the current
 * one, so positions and profiles share one scale.
 */
#include "app/log/sections/section_line.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <limits>

namespace drelk {

LinePosition chainageOf(QPointF point, const std::vector<QPointF>& line)
{
    if (line.empty())
        return {};
    if (line.size() < 2)
        return {0, QLineF(point, line.front()).length()};
    LinePosition best{0, std::numeric_limits<double>::infinity()};
    double start = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const QPointF a = line[i];
        const QPointF d = line[i + 1] - a;
        const double length = std::hypot(d.x(), d.y());
        // Clamping keeps the foot on the segment; a segment of zero length uses its start instead
        // of dividing by zero.
        const double t = length != 0 ? std::clamp(QPointF::dotProduct(point - a, d) / (length * length), 0.0, 1.0) : 0.0;
        const QPointF foot = a + t * d;
        const double gap = QLineF(point, foot).length();
        if (gap < std::abs(best.offset)) {
            // The sign of the cross product tells the side. For a line from (0, 0) to (10, 0) and
            // the point (4, 3) it is 10 * 3 = 30, giving chainage 4 and offset 3.
            const double cross = d.x() * (point.y() - a.y()) - d.y() * (point.x() - a.x());
            best = {start + t * length, cross >= 0 ? gap : -gap};
        }
        start += length;
    }
    return best;
}

double lineLength(const std::vector<QPointF>& line)
{
    double length = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i)
        length += QLineF(line[i], line[i + 1]).length();
    return length;
}

std::vector<std::vector<QPointF>> profileAlong(const LevelAt& levelAt, const std::vector<QPointF>& line)
{
    std::vector<std::vector<QPointF>> runs;
    if (line.size() < 2)
        return runs;
    const double total = lineLength(line);
    const double step = std::max(total / 400, 0.25);
    std::vector<QPointF> run;
    // Clearing also makes the moved-from run usable again for the next stretch.
    const auto close = [&] {
        if (run.size() >= 2)
            runs.push_back(std::move(run));
        run.clear();
    };
    const auto sample = [&](QPointF p, double chainage) {
        if (const auto level = levelAt(p))
            run.emplace_back(chainage, *level);
        else
            close();
    };
    double start = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const QPointF a = line[i];
        const QPointF d = line[i + 1] - a;
        const double length = std::hypot(d.x(), d.y());
        // Counted steps, so that rounding never adds or loses a sample.
        for (long long k = 0; k * step < length; ++k) {
            const double t = k * step;
            sample(a + d * (t / length), start + t);
        }
        start += length;
    }
    // The loops stop short of a segment's end, which the next segment samples as its own start;
    // only the line's last point remains.
    sample(line.back(), total);
    close();
    return runs;
}

} // namespace drelk
