#pragma once
// What the charts page shows of one project, worked out without widgets: the project's
// holes as the charts see them, the unit colours, the design lines, the line shown in
// place of an empty chart, the point count and the base name of exported figures.

#include "app/data/repository.h"
#include "app/log/charts/chart_data.h"
#include "app/log/charts/design_line.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace drelk {

// The holes of the project's investigations, investigation by investigation in the
// project's order, each list in its own order.
std::vector<LocationOnDevice> projectHoles(const ProjectOnDevice& project,
                                           const Repository::HolesByInvestigation& holes);

// One chart hole per hole, in order: identifier, ground level (a number, else its text
// read as one), the hole's entry of `records` (hole uuid → record type → records), the
// project's log options with the hole's own overrides, and its trajectory.
std::vector<ChartHole> chartHolesOf(const ProjectOnDevice& project, const std::vector<LocationOnDevice>& holes,
                                    const kit::Json& records);

// "#1f77b4" and the like: the first "#" dropped, the rest read as hexadecimal (0 when it
// does not read), its low 24 bits as red, green and blue.
QColor hexColour(const QString& text);

// Geology unit code → colour when grouping by unit (units without a colour left out);
// empty when grouping by hole.
QHash<QString, QColor> unitColoursOf(const ProjectOnDevice& project, ChartGrouping grouping);

// The project's stored design lines, in order.
std::vector<DesignLine> designLinesOf(const ProjectOnDevice& project);

// The line shown in place of a chart without points.
QString emptyChartText(ChartKind kind, bool fetching, const std::optional<QString>& labError);

// "0 points", "1 point", "37 points".
QString pointCountText(std::size_t count);

// The project number (reduced to a safe file name), or "project", "-" and the kind's
// identifier: "P1204-sptDepth".
QString chartFileBase(const QString& projectNumber, ChartKind kind);

} // namespace drelk
