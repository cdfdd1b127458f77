#pragma once
// The holes of a project standing on a section line, and their order in the section's
// hole panel.

#include "app/log/sections/section_stick.h"
#include "core/src/json_fwd.h"

#include <QPointF>
#include <QString>
#include <vector>

namespace drelk {

class SectionDocument;

struct LocationOnDevice;
struct ProjectOnDevice;

// One stick per hole that has a plan place on the project's grid, in chainage order.
// `records` maps hole uuid → record type → records ("strata" and "groundwater" are read).
// A hole without a ground level hangs from the ground its levelled neighbours give
// (`hangSticks`); those with none near are left out and put in `leftOut`.
std::vector<SectionStick> placedSticks(const std::vector<QPointF>& line, const ProjectOnDevice* project,
                                       const std::vector<LocationOnDevice>& holes, const kit::Json& records,
                                       std::vector<SectionStick>& leftOut);

// The hole panel's lists: the holes the section shows or whose offset is within its
// corridor, by chainage; then the others as the project tree sorts them. `search`, when
// not blank, keeps the holes whose identifier contains it (any case).
struct ListedHoles {
    std::vector<const SectionStick*> corridor;
    std::vector<const SectionStick*> others;
};
ListedHoles listedHoles(const SectionDocument& document, const std::vector<SectionStick>& sticks,
                        const QString& search);

} // namespace drelk
