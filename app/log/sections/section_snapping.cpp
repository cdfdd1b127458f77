/*
 * Links polygon corners to points on holes. snapPoints offers the targets together with the
 * reference that identifies them, and staleVertices later resolves stored references against the
 * current sticks to find corners that no longer lie where their hole point is.
 */
#include "app/log/sections/section_snapping.h"

#include "app/log/log_json.h"
#include "app/log/sections/section_stick.h"

#include <QHash>
#include <QLineF>
#include <nlohmann/json.hpp>

namespace drelk {

std::vector<SnapPoint> snapPoints(const SectionDocument& document, const std::vector<SectionStick>& sticks)
{
    std::vector<SnapPoint> points;
    const std::vector<SectionVertex> vertices = document.vertices();
    // The exact number of targets: the corners, plus collar and end and two per stratum, so a
    // stick with three strata adds 8.
    size_t count = vertices.size();
    for (const SectionStick& stick : sticks)
        count += 2 + 2 * stick.strata.size();
    points.reserve(count);
    for (const SectionStick& stick : sticks) {
        const QString& id = stick.identifier;
        points.push_back({{stick.chainage, stick.collarRl}, id + QLatin1String(" collar"), snapTo(stick.uuid, "collar")});
        points.push_back({stick.at(stick.baseRl), id + QLatin1String(" end"), snapTo(stick.uuid, "end")});
        for (const SectionStratum& stratum : stick.strata) {
            // The pattern serves the label only; the reference uses the stratum's uuid and so
            // survives a change of pattern.
            const QString pattern = stratum.graphicPattern.value_or(QStringLiteral("stratum"));
            points.push_back({stick.at(stratum.topRl), id + QLatin1String(" top of ") + pattern,
                              snapTo(stick.uuid, stratum.uuid, "top")});
            points.push_back({stick.at(stratum.baseRl), id + QLatin1String(" base of ") + pattern,
                              snapTo(stick.uuid, stratum.uuid, "base")});
        }
    }
    // Corners come last so that a hole's own target, which carries a reference, wins over a corner
    // at the same spot.
    for (const SectionVertex& vertex : vertices)
        points.push_back({vertex.point(), QStringLiteral("corner"), vertex.snap()});
    return points;
}

std::vector<StaleVertex> staleVertices(const SectionDocument& document, const std::vector<SectionStick>& sticks)
{
    QHash<QString, const SectionStick*> byUuid;
    byUuid.reserve(static_cast<qsizetype>(sticks.size()));
    // The map points into the caller's sticks, which must stay unchanged while it is used. If a
    // uuid occurs twice, the later stick counts.
    for (const SectionStick& stick : sticks)
        byUuid.insert(stick.uuid, &stick);
    std::vector<StaleVertex> stale;
    for (const SectionVertex& vertex : document.vertices()) {
        const std::optional<kit::Json> snap = vertex.snap();
        if (!snap)
            continue;
        // A reference without a hole is looked up as an empty uuid; a uuid not in the map gives a
        // null pointer.
        const SectionStick* stick = byUuid.value(textAt(*snap, "hole").value_or(QString()));
        if (!stick)
            continue;
        const std::optional<double> rl = stick->elevationOf(*snap);
        if (!rl)
            continue;
        const QPointF from = vertex.point();
        const QPointF to = stick->at(*rl);
        if (QLineF(from, to).length() > 0.005)
            stale.push_back({from, vertex.id, to});
    }
    return stale;
}

} // namespace drelk
