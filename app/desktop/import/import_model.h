#pragma once
// What the import dialog shows and does, without widgets: the logs it may import into,
// the target and the rule for data already here, the holes of the target that share a
// key with the draft, the plan worked out from them, and the run that writes it.

#include "app/data/rows_on_device.h"
#include "app/import/import_run.h"
#include "app/log/import/import_plan.h"
#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <functional>
#include <optional>
#include <vector>

namespace drelk {

class ClaimKeeper;
class ReferenceStore;
class Repository;

struct ImportLogChoice {
    QString uuid;
    QString label;
    bool operator==(const ImportLogChoice&) const = default;
};
// Every log of every project but the final ones, by number and title: "P-12 · Bridge · L1 ·
// Stage 2", "Bridge · Stage 1", "Bridge · New investigation" (neither), "No project · L3".
std::vector<ImportLogChoice> importLogChoices(const std::vector<ProjectOnDevice>& projects);
// Says which of the draft's holes are already in another log of the target's project,
// where importing them again makes second holes of the same name; none when none is.
std::optional<QString> holesElsewhereWarning(const ImportDraft& draft, const QString& target,
                                             const std::vector<ProjectOnDevice>& projects,
                                             const std::vector<std::pair<QString, std::vector<LocationOnDevice>>>& holes);
// "3 records are left out, in 2 holes. 1 warning, in 1 hole." or none when the plan
// leaves nothing out and warns of nothing.
std::optional<QString> leftOutLine(const ImportPlan& plan);
// The lines shown under a hole: its records left out, then its warnings.
QStringList outcomeLines(const HoleOutcome& outcome);

// "3 holes, 1 record." and the draft's messages after it.
QString importCountLine(const ImportDraft& draft);
// "already here · 12 added · 3 filled · 2 left out · 1 warning", or the reason the hole
// is left alone.
QString holeOutcomeSubtitle(const HoleOutcome& outcome);
// Prepares each record and checks it with its kind and the rules across the table.
RowValidator importValidator(const ReferenceStore& reference);

struct ImportModelParts {
    Repository& repository;
    ClaimKeeper& claims;
    const ReferenceStore& reference;
    std::function<void()> scheduleSync;
};

class ImportModel : public QObject {
    Q_OBJECT
public:
    enum class Stage { noTarget, loading, planned, planFailed, running, done };
    static inline const QString chooseLog = QStringLiteral("Choose the log to import into.");

    // A proposed log that is final is not taken: the dialog opens with none.
    ImportModel(ImportModelParts parts, ImportDraft draft, std::optional<QString> target);
    ~ImportModel() override;

    const ImportDraft& draft() const { return draft_; }
    const std::vector<ImportLogChoice>& choices() const { return choices_; }
    const std::optional<QString>& target() const { return target_; }
    Overwrite rule() const { return rule_; }
    const std::optional<ImportPlan>& plan() const { return plan_; }
    const std::optional<QString>& error() const { return error_; }
    // The closing message, and whether the run stopped short of the plan.
    const std::optional<QString>& done() const { return done_; }
    bool doneShort() const { return doneShort_; }
    Stage stage() const;
    // Grows with every new plan (or its loss), so views redraw the list only then.
    int planVersion() const { return planVersion_; }

    bool canChooseTarget() const { return !running_ && !done_; }
    bool canChooseRule() const { return canChooseTarget() && existing_.has_value(); }
    bool canImport() const { return plan_ && !plan_->changes.empty() && !running_ && !done_; }
    // "Importing…", "Import", "Import 12 changes".
    QString importLabel() const;
    // The draft's holes already in another log of the target's project, said once loaded.
    const std::optional<QString>& elsewhere() const { return elsewhere_; }
    // Of a run under way: the changes written so far and whether it is being stopped.
    int written() const { return control_ ? control_->written.load() : 0; }
    bool cancelling() const { return control_ && control_->cancelled; }

    void chooseTarget(const QString& uuid);
    void chooseRule(Overwrite rule);
    // Writes the plan; ends in done with the run's message, also when a write failed or
    // the run was cancelled (then nothing was written).
    QCoro::Task<> run();
    // Stops a run under way; it ends within a moment with nothing written.
    void cancel();

signals:
    void changed();

private:
    QCoro::Task<> load(QString target, int generation);
    void replan();

    ImportModelParts parts_;
    ImportDraft draft_;
    RowValidator validator_;
    kit::Subscription projects_;
    std::vector<ProjectOnDevice> projectRows_;
    std::vector<ImportLogChoice> choices_;
    std::optional<QString> elsewhere_;
    std::shared_ptr<ImportRunControl> control_;
    std::optional<QString> target_;
    Overwrite rule_ = Overwrite::emptyFields;
    std::optional<QHash<QString, ExistingHole>> existing_;
    std::optional<ImportPlan> plan_;
    std::optional<QString> error_;
    bool running_ = false;
    std::optional<QString> done_;
    bool doneShort_ = false;
    int generation_ = 0;
    int planVersion_ = 0;
};

} // namespace drelk
