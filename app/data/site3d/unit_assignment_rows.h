#pragma once
// The strata of a project's holes as the unit assignment reads them once: hole by hole
// in the order of the repository's holes, each stratum marked writable or not.

#include "app/log/stratigraphy/unit_proposals.h"

#include <QCoroTask>
#include <vector>

namespace drelk {

class Repository;
struct ProjectOnDevice;

QCoro::Task<std::vector<StratumEntry>> unitAssignmentRows(Repository& repository, const ProjectOnDevice& project);

} // namespace drelk
