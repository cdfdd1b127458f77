/*
 * Turns the sync state and a hole's claim into status bar texts, a dot colour and a click action.
 * The functions keep no state and take everything as arguments, even the current time. Each tests
 * its conditions in turn and returns at the first match, so moving a test changes what the user
 * sees.
 */
#include "app/desktop/workspace/sync_status.h"

#include "app/data/rows_on_device.h"
#include "core/src/json_values.h"

namespace drelk {

QString syncStatusText(const std::optional<QString>& error, const std::optional<QDateTime>& lastSyncedAt, bool offline,
    long long unresolved, bool syncing, long long pending, const QDateTime& now)
{
    // Zero never shows up as "0 changes", because the branches that use this text deal with zero
    // first.
    const QString changes = QString::number(pending) + (pending == 1 ? QStringLiteral(" change") : QStringLiteral(" changes"));
    if (syncing)
        return pending == 0 ? QStringLiteral("Syncing…") : QStringLiteral("Sending ") + changes + QStringLiteral("…");
    if (unresolved > 0)
        return QString::number(unresolved) + (unresolved == 1 ? QStringLiteral(" entry needs") : QStringLiteral(" entries need"))
            + QStringLiteral(" review");
    if (offline)
        return pending == 0 ? QStringLiteral("Offline · everything is saved on this computer")
                            : QStringLiteral("Offline · ") + changes + QStringLiteral(" saved on this computer");
    if (error)
        return QStringLiteral("Sync problem: ") + *error;
    if (pending > 0)
        return changes + QStringLiteral(" to send");
    if (!lastSyncedAt)
        return QStringLiteral("Not synced yet");
    // Whole minutes, rounded down: 59 seconds give 0 and "just now", 119 give 1, and 3600 give 60
    // and so the clock time. A last sync later than `now` also reads "just now".
    const long long minutes = lastSyncedAt->secsTo(now) / 60;
    QString when;
    if (minutes < 1)
        when = QStringLiteral("just now");
    else if (minutes < 60)
        when = QString::number(minutes) + QStringLiteral(" min ago");
    else
        when = QStringLiteral("at ") + lastSyncedAt->toLocalTime().toString(QStringLiteral("HH:mm"));
    return QStringLiteral("Up to date · synced ") + when;
}

SyncDot syncDot(const std::optional<QString>& error, bool offline, long long unresolved, long long pending)
{
    // Being offline leaves the engine's unreachable message as its error; that is told by
    // the offline text, not as a problem.
    if (unresolved > 0 || (error && !offline))
        return SyncDot::amber;
    // An error can get this far only while offline, so green needs no test for one.
    if (!offline && pending == 0)
        return SyncDot::green;
    return SyncDot::muted;
}

SyncClick syncClick(long long unresolved, bool syncing)
{
    // Tested before the run, so unresolved changes can be opened even while a sync is under way.
    if (unresolved > 0)
        return SyncClick::review;
    return syncing ? SyncClick::nothing : SyncClick::sync;
}

QString claimStatusText(const LocationOnDevice& hole, bool editingHere)
{
    const QString name = hole.identifier();
    // The lock goes before the claim: a hole both locked and held by another device reads as
    // locked.
    if (kit::readBool(hole.data(), "is_locked") == true)
        return name + QStringLiteral(" is locked in the office");
    // The claim is read only after heldElsewhere has said yes, and one without a device name reads
    // "another device".
    if (hole.heldElsewhere())
        return name + QStringLiteral(" is held by ") + hole.claim->deviceName.value_or(QStringLiteral("another device"))
            + QStringLiteral(" · read-only");
    if (editingHere)
        return name + QStringLiteral(" is held by this computer while you edit");
    return name + QStringLiteral(" · editing will hold it for this computer");
}

} // namespace drelk
