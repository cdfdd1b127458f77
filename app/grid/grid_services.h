#pragma once
// What the grid stores reach of the services object: the repository that writes rows
// and the sync engine asked for a run after each write.

#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QString>

namespace kit {
class SyncEngine;
}

namespace drelk {

class Repository;

struct GridServices {
    Repository& repository;
    kit::SyncEngine& sync;
};

// Holds the repository's streams back until the handle goes (`GridStore::holdUpdates`).
kit::Subscription holdStreams(GridServices services);

// Deletes the log record of that uuid, then asks for a sync run.
QCoro::Task<void> deleteLogRecord(GridServices services, QString uuid);

} // namespace drelk
