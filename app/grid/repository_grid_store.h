#pragma once
// The store of a grid of one hole's records of one record type: writes through the
// repository, then asks the sync engine for a run. Keys the grid only shows (the
// samples grid's "lab_results") are never stored.

#include "app/grid/grid_services.h"
#include "app/grid/grid_store.h"

#include <QStringList>

namespace drelk {

class RepositoryGridStore : public GridStore {
public:
    RepositoryGridStore(GridServices services, QString locationUuid, QString recordType,
                        QStringList displayOnly = {});

    // {"lab_results"} for the samples grid, empty for every other grid.
    static QStringList displayOnlyFor(const QString& recordType);

    QCoro::Task<QString> save(kit::Json changes, std::optional<QString> uuid) override;
    QCoro::Task<void> deleteRecord(QString uuid) override;
    kit::Subscription holdUpdates() override { return holdStreams(services); }

    GridServices services;
    QString locationUuid;
    QString recordType;
    QStringList displayOnly;
};

} // namespace drelk
