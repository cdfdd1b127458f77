/*
 * Builds one repeatable site for the 3D scene tests out of generated holes, their units, styles
 * and water levels. The strata, the unit list and the styles are tied together by the codes U1 to
 * U10, so a change to that naming has to be made in all three. A test takes a Site, asks it for a
 * model within a budget and passes that model back to get a scene, which is drawn from the same
 * holes the model was built on.
 */
#pragma once
// The site of 200 holes with 10 units each on a jittered 20 × 10 pattern over
// 400 m × 200 m, every third hole inclined, the unit tops wandering from hole to hole;
// each stratum also carries a legend and a classification code. With the styles, water
// points and scene inputs of the 3D site view over it.

#include "app/log/geology_unit.h"
#include "app/log/site3d/site_scene.h"
#include "core/src/json_values.h"
#include "patterns/ground_patterns.h"

#include <QRandomGenerator>
#include <nlohmann/json.hpp>

namespace drelk::test {

inline std::vector<ModelHole> siteHoles()
{
    // The fixed seed gives the same site on every run. All draws share this one generator, so an
    // added or removed draw shifts every value after it.
    QRandomGenerator random(14);
    const QStringList& codes = patterns::GroundPatterns::codes();
    const char* const symbols[] = {"FILL", "CL", "CH", "ML", "SM", "SC", "GW", "SP", "CI", "MH"};
    std::vector<ModelHole> holes;
    for (int i = 0; i < 200; ++i) {
        kit::Json hole = {{"identifier", "BH" + std::to_string(i + 1)},
                          {"ground_level", 50.0 + random.bounded(5.0)},
                          {"final_depth", 30.0}};
        // Holes 0, 3, 6 and so on plunge at 70 degrees; the others carry no borehole_data at all.
        if (i % 3 == 0)
            hole["borehole_data"] = {{"plunge_deg", 70.0}, {"azimuth_deg", random.bounded(360.0)}};
        std::vector<kit::Json> strata;
        double top = 0;
        for (int u = 0; u < 10; ++u) {
            // Each unit is 1 m to just under 3 m thick and starts where the last one ended, so ten
            // of them end above the final depth of 30 m.
            const double bottom = top + 1.0 + random.bounded(2.0);
            strata.push_back({{"uuid", "s" + std::to_string(i) + "-" + std::to_string(u)},
                              {"geology_unit", "U" + std::to_string(u + 1)},
                              {"graphic_pattern", kit::toStdString(codes[(u * 5) % codes.size()])},
                              {"classification_code", symbols[u]},
                              {"top_depth", top},
                              {"bottom_depth", bottom}});
            top = bottom;
        }
        // Hole 47 falls in column 7, row 2: x from 140 and y from 40, each moved by less than 8 m.
        // Neighbours therefore stay more than 12 m apart along a row or column.
        const QPointF plan((i % 20) * 20.0 + random.bounded(8.0), (i / 20) * 20.0 + random.bounded(8.0));
        holes.push_back(ModelHole::from(hole, plan, strata, QString::number(i)));
    }
    return holes;
}

inline std::vector<GeologyUnit> siteUnits()
{
    std::vector<GeologyUnit> units;
    for (int u = 0; u < 10; ++u)
        units.push_back(GeologyUnit::fromJson({{"code", "U" + std::to_string(u + 1)}}));
    return units;
}

inline QHash<StrataKey, SiteStyle> siteStyles()
{
    static const char* const colours[] = {"#8C6D46", "#C8A060", "#B5651D", "#9E9E5E", "#E8D38A",
                                          "#7A8B99", "#A3B18A", "#D4A373", "#6D597A", "#B56576"};
    const QStringList& codes = patterns::GroundPatterns::codes();
    QHash<StrataKey, SiteStyle> styles;
    // The legend index repeats the formula in siteHoles, so a unit's style shows the pattern its
    // strata carry.
    for (int u = 0; u < 10; ++u)
        styles.insert(StrataKey{StrataKeyKind::unit, QStringLiteral("U%1").arg(u + 1)},
                      {.colour = QString::fromLatin1(colours[u]), .label = QStringLiteral("Unit %1").arg(u + 1),
                       .legend = codes[(u * 5) % codes.size()]});
    return styles;
}

// Water 4 m below the collar of every fifth hole.
inline std::vector<WaterPoint> siteWater(const std::vector<ModelHole>& holes)
{
    std::vector<WaterPoint> water;
    for (std::size_t i = 0; i < holes.size(); i += 5)
        water.push_back({.at = holes[i].plan, .rl = holes[i].collarRl() - 4});
    return water;
}

struct Site {
    std::vector<ModelHole> holes = siteHoles();
    QHash<StrataKey, SiteStyle> styles = siteStyles();
    // Members initialise in the order they are declared, so holes has to stay above water.
    std::vector<WaterPoint> water = siteWater(holes);
    std::vector<SiteSurface> surfaces{};

    SiteModel model(int budget) const { return SiteModel::build(holes, siteUnits(), {}, Interpolation::linear, budget); }
    FenceScene scene(const SiteModel& model, const Site3dSettings& settings,
                     const std::optional<std::vector<QPointF>>& slice = std::nullopt) const
    {
        return buildSiteScene({holes, model, settings, slice, styles, surfaces, water});
    }
};

} // namespace drelk::test
