#pragma once
// What the holes page, the hole dialogs and the DCP pane reach of the services object:
// the repository that reads and writes rows, the sync engine asked for a run after a
// write, the reference data, and the server client for the DCP report.

namespace kit {
class Api;
class SyncEngine;
}

namespace drelk {

class ReferenceStore;
class Repository;

struct HoleServices {
    Repository& repository;
    kit::SyncEngine& sync;
    ReferenceStore& reference;
    kit::Api& api;
};

} // namespace drelk
