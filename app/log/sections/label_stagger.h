#pragma once
// Keeps labels of close holes apart: each label goes to the first level, a step further
// from its hole per level, at which it overlaps no label placed before it.

#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

namespace drelk {

// The level of each box, taken in the order given: the lowest of 0 … `maxLevel` at which
// the box, moved by `step` times the level, overlaps none of the boxes placed before;
// when every level overlaps, the one with the fewest overlaps (the lowest of equals).
std::vector<int> staggerLevels(const std::vector<QRectF>& boxes, QPointF step, int maxLevel);

// As above with a step of each box's own, but a box that overlaps at every level gets
// none (its label is left out rather than drawn over another).
std::vector<std::optional<int>> freeLevels(const std::vector<QRectF>& boxes, const std::vector<QPointF>& steps,
                                           int maxLevel);

} // namespace drelk
