/*
 * Both public functions run one greedy search over the boxes in the order given and differ in what
 * becomes of a box that fits nowhere. Three equal boxes with one free step show it: the first two
 * get levels 0 and 1, the third gets 0 from staggerLevels and none from freeLevels.
 */
#include "app/log/sections/label_stagger.h"

#include <limits>

namespace drelk {

namespace {

// The level of fewest overlaps of each box (the lowest of equals) and that count.
std::vector<std::pair<int, int>> levelsOf(const std::vector<QRectF>& boxes, const std::vector<QPointF>& steps,
                                          int maxLevel, bool keepOverlapping)
{
    std::vector<std::pair<int, int>> levels;
    levels.reserve(boxes.size());
    std::vector<QRectF> placed;
    placed.reserve(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        int best = 0;
        int fewest = std::numeric_limits<int>::max();
        // A level without overlap ends the search at once. Boxes that merely touch do not count as
        // overlapping.
        for (int level = 0; level <= maxLevel && fewest > 0; ++level) {
            const QRectF moved = boxes[i].translated(steps[i] * level);
            int overlaps = 0;
            for (const QRectF& other : placed)
                overlaps += moved.intersects(other) ? 1 : 0;
            if (overlaps < fewest) {
                fewest = overlaps;
                best = level;
            }
        }
        levels.emplace_back(best, fewest);
        // A box that freeLevels leaves out takes up no room, so later boxes may still use that
        // place.
        if (fewest == 0 || keepOverlapping)
            placed.push_back(boxes[i].translated(steps[i] * best));
    }
    return levels;
}

} // namespace

std::vector<int> staggerLevels(const std::vector<QRectF>& boxes, QPointF step, int maxLevel)
{
    std::vector<int> out;
    for (const auto& [level, overlaps] : levelsOf(boxes, std::vector<QPointF>(boxes.size(), step), maxLevel, true))
        out.push_back(level);
    return out;
}

// `steps` is read by the index of the box, so it needs an entry for each one.
std::vector<std::optional<int>> freeLevels(const std::vector<QRectF>& boxes, const std::vector<QPointF>& steps,
                                           int maxLevel)
{
    std::vector<std::optional<int>> out;
    for (const auto& [level, overlaps] : levelsOf(boxes, steps, maxLevel, false))
        out.push_back(overlaps == 0 ? std::optional(level) : std::nullopt);
    return out;
}

} // namespace drelk
