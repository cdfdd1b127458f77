/*
 * Derives fracture spacing records from the defects logged along a core. FractureSpacing::bands
 * gets its depth intervals from the runs, or from even bands when no run is usable. For each
 * interval it takes off the core loss, gathers the fractures and zones inside, and writes one JSON
 * record of spacings, frequency and remarks. Depths are in metres, spacings in millimetres.
 */
#include "app/log/fracture_spacing/fracture_spacing.h"

#include "core/src/json_values.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

namespace drelk {

using kit::Json;

namespace {

struct Interval {
    double top = 0;
    double bottom = 0;
};

const QString coreLoss = QStringLiteral("core_loss");

// NaN and infinite depths count as missing, so the sorting and comparing below meet finite numbers
// only.
std::optional<double> depthAt(const Json& record, const char* key)
{
    const std::optional<double> depth = kit::readNumber(record, key);
    return depth && std::isfinite(*depth) ? depth : std::nullopt;
}

QString typeOf(const Json& record)
{
    return kit::textOr(record, "defect_type");
}

bool isZone(const QString& type)
{
    return type == QLatin1String("fracture_zone") || type == QLatin1String("crushed_zone")
        || type == QLatin1String("extremely_weathered_zone");
}

// Written with `decimals` decimals and read back.
double rounded(double value, int decimals)
{
    return QString::number(value, 'f', decimals).toDouble();
}

long long wholeAtLeastOne(double value)
{
    // A spacing that would round to 0, such as 0.3 mm between two fractures, is given as 1.
    return std::max(1LL, static_cast<long long>(std::round(value)));
}

// Runs take precedence: `band` matters only when no run has a bottom below its top. Runs are
// neither merged nor cut, so a fracture where two overlap counts in both.
std::vector<Interval> intervals(const std::vector<Json>& defects, const std::vector<Json>& runs, double band)
{
    std::vector<Interval> found;
    for (const Json& run : runs) {
        const auto top = depthAt(run, "top_depth");
        const auto bottom = depthAt(run, "bottom_depth");
        if (top && bottom && *bottom > *top)
            found.push_back({*top, *bottom});
    }
    if (!found.empty()) {
        // Stable, so runs that start at the same depth keep their input order.
        std::stable_sort(found.begin(), found.end(), [](const Interval& a, const Interval& b) { return a.top < b.top; });
        return found;
    }
    // Written as a negation so that NaN is turned away too.
    if (!(band > 0) || !std::isfinite(band))
        return found;
    std::vector<double> depths;
    // Defects of every type set the range, core loss and excluded types included.
    for (const char* key : {"depth", "end_depth"})
        for (const Json& defect : defects)
            if (const auto depth = depthAt(defect, key))
                depths.push_back(*depth);
    if (depths.empty())
        return found;
    const auto [lowest, highest] = std::minmax_element(depths.begin(), depths.end());
    // The first band starts at a multiple of the band length: with a lowest depth of 4.3 and a
    // band of 1.5, floor(2.87) = 2 gives 3.0.
    double start = band * std::floor(*lowest / band);
    // Equality counts because a band excludes its bottom: with a highest depth of 6.0, the band
    // 6.0 to 7.5 is needed to hold it.
    while (start <= *highest) {
        // Rounding to millimetres keeps errors from building up as the bands are added one after
        // another.
        const double end = rounded(start + band, 3);
        // A band too short to move the rounded boundary would never reach the end.
        if (end <= start)
            break;
        found.push_back({start, end});
        start = end;
    }
    return found;
}

// The metres of core loss inside the interval. A loss from 2.0 to 3.5 takes min(3.5, 4.5) -
// max(2.0, 3.0) = 0.5 from the interval 3.0 to 4.5. A loss that lacks either depth takes nothing.
double overlap(const std::vector<const Json*>& losses, double top, double bottom)
{
    double metres = 0;
    for (const Json* loss : losses) {
        const auto from = depthAt(*loss, "depth");
        const auto to = depthAt(*loss, "end_depth");
        if (from && to) {
            const double inside = std::min(*to, bottom) - std::max(*from, top);
            if (inside > 0)
                metres += inside;
        }
    }
    return metres;
}

QString zoneWords(const QString& type)
{
    if (type == QLatin1String("crushed_zone"))
        return QStringLiteral("crushed zone");
    if (type == QLatin1String("extremely_weathered_zone"))
        return QStringLiteral("extremely weathered zone");
    return QStringLiteral("fracture zone");
}

QString zoneRemark(const Json& zone)
{
    const auto depth = depthAt(zone, "depth");
    const auto end = depthAt(zone, "end_depth");
    // A zone without an end is told with its start depth on both sides of the dash.
    const double to = end ? *end : depth.value_or(0);
    // A zone known only by its end is told by that one depth.
    const QString range = depth ? QString::number(*depth, 'f', 2) + QStringLiteral("–") + QString::number(to, 'f', 2)
                                : QString::number(to, 'f', 2);
    return QStringLiteral("Fragmented ") + range + QStringLiteral(" m (") + zoneWords(typeOf(zone)) + QStringLiteral(").");
}

} // namespace

std::vector<Json> FractureSpacing::bands(const std::vector<Json>& runs, const std::vector<Json>& defects,
    const QSet<QString>& excluded, double band)
{
    std::vector<const Json*> losses;
    // Pointers into `defects`, which stays unchanged for the whole call.
    for (const Json& defect : defects)
        if (typeOf(defect) == coreLoss)
            losses.push_back(&defect);

    std::vector<Json> records;
    for (const Interval& interval : intervals(defects, runs, band)) {
        const double length = interval.bottom - interval.top;
        if (length <= 0)
            continue;
        const double lost = overlap(losses, interval.top, interval.bottom);
        const double counted = length - lost;
        // An interval lost to within a millimetre gives no record; this also keeps the division by
        // `counted` below away from zero.
        if (counted <= 0.001)
            continue;

        std::vector<double> fractures;
        std::vector<const Json*> zones;
        for (const Json& defect : defects) {
            const QString type = typeOf(defect);
            const auto depth = depthAt(defect, "depth");
            // Zones become remarks and are not counted as fractures; the excluded types do not
            // apply to them.
            if (isZone(type)) {
                const double end = depthAt(defect, "end_depth").value_or(depth.value_or(-1));
                if (depth.value_or(-1) < interval.bottom && end >= interval.top)
                    zones.push_back(&defect);
            } else if (depth && *depth >= interval.top && *depth < interval.bottom && type != coreLoss
                && !excluded.contains(type)) {
                // The top is inside the interval and the bottom is not, so a fracture at 3.0
                // counts in 3.0 to 4.5 and not in 1.5 to 3.0 as well.
                fractures.push_back(*depth);
            }
        }
        // The spacings below are differences between neighbours, so the depths must be in order.
        std::sort(fractures.begin(), fractures.end());
        const auto n = fractures.size();
        const double countedMm = counted * 1000;
        // With no fracture the whole counted length stands as the spacing, which the remark calls
        // "at least". Fractures at 10.2, 10.5 and 11.1 in 10.0 to 11.5 without loss give an
        // average of 1500 / 3 = 500, a closest of 300, a widest of 600 and a frequency of 3 / 1.5
        // = 2.0 per metre.
        const double average = n == 0 ? countedMm : countedMm / double(n);
        double closest = average;
        double widest = average;
        // A single fracture has no neighbour, so closest and widest stay equal to the average.
        if (n >= 2) {
            closest = widest = (fractures[1] - fractures[0]) * 1000;
            for (size_t i = 1; i < n; ++i) {
                const double spacing = (fractures[i] - fractures[i - 1]) * 1000;
                closest = std::min(closest, spacing);
                widest = std::max(widest, spacing);
            }
        }

        QStringList remarks;
        if (n == 0)
            remarks << QStringLiteral("No natural defects; spacing at least %1 mm.").arg(std::llround(countedMm));
        for (const Json* zone : zones)
            remarks << zoneRemark(*zone);
        // Losses up to half a millimetre get no remark, though they are still taken off the
        // length.
        if (lost > 0.0005)
            remarks << QStringLiteral("Core loss %1 m not counted.").arg(QString::number(lost, 'f', 2));

        Json record{
            {"top_depth", rounded(interval.top, 3)},
            {"bottom_depth", rounded(interval.bottom, 3)},
            {"spacing_min_mm", wholeAtLeastOne(closest)},
            {"spacing_max_mm", wholeAtLeastOne(widest)},
            {"spacing_avg_mm", wholeAtLeastOne(average)},
            {"fracture_frequency", rounded(double(n) / counted, 1)},
            {"source", "defects"},
        };
        // The key is left out, not set to an empty text, when there is nothing to remark.
        if (!remarks.isEmpty())
            record["remarks"] = kit::toStdString(remarks.join(u' '));
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace drelk
