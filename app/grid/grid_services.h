#pragma once
// What the grid stores reach of the services object: the repository that writes rows
// and the sync engine asked for a run after each write.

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

// Deletes the log record of that uuid, then asks for a sync run.
QCoro::Task<void> deleteLogRecord(GridServices services, QString uuid);

} // namespace drelk
