#pragma once
// The holes of a project standing on a section line.

#include "app/log/sections/section_stick.h"
#include "core/src/json_fwd.h"

#include <QPointF>
#include <vector>

namespace drelk {

struct LocationOnDevice;
struct ProjectOnDevice;

// One stick per hole that has a plan place on the project's grid, in chainage order.
// `records` maps hole uuid → record type → records ("strata" and "groundwater" are read).
std::vector<SectionStick> placedSticks(const std::vector<QPointF>& line, const ProjectOnDevice* project,
                                       const std::vector<LocationOnDevice>& holes, const kit::Json& records);

} // namespace drelk
