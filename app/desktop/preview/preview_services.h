#pragma once
// The parts of the services object that the page preview and its dialogs reach.

namespace kit {
class DeviceStore;
class SyncEngine;
}

namespace drelk {

class ReferenceStore;
class Repository;

struct PreviewServices {
    Repository& repository;
    ReferenceStore& reference;
    kit::SyncEngine& sync;
    // The legend memory of the record dialogs lives here.
    kit::DeviceStore& deviceStore;
};

} // namespace drelk
