#pragma once
// What the phone and tablet screens reach of the services object: the session, the
// repository, the sync engine, the reference data and the hole claims; and whether the
// screens are shown in the desktop window (the office) rather than on a field device.

namespace kit {
class Session;
class SyncEngine;
}

namespace drelk {

class ClaimKeeper;
class ReferenceStore;
class Repository;

struct ScreenServices {
    kit::Session& session;
    Repository& repository;
    kit::SyncEngine& sync;
    ReferenceStore& reference;
    ClaimKeeper& claims;
    bool office = false;
};

} // namespace drelk
