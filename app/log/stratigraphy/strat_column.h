#pragma once
// The order of all strata keys of a site from the top of the ground down: the
// project's geology units first, in the project's order, with every other key placed
// among them by its mean vertical depth below the collars.

#include "app/log/geology_unit.h"
#include "app/log/stratigraphy/model_hole.h"

#include <vector>

namespace drelk {

struct StratColumn {
    std::vector<StrataKey> keys;

    static StratColumn of(const std::vector<ModelHole>& holes, const std::vector<GeologyUnit>& units);
    // Position of the key in `keys`, or -1.
    int indexOf(const StrataKey& key) const;
};

} // namespace drelk
