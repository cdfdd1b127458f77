#pragma once
// The legends suggested for a record's row from its description, description parts and
// classification code. Headless.

#include "app/desktop/grid/legend_option.h"
#include "core/src/json_fwd.h"

#include <vector>

namespace drelk {

// At most 8 options, best first: the qualified soil (100), a material whose
// classification means the row's classification (90), the soil (80), the
// classification's pattern (70), patterns that contain the soil word (30). Empty when
// the row names no soil and no known classification.
std::vector<LegendOption> suggestLegends(const std::vector<LegendOption>& options, const kit::Json& row);

} // namespace drelk
