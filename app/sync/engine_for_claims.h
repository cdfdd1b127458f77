#pragma once
// What the claim keeper needs of the sync engine, over the engine itself.
#include "app/sync/claim_keeper.h"
#include "core/src/sync/sync_engine.h"

#include <QObject>

namespace drelk {

class EngineForClaims final : public ClaimSyncEngine {
public:
    explicit EngineForClaims(kit::SyncEngine& engine)
        : engine_(engine)
    {
    }
    bool syncing() const override { return engine_.syncing(); }
    // A server this device cannot trust is as out of reach for claims as one offline.
    bool offline() const override { return engine_.offline() || engine_.untrusted(); }
    void scheduleSync(std::chrono::milliseconds delay) override { engine_.scheduleSync(delay); }
    kit::Subscription onChanged(std::function<void()> listener) override
    {
        auto connection = QObject::connect(&engine_, &kit::SyncEngine::changed, std::move(listener));
        return kit::Subscription([connection] { QObject::disconnect(connection); });
    }

private:
    kit::SyncEngine& engine_;
};

} // namespace drelk
