/*
 * Spreads labels down a column in up to three passes. The first goes down in order of wanted top,
 * the second goes back up only if the last label ends below the limit, and the third moves
 * everything down if the second went above the top. Each pass keeps the order and the 0.2 gap.
 */
#include "app/log/document/sheet/labels/annotation_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace drelk {

AnnotationLayout AnnotationLayout::place(const std::vector<DepthLabel>& labels, double lowestBottom, double highestTop)
{
    const auto invalid = [] { return std::invalid_argument("Invalid annotation geometry."); };
    if (!std::isfinite(lowestBottom) || !std::isfinite(highestTop))
        throw invalid();
    for (const DepthLabel& label : labels)
        if (!std::isfinite(label.y) || !std::isfinite(label.height) || label.height <= 0)
            throw invalid();
    // A sheet whose data range is thinner than the margins leaves no room at all.
    lowestBottom = std::max(lowestBottom, highestTop);

    std::vector<size_t> order(labels.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return labels[a].y < labels[b].y; });

    AnnotationLayout layout;
    layout.labels.reserve(labels.size());
    double cursor = highestTop;
    for (size_t index : order) {
        const double top = std::max(cursor, labels[index].y);
        layout.labels.push_back({.label = labels[index], .y = top});
        cursor = top + labels[index].height + 0.2;
    }
    if (layout.labels.empty())
        return layout;
    // The cursor includes a gap after the last label, hence the subtraction. With a bottom of 100,
    // two labels 10 high wanted at 90 and 95 are first put at 90 and 100.2, then pulled up to 79.8
    // and 90.
    if (cursor - 0.2 > lowestBottom) {
        double limit = lowestBottom;
        for (auto placed = layout.labels.rbegin(); placed != layout.labels.rend(); ++placed) {
            limit -= placed->label.height;
            placed->y = std::min(placed->y, limit);
            limit = placed->y - 0.2;
        }
    }
    const double shift = highestTop - layout.labels.front().y;
    if (shift > 0) {
        for (PlacedDepthLabel& placed : layout.labels)
            placed.y += shift;
        layout.overflow = true;
    }
    return layout;
}

} // namespace drelk
