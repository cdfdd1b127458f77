#pragma once
// The store of the holes grid of a project: saves a hole's fields through the
// repository (never the grid's "_" markers, its investigation or its uuid), deletes
// holes that never reached the server, and asks the sync engine for a run after each
// write.

#include "app/grid/grid_services.h"
#include "app/grid/grid_store.h"

#include <functional>

namespace drelk {

class HoleGridStore : public GridStore {
public:
    HoleGridStore(GridServices services, std::function<void(const QString&)> notice);

    QCoro::Task<QString> save(kit::Json changes, std::optional<QString> uuid) override;
    // A hole the repository refuses to delete (on the server, or with records) is kept:
    // its message goes to `notice` and the delete fails with a NoticedRefusal.
    QCoro::Task<void> deleteRecord(QString uuid) override;
    kit::Subscription holdUpdates() override { return holdStreams(services); }

    GridServices services;
    std::function<void(const QString&)> notice;
};

} // namespace drelk
