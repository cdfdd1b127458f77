#pragma once
// A hole as the plan views see it: where it stands on the project's map grid, its ground
// level and final depth, its strata and groundwater records, and the values the site map
// labels and contours. Built afresh from the hole's document whenever it changes.

#include "app/log/grid_system.h"
#include "core/src/json_fwd.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace drelk {

struct ProjectOnDevice;

// What the site map contours and labels; the last four need a legend.
enum class ContourSubject {
    none,
    groundLevel,
    finalDepth,
    groundwaterDepth,
    groundwaterLevel,
    unitDepth,
    unitLevel,
    unitBaseLevel,
    unitThickness,
};

// Every subject, in the order the site map offers them.
const std::vector<ContourSubject>& contourSubjects();
// "No contours", "Ground level (RL)", …
QString contourSubjectLabel(ContourSubject subject);
// The unit text after a value: "m", or "" for none.
QString contourSubjectUnit(ContourSubject subject);
bool needsLegend(ContourSubject subject);

struct SiteHole {
    QString uuid{};
    QString identifier{};   // "" when absent or null
    QString locationType{}; // "borehole" when absent or null
    QString status{};       // "planned" when absent or null
    std::optional<QPointF> position{}; // (easting, northing) in metres on the project grid
    std::optional<double> groundLevel{};
    std::optional<double> finalDepth{};
    std::vector<kit::Json> strata{};      // the hole's "strata" records, in order
    std::vector<kit::Json> groundwater{}; // the hole's "groundwater" records, in order

    // `records` maps a record table to its list of records for this hole; only "strata"
    // and "groundwater" are read.
    static SiteHole from(const kit::Json& document, const std::optional<GridSystem>& grid, const kit::Json& records,
                         const QString& uuid);

    // Easting and northing when both read as numbers; else latitude and longitude carried
    // onto the grid; else none.
    static std::optional<QPointF> place(const kit::Json& document, const std::optional<GridSystem>& grid);

    // The hole's number for a subject; `legend` matters only for the unit subjects,
    // which give none without one.
    std::optional<double> value(ContourSubject subject, const std::optional<QString>& legend = std::nullopt) const;

    // The shallowest groundwater depth, or none.
    std::optional<double> waterDepth() const;
};

// The distinct non-empty "graphic_pattern" texts of the holes' strata, most frequent
// first; legends of equal count in the order first seen.
QStringList legendsIn(const std::vector<SiteHole>& holes);

// The grid of the project's first investigation, in number order, whose
// "coordinate_system" parses; none without a project or when none parses.
std::optional<GridSystem> gridOf(const ProjectOnDevice* project);

// The coordinate system the project's investigations name: that of its grid when one
// parses, else the first non-empty "coordinate_system" in number order; none when none
// is named.
std::optional<QString> coordinateSystemOf(const ProjectOnDevice* project);

} // namespace drelk
