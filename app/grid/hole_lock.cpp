/*
 * Puts into words why a hole is read-only: one overload unpacks a hole stored on the device and
 * hands its parts to the other, which picks the text.
 */
#include "app/grid/hole_lock.h"

#include "app/data/rows_on_device.h"
#include "core/src/json_values.h"

namespace drelk {

std::optional<QString> holeLockReason(const QString& identifier, bool locked, bool heldHere,
                                      const std::optional<QString>& deviceName)
{
    // Tested first, so a hole that is locked and also held elsewhere reports the lock.
    if (locked)
        return identifier + QStringLiteral(" is locked in the office");
    if (heldHere)
        return std::nullopt;
    return identifier + QStringLiteral(" is held by ") + deviceName.value_or(QStringLiteral("another device"));
}

std::optional<QString> holeLockReason(const LocationOnDevice& hole)
{
    return holeLockReason(hole.identifier(), kit::flag(hole.data(), "is_locked"), hole.heldHere(),
                          hole.claim ? hole.claim->deviceName : std::nullopt);
}

} // namespace drelk
