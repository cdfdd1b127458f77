/*
 * Gathers the stored holes that an import draft may touch, matching them by hole key, and decides
 * for each whether it may be edited here. The log's holes are listed once, then the records of
 * each match are read in turn.
 */
#include "app/import/existing_holes.h"

#include "app/import/first_value.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <QSet>

namespace drelk {

std::optional<QString> lockReason(const LocationOnDevice& hole)
{
    if (kit::flag(hole.data(), "is_locked"))
        return QStringLiteral("Locked in the office.");
    if (hole.heldElsewhere()) {
        const QString name = hole.claim->deviceName.value_or(QString());
        return QStringLiteral("Held by ") + (name.isEmpty() ? QStringLiteral("another device") : name)
            + QLatin1Char('.');
    }
    return std::nullopt;
}

// The uuid and the draft are taken by value so that they live in the coroutine across its awaits;
// the repository is a reference and must outlive the task.
QCoro::Task<QHash<QString, ExistingHole>> loadExistingHoles(Repository& repository, QString investigationUuid,
                                                           ImportDraft draft)
{
    QSet<QString> keys;
    for (const ImportHole& hole : draft.holes)
        keys.insert(ImportHole::key(hole.identifier));
    auto listing = firstLocations(repository, investigationUuid);
    const std::vector<LocationOnDevice> holes = co_await std::move(listing);
    QHash<QString, ExistingHole> existing;
    for (const LocationOnDevice& hole : holes) {
        const QString key = ImportHole::key(hole.identifier());
        // Filtering before the read below spares loading the records of holes the draft does not
        // name.
        if (!keys.contains(key))
            continue;
        auto reading = firstRecords(repository, hole.location.uuid);
        kit::Json records = co_await std::move(reading);
        // The same reason sets both editable and lockReason, so a hole is editable exactly when no
        // reason is given.
        const std::optional<QString> reason = lockReason(hole);
        existing.insert(key, ExistingHole { .uuid = hole.location.uuid,
                                            .header = hole.data(),
                                            .records = std::move(records),
                                            .editable = !reason,
                                            .lockReason = reason });
    }
    co_return existing;
}

} // namespace drelk
