#pragma once
// Writing an import plan into a log through the repository, one change after the other
// in the plan's order, records saved without automatic samples.
//
// Each existing hole is claimed before its first write, and checked again then: a hole
// that is locked in the office or held by another device by that time is left alone
// with all its changes and named in the outcome. A log whose status is "final" takes no
// import. A write that fails stops the run there; the holes written so far are still
// noted for release after the sync, and a sync is scheduled in every case.

#include "app/log/import/import_plan.h"

#include <QCoroTask>
#include <QHash>
#include <functional>
#include <optional>

namespace drelk {

class ClaimKeeper;
class Repository;

struct ImportRunParts {
    Repository& repository;
    ClaimKeeper& claims;
    std::function<void()> scheduleSync;
};

struct ImportRunOutcome {
    int made = 0;
    // Identifier and reason of each existing hole left alone, in plan order.
    QStringList leftAlone{};
    // Why the run stopped, or refused to start.
    std::optional<QString> failure{};

    // The closing message of the import.
    QString message() const;
};

inline const QString importIntoFinalRefused =
    QStringLiteral("This log is final; nothing can be imported into it.");

QCoro::Task<ImportRunOutcome> runImport(ImportRunParts parts, QString investigationUuid, ImportPlan plan,
                                        QHash<QString, ExistingHole> existing);

} // namespace drelk
