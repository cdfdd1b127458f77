#pragma once
// Holds of other devices end on the server, not here: this device learns of it only with
// its next pull. While a hole on this device is held by another device (a live claim of
// another device, a refused claim's placeholder included), a sync run is asked for every
// `period`, so that a hole given back elsewhere reads free here within that time, its
// grids editable again. Nothing is asked for while no hole is held elsewhere, while the
// engine is offline (the server's return brings a run of its own) or while a run is under
// way (its end is checked again).

#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <memory>

namespace kit {
class Clock;
class TimerHandle;
}

namespace drelk {

class AppDatabase;
class ClaimKeeper;
class ClaimSyncEngine;

class HeldElsewhereWatch : public QObject {
public:
    static constexpr std::chrono::seconds usualPeriod{30};

    // Follows the engine's runs and the keeper's changes (a refused claim among them);
    // the keeper's device uuid tells this device's claims from others'.
    HeldElsewhereWatch(AppDatabase& database, ClaimSyncEngine& engine, ClaimKeeper& keeper, kit::Clock& clock);
    ~HeldElsewhereWatch() override;

    // The wait between two runs while a hole is held elsewhere.
    std::chrono::milliseconds period = usualPeriod;

    // Whether a run is due to be asked for.
    bool waiting() const { return static_cast<bool>(timer_); }

private:
    // Looks at the claims: a hold elsewhere starts the wait unless one is set; none ends it.
    QCoro::Task<void> follow();
    // The wait is over: a run, if a hole is still held elsewhere.
    QCoro::Task<void> due();
    // Whether a hole on this device has a live claim of another device; no when the
    // claims cannot be read.
    QCoro::Task<bool> heldElsewhere();

    AppDatabase& database_;
    ClaimSyncEngine& engine_;
    ClaimKeeper& keeper_;
    kit::Clock& clock_;
    kit::Subscription engineSubscription_;
    std::unique_ptr<kit::TimerHandle> timer_;
};

} // namespace drelk
