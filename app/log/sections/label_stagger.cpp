#include "app/log/sections/label_stagger.h"

#include <limits>

namespace drelk {

std::vector<int> staggerLevels(const std::vector<QRectF>& boxes, QPointF step, int maxLevel)
{
    std::vector<int> levels;
    levels.reserve(boxes.size());
    std::vector<QRectF> placed;
    placed.reserve(boxes.size());
    for (const QRectF& box : boxes) {
        int best = 0;
        int fewest = std::numeric_limits<int>::max();
        for (int level = 0; level <= maxLevel && fewest > 0; ++level) {
            const QRectF moved = box.translated(step * level);
            int overlaps = 0;
            for (const QRectF& other : placed)
                overlaps += moved.intersects(other) ? 1 : 0;
            if (overlaps < fewest) {
                fewest = overlaps;
                best = level;
            }
        }
        levels.push_back(best);
        placed.push_back(box.translated(step * best));
    }
    return levels;
}

} // namespace drelk
