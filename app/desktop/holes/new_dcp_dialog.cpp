/*
 * Collects a penetrometer test in a form and creates it beside an existing hole.
 * showNewDcpDialog() reads the lock before the form is built; typing then updates the summary
 * through refresh(), and pickDay() fills day_. save() checks the depth and blows and passes the
 * parsed values through saving_ to write(), which reads the lock again before it creates the test.
 * lock_ is set at opening or by write() and is not cleared afterwards.
 */
#include "app/desktop/holes/new_dcp_dialog.h"

#include "app/data/repository.h"
#include "app/desktop/holes/day_picker.h"
#include "app/desktop/holes/dcp_blows.h"
#include "app/desktop/holes/dialog_parts.h"
#include "app/desktop/holes/hole_write_lock.h"
#include "app/log/region_dates.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/ui/detached_task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace drelk {

NewDcpDialog::NewDcpDialog(kit::OfficeDialog& dialog, HoleServices services, LocationOnDevice hole,
                           std::optional<QString> lock)
    : dialog_(dialog)
    , services_(services)
    , hole_(std::move(hole))
    , lock_(std::move(lock))
    , start_(new QLineEdit(QStringLiteral("0")))
    , material_(new QComboBox)
    , blows_(new QPlainTextEdit)
    , summary_(new MessageLine)
    , refusal_(new QCheckBox(QStringLiteral("Stopped on refusal in the last 100 mm")))
    , tested_(new QLabel)
    , set_(new QPushButton)
    , notes_(new QLineEdit)
    , message_(new MessageLine)
    , cancel_(new QPushButton(QStringLiteral("Cancel")))
    , add_(new QPushButton(QStringLiteral("Add DCP")))
    , saving_(*this, dialog, services.sync, message_, [this] { refresh(); })
{
    DialogForm form(this, QStringLiteral("New DCP beside ") + hole_.identifier(), 420);
    QVBoxLayout* inside = form.body();
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    start_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    top->addWidget(labelled(QStringLiteral("Starts at (m)"), start_, QStringLiteral("Depth drilled to first")), 1);
    // The label is what the user sees, while the key is stored as item data and read back by
    // write(). The combo box selects the first item added, so the first material is the default.
    for (const auto& [key, label] : dcpMaterials())
        material_->addItem(label, key);
    top->addWidget(labelled(QStringLiteral("Material"), material_), 1, Qt::AlignTop);
    inside->addLayout(top);
    blows_->setPlaceholderText(QStringLiteral("3 4 6 8 12"));
    // Tab moves on to the next field instead of putting a tab character among the blows.
    blows_->setTabChangesFocus(true);
    growWithText(blows_, 2, 6);
    inside->addWidget(labelled(QStringLiteral("Blows per 100 mm"), blows_));
    inside->addWidget(summary_);
    inside->addWidget(refusal_);
    auto* dayRow = new QHBoxLayout;
    dayRow->addWidget(tested_, 1);
    set_->setFlat(true);
    set_->setAutoDefault(false);
    dayRow->addWidget(set_);
    inside->addLayout(dayRow);
    inside->addWidget(labelled(QStringLiteral("Notes"), notes_));
    inside->addWidget(helperText(QStringLiteral("Sent on the next sync. The server works out its CBRs and DCP report; it then "
                                                "prints in the log sheet’s penetration resistance column.")));
    inside->addWidget(message_);
    form.addActions(cancel_, add_);
    // Giving focus to the dialog widget puts the cursor in the start depth.
    setFocusProxy(start_);

    connect(start_, &QLineEdit::textChanged, this, &NewDcpDialog::refresh);
    connect(blows_, &QPlainTextEdit::textChanged, this, &NewDcpDialog::refresh);
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(add_, &QPushButton::clicked, this, [this] { kit::runDetached(save(), "new DCP"); });
    connect(set_, &QPushButton::clicked, this, [this] { kit::runDetached(pickDay(), "DCP day"); });
    // refresh() does not touch the message line in this dialog, so a lock has to be shown here and
    // again in write() when one turns up later.
    if (lock_)
        message_->show(lock_, true);
    refresh();
}

// The summary is worked out from the raw text on each keystroke, before any checking, so
// dcpSummary() is handed half-typed input too. Only the add button depends on the lock; the day
// can still be changed and the dialog cancelled.
void NewDcpDialog::refresh()
{
    summary_->show(dcpSummary(start_->text(), blows_->toPlainText()), false);
    tested_->setText(day_ ? QStringLiteral("Tested: ") + RegionDates::formatDay(day_->startOfDay())
                          : QStringLiteral("Tested: not set"));
    set_->setText(day_ ? QStringLiteral("Change…") : QStringLiteral("Set…"));
    set_->setEnabled(!saving_.running());
    cancel_->setEnabled(!saving_.running());
    add_->setEnabled(!saving_.running() && !lock_);
}

// Offers days from 1990 up to today, starting at the day already set or else today. Closing the
// picker without a choice leaves day_ as it was.
QCoro::Task<> NewDcpDialog::pickDay()
{
    QPointer<NewDcpDialog> self(this);
    const QDate today = QDate::currentDate();
    auto picking = showDayPicker(this, QStringLiteral("Tested"), day_.value_or(today), QDate(1990, 1, 1), today);
    const std::optional<QDate> day = co_await std::move(picking);
    // The form may have gone while the picker was open, so self is tested before day_ is touched.
    if (!self || !day)
        co_return;
    day_ = day;
    refresh();
}

// Stops at the first problem, the depth before the blows, and leaves its reason in the message
// line with the form still open. A depth of 0 is accepted; -0.5 or text that is not a number is
// refused.
QCoro::Task<> NewDcpDialog::save()
{
    if (saving_.running() || lock_)
        co_return;
    const std::optional<double> start = kit::parseDecimal(start_->text().trimmed());
    if (!start || *start < 0) {
        message_->show(QStringLiteral("The start depth is in metres: 0 for a test from the surface."), true);
        co_return;
    }
    const DcpBlows blows = readDcpBlows(blows_->toPlainText());
    if (blows.message) {
        message_->show(blows.message, true);
        co_return;
    }
    // The blows are dereferenced only here, after the message check has ruled out a refused
    // reading. Values are captured by copy, so later typing cannot change what was checked.
    auto saving = saving_.run([this, start = *start, blows = *blows.blows] { return write(start, blows); });
    co_await std::move(saving);
}

QCoro::Task<std::optional<std::any>> NewDcpDialog::write(double start, std::vector<int> blows)
{
    QPointer<NewDcpDialog> self(this);
    auto checking = storedWriteLock(services_.repository, hole_.location.uuid);
    const std::optional<QString> lock = co_await std::move(checking);
    if (!self)
        co_return std::nullopt;
    // The hole may have been locked or removed since the dialog opened. Keeping the new reason in
    // lock_ also makes save() return early from now on.
    if (lock) {
        lock_ = lock;
        message_->show(lock_, true);
        co_return std::nullopt;
    }
    // Depth and blows come checked from save(), but notes, refusal and material are read from the
    // widgets at this point. That is why the self check has to come before it.
    DcpInput input{.blows = std::move(blows),
                   .notes = notes_->text(),
                   .refusal = refusal_->isChecked(),
                   .soilType = material_->currentData().toString(),
                   .preDrillDepth = start};
    // A day that was not set leaves testedAt at its default. Otherwise it becomes the first moment
    // of that day in this computer's time zone.
    if (day_)
        input.testedAt = day_->startOfDay(Qt::LocalTime);
    auto writing = services_.repository.createDcp(hole_, input);
    co_return std::any(co_await std::move(writing));
}

QCoro::Task<std::optional<QString>> showNewDcpDialog(QWidget* context, LocationOnDevice hole, HoleServices services)
{
    QPointer<QWidget> alive(context);
    auto checking = storedWriteLock(services.repository, hole.location.uuid);
    const std::optional<QString> lock = co_await std::move(checking);
    if (!alive)
        co_return std::nullopt;
    // The lambda captures copies, so the dialog does not rely on this function's locals.
    auto shown = kit::showOfficeDialog<QString>(context, [=](kit::OfficeDialog& dialog) {
        return new NewDcpDialog(dialog, services, hole, lock);
    });
    co_return co_await std::move(shown);
}

} // namespace drelk
