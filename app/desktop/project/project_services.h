#pragma once
// What the project pages and dialogs reach of the services object: the repository that
// reads and writes rows, the reference data, and the sync engine's request for a run
// with its default wait.

#include "app/log/reference.h"

#include <functional>
#include <vector>

namespace drelk {

class ReferenceStore;
class Repository;

struct ProjectServices {
    Repository& repository;
    ReferenceStore& reference;
    std::function<void()> scheduleSync;

    // The workspace's clients of the current reference data; none when its list does
    // not read.
    std::vector<ClientRef> clients() const;
};

} // namespace drelk
