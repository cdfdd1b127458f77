#pragma once
// The volume of each unit of the site model, the part of it above a proposed level,
// the plan area the model covers, and the volumes CSV with the units named.

#include "app/log/geometry/volumes.h"
#include "app/log/stratigraphy/strata_key.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace drelk {

struct SiteModel;

struct UnitVolume {
    double area = 0;  // plan area of the unit, m²
    double inCut = 0; // volume above the proposed level, m³
    StrataKey key;
    double volume = 0; // volume in the model, m³
};

// One entry per key of the model's column, in column order. `inside` may be empty (no
// region); where `proposed` gives no level the unit has nothing in cut.
std::vector<UnitVolume> unitVolumes(const SiteModel& model, const InsideFunction& inside,
                                    const LevelFunction& proposed);

// The plan area of the model's triangles, within the region when `inside` is given.
double modelArea(const SiteModel& model, const InsideFunction& inside);

// The display name of a key, or none.
using UnitLabel = std::function<std::optional<QString>(const StrataKey&)>;

// The volumes CSV; each unit is named by `label` (which may be empty), else by its
// key's value.
QString volumesCsv(const CutFill& totals, const QString& existingName, const UnitLabel& label,
                   const QString& proposedName, const std::vector<UnitVolume>& units,
                   const std::optional<QString>& regionName);

} // namespace drelk
