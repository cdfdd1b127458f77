/*
 * Feeds the site model to the geometry functions that do the volume arithmetic and packs their
 * figures per unit. The triangle shares and the proposed levels do not depend on the unit, so they
 * are worked out once and used again for each key of the column. The CSV function only settles the
 * unit names and passes the rows on.
 */
#include "app/log/stratigraphy/unit_volumes.h"

#include "app/log/stratigraphy/site_model.h"

namespace drelk {

std::vector<UnitVolume> unitVolumes(const SiteModel& model, const InsideFunction& inside,
                                    const LevelFunction& proposed)
{
    const std::vector<double> shares = triangleShares(model.nodes, model.triangles, inside);
    std::vector<std::optional<double>> proposedLevels;
    proposedLevels.reserve(model.nodes.size());
    for (const QPointF& node : model.nodes)
        proposedLevels.push_back(proposed(node));

    std::vector<UnitVolume> volumes;
    volumes.reserve(model.column.keys.size());
    // One buffer serves all units: the inner loop overwrites each entry, so no base of the
    // previous key is left.
    std::vector<double> bottoms(model.nodes.size());
    for (const StrataKey& key : model.column.keys) {
        for (std::size_t i = 0; i < bottoms.size(); ++i)
            bottoms[i] = model.baseAt(key, int(i));
        const LayerFigures f = layerFigures(model.triangles, shares, model.topsOf(key), bottoms, proposedLevels);
        volumes.push_back({.area = f.area, .inCut = f.inCut, .key = key, .volume = f.volume});
    }
    return volumes;
}

double modelArea(const SiteModel& model, const InsideFunction& inside)
{
    // Three arguments select the geometry overload, so this is not a call to itself.
    return modelArea(model.nodes, model.triangles, inside);
}

QString volumesCsv(const CutFill& totals, const QString& existingName, const UnitLabel& label,
                   const QString& proposedName, const std::vector<UnitVolume>& units,
                   const std::optional<QString>& regionName)
{
    std::vector<UnitVolumeLine> lines;
    lines.reserve(units.size());
    for (const UnitVolume& u : units) {
        // Calling an empty std::function throws, hence the test first.
        std::optional<QString> name = label ? label(u.key) : std::nullopt;
        lines.push_back({.name = name.value_or(u.key.value), .volume = u.volume, .area = u.area, .inCut = u.inCut});
    }
    return volumesCsv(totals, existingName, proposedName, lines, regionName);
}

} // namespace drelk
