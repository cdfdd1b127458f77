/*
 * Orders strata keys from the ground down by averaging, over the holes, how deep each key is first
 * met. Keys of the project's units go in first, in project order; the remaining keys are sorted by
 * mean depth and slotted in among them. A key that no hole has met does not appear.
 */
#include "app/log/stratigraphy/strat_column.h"

#include <algorithm>
#include <unordered_map>

namespace drelk {

namespace {

struct KeyDepth {
    StrataKey key;
    double sum = 0;
    int count = 0;
    // Each entry is counted in the same pass that creates it, so count is at least 1 here.
    double mean() const { return sum / count; }
};

} // namespace

StratColumn StratColumn::of(const std::vector<ModelHole>& holes, const std::vector<GeologyUnit>& units)
{
    // Mean vertical depth below the collar of each key's first top, keys in first-met order.
    std::vector<KeyDepth> met;
    std::unordered_map<StrataKey, std::size_t> index;
    for (const ModelHole& hole : holes)
        for (const auto& [key, top] : hole.firstTops) {
            auto [it, added] = index.try_emplace(key, met.size());
            if (added)
                met.push_back({.key = key});
            KeyDepth& entry = met[it->second];
            entry.sum += hole.collarRl() - hole.pointAt(top).second;
            ++entry.count;
        }

    // The pointers into met hold because nothing is added to it from here on.
    std::vector<const KeyDepth*> column;
    std::vector<bool> placed(met.size(), false);
    for (const GeologyUnit& unit : units) {
        auto it = index.find(StrataKey{.kind = StrataKeyKind::unit, .value = unit.code});
        if (it != index.end() && !placed[it->second]) {
            placed[it->second] = true;
            column.push_back(&met[it->second]);
        }
    }
    std::vector<const KeyDepth*> others;
    for (std::size_t i = 0; i < met.size(); ++i)
        if (!placed[i])
            others.push_back(&met[i]);
    std::stable_sort(others.begin(), others.end(),
                     [](const KeyDepth* a, const KeyDepth* b) { return a->mean() < b->mean(); });
    for (const KeyDepth* key : others) {
        // Goes before the first key that is deeper on average, else at the end: with A at 2 and B
        // at 5, a key at 3 lands between them.
        auto at = std::find_if(column.begin(), column.end(),
                               [&](const KeyDepth* k) { return k->mean() > key->mean(); });
        column.insert(at, key);
    }

    StratColumn result;
    for (const KeyDepth* key : column)
        result.keys.push_back(key->key);
    return result;
}

int StratColumn::indexOf(const StrataKey& key) const
{
    auto it = std::find(keys.begin(), keys.end(), key);
    return it == keys.end() ? -1 : static_cast<int>(it - keys.begin());
}

} // namespace drelk
