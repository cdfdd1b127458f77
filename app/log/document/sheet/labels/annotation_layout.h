#pragma once
// Labels set down a column without overlap: each as near its wanted top as room allows,
// 0.2 pt apart, never above the highest allowed top, pushed up from the lowest allowed
// bottom when they run past it, and moved down together (overflowing) when even that
// leaves no room. Positions are page points, y down.

#include <QString>
#include <vector>

namespace drelk {

struct DepthLabel {
    QString id;
    double y = 0; // wanted top
    double height = 0;
};

struct PlacedDepthLabel {
    DepthLabel label;
    double y = 0; // placed top
};

struct AnnotationLayout {
    std::vector<PlacedDepthLabel> labels; // in placing order (by wanted top, ties as given)
    bool overflow = false;

    // Throws std::invalid_argument "Invalid annotation geometry." for a limit that is not
    // finite, or a label whose top is not finite or whose height is not a positive finite
    // number. A lowest bottom above the highest top leaves no room: it is raised to the
    // top, so any label overflows.
    static AnnotationLayout place(const std::vector<DepthLabel>& labels, double lowestBottom, double highestTop);
};

} // namespace drelk
