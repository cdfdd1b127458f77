#pragma once
// What the phone and tablet screens reach of the services object: the session, the
// repository and the sync engine.

namespace kit {
class Session;
class SyncEngine;
}

namespace drelk {

class Repository;

struct ScreenServices {
    kit::Session& session;
    Repository& repository;
    kit::SyncEngine& sync;
};

} // namespace drelk
