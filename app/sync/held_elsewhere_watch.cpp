/*
 * Keeps one timer going while a stored hole has a live claim of another device, and asks the
 * engine for a sync run when it fires. Engine notifications outside a run and the keeper's
 * `changed` lead to `follow`, which rereads the claims and sets or drops the timer. `due` reads
 * them again before asking, and the end of that run leads back to `follow`.
 */
#include "app/sync/held_elsewhere_watch.h"

#include "app/db/app_database.h"
#include "app/sync/claim_keeper.h"
#include "core/src/clock.h"

#include <QPointer>

namespace drelk {

HeldElsewhereWatch::HeldElsewhereWatch(AppDatabase& database, ClaimSyncEngine& engine, ClaimKeeper& keeper,
                                       kit::Clock& clock)
    : database_(database), engine_(engine), keeper_(keeper), clock_(clock)
{
    engineSubscription_ = engine_.onChanged([this] {
        if (!engine_.syncing())
            follow();
    });
    connect(&keeper_, &ClaimKeeper::changed, this, [this] { follow(); });
    // Holds stored by the last run of the program count too.
    follow();
}

HeldElsewhereWatch::~HeldElsewhereWatch() = default;

QCoro::Task<bool> HeldElsewhereWatch::heldElsewhere()
{
    auto reading = database_.call([&database = database_, device = keeper_.deviceUuid, now = clock_.now()](
                                      kit::Connection& c) {
        for (const Claim& claim : database.claims().select(c)) {
            // A claim without an expiry is live; one that expires exactly at `now` has ended.
            const bool live = !claim.expiresAt || *claim.expiresAt > now;
            if (live && claim.deviceUuid != device
                && database.locations().single(c, kit::Condition::equals("server_id", claim.locationId)))
                return true;
        }
        return false;
    });
    try {
        co_return co_await std::move(reading);
    } catch (const std::exception& failure) {
        qWarning("Holds of other devices: %s", failure.what());
        co_return false;
    }
}

QCoro::Task<void> HeldElsewhereWatch::follow()
{
    // The watch can be destroyed while the read is awaited, so no member may be touched before
    // `self` is tested.
    QPointer<HeldElsewhereWatch> self(this);
    auto reading = heldElsewhere();
    const bool held = co_await std::move(reading);
    if (!self)
        co_return;
    if (!held || engine_.offline()) {
        timer_.reset();
        co_return;
    }
    // A wait already set keeps its end; restarting it here would let frequent notifications put
    // the run off again and again.
    if (!timer_)
        timer_ = clock_.after(period, [this] { due(); });
}

QCoro::Task<void> HeldElsewhereWatch::due()
{
    timer_.reset();
    QPointer<HeldElsewhereWatch> self(this);
    auto reading = heldElsewhere();
    const bool held = co_await std::move(reading);
    // A run under way ends with a notification, which starts the next wait.
    if (self && held && !engine_.offline() && !engine_.syncing())
        engine_.scheduleSync(std::chrono::milliseconds(0));
}

} // namespace drelk
