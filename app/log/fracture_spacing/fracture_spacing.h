#pragma once
// Defect spacing records of a cored hole from its logged discontinuities: for each band
// the closest, widest and average spacing of natural fractures in millimetres and the
// fracture frequency per metre of core in hand. Core loss is taken off a band's length
// and never counted; fracture, crushed and extremely weathered zones are told in the
// remarks instead of counted as fractures.

#include "core/src/json_fwd.h"

#include <QSet>
#include <QString>
#include <vector>

namespace drelk {

class FractureSpacing {
public:
    FractureSpacing() = delete;

    // One "defect_spacings" record per band, in depth order. The bands are the core runs
    // (`runs`, "top_depth" to "bottom_depth") that have a length; without such a run,
    // fixed bands of `band` metres over the discontinuities' depths. Discontinuities
    // whose "defect_type" is in `excluded` are no natural fractures. Depths that are not
    // finite numbers are skipped, as is a band length that is not a positive number.
    static std::vector<kit::Json> bands(const std::vector<kit::Json>& runs, const std::vector<kit::Json>& defects,
        const QSet<QString>& excluded, double band);
};

} // namespace drelk
