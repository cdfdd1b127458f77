#pragma once
// Writes what the unit assignment's Apply or Undo asks for in one transaction: the
// project's unit list and each stratum's unit, every row dirty and stamped and its
// change queued as the repository's own writes make them, in the order asked. A failure
// writes nothing and reaches the caller.

#include "app/log/site3d/unit_assignment.h"

#include <QCoroTask>
#include <QString>

namespace kit {
class Clock;
}

namespace drelk {

class Repository;

QCoro::Task<void> writeUnitAssignment(Repository& repository, kit::Clock& clock, QString projectUuid,
                                      UnitAssignmentWrites writes);

} // namespace drelk
