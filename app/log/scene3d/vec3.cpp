/*
 * Formats a vector as text with three fixed decimals per component.
 */
#include "app/log/scene3d/vec3.h"

namespace drelk {

QString Vec3::toString() const
{
    return QStringLiteral("Vec3(%1, %2, %3)").arg(x, 0, 'f', 3).arg(y, 0, 'f', 3).arg(z, 0, 'f', 3);
}

} // namespace drelk
