#pragma once
// Writing an import plan into a log through the repository, in the plan's order, records
// saved without automatic samples.
//
// Each existing hole the plan changes is claimed first, and checked again then: a hole
// that is locked in the office or held by another device by that time is left alone
// with all its changes and named in the outcome. A log whose status is "final" takes no
// import. The changes are then written in one transaction, so that a failed write or a
// cancel leaves the log as it was: the file is in the log whole or not at all, and a
// second run of the same file meets no holes half brought in. The holes claimed are
// noted for release after the sync, and a sync is scheduled in every case.

#include "app/log/import/import_plan.h"

#include <QCoroTask>
#include <QHash>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace drelk {

class ClaimKeeper;
class Repository;

// What the dialog sees of a run under way, and how it stops one.
struct ImportRunControl {
    std::atomic<bool> cancelled = false;
    std::atomic<int> written = 0; // changes written so far in the transaction
};

struct ImportRunParts {
    Repository& repository;
    ClaimKeeper& claims;
    std::function<void()> scheduleSync;
    std::shared_ptr<ImportRunControl> control{};
};

struct ImportRunOutcome {
    int made = 0;
    // Identifier and reason of each existing hole left alone, in plan order.
    QStringList leftAlone{};
    // Why the run stopped, or refused to start; nothing was written then.
    std::optional<QString> failure{};
    bool cancelled = false;

    // The closing message of the import.
    QString message() const;
};

inline const QString importCancelled = QStringLiteral("The import was cancelled; nothing was written.");
inline const QString importIntoFinalRefused =
    QStringLiteral("This log is final; nothing can be imported into it.");

QCoro::Task<ImportRunOutcome> runImport(ImportRunParts parts, QString investigationUuid, ImportPlan plan,
                                        QHash<QString, ExistingHole> existing);

} // namespace drelk
