// What lies under a pointer on the strip: depth, column, record, stratum, and the
// boundaries that can be dragged.
#include "app/log/log_json.h"
#include "app/log/strip/strip_geometry.h"
#include "app/log/strip/strip_painter.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::Json;

// Pixel distances a hair inside a limit count as on it: a record exactly 8 pixels off
// is not found whichever way the depths round.
constexpr double slack = 1e-6;

// The table a column's records come from.
QString tableOf(const QString& column, const StripData& data)
{
    // This choice has to match what the painter draws in each column, or a click would pick a
    // record other than the one seen there.
    if (column == u"method")
        return QStringLiteral("boring_methods");
    if (column == u"water")
        return QStringLiteral("groundwater");
    // With no moisture records the column shows each stratum's own moisture_condition, so a hit
    // there means the stratum. A single band is enough to turn the whole column over to the bands;
    // consistency works the same way.
    if (column == u"moisture")
        return StripData::list(data.moistureRecords).empty() ? QStringLiteral("strata")
                                                              : QStringLiteral("moisture_bands");
    if (column == u"consistency")
        return StripData::list(data.consistencyRecords).empty() ? QStringLiteral("strata")
                                                                 : QStringLiteral("consistency_bands");
    if (column == u"samples")
        return QStringLiteral("samples");
    if (column == u"core")
        return QStringLiteral("core_runs");
    if (column == u"defects")
        return QStringLiteral("discontinuities");
    if (column == u"strength")
        return QStringLiteral("strength_bands");
    if (column == u"weathering")
        return QStringLiteral("weathering_bands");
    if (column == u"spacing")
        return QStringLiteral("defect_spacings");
    return QStringLiteral("strata"); // depth, graphic, class, description
}

// Tables whose records have a base that can be dragged. For samples, groundwater and
// discontinuities boundaryAt gives up at once.
bool isIntervalTable(const QString& table)
{
    static const QStringList intervals{"strata",           "boring_methods", "core_runs",         "strength_bands",
                                       "weathering_bands", "moisture_bands", "consistency_bands", "defect_spacings"};
    return intervals.contains(table);
}

} // namespace

// The inverse of StripGeometry::y. At 50 pixels a metre, y 134 gives (134 - 34) / 50 = 2 m. A
// pointer in the header gives 0 and one in the foot the shown depth.
double StripPainter::depthAt(double y) const
{
    return std::clamp((y - StripGeometry::header) / scale_, 0.0, data_.depth());
}

std::optional<QString> StripPainter::columnAt(double x, double width) const
{
    return layout_->columnAt(x, width);
}

// A record whose span holds the depth is returned at once, in list order; failing that, the record
// with the nearest end within reach is taken.
std::optional<StripRecordHit> StripPainter::hitRecord(QPointF point, double width) const
{
    const auto column = columnAt(point.x(), width);
    if (!column)
        return std::nullopt;
    const QString table = tableOf(*column, data_);
    const double d = depthAt(point.y());

    std::vector<std::pair<QString, const Json*>> candidates;
    const auto add = [&](const QString& key) {
        for (const Json& record : data_.records(key))
            candidates.emplace_back(key, &record);
    };
    add(table);
    // Samples and tests share one column. Samples are added first, so at equal distance the sample
    // is kept.
    if (table == u"samples")
        add(QStringLiteral("tests"));

    double tolerance = 8; // pixels
    std::optional<StripRecordHit> best;
    for (const auto& [key, record] : candidates) {
        const auto uuid = textAt(*record, "uuid");
        if (!uuid)
            continue;
        // Point records carry "depth" instead of "top_depth". Without a base or an end the record
        // has no length, and base equals top.
        const double top = StripData::number(*record, hasValue(*record, "top_depth") ? "top_depth" : "depth");
        const double base = hasValue(*record, "bottom_depth") ? StripData::number(*record, "bottom_depth")
                            : hasValue(*record, "end_depth")  ? StripData::number(*record, "end_depth")
                                                              : top;
        // A record of no length is left to the distance test below. Both ends count as inside, so
        // on a shared boundary the record earlier in the list is taken.
        if (top <= d && d <= base && top < base)
            return StripRecordHit{.table = key, .uuid = *uuid};
        // Measured in pixels, so the reach feels the same at any scale: at 50 pixels a metre, 0.1
        // m off is 5 pixels and is found, 0.2 m is 10 and is not.
        const double distance = std::min(std::abs(d - top), std::abs(d - base)) * scale_;
        if (distance < tolerance - slack) {
            best = StripRecordHit{.table = key, .uuid = *uuid};
            tolerance = distance;
        }
    }
    return best;
}

// Looks at the depth alone, whatever the column. The depth is not clamped here, so the header
// counts as above 0. On a shared boundary the lower stratum is taken, as a base does not belong to
// its stratum.
std::optional<QString> StripPainter::hitStratum(QPointF point) const
{
    const double d = (point.y() - StripGeometry::header) / scale_;
    for (const Json& stratum : StripData::list(data_.strata)) {
        if (StripData::number(stratum, "top_depth") <= d && d < StripData::number(stratum, "bottom_depth")) {
            if (auto uuid = textAt(stratum, "uuid"))
                return uuid;
        }
    }
    return std::nullopt;
}

// Only bases are compared with the pointer, so the top of the first record cannot be dragged. Of
// several bases in reach, the one whose record starts highest is taken.
std::optional<StripBoundary> StripPainter::boundaryAt(QPointF point, double width) const
{
    const auto column = columnAt(point.x(), width);
    if (!column)
        return std::nullopt;
    const QString table = tableOf(*column, data_);
    if (!isIntervalTable(table))
        return std::nullopt;

    std::vector<const Json*> sorted;
    for (const Json& record : data_.records(table))
        sorted.push_back(&record);
    // Records with equal tops keep their list order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Json* a, const Json* b) { return StripData::number(*a, "top_depth") < StripData::number(*b, "top_depth"); });

    const StripGeometry g = geometry(width);
    for (const Json* record : sorted) {
        const double base = StripData::number(*record, "bottom_depth");
        if (std::abs(g.y(base) - point.y()) > 5 + slack)
            continue;
        const Json* lower = nullptr;
        // The neighbour below must start where this record ends, to within a millionth, as stored
        // depths may differ in their last digits. After a gap there is no neighbour.
        for (const Json* other : sorted)
            if (other != record && std::abs(StripData::number(*other, "top_depth") - base) <= 0.000001) {
                lower = other;
                break;
            }
        // The 0.01 leaves both records some length: between 1 to 2 m and 2 to 3.5 m the boundary
        // may go from 1.01 to 3.49. With no neighbour it may go down to the final depth.
        return StripBoundary{
            .table = table,
            .upper = textAt(*record, "uuid"),
            .lower = lower ? textAt(*lower, "uuid") : std::nullopt,
            .depth = base,
            .lowest = StripData::number(*record, "top_depth") + 0.01,
            .highest = lower ? StripData::number(*lower, "bottom_depth") - 0.01 : std::max(base, data_.finalDepth),
        };
    }
    return std::nullopt;
}

} // namespace drelk
