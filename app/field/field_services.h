#pragma once
// What the field entry models reach of the services object: the repository for reads and
// writes, the sync engine to ask for a run after a write, and the reference data.

namespace kit {
class SyncEngine;
}

namespace drelk {

class ReferenceStore;
class Repository;

struct FieldServices {
    Repository& repository;
    kit::SyncEngine& sync;
    ReferenceStore& reference;
};

} // namespace drelk
