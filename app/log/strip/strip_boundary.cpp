#include "app/log/strip/strip_boundary.h"

#include <algorithm>
#include <cmath>

namespace drelk {

double StripBoundary::land(double d) const
{
    if (!(lowest <= highest) || std::isnan(d))
        return depth;
    const double v = std::clamp(d, lowest, highest);
    // Multiplying by 20 keeps a landed 1.2 the double nearest 1.2 (24 × 0.05 is not).
    return std::clamp(std::round(v * 20) / 20, lowest, highest);
}

} // namespace drelk
