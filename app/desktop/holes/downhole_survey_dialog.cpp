/*
 * Lets the user edit a hole's plunge, azimuth and survey stations and stores them. The hole is
 * read once before the dialog opens and again when the save runs, because the stored row may
 * change in between. Each edit passes through refresh(), which recomputes the summary and decides
 * whether Save is enabled. Saving goes from save() through DialogSave to write(), whose result
 * closes the dialog or leaves it open with a reason.
 */
#include "app/desktop/holes/downhole_survey_dialog.h"

#include "app/data/repository.h"
#include "app/desktop/holes/dialog_parts.h"
#include "app/desktop/holes/hole_write_lock.h"
#include "app/import/first_value.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/ui/detached_task.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace drelk {

namespace {

// A one-line input with the degree sign after it.
QWidget* degrees(QLineEdit* input)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(input, 1);
    row->addWidget(new QLabel(QStringLiteral("°")));
    return box;
}

} // namespace

// saving_ receives the message_ pointer and so must be initialised after it, which the order of
// the members in the class ensures. Its callback is the same refresh() that typing triggers.
DownholeSurveyDialog::DownholeSurveyDialog(kit::OfficeDialog& dialog, HoleServices services, LocationOnDevice hole,
                                           std::optional<QString> lock)
    : dialog_(dialog)
    , services_(services)
    , hole_(std::move(hole))
    , lock_(std::move(lock))
    , plunge_(new QLineEdit)
    , azimuth_(new QLineEdit)
    , stations_(new QPlainTextEdit)
    , summary_(new MessageLine)
    , message_(new MessageLine)
    , cancel_(new QPushButton(QStringLiteral("Cancel")))
    , save_(new QPushButton)
    , saving_(*this, dialog, services.sync, message_, [this] { refresh(); })
{
    // The fields are filled before any signal is connected, so refresh() first runs at the end of
    // the constructor, when all the widgets exist.
    const SurveyEntry stored = SurveyEntry::of(kit::mapAt(hole_.data(), "borehole_data"));
    plunge_->setText(stored.plunge);
    azimuth_->setText(stored.azimuth);
    stations_->setPlainText(stored.stations);

    DialogForm form(this, QStringLiteral("Downhole survey · ") + hole_.identifier(), 460);
    QVBoxLayout* inside = form.body();
    inside->addWidget(helperText(QStringLiteral("The plunge is below horizontal (-90 or 90 is vertical); the azimuth is from "
                                                "grid north. Depths stay along the hole as logged; sections, the fence and "
                                                "the holes table place it from these.")));
    auto* angles = new QHBoxLayout;
    angles->setSpacing(12);
    angles->addWidget(labelled(QStringLiteral("Plunge"), degrees(plunge_)), 1);
    angles->addWidget(labelled(QStringLiteral("Azimuth"), degrees(azimuth_)), 1);
    inside->addLayout(angles);
    QFont mono(QStringLiteral("Menlo"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFamilies({QStringLiteral("Menlo"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    stations_->setFont(mono);
    stations_->setPlaceholderText(QStringLiteral("0, -60, 90\n30, -58, 95"));
    stations_->setTabChangesFocus(false);
    // The font is set before this call, since the height is computed from the input's line
    // spacing.
    growWithText(stations_, 4, 10);
    inside->addWidget(labelled(QStringLiteral("Survey stations (optional)"), stations_,
                               QStringLiteral("A line each: depth along the hole, plunge, azimuth")));
    inside->addWidget(summary_);
    inside->addWidget(message_);
    form.addActions(cancel_, save_);
    setFocusProxy(plunge_);

    connect(plunge_, &QLineEdit::textChanged, this, &DownholeSurveyDialog::refresh);
    connect(azimuth_, &QLineEdit::textChanged, this, &DownholeSurveyDialog::refresh);
    connect(stations_, &QPlainTextEdit::textChanged, this, &DownholeSurveyDialog::refresh);
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(save_, &QPushButton::clicked, this, [this] { kit::runDetached(save(), "downhole survey"); });
    // refresh() never touches this line, so the reason for the lock stays visible while the user
    // types.
    if (lock_)
        message_->show(lock_, true);
    refresh();
}

SurveyEntry DownholeSurveyDialog::entry() const
{
    return {.plunge = plunge_->text(), .azimuth = azimuth_->text(), .stations = stations_->toPlainText()};
}

// The single place that sets the state of the buttons. Save needs no write running, no problem in
// the entry and no lock. Cancel is disabled only while a write runs. A problem also turns the
// summary to the error colour.
void DownholeSurveyDialog::refresh()
{
    const SurveyEntry typed = entry();
    const bool problem = surveyProblem(typed, hole_.finalDepth()).has_value();
    summary_->show(surveySummary(hole_.data(), typed), problem);
    save_->setText(saving_.running() ? QStringLiteral("Saving…") : QStringLiteral("Save"));
    save_->setEnabled(!saving_.running() && !problem && !lock_);
    cancel_->setEnabled(!saving_.running());
}

QCoro::Task<> DownholeSurveyDialog::save()
{
    // The entry is copied here, before the first wait, so the values checked are the ones written.
    // The conditions repeat those of the Save button, so a call that arrives in another way stops
    // too.
    const SurveyEntry typed = entry();
    if (saving_.running() || lock_ || surveyProblem(typed, hole_.finalDepth()))
        co_return;
    auto saving = saving_.run([this, typed] { return write(typed); });
    co_await std::move(saving);
}

// Gives none when the dialog has gone or the hole is locked or no longer stored. DialogSave then
// ends the saving state without closing. An exception from the repository is left to DialogSave,
// which shows it on the message line.
QCoro::Task<std::optional<std::any>> DownholeSurveyDialog::write(SurveyEntry typed)
{
    QPointer<DownholeSurveyDialog> self(this);
    auto reading = firstLocation(services_.repository, hole_.location.uuid);
    const std::optional<LocationOnDevice> now = co_await std::move(reading);
    if (!self)
        co_return std::nullopt;
    // Replaces the lock found at opening. If the hole became locked meanwhile, Save stays disabled
    // from here on, because refresh() also looks at lock_.
    lock_ = now ? holeWriteLock(*now) : std::optional(QStringLiteral("This hole is no longer on this computer."));
    if (lock_) {
        message_->show(lock_, true);
        co_return std::nullopt;
    }
    // Built from the row just read and not from hole_, which may be out of date by now.
    const kit::Json data = nextBoreholeData(kit::mapAt(now->data(), "borehole_data"), typed);
    auto writing = services_.repository.updateLocation(hole_.location.uuid, {{"borehole_data", data}});
    co_await std::move(writing);
    // Nothing of the dialog is read after the last wait, so no further check of self is needed.
    // The value is a bool to match the result type the dialog is shown with.
    co_return std::any(true);
}

// Also completes with none, showing nothing, when the hole is no longer stored or the context
// widget was destroyed during the read.
QCoro::Task<std::optional<bool>> showDownholeSurveyDialog(QWidget* context, LocationOnDevice hole, HoleServices services)
{
    QPointer<QWidget> alive(context);
    auto reading = firstLocation(services.repository, hole.location.uuid);
    const std::optional<LocationOnDevice> stored = co_await std::move(reading);
    if (!alive || !stored)
        co_return std::nullopt;
    const LocationOnDevice current = *stored;
    auto shown = kit::showOfficeDialog<bool>(context, [=](kit::OfficeDialog& dialog) {
        return new DownholeSurveyDialog(dialog, services, current, holeWriteLock(current));
    });
    co_return co_await std::move(shown);
}

} // namespace drelk
