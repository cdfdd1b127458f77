#pragma once
// Where things sit on a strip log of a given depth, scale and width: a 34-pixel header,
// the log from y 34 down to the shown depth, then a 20-pixel foot.

#include "app/log/strip/strip_layout.h"

#include <algorithm>

namespace drelk {

class StripGeometry {
public:
    static constexpr double header = 34;
    static constexpr double foot = 20;
    static constexpr double narrowBelow = 520;

    StripGeometry(const StripLayout& layout, double depth, double scale, double width)
        : layout_(layout), depth_(depth), scale_(scale), width_(width)
    {
    }

    // The y of a depth, clamped to the log.
    double y(double depth) const { return header + std::clamp(depth, 0.0, depth_) * scale_; }
    double bottom() const { return y(depth_); }
    double x(QStringView key) const { return layout_.x(key, width_); }
    double right(QStringView key) const { return layout_.right(key, width_); }
    bool narrow() const { return width_ < narrowBelow; }

    const StripLayout& layout() const { return layout_; }
    double depth() const { return depth_; }
    double scale() const { return scale_; }
    double width() const { return width_; }

private:
    const StripLayout& layout_;
    double depth_;
    double scale_;
    double width_;
};

} // namespace drelk
