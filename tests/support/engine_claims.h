#pragma once
// The claim keeper of a test computer over its own sync engine, wired as the services
// object wires it: released holes ask the engine for a run, and edits take claims.

#include "app/data/repository.h"
#include "app/data/server_request.h"
#include "app/sync/claim_keeper.h"
#include "app/sync/engine_for_claims.h"
#include "core/src/clock.h"
#include "tests/support/synced_computer.h"


namespace drelk::test {

// A computer's claim keeper; the keeper stops listening before the computer goes.
struct ComputerClaims {
    ComputerClaims(SyncedComputer& computer, const QString& deviceName)
        : computer(computer)
        , engine(computer.engine)
        , keeper(computer.database, requestVia(computer.api), engine, deviceName, computer.deviceUuid,
              kit::Clock::system())
    {
        ClaimKeeper* k = &keeper;
        computer.repository.onEdited = [k](const QString& holeUuid) { k->edited(holeUuid); };
    }
    ~ComputerClaims()
    {
        computer.repository.onEdited = nullptr;
        keeper.dispose();
    }

    SyncedComputer& computer;
    EngineForClaims engine;
    ClaimKeeper keeper;
};

} // namespace drelk::test
