/*
 * Fills a form from a copy of an alignment and turns the button pressed into one outcome, which is
 * then written to the repository. The view itself stores nothing: its save and delete paths only
 * close the dialog with a value, and the coroutine at the end waits for that value, does the write
 * and asks for a sync. Each edit of the name or start chainage rechecks both fields, and the
 * buttons that save follow the result. Deleting takes a second question first, during which the
 * view may disappear.
 */
#include "app/desktop/sitemap/alignment_dialog.h"

#include "app/data/repository.h"
#include "app/desktop/ask_question.h"
#include "app/desktop/commands/command_targets.h"
#include "app/desktop/desktop_theme.h"
#include "app/services.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

constexpr int dialogWidth = 460;

// The label has no parent yet; the layout it is added to gives it one.
QLabel* helper(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("officeRole", "helper");
    label->setWordWrap(true);
    return label;
}

} // namespace

QString alignmentNumber(double value)
{
    // The finite test comes first because infinity equals its own truncation and would reach the
    // cast. The 1e15 bound keeps the cast within qint64, where a double still holds whole numbers
    // exactly. So 1200.0 gives "1200", while 1200.25 goes on to the decimal form.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return kit::formatDouble(value);
}

QWidget* unitField(const QString& caption, QWidget* field, const QString& unit, QLabel* note)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* label = new QLabel(caption);
    label->setProperty("officeRole", "fieldLabel");
    column->addWidget(label);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(field, 1);
    if (!unit.isEmpty())
        row->addWidget(new QLabel(unit));
    // Joining the box's layout is what makes the field and the unit label children of the box;
    // until here the row has no widget to give them.
    column->addLayout(row);
    if (note) {
        note->setProperty("officeRole", "helper");
        column->addWidget(note);
    }
    return box;
}

AlignmentDialogView::AlignmentDialogView(kit::OfficeDialog& dialog, SiteAlignment alignment)
    : dialog_(dialog), alignment_(std::move(alignment))
{
    setObjectName(QStringLiteral("alignmentDialog"));
    setFixedWidth(dialogWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel(alignment_.name);
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);
    // Built once from the stored alignment, so typing does not change it. With 12 points, a length
    // of 345.62 and a profile it reads "12 points, 345.6 m long, with design levels."
    summary_ = helper(QString::number(alignment_.points.size()) + QStringLiteral(" points, ")
                      + QString::number(alignment_.length(), 'f', 1) + QStringLiteral(" m long")
                      + (alignment_.profile.empty() ? QString() : QStringLiteral(", with design levels"))
                      + QLatin1Char('.'));
    column->addWidget(summary_);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(12);
    name_ = new QLineEdit(alignment_.name);
    name_->setObjectName(QStringLiteral("alignmentName"));
    start_ = new QLineEdit(alignmentNumber(alignment_.startChainage));
    start_->setObjectName(QStringLiteral("startChainage"));
    fields->addWidget(unitField(QStringLiteral("Name"), name_, {}), 3);
    fields->addWidget(unitField(QStringLiteral("Start chainage"), start_, QStringLiteral("m")), 2);
    column->addLayout(fields);

    // The group keeps the two sides exclusive, which lets `edited` read the sign from the right
    // button alone.
    auto* sides = new QButtonGroup(this);
    auto* sideRow = new QHBoxLayout;
    right_ = new QRadioButton(QStringLiteral("Right of it is +"));
    left_ = new QRadioButton(QStringLiteral("Left of it is +"));
    sides->addButton(right_);
    sides->addButton(left_);
    (alignment_.rightPositive ? right_ : left_)->setChecked(true);
    sideRow->addWidget(right_);
    sideRow->addWidget(left_);
    sideRow->addStretch();
    column->addLayout(sideRow);
    column->addWidget(
        helper(QStringLiteral("Offsets are measured square to the alignment, looking along it as the chainage rises.")));

    auto* buttons = new QHBoxLayout;
    delete_ = new QPushButton(QStringLiteral("Delete"));
    delete_->setFlat(true);
    place_ = new QPushButton(QStringLiteral("Place a hole…"));
    section_ = new QPushButton(QStringLiteral("Section along it…"));
    save_ = new QPushButton(QStringLiteral("Save"));
    save_->setProperty("officeRole", "primary");
    save_->setDefault(true);
    buttons->addWidget(delete_);
    buttons->addStretch();
    buttons->addWidget(place_);
    buttons->addWidget(section_);
    buttons->addWidget(save_);
    column->addSpacing(4);
    column->addLayout(buttons);

    connect(name_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(start_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(std::nullopt); });
    connect(section_, &QPushButton::clicked, this, [this] { save(AlignmentAction::section); });
    connect(place_, &QPushButton::clicked, this, [this] { save(AlignmentAction::placeHole); });
    connect(delete_, &QPushButton::clicked, this, [this] { kit::runDetached(askDelete(), "delete alignment"); });
    // The fields were filled before their signals were connected, so the buttons' first state has
    // to be set here, once all of them exist.
    refresh();
}

bool AlignmentDialogView::valid() const
{
    return !name_->text().trimmed().isEmpty() && kit::parseDecimal(start_->text()).has_value();
}

SiteAlignment AlignmentDialogView::edited() const
{
    // The stored start chainage stands in only when the text does not read as a number; `save`
    // checks `valid` first, so that fallback is not what gets saved.
    return alignment_.copyWith(name_->text().trimmed(), right_->isChecked(),
                               kit::parseDecimal(start_->text()).value_or(alignment_.startChainage));
}

void AlignmentDialogView::refresh()
{
    const bool ok = valid();
    // Delete is left out because it does not use the fields: an alignment can be deleted while its
    // name is blank.
    for (QPushButton* button : {place_, section_, save_})
        button->setEnabled(ok);
}

void AlignmentDialogView::save(std::optional<AlignmentAction> action)
{
    if (valid())
        dialog_.closeWith(AlignmentOutcome{.deleted = false, .alignment = edited(), .action = action});
}

QCoro::Task<> AlignmentDialogView::askDelete()
{
    // The view can be destroyed while the question is open, so it is watched from before the wait.
    QPointer<AlignmentDialogView> self(this);
    auto asking = askQuestion(this, QStringLiteral("Delete ") + alignment_.name + QLatin1Char('?'),
                              QStringLiteral("Holes keep their coordinates; their chainage and offset go blank, and "
                                             "sections drawn along it keep their line."),
                              QStringLiteral("Cancel"), QStringLiteral("Delete"));
    const bool yes = co_await std::move(asking);
    // `self` must be tested first, since `dialog_` is a member of the view. A dialog that finished
    // in the meantime already has its outcome and is not closed again.
    if (!self || !yes || dialog_.isFinished())
        co_return;
    // Carries the alignment as it was opened, without the edits in the fields.
    dialog_.closeWith(AlignmentOutcome{.deleted = true, .alignment = alignment_, .action = std::nullopt});
}

// `alignment` is taken by value so that it lives in the coroutine across the waits; `services` is
// a reference and must outlive them.
QCoro::Task<std::optional<AlignmentAction>> showAlignmentDialog(QWidget* context, SiteAlignment alignment,
                                                                AppServices& services)
{
    QPointer<QWidget> guard(context);
    auto showing = showDesktopDialog<AlignmentOutcome>(
        context, [alignment](kit::OfficeDialog& dialog) { return new AlignmentDialogView(dialog, alignment); });
    const std::optional<AlignmentOutcome> outcome = co_await std::move(showing);
    // Dismissed: nothing is written and no sync is asked for.
    if (!outcome)
        co_return std::nullopt;
    Repository& repository = services.repository();
    try {
        if (outcome->deleted) {
            auto deleting = repository.deleteSection(alignment.uuid);
            co_await std::move(deleting);
        } else {
            auto saving = repository.saveSection(alignment.uuid, outcome->alignment.toDocument(),
                                                 outcome->alignment.name);
            co_await std::move(saving);
        }
    } catch (const std::exception& e) {
        // The context may have gone during the waits, and then the failure is not shown. The
        // message uses the name from before the edit. Returning none drops the chosen action, so
        // the caller does not go on to a section or a hole with an alignment that was not saved.
        if (guard)
            showCommandMessage(guard, (outcome->deleted ? QStringLiteral("Could not delete ") : QStringLiteral("Could not save "))
                                          + alignment.name + QStringLiteral(": ")
                                          + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    // Reached only after the write succeeded.
    services.sync().scheduleSync();
    co_return outcome->deleted ? std::nullopt : outcome->action;
}

} // namespace drelk
