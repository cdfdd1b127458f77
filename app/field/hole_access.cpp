/*
 * Decides whether this device may write to a hole, testing the office lock before the claim, and
 * turns a refusal into a sheet's only error.
 */
#include "app/field/hole_access.h"

#include "app/data/rows_on_device.h"
#include "app/log/log_rules.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

std::optional<QString> holeLockMessage(const LocationOnDevice& hole)
{
    if (kit::flag(hole.data(), "is_locked"))
        return QStringLiteral("This hole is locked in the office and cannot be changed here.");
    if (hole.heldHere())
        return std::nullopt;
    // A missing or blank device name falls back to "another device", so the sentence still reads.
    std::optional<QString> device = hole.claim ? hole.claim->deviceName : std::nullopt;
    if (device && device->trimmed().isEmpty())
        device.reset();
    return QStringLiteral("This hole is held by ") + device.value_or(QStringLiteral("another device"))
        + QStringLiteral("; it can be read but not changed here.");
}

bool refuseLockedHole(const LocationOnDevice& hole, Problems& errors)
{
    const std::optional<QString> lock = holeLockMessage(hole);
    if (!lock)
        return false;
    // Earlier field errors are dropped, so the refusal stands alone.
    errors = {};
    errors.set(QStringLiteral("_"), *lock);
    return true;
}

} // namespace drelk
