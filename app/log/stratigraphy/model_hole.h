#pragma once
// One hole as the ground model sees it: collar position and level, depth, trajectory
// and its keyed strata sorted by top, with the point and level at any depth along it.

#include "app/log/hole_trajectory.h"
#include "app/log/stratigraphy/strata_key.h"
#include "core/src/json_fwd.h"

#include <QPointF>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

struct ModelLayer {
    QString uuid;
    std::optional<StrataKey> key;
    double top = 0;    // along the hole, metres
    double bottom = 0; // along the hole, metres; greater than top
    std::optional<QString> graphicPattern;
    std::optional<QString> classificationCode;
};

// Plan points are (easting, northing) on the project grid.
struct ModelHole {
    QString uuid;
    QString identifier;
    QPointF plan;
    std::optional<double> groundLevel;
    double depth = 0;
    std::vector<ModelLayer> layers; // sorted by top
    std::optional<HoleTrajectory> trajectory;
    // For each key of the hole, the top of its shallowest layer; in layer order.
    std::vector<std::pair<StrataKey, double>> firstTops;
    // Its strata records with neither a unit nor a legend, those left out of the layers too.
    int unkeyed = 0;

    // From the hole's document, its collar position, its stratum records and its uuid.
    // Strata without two readable depths with top above bottom are left out.
    static ModelHole from(const kit::Json& hole, QPointF plan, const std::vector<kit::Json>& strata,
                          const QString& uuid);

    // For a hole without a ground level, the level of the ground around it that it hangs
    // from (SiteModel::hang); none while it is hung at 0.
    std::optional<double> hungLevel{};

    // The ground level, else the level it hangs from, else 0.
    double collarRl() const { return groundLevel ? *groundLevel : hungLevel.value_or(0.0); }
    // Plan point and RL at a depth measured along the hole.
    std::pair<QPointF, double> pointAt(double depth) const;
    // The first top of a key in this hole, if the hole has it.
    std::optional<double> firstTop(const StrataKey& key) const;
};

} // namespace drelk
