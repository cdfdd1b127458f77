#pragma once
// The per-hole cache of laboratory results of the running program. It fills a hole's
// entry from the copy stored in "meta" ("lab_results:" + hole uuid), fetches the hole's
// current results from the server on request and stores what it fetched. `changed` is
// emitted after every change of the cache.

#include "app/data/server_request.h"
#include "app/log/lab_results.h"

#include <QObject>
#include <optional>
#include <vector>

namespace drelk {

class AppDatabase;

class LabResultsService : public QObject {
    Q_OBJECT
public:
    LabResultsService(AppDatabase& database, ServerRequest request);

    // The hole's cached results; empty ones when nothing is cached.
    LabResults of(const QString& holeUuid) const;
    // Merges the results into the hole's and notifies.
    void put(const QString& holeUuid, const LabResults& results);
    // Loads the stored copy when the hole is not cached yet, then the server's results.
    // A refusal or no connection stops quietly; other failures reach the caller.
    QCoro::Task<void> refresh(QString holeUuid);
    // The stored results of the hole, or nothing when none are stored or they are not JSON.
    static QCoro::Task<std::optional<LabResults>> stored(AppDatabase& database, QString holeUuid);

signals:
    void changed();

private:
    void keep(const QString& holeUuid, LabResults results);
    AppDatabase& database_;
    ServerRequest request_;
    std::vector<std::pair<QString, LabResults>> cache_;
};

} // namespace drelk
