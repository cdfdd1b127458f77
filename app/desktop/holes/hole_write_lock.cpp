/*
 * Turns the state of a hole into the reason shown when it can't be written. An empty result means
 * it may be written, so callers test the optional itself.
 */
#include "app/desktop/holes/hole_write_lock.h"

#include "app/data/rows_on_device.h"
#include "app/import/first_value.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

std::optional<QString> holeWriteLock(const LocationOnDevice& hole)
{
    if (kit::flag(hole.data(), "is_locked"))
        return QStringLiteral("Read-only: locked in the office");
    // The claim is read only once heldElsewhere() is true. A device name of just spaces trims to
    // nothing and reads "another computer".
    if (hole.heldElsewhere()) {
        const QString name = hole.claim->deviceName.value_or(QString()).trimmed();
        return QStringLiteral("Read-only: being logged on ") + (name.isEmpty() ? QStringLiteral("another computer") : name);
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> storedWriteLock(Repository& repository, QString holeUuid)
{
    auto reading = firstLocation(repository, holeUuid);
    const std::optional<LocationOnDevice> hole = co_await std::move(reading);
    if (!hole)
        co_return QStringLiteral("This hole is no longer on this computer.");
    co_return holeWriteLock(*hole);
}

} // namespace drelk
