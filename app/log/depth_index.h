#pragma once
// The depth records of a list (maps with "top_depth" and "bottom_depth") read once, so
// that many depths can be looked up without reading the records again. Records whose
// depths give no number are left out. The list must outlive the index.

#include "core/src/json_fwd.h"

#include <vector>

namespace drelk {

class DepthIndex {
public:
    // Not explicit: a list may be given wherever an index is asked for.
    DepthIndex(const kit::Json& records);

    // The first record of the list with top <= depth < bottom; null when none holds it.
    const kit::Json* at(double depth) const;

private:
    struct Entry {
        double top;
        double bottom;
        // The deepest bottom of this entry and those before it.
        double reach;
        size_t order;
        const kit::Json* record;
    };
    // By top, then list order.
    std::vector<Entry> entries_;
};

} // namespace drelk
