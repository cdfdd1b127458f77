/*
 * Creates a hole in an investigation from an identifier, an optional depth and an optional start
 * day. showNewHoleDialog() first gathers the identifiers already in use, which serve both to
 * propose the next one and to check what the user types. save() has checkNewHole() either refuse
 * the input or build the record, and write() stores that record through saving_. Unlike a dialog
 * that writes to an existing hole, it has no lock to read.
 */
#include "app/desktop/holes/new_hole_dialog.h"

#include "app/data/repository.h"
#include "app/desktop/holes/day_picker.h"
#include "app/desktop/holes/dialog_parts.h"
#include "app/desktop/holes/new_hole_form.h"
#include "app/log/next_hole_identifier.h"
#include "app/import/first_value.h"
#include "app/log/region_dates.h"
#include "core/src/office/office_dialog.h"
#include "core/src/ui/detached_task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace drelk {

// The proposed identifier and the button text read existing_ and type_, the members, because the
// parameters have already been moved from. Those two must therefore be declared before the widgets
// that use them.
NewHoleDialog::NewHoleDialog(kit::OfficeDialog& dialog, HoleServices services, QString investigationUuid,
                             QString locationType, QStringList existing)
    : dialog_(dialog)
    , services_(services)
    , investigation_(std::move(investigationUuid))
    , type_(std::move(locationType))
    , existing_(std::move(existing))
    , identifier_(new QLineEdit(nextHoleIdentifier(existing_, type_)))
    , depth_(new QLineEdit)
    , started_(new QLabel)
    , set_(new QPushButton)
    , clear_(new QPushButton(QStringLiteral("Clear")))
    , error_(new MessageLine)
    , cancel_(new QPushButton(QStringLiteral("Cancel")))
    , add_(new QPushButton(QStringLiteral("Add ") + holeNoun(type_)))
    , saving_(*this, dialog, services.sync, error_, [this] { refresh(); })
{
    DialogForm form(this, QStringLiteral("New ") + holeNoun(type_), 360);
    QVBoxLayout* inside = form.body();
    identifier_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    inside->addWidget(labelled(QStringLiteral("Identifier"), identifier_));
    depth_->setPlaceholderText(QStringLiteral("Blank if not yet drilled"));
    depth_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    inside->addWidget(labelled(QStringLiteral("Final depth (m)"), depth_));
    auto* dayRow = new QHBoxLayout;
    dayRow->setSpacing(8);
    dayRow->addWidget(started_, 1);
    // Flat buttons with autoDefault off, so that in a QDialog Enter is not taken by the day
    // buttons while the user is filling in the form.
    for (QPushButton* button : {set_, clear_}) {
        button->setFlat(true);
        button->setAutoDefault(false);
        dayRow->addWidget(button);
    }
    inside->addLayout(dayRow);
    inside->addWidget(helperText(QStringLiteral("The rest of the header is filled in on the hole's details.")));
    inside->addWidget(error_);
    form.addActions(cancel_, add_);

    // The proposed identifier starts out selected, so typing replaces it at once and Enter accepts
    // it unchanged.
    identifier_->selectAll();
    setFocusProxy(identifier_);
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(add_, &QPushButton::clicked, this, [this] { kit::runDetached(save(), "new hole"); });
    // Enter in either field saves just as the add button does. Several of these can fire close
    // together; the running check at the top of save() lets only one save go on.
    connect(identifier_, &QLineEdit::returnPressed, this, [this] { kit::runDetached(save(), "new hole"); });
    connect(depth_, &QLineEdit::returnPressed, this, [this] { kit::runDetached(save(), "new hole"); });
    connect(set_, &QPushButton::clicked, this, [this] { kit::runDetached(pickDay(), "new hole day"); });
    // Clearing goes straight back to no start day, which the picker cannot do: closing it without
    // a choice keeps the old day.
    connect(clear_, &QPushButton::clicked, this, [this] {
        day_.reset();
        refresh();
    });
    refresh();
}

// Redraws the day row from day_ and disables all four buttons while a save runs. The clear button
// is hidden when there is no day to clear. The error line is left alone, so a refusal stays
// readable while the user changes the day.
void NewHoleDialog::refresh()
{
    started_->setText(day_ ? QStringLiteral("Started: ") + RegionDates::formatDay(day_->startOfDay())
                           : QStringLiteral("Started: not set"));
    set_->setText(day_ ? QStringLiteral("Change…") : QStringLiteral("Set…"));
    clear_->setVisible(day_.has_value());
    for (QPushButton* button : {cancel_, add_, set_, clear_})
        button->setEnabled(!saving_.running());
}

QCoro::Task<> NewHoleDialog::pickDay()
{
    QPointer<NewHoleDialog> self(this);
    const QDate today = QDate::currentDate();
    // The range runs from 1900 to 3650 days after today, about ten years, so a planned hole can be
    // given a start day still to come.
    auto picking = showDayPicker(this, QStringLiteral("Started"), day_.value_or(today), QDate(1900, 1, 1), today.addDays(3650));
    const std::optional<QDate> day = co_await std::move(picking);
    // Both a closed form and a cancelled picker end here. The form is tested first, since day_
    // belongs to it.
    if (!self || !day)
        co_return;
    day_ = day;
    refresh();
}

QCoro::Task<> NewHoleDialog::save()
{
    if (saving_.running())
        co_return;
    // All the input goes to the check as typed, with the day passed as an optional. existing_
    // holds the identifiers as they were when the dialog was opened.
    const NewHoleCheck check = checkNewHole({.identifier = identifier_->text(), .depth = depth_->text(), .started = day_},
                                            type_, existing_);
    if (check.refusal) {
        error_->show(check.refusal, true);
        co_return;
    }
    // check.hole is used only once no refusal was given. The lambda takes a copy because check is
    // a local of this coroutine.
    auto saving = saving_.run([this, hole = check.hole] { return write(hole); });
    co_await std::move(saving);
}

// The record is taken by value, so it lives in the coroutine until the repository has finished. No
// member is used after the wait, so there is no need to test whether the dialog still exists.
QCoro::Task<std::optional<std::any>> NewHoleDialog::write(kit::Json hole)
{
    auto writing = services_.repository.createLocation(investigation_, hole);
    co_return std::any(co_await std::move(writing));
}

QCoro::Task<std::optional<QString>> showNewHoleDialog(QWidget* context, QString investigationUuid, HoleServices services,
                                                      QString locationType)
{
    QPointer<QWidget> alive(context);
    auto reading = firstLocations(services.repository, investigationUuid);
    const std::vector<LocationOnDevice> holes = co_await std::move(reading);
    // The window that asked may have closed during the read. Without it there is nothing to show
    // the dialog over, and the result is the same as for a cancelled dialog.
    if (!alive)
        co_return std::nullopt;
    QStringList existing;
    for (const LocationOnDevice& hole : holes)
        existing << hole.identifier();
    // Everything is captured by copy, including the identifier list, which the dialog then keeps
    // as its own.
    auto shown = kit::showOfficeDialog<QString>(context, [=](kit::OfficeDialog& dialog) {
        return new NewHoleDialog(dialog, services, investigationUuid, locationType, existing);
    });
    co_return co_await std::move(shown);
}

} // namespace drelk
