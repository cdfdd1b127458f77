#pragma once
// The holes of investigations as the repository lists them now (by sort order, then
// identifier), one investigation after the other in the order given.

#include "app/data/rows_on_device.h"

#include <QCoroTask>
#include <QStringList>
#include <vector>

namespace drelk {

class Repository;

QCoro::Task<std::vector<LocationOnDevice>> holesOfInvestigations(Repository& repository, QStringList investigations);

} // namespace drelk
