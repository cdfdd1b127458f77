/*
 * Shows a line per group of the model with a choice of unit, and writes the choices when Apply is
 * pressed. A widget's signal changes `model_`, then `refresh` lays the model over the widgets
 * again, so the model holds the truth and the widgets mirror it. `apply` takes a plan from the
 * model, awaits the writes and closes the dialog with the result, or leaves it open on failure.
 * `showAssignUnitsDialog` runs the whole course: read the rows, build the model, show the view,
 * then offer an undo that outlives the dialog.
 */
#include "app/desktop/site3d/assign_units_dialog.h"

#include "app/data/site3d/unit_assignment_rows.h"
#include "app/data/site3d/unit_assignment_writer.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/message_bar_host.h"
#include "app/desktop/undo_snack.h"
#include "app/log/reference_store.h"
#include "app/services.h"
#include "core/src/office/office_theme.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace drelk {

// Builds the widgets once, with a `Row` per group in model order; later changes go through
// `refresh`, which adds and removes no rows. `write` is kept and not used up, so Apply can run
// again after a failed attempt.
AssignUnitsView::AssignUnitsView(kit::OfficeDialog& dialog, UnitAssignment model,
                                 std::function<QCoro::Task<>(UnitAssignmentWrites)> write, QWidget* parent)
    : QWidget(parent)
    , dialog_(dialog)
    , model_(std::move(model))
    , write_(std::move(write))
{
    setObjectName(QStringLiteral("assignUnits"));
    setFixedSize(760, 520);
    const QString muted = kit::cssColour(kit::themeMuted(this));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QLabel(title);
    heading->setFont(kit::themeFont(this, 17, 600));
    column->addWidget(heading);
    auto* intro = new QLabel(UnitAssignment::intro);
    intro->setWordWrap(true);
    intro->setFont(kit::themeFont(this, 12));
    intro->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    column->addWidget(intro);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* lines = new QVBoxLayout(list);
    lines->setContentsMargins(0, 0, 8, 0);
    lines->setSpacing(12);
    if (model_.groups().empty()) {
        auto* nothing = new QLabel(model_.emptyText());
        nothing->setObjectName(QStringLiteral("assignUnitsEmpty"));
        nothing->setWordWrap(true);
        nothing->setAlignment(Qt::AlignCenter);
        lines->addWidget(nothing);
    }
    for (const UnitGroup& group : model_.groups()) {
        const QString id = group.id();
        auto* line = new QWidget;
        auto* split = new QHBoxLayout(line);
        split->setContentsMargins(0, 0, 0, 0);
        split->setSpacing(10);
        auto* left = new QVBoxLayout;
        auto* label = new QLabel(group.label());
        label->setFont(kit::themeFont(this, 13, 600));
        left->addWidget(label);
        auto* detail = new QLabel(model_.detail(group));
        detail->setWordWrap(true);
        detail->setFont(kit::themeFont(this, 11.5));
        detail->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
        left->addWidget(detail);
        left->addStretch();
        split->addLayout(left, 4);
        auto* right = new QVBoxLayout;
        auto* choice = new QComboBox;
        choice->setObjectName(QStringLiteral("choice:") + id);
        right->addWidget(choice);
        auto* fresh = new QWidget;
        auto* fields = new QHBoxLayout(fresh);
        fields->setContentsMargins(0, 6, 0, 0);
        fields->setSpacing(8);
        auto* code = new QLineEdit;
        code->setPlaceholderText(QStringLiteral("New unit code"));
        code->setFixedWidth(110);
        auto* name = new QLineEdit;
        name->setPlaceholderText(QStringLiteral("Name"));
        fields->addWidget(code);
        fields->addWidget(name, 1);
        right->addWidget(fresh);
        split->addLayout(right, 5);
        lines->addWidget(line);
        // The handlers below carry the group's id and no pointer into `rows_`, which may move its
        // rows as it grows.
        rows_.push_back({id, choice, fresh, code, name});

        // `activated` comes from the user alone and not from `setCurrentIndex`, so the refilling
        // in `refresh` does not lead back here. Null item data is the skip entry and reaches the
        // model as no choice.
        connect(choice, &QComboBox::activated, this, [this, choice, id](int index) {
            const QVariant value = choice->itemData(index);
            model_.choose(id, value.isNull() ? std::nullopt : std::optional(value.toString()));
            error_->clear();
            refresh();
        });
        // `textEdited`, unlike `textChanged`, is silent on `setText`, so `refresh` may write to
        // the field. The text goes to the new unit behind the group's choice; rows that chose the
        // same key read the same unit, so `refresh` copies the typing to them as well.
        connect(code, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            if (const std::optional<QString> key = model_.choice(id))
                if (FreshUnit* unit = model_.freshUnit(*key))
                    unit->code = text;
            refresh();
        });
        connect(name, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            if (const std::optional<QString> key = model_.choice(id))
                if (FreshUnit* unit = model_.freshUnit(*key))
                    unit->name = text;
            refresh();
        });
    }
    lines->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    problem_ = new QLabel;
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAt(this).scheme.error)));
    column->addWidget(problem_);
    error_ = new QLabel;
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAt(this).scheme.error)));
    column->addWidget(error_);
    summary_ = new QLabel;
    summary_->setWordWrap(true);
    summary_->setFont(kit::themeFont(this, 12));
    column->addWidget(summary_);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    actions->addWidget(cancel_);
    apply_ = new QPushButton(QStringLiteral("Apply"));
    apply_->setDefault(true);
    connect(apply_, &QPushButton::clicked, this, [this] { kit::runDetached(apply(), "Assigning units"); });
    actions->addWidget(apply_);
    column->addLayout(actions);
    // The boxes are still empty here; this first pass fills them and sets what is visible and
    // enabled.
    refresh();
}

// Looks the row up by group id and gives null for an id without a row, as do the two getters that
// follow.
QComboBox* AssignUnitsView::choiceBox(const QString& groupId) const
{
    for (const Row& row : rows_)
        if (row.group == groupId)
            return row.choice;
    return nullptr;
}

QLineEdit* AssignUnitsView::codeField(const QString& groupId) const
{
    for (const Row& row : rows_)
        if (row.group == groupId)
            return row.code;
    return nullptr;
}

QLineEdit* AssignUnitsView::nameField(const QString& groupId) const
{
    for (const Row& row : rows_)
        if (row.group == groupId)
            return row.name;
    return nullptr;
}

// Lays the options, the new-unit fields, the problem and the buttons over the model
// again; the widgets stay, so a field being typed in keeps its focus.
void AssignUnitsView::refresh()
{
    const std::vector<UnitOption> options = model_.options();
    for (const Row& row : rows_) {
        row.choice->clear();
        for (const UnitOption& option : options)
            row.choice->addItem(option.label, option.value);
        row.choice->addItem(UnitAssignment::skipLabel, QVariant());
        const std::optional<QString> chosen = model_.choice(row.group);
        // Skip was added last, so no choice selects the last entry: with three options that is
        // index 3 of 4 entries. A chosen key that is not among the options gives -1 from
        // `findData`, which `std::max` turns into the first entry.
        row.choice->setCurrentIndex(chosen ? std::max(0, row.choice->findData(*chosen)) : row.choice->count() - 1);
        // The code and name fields show just for a choice behind which the model has a
        // `FreshUnit`.
        const FreshUnit* unit = chosen ? model_.freshUnit(*chosen) : nullptr;
        row.fresh->setVisible(unit != nullptr);
        if (unit) {
            // `setText` puts the cursor at the end, so a field that already holds the text is left
            // alone; otherwise the cursor would jump away when typing in the middle of a code.
            if (row.code->text() != unit->code)
                row.code->setText(unit->code);
            if (row.name->text() != unit->name)
                row.name->setText(unit->name);
        }
        row.choice->setEnabled(!busy_);
    }
    const std::optional<QString> problem = model_.problem();
    problem_->setText(problem.value_or(QString()));
    problem_->setVisible(problem.has_value());
    error_->setVisible(!error_->text().isEmpty());
    summary_->setText(model_.summary());
    // With nothing to give a unit, the empty text says why; a count of 0 would add nothing.
    summary_->setVisible(!model_.groups().empty());
    cancel_->setEnabled(!busy_);
    apply_->setText(busy_ ? QStringLiteral("Applying\u2026") : QStringLiteral("Apply"));
    apply_->setEnabled(!busy_ && model_.canApply());
}

QCoro::Task<> AssignUnitsView::apply()
{
    // The same test as for the button, made again here, so that a second start before the first
    // write ends does nothing.
    if (busy_ || !model_.canApply())
        co_return;
    busy_ = true;
    // While the writes run the dialog stays: Escape and the barrier wait for them.
    dialog_.setDismissRequest([] {});
    error_->clear();
    refresh();
    // The plan is taken once, before the wait: the writes and the answer at the end are both made
    // from it.
    const AssignmentPlan plan = model_.plan();
    // The view can be destroyed during the wait; `self` is tested after it, before a member is
    // touched.
    QPointer<AssignUnitsView> self(this);
    try {
        auto writing = write_(model_.applyWrites(plan));
        co_await std::move(writing);
    } catch (const std::exception& failure) {
        // Nothing was written: the dialog stays with its choices and says why.
        if (!self)
            co_return;
        busy_ = false;
        dialog_.setDismissRequest({});
        error_->setText(QStringLiteral("Not saved: ") + QString::fromUtf8(failure.what()));
        refresh();
        co_return;
    }
    // `self` is tested first, since `dialog_` is a member of the view. A dialog that finished in
    // the meantime is not closed a second time.
    if (self && !dialog_.isFinished())
        dialog_.closeWith(model_.applied(plan));
}

namespace {

// Free coroutines over values and long-lived services: nothing they use goes with the
// dialog or the undo bar that started them.
QCoro::Task<> writeAndSync(Repository& repository, kit::SyncEngine& sync, kit::Clock& clock, QString projectUuid,
                           UnitAssignmentWrites writes)
{
    auto writing = writeUnitAssignment(repository, clock, std::move(projectUuid), std::move(writes));
    co_await std::move(writing);
    // Reached once the write has ended; a write that throws leaves at the `co_await` and schedules
    // no sync. Apply and undo both pass through here.
    sync.scheduleSync();
}

QCoro::Task<> undoOrSay(Repository& repository, kit::SyncEngine& sync, kit::Clock& clock, QString projectUuid,
                        UnitAssignmentWrites writes, QPointer<QWidget> where)
{
    try {
        auto writing = writeAndSync(repository, sync, clock, std::move(projectUuid), std::move(writes));
        co_await std::move(writing);
    } catch (const std::exception& failure) {
        // The widget may have gone by now, or have no host; the failure then ends here without a
        // message.
        if (where)
            if (MessageBarHost* host = MessageBarHost::of(where))
                host->showBar(MessageBar{.text = QStringLiteral("Not undone: ") + QString::fromUtf8(failure.what())});
    }
}

} // namespace

QCoro::Task<> showAssignUnitsDialog(QWidget* context, AppServices& services, ProjectOnDevice project,
                                    kit::Clock& clock)
{
    QPointer<QWidget> guard(context);
    auto reading = unitAssignmentRows(services.repository(), project);
    std::vector<StratumEntry> rows = co_await std::move(reading);
    // The page may have closed or been hidden while the rows were read, and then no dialog is
    // opened over it.
    if (!guard || !guard->isVisible())
        co_return;
    const std::shared_ptr<const Reference> reference = services.reference().reference();
    // Both lambdas hold the shared pointer, so the reference data lives as long as the model that
    // asks for labels and colours.
    UnitAssignment model(
        std::move(rows), project.geologyUnits(), [reference](const QString& code) { return patternLabel(*reference, code); },
        [reference](const QString& code) { return patternColour(*reference, code); });
    Repository& repository = services.repository();
    kit::SyncEngine& sync = services.sync();
    const QString projectUuid = project.uuid().value_or(QString());
    auto write = [&repository, &sync, &clock, projectUuid](UnitAssignmentWrites writes) {
        return writeAndSync(repository, sync, clock, projectUuid, std::move(writes));
    };
    auto shown = showDesktopDialog<AppliedUnits>(
        context, [model = std::move(model), write](kit::OfficeDialog& dialog) mutable -> QWidget* {
            // Moving the model out leaves nothing for a second call, so this builder can make one
            // view.
            return new AssignUnitsView(dialog, std::move(model), write);
        });
    const std::optional<AppliedUnits> applied = co_await std::move(shown);
    if (!applied || !guard || !guard->isVisible())
        co_return;
    QPointer<QWidget> where = guard;
    // The undo writes are worked out now from what was applied and kept in the lambda; it passes a
    // copy of them on, so the undo needs nothing from the closed dialog.
    showUndoSnack(context, UnitAssignment::undoQuestion(*applied), UnitAssignment::appliedMessage(*applied),
                  [&repository, &sync, &clock, projectUuid, where, undo = UnitAssignment::undoWrites(*applied)] {
                      return undoOrSay(repository, sync, clock, projectUuid, undo, where);
                  });
}

} // namespace drelk
