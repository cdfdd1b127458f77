#pragma once
// What the status bar says of synchronisation and of the hole in focus: the sync text,
// the colour of the dot in front of it, what a click on it does, and the claim text.

#include <QDateTime>
#include <QString>
#include <optional>

namespace drelk {

struct LocationOnDevice;

// The sync state's text by the first rule that applies: a run under way, unresolved
// changes, offline, the last run's error, changes pending, never synced, up to date (the
// time since the last run worked out against `now`, in whole minutes).
QString syncStatusText(const std::optional<QString>& error, const std::optional<QDateTime>& lastSyncedAt, bool offline,
    long long unresolved, bool syncing, long long pending, const QDateTime& now);

// The dot in front of the text while no run is under way: amber for unresolved changes or
// an error (other than being offline), green online with nothing pending, else muted.
enum class SyncDot { amber, green, muted };
SyncDot syncDot(const std::optional<QString>& error, bool offline, long long unresolved, long long pending);

// A click on the sync state: review the unresolved changes, start a run, or nothing.
enum class SyncClick { review, sync, nothing };
SyncClick syncClick(long long unresolved, bool syncing);

// The claim state of the hole in focus: locked in the office, held by another device,
// held by this computer while it edits, or free to edit.
QString claimStatusText(const LocationOnDevice& hole, bool editingHere);

} // namespace drelk
