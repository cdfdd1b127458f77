#include "app/log/depth_index.h"

#include "core/src/json_values.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace drelk {

DepthIndex::DepthIndex(const kit::Json& records)
{
    const std::vector<const kit::Json*> objects = kit::objectsIn(records);
    entries_.reserve(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        const std::optional<double> top = kit::readNumber(*objects[i], "top_depth");
        const std::optional<double> bottom = kit::readNumber(*objects[i], "bottom_depth");
        if (top && bottom)
            entries_.push_back({*top, *bottom, *bottom, i, objects[i]});
    }
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.top < b.top; });
    for (size_t i = 1; i < entries_.size(); ++i)
        entries_[i].reach = std::max(entries_[i].bottom, entries_[i - 1].reach);
}

const kit::Json* DepthIndex::at(double depth) const
{
    // Only entries whose top is at or above the depth can hold it; going up from the
    // last of them, none further up reaches below the depth once the reach does not.
    auto it = std::upper_bound(entries_.begin(), entries_.end(), depth,
                               [](double d, const Entry& e) { return d < e.top; });
    const Entry* found = nullptr;
    while (it != entries_.begin()) {
        --it;
        if (!(it->reach > depth))
            break;
        if (it->bottom > depth && (!found || it->order < found->order))
            found = &*it;
    }
    return found ? found->record : nullptr;
}

} // namespace drelk
