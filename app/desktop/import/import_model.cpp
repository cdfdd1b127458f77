/*
 * Holds the state behind the import dialog and builds the texts it shows. Choosing a log starts a
 * coroutine that reads the log and its holes from the repository, and the plan is then worked out
 * from the draft, those holes, the rule and a record validator. Changing the rule works the plan
 * out again from the holes already read. Running the plan hands it to the import run and keeps the
 * closing message. Reads can finish late, so a generation number marks which one still counts, and
 * views follow the changed signal and the plan version.
 */
#include "app/desktop/import/import_model.h"

#include "app/data/repository.h"
#include "app/import/existing_holes.h"
#include "app/import/first_value.h"
#include "app/log/log_rules.h"
#include "app/log/record_kind.h"
#include "app/log/record_preparation.h"
#include "app/log/reference_store.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include "core/src/ui/detached_task.h"

#include <QPointer>

namespace drelk {

namespace {

// Only exactly 1 takes the singular, so 0 reads "0 holes".
QString plural(long long n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

} // namespace

namespace {

const QString choiceDot = QStringLiteral(" · ");

QString importProjectLabel(const ProjectOnDevice& project)
{
    const QString number = project.number();
    return number.isEmpty() ? project.name() : number + choiceDot + project.name();
}

// The log's number and title, or "New investigation" (as the project tree names it) when it has neither.
QString importLogLabel(const kit::Json& data)
{
    // Text is trimmed first, so a number or title of blanks alone counts as absent and leaves no
    // stray dot in the label.
    QStringList parts;
    for (const char* key : {"number", "title"})
        if (const QString text = kit::textOr(data, key).trimmed(); !text.isEmpty())
            parts << text;
    return parts.isEmpty() ? QStringLiteral("New investigation") : parts.join(choiceDot);
}

} // namespace

std::vector<ImportLogChoice> importLogChoices(const std::vector<ProjectOnDevice>& projects)
{
    std::vector<ImportLogChoice> out;
    for (const ProjectOnDevice& project : projects) {
        const QString label = importProjectLabel(project);
        for (const Investigation& log : project.investigations) {
            const kit::Json data = kit::decodeDocument(log.data);
            if (kit::textOr(data, "status") == QLatin1String("final"))
                continue;
            out.push_back({log.uuid, label + choiceDot + importLogLabel(data)});
        }
    }
    return out;
}

// Finds the target's project, indexes the holes of that project's other logs by key, then looks up
// each hole of the draft there. A target found in no project gives no warning. With five matches A
// to E in log L1 the text begins "5 of these holes (A, B, C and 2 more) are already in L1".
std::optional<QString> holesElsewhereWarning(const ImportDraft& draft, const QString& target,
                                             const std::vector<ProjectOnDevice>& projects,
                                             const std::vector<std::pair<QString, std::vector<LocationOnDevice>>>& holes)
{
    const ProjectOnDevice* project = nullptr;
    for (const ProjectOnDevice& p : projects)
        for (const Investigation& log : p.investigations)
            if (log.uuid == target)
                project = &p;
    if (!project)
        return std::nullopt;
    QHash<QString, QString> logOf; // the other logs of the project, by uuid, with their labels
    for (const Investigation& log : project->investigations)
        if (log.uuid != target)
            logOf.insert(log.uuid, importLogLabel(kit::decodeDocument(log.data)));
    QHash<QString, QString> elsewhere; // hole key → the log that holds it
    // Holes of the target itself and of other projects are passed over, because logOf has only the
    // sibling logs. A key held by two siblings keeps the label inserted last.
    for (const auto& [log, list] : holes)
        if (logOf.contains(log))
            for (const LocationOnDevice& hole : list)
                elsewhere.insert(ImportHole::key(hole.summary.identifier), logOf.value(log));
    QStringList names, logs;
    for (const ImportHole& hole : draft.holes)
        if (const auto found = elsewhere.constFind(ImportHole::key(hole.identifier)); found != elsewhere.constEnd()) {
            names << hole.identifier;
            if (!logs.contains(*found))
                logs << *found;
        }
    if (names.isEmpty())
        return std::nullopt;
    const qsizetype shown = std::min<qsizetype>(names.size(), 3);
    QString list = QStringList(names.mid(0, shown)).join(QStringLiteral(", "));
    if (names.size() > shown)
        list += QStringLiteral(" and %1 more").arg(names.size() - shown);
    // The three texts go in with a single arg call, so a hole name or log title that contains
    // something like "%4" is not taken for a placeholder.
    return QStringLiteral("%1 of these holes (%2) %3 already in %4 of this project: importing here makes a second "
                          "hole of each.")
        .arg(names.size())
        .arg(list, QLatin1String(names.size() == 1 ? "is" : "are"), logs.join(QStringLiteral(", ")));
}

// Counts entries and the holes that have them separately: notes of 2 and 1 on two holes give "3
// records are left out, in 2 holes."
std::optional<QString> leftOutLine(const ImportPlan& plan)
{
    long long notes = 0, warnings = 0, noteHoles = 0, warningHoles = 0;
    for (const HoleOutcome& outcome : plan.outcomes) {
        notes += outcome.notes.size();
        noteHoles += outcome.notes.isEmpty() ? 0 : 1;
        warnings += outcome.warnings.size();
        warningHoles += outcome.warnings.isEmpty() ? 0 : 1;
    }
    QStringList lines;
    if (notes > 0)
        lines << plural(notes, "record is", "records are") + QStringLiteral(" left out, in ")
                + plural(noteHoles, "hole", "holes") + QLatin1Char('.');
    if (warnings > 0)
        lines << plural(warnings, "warning", "warnings") + QStringLiteral(", in ") + plural(warningHoles, "hole", "holes")
                + QLatin1Char('.');
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QLatin1Char(' '));
}

QStringList outcomeLines(const HoleOutcome& outcome)
{
    return outcome.notes + outcome.warnings;
}

QString importCountLine(const ImportDraft& draft)
{
    QString line = plural((long long)draft.holes.size(), "hole", "holes") + QStringLiteral(", ")
        + plural(draft.recordCount(), "record", "records") + QLatin1Char('.');
    if (!draft.messages.isEmpty())
        line += QLatin1Char(' ') + draft.messages.join(QLatin1Char(' '));
    return line;
}

QString holeOutcomeSubtitle(const HoleOutcome& outcome)
{
    // A locked hole shows its reason alone, without any counts.
    if (outcome.lockedReason)
        return *outcome.lockedReason;
    QStringList parts { outcome.isNew ? QStringLiteral("new hole") : QStringLiteral("already here") };
    const std::pair<int, const char*> counters[] = { { outcome.added, " added" },       { outcome.filled, " filled" },
                                                     { outcome.replaced, " replaced" }, { outcome.removed, " removed" },
                                                     { outcome.kept, " kept as here" } };
    for (const auto& [count, word] : counters)
        if (count > 0)
            parts << QString::number(count) + QLatin1String(word);
    if (!outcome.notes.isEmpty())
        parts << QString::number(outcome.notes.size()) + QStringLiteral(" left out");
    if (!outcome.warnings.isEmpty())
        parts << plural(outcome.warnings.size(), "warning", "warnings");
    return parts.join(QStringLiteral(" · "));
}

RowValidator importValidator(const ReferenceStore& reference)
{
    // The function keeps what the store's reference() returned when it was made, not the store
    // itself. The kind's own check and the rules across the table both see the prepared record,
    // while the uuid is read from the record as given.
    return [reference = reference.reference()](const QString& table, const kit::Json& record, const kit::Json& beside,
                                               double holeDepth) {
        const kit::Json prepared = prepareRecord(table, record);
        Problems problems = RecordKind::of(table).validate(prepared, *reference);
        problems.merge(LogRules::context(kit::readString(record, "uuid"), prepared, table, beside, holeDepth));
        return problems;
    };
}

// The validator is built from parts_, since the parameter has already been moved from; parts_ must
// therefore stay declared before validator_.
ImportModel::ImportModel(ImportModelParts parts, ImportDraft draft, std::optional<QString> target)
    : parts_(std::move(parts))
    , draft_(std::move(draft))
    , validator_(importValidator(parts_.reference))
{
    projects_ = parts_.repository.watchProjects([this](const std::vector<ProjectOnDevice>& projects) {
        projectRows_ = projects;
        choices_ = importLogChoices(projects);
        emit changed();
    });
    if (target)
        chooseTarget(*target);
}

ImportModel::~ImportModel() = default;

// The order of the tests decides: a finished or running import wins over the target and plan,
// which are still set at that point. A target with neither plan nor error is still loading.
ImportModel::Stage ImportModel::stage() const
{
    if (done_)
        return Stage::done;
    if (running_)
        return Stage::running;
    if (!target_)
        return Stage::noTarget;
    if (error_)
        return Stage::planFailed;
    return plan_ ? Stage::planned : Stage::loading;
}

QString ImportModel::importLabel() const
{
    if (running_)
        return QStringLiteral("Importing…");
    if (!plan_)
        return QStringLiteral("Import");
    return QStringLiteral("Import %1 changes").arg(plan_->changes.size());
}

// Drops all that was worked out for the former target before the new read starts, so its plan
// cannot be run against the new log. The chosen rule stays.
void ImportModel::chooseTarget(const QString& uuid)
{
    if (!canChooseTarget())
        return;
    target_ = uuid;
    existing_.reset();
    elsewhere_.reset();
    plan_.reset();
    error_.reset();
    ++planVersion_;
    // Makes earlier reads stale: if log A is chosen as generation 1 and log B as 2, A's read
    // resumes, sees 1 against 2 and ends without touching the model.
    const int generation = ++generation_;
    kit::runDetached(load(uuid, generation), "Loading the holes to import into");
    emit changed();
}

// The model may be destroyed or retargeted during each wait, so self and the generation are
// checked after every co_await, before any member is used.
QCoro::Task<> ImportModel::load(QString target, int generation)
{
    QPointer<ImportModel> self(this);
    Repository& repository = parts_.repository;
    // A copy in the coroutine's own frame stays valid for the reading even if the model goes away
    // meanwhile.
    const ImportDraft draft = draft_;
    auto reading = repository.investigation(target);
    const std::optional<Investigation> log = co_await std::move(reading);
    if (!self || generation != generation_)
        co_return;
    // Clearing the target brings the stage back to noTarget.
    if (log && kit::textOr(kit::decodeDocument(log->data), "status") == QLatin1String("final")) {
        target_.reset();
        emit changed();
        co_return;
    }
    auto loading = loadExistingHoles(repository, target, draft);
    QHash<QString, ExistingHole> existing = co_await std::move(loading);
    if (!self || generation != generation_)
        co_return;
    auto everyHole = firstHoles(repository);
    const Repository::HolesByInvestigation holes = co_await std::move(everyHole);
    if (!self || generation != generation_)
        co_return;
    elsewhere_ = holesElsewhereWarning(draft_, target, projectRows_, holes);
    // Must be set before replan, which dereferences it.
    existing_ = std::move(existing);
    replan();
}

void ImportModel::chooseRule(Overwrite rule)
{
    if (!canChooseRule())
        return;
    rule_ = rule;
    replan();
}

// Needs existing_ to be set. The version grows whether planning succeeds or throws, so views also
// drop the list of a lost plan.
void ImportModel::replan()
{
    error_.reset();
    ++planVersion_;
    try {
        plan_ = ImportPlan::make(draft_, *existing_, rule_, validator_);
    } catch (const std::exception& failure) {
        // Without this the plan for the former rule would remain and could still be imported.
        plan_.reset();
        error_ = QStringLiteral("The changes could not be worked out: ") + QString::fromUtf8(failure.what());
    }
    emit changed();
}

QCoro::Task<> ImportModel::run()
{
    if (!canImport() || !target_ || !existing_)
        co_return;
    QPointer<ImportModel> self(this);
    // Set before the first wait, this refuses a second run and any change of target or rule, so
    // the plan stays as it is while it is written.
    running_ = true;
    // Shared with the import run: written() reads its progress from here and cancel() sets its
    // flag here.
    control_ = std::make_shared<ImportRunControl>();
    emit changed();
    auto running = runImport(ImportRunParts { parts_.repository, parts_.claims, parts_.scheduleSync, control_ }, *target_,
                             *plan_, *existing_);
    const ImportRunOutcome outcome = co_await std::move(running);
    if (!self)
        co_return;
    // Both running_ and done_ change before the signal, so views go straight from running to done.
    running_ = false;
    done_ = outcome.message();
    // Holes left alone count as falling short too, even when no failure is reported.
    doneShort_ = outcome.failure.has_value() || !outcome.leftAlone.isEmpty();
    emit changed();
}

// Only raises the flag; the model stays in the running stage until run() gets its outcome. A
// repeated call does nothing and sends no signal.
void ImportModel::cancel()
{
    if (!running_ || !control_ || control_->cancelled)
        return;
    control_->cancelled = true;
    emit changed();
}

} // namespace drelk
