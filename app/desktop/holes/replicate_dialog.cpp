/*
 * Runs the dialog that makes several holes from one. Each edit works out a fresh plan from the
 * inputs, and that plan decides the parse line, the button's text and, with the saving state,
 * whether it can be pressed. The dialog opens on a suggestion made without the log's holes;
 * readLog then fills the identifiers in use and refreshes. The button plans once more and hands
 * the rows to DialogSave, which is given write to run and refresh to call.
 */
#include "app/desktop/holes/replicate_dialog.h"

#include "app/data/repository.h"
#include "app/desktop/holes/dialog_parts.h"
#include "app/import/first_value.h"
#include "app/log/replication/replicate.h"
#include "core/src/office/office_dialog.h"
#include "core/src/ui/detached_task.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace drelk {

// The fields are initialised in the order the header declares them, and some need earlier ones:
// firstSuggestion_ reads source_, input_ reads firstSuggestion_, and saving_ is handed line_.
// Moving a field in the header can break this.
ReplicateHoleDialog::ReplicateHoleDialog(kit::OfficeDialog& dialog, HoleServices services, LocationOnDevice source)
    : dialog_(dialog)
    , services_(services)
    , source_(std::move(source))
    , firstSuggestion_(Replicate::suggestion(source_.identifier(), {}))
    , input_(new QPlainTextEdit(firstSuggestion_))
    , sameDepth_(new QCheckBox(sameDepthLabel(source_.finalDepth())))
    , samePosition_(new QCheckBox(QStringLiteral("Same coordinates and RL (to move later)")))
    , line_(new MessageLine)
    , cancel_(new QPushButton(QStringLiteral("Cancel")))
    , make_(new QPushButton)
    , saving_(*this, dialog, services.sync, line_, [this] { refresh(); })
{
    DialogForm form(this, QStringLiteral("Replicate ") + source_.identifier(), 460);
    QVBoxLayout* inside = form.body();
    inside->addWidget(helperText(QStringLiteral("New holes get its contractor, method, rig, hole size and sheet settings. "
                                                "Not its records, position, dates, water or termination notes.")));
    input_->setTabChangesFocus(true);
    growWithText(input_, 1, 4);
    inside->addWidget(labelled(QStringLiteral("New holes"), input_, QStringLiteral("Commas or new lines; a range as BH02-BH10")));
    sameDepth_->setChecked(true);
    inside->addWidget(sameDepth_);
    inside->addWidget(samePosition_);
    inside->addWidget(line_);
    form.addActions(cancel_, make_);
    setFocusProxy(input_);

    connect(input_, &QPlainTextEdit::textChanged, this, &ReplicateHoleDialog::refresh);
    connect(sameDepth_, &QCheckBox::toggled, this, &ReplicateHoleDialog::refresh);
    connect(samePosition_, &QCheckBox::toggled, this, &ReplicateHoleDialog::refresh);
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(make_, &QPushButton::clicked, this, [this] { kit::runDetached(make(), "replicate holes"); });
    refresh();
    kit::runDetached(readLog(), "replicate: the log's holes");
}

ReplicatePlan ReplicateHoleDialog::plan() const
{
    return replicatePlan(input_->toPlainText(), existing_, source_.data(), sameDepth_->isChecked(), samePosition_->isChecked());
}

void ReplicateHoleDialog::refresh()
{
    const ReplicatePlan shown = plan();
    line_->show(replicateLine(shown), shown.error.has_value());
    make_->setText(replicateButton(shown));
    // A plan can be free of errors and still have no identifiers, so both are tested.
    make_->setEnabled(!saving_.running() && !shown.error && !shown.identifiers.isEmpty());
    cancel_->setEnabled(!saving_.running());
    for (QWidget* input : std::initializer_list<QWidget*>{input_, sameDepth_, samePosition_})
        input->setEnabled(!saving_.running());
}

QCoro::Task<> ReplicateHoleDialog::readLog()
{
    // The dialog may be closed during the read. The pointer is tested before dialog_, because
    // dialog_ is itself a member and cannot be read once this object is gone.
    QPointer<ReplicateHoleDialog> self(this);
    auto reading = firstLocations(services_.repository, source_.location.investigationUuid);
    const std::vector<LocationOnDevice> holes = co_await std::move(reading);
    if (!self || dialog_.isFinished())
        co_return;
    QStringList identifiers;
    for (const LocationOnDevice& hole : holes) {
        identifiers << hole.identifier();
        // Stored in the form replicatePlan looks up: trimmed and lower-cased.
        existing_.insert(hole.identifier().trimmed().toLower());
    }
    knowsLog_ = true;
    // Replaced only while the text is still the first suggestion, so that anything typed during
    // the read is kept.
    if (input_->toPlainText() == firstSuggestion_)
        input_->setPlainText(Replicate::suggestion(source_.identifier(), identifiers));
    // Needed even when the text stays, since the identifiers in use have changed and may now
    // refuse it.
    refresh();
}

QCoro::Task<> ReplicateHoleDialog::make()
{
    // Planned from the inputs as they stand now; the conditions that disable the button also stop
    // the run here.
    const ReplicatePlan made = plan();
    if (saving_.running() || made.error || made.holes.empty())
        co_return;
    auto saving = saving_.run([this, holes = made.holes] { return write(holes); });
    co_await std::move(saving);
}

// Takes the rows by value, so they live in the coroutine's own frame while the write is suspended.
// The count is made an int because showReplicateHoleDialog opens the dialog for an int result.
QCoro::Task<std::optional<std::any>> ReplicateHoleDialog::write(std::vector<kit::Json> holes)
{
    auto writing = services_.repository.createLocations(source_.location.investigationUuid, holes);
    co_await std::move(writing);
    co_return std::any(int(holes.size()));
}

QCoro::Task<std::optional<int>> showReplicateHoleDialog(QWidget* context, LocationOnDevice source, HoleServices services)
{
    auto shown = kit::showOfficeDialog<int>(context, [source, services](kit::OfficeDialog& dialog) {
        return new ReplicateHoleDialog(dialog, services, source);
    });
    co_return co_await std::move(shown);
}

} // namespace drelk
