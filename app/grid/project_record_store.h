#pragma once
// The store of a project-wide grid of one record type: each row is saved under its
// hole (its "location_uuid", else the hole of the stored record of its uuid), then the
// sync engine is asked for a run. A row without a hole is refused with "A row needs its
// hole." (a std::logic_error) and nothing is written.

#include "app/grid/grid_services.h"
#include "app/grid/grid_store.h"

namespace drelk {

class ProjectRecordStore : public GridStore {
public:
    ProjectRecordStore(GridServices services, QString recordType);

    QCoro::Task<QString> save(kit::Json changes, std::optional<QString> uuid) override;
    QCoro::Task<void> deleteRecord(QString uuid) override;
    kit::Subscription holdUpdates() override { return holdStreams(services); }

    GridServices services;
    QString recordType;
};

} // namespace drelk
