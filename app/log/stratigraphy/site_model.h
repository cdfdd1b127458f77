#pragma once
// The stratigraphic ground model of a site: a regular grid of plan nodes over the
// area of the holes, triangulated, carrying at every node the ground level, the base
// of the model and the top of every key of the column, nested from the ground down.

#include "app/log/geometry/triangulation.h"
#include "app/log/stratigraphy/horizons.h"

#include <functional>
#include <optional>
#include <vector>

namespace drelk {

enum class Interpolation { linear, smooth };

struct KeyedLevels {
    StrataKey key;
    std::vector<std::optional<double>> levels; // one per node; none where the key is absent
};

struct SiteModel {
    using GroundFunction = std::function<std::optional<double>(QPointF)>;

    StratColumn column;
    Horizons horizons;
    // Row by row from the south, west to east; then the collars that stand inside the
    // grid's triangles and off its nodes, each splitting the triangles it stands in.
    std::vector<QPointF> nodes;
    std::vector<Triangle> triangles;
    std::vector<double> ground;
    std::vector<double> base;    // never above the ground
    std::vector<KeyedLevels> tops; // one entry per column key, in column order
    double spacing = 0;

    // The model of the holes. Without a ground function (or where it gives nothing) the
    // ground comes from the collars; `budget` is the triangle budget of the whole model.
    static SiteModel build(const std::vector<ModelHole>& holes, const std::vector<GeologyUnit>& units,
                           const GroundFunction& groundLevel, Interpolation interpolation, int budget);

    struct Hung {
        std::vector<ModelHole> holes; // in the given order, those left out taken away
        std::vector<ModelCheck> leftOut;
    };
    // The holes without a ground level hung from the ground around them: the ground
    // function at the collar, else, within reach of a hole with a level, the levelled
    // collars' surface there (or their inverse distance where it gives none). One with
    // neither is left out, with a finding. Where nothing gives a level (no hole has one
    // and there is no ground function) the holes stay hung at 0, level with each other.
    static Hung hang(std::vector<ModelHole> holes, const GroundFunction& ground, Interpolation interpolation);
    // The rule of `hang` over plan points and their levels, one per point: a point's own
    // level, else the level it hangs from, else none (left out). Empty where nothing gives
    // a level: then every point stays at 0.
    static std::vector<std::optional<double>> groundAround(const std::vector<QPointF>& plans,
                                                          const std::vector<std::optional<double>>& levels,
                                                          const GroundFunction& ground, Interpolation interpolation);
    // The finding for a hole without a level that nothing near gives one.
    static ModelCheck leftOut(const QString& identifier, const QString& uuid);

    // How far from the holes the model reaches: this many times their median spacing.
    static constexpr double reachHoles = 4;
    // That reach over the holes' plan points; infinite for fewer than two distinct points.
    static double reachOf(const std::vector<QPointF>& points);
    // The median distance from a point to its nearest neighbour, over distinct points;
    // infinite for fewer than two.
    static double spacingOf(const std::vector<QPointF>& points);

    // The tops of a key; an empty list for a key outside the column.
    const std::vector<std::optional<double>>& topsOf(const StrataKey& key) const;
    // The bottom of a key at a node: the top of the first key below it with a top there,
    // else the base. A key outside the column searches from the first key.
    double baseAt(const StrataKey& key, int node) const;
};

} // namespace drelk
