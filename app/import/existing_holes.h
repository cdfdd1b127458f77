#pragma once
// The holes of a log that a draft is planned against: those whose hole key is one of
// the draft's, each with its records and whether this device may change it.

#include "app/data/rows_on_device.h"
#include "app/log/import/import_plan.h"

#include <QCoroTask>
#include <QHash>

namespace drelk {

class Repository;

// "Locked in the office." for a hole locked in the office (first), "Held by " + the
// claiming device's name ("another device" without one) + "." for a hole claimed
// elsewhere; none for a hole open here.
std::optional<QString> lockReason(const LocationOnDevice& hole);

// Only matching holes have their records read; of two holes with one key the later in
// the repository's order takes it.
QCoro::Task<QHash<QString, ExistingHole>> loadExistingHoles(Repository& repository, QString investigationUuid,
                                                           ImportDraft draft);

} // namespace drelk
