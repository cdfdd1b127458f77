/*
 * Lets the user lay out tests against a hole's samples and sends them as one laboratory request.
 * showSendToLabDialog fetches the laboratory options, reads the samples and tells any problem
 * before it opens the dialog. Inside, the schedule holds the chosen tests as columns and the ticks
 * under them; handlers change it and queue a refresh, which rebuilds the test list and the table
 * from it. send() starts the detached sending(), which builds the request body from the form,
 * posts it, and either closes the dialog with the request's number or shows the failure and allows
 * another try.
 */
#include "app/desktop/lab/send_to_lab_dialog.h"

#include "app/data/lab_results_service.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/import/notice_dialog.h"
#include "app/import/first_value.h"
#include "app/log/region_dates.h"
#include "app/services.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/json_values.h"
#include "core/src/office/office_theme.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <nlohmann/json.hpp>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace drelk {

namespace {

QString colourCss(const QColor& colour) { return QStringLiteral("color: %1;").arg(kit::cssColour(colour)); }

QLabel* fieldLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("officeRole", "fieldLabel");
    return label;
}

// With a width, the text is cut to fit and ends in an ellipsis, while the tooltip keeps it whole.
// A width of 0 means no limit.
QLabel* oneLine(const QString& text, int width = 0)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setToolTip(text);
    if (width > 0) {
        label->setMaximumWidth(width);
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
    }
    return label;
}

// The style names this one object, because a plain QFrame rule would draw a border round the
// labels inside as well.
QFrame* box(QWidget* themed)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("lab-box"));
    frame->setStyleSheet(QStringLiteral("QFrame#lab-box { border: 1px solid %1; border-radius: 6px; }")
                             .arg(kit::cssColour(kit::themeLine(themed))));
    return frame;
}

// Language "en" with country "GB" gives "en_GB". Without a country the language stands alone and
// Qt chooses the territory.
QLocale pickerLocale()
{
    const DateLocale& locale = RegionDates::locale();
    return QLocale(locale.country ? locale.language + QLatin1Char('_') + *locale.country : locale.language);
}

} // namespace

SendToLabDialog::SendToLabDialog(kit::OfficeDialog& dialog, SendToLabParts parts, LocationOnDevice hole,
                                 LabOptions options, kit::Json samples, QStringList preselected)
    : QWidget(&dialog) // in the dialog from the start, so that its colours are the dialog's theme
    , dialog_(dialog)
    , parts_(std::move(parts))
    , hole_(std::move(hole))
    , options_(std::move(options))
    , samples_(std::move(samples))
{
    setObjectName(QStringLiteral("send-to-lab"));
    setFixedSize(1000, 520);
    // `all_` has the samples in table order for the request body, `sendable_` decides which rows
    // can be ticked, and `ticks_` is what a newly chosen test starts with. They are worked out
    // once, as the dialog's copy of the samples does not change while it is open.
    for (const kit::Json* sample : kit::objectsIn(samples_))
        all_ << kit::textOr(*sample, "uuid");
    sendable_ = sendableSamples(samples_);
    ticks_ = defaultTicks(preselected, sendable_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Send ") + hole_.identifier() + QStringLiteral(" samples to the laboratory"));
    heading->setProperty("officeRole", "dialogTitle");
    column->addWidget(heading);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(3);
    laboratory_ = new QComboBox;
    laboratory_->setObjectName(QStringLiteral("lab-laboratory"));
    for (const Laboratory& lab : options_.laboratories)
        laboratory_->addItem(lab.name, lab.id);
    priority_ = new QComboBox;
    priority_->setObjectName(QStringLiteral("lab-priority"));
    for (const auto& [key, label] : options_.priorities)
        priority_->addItem(label, key);
    // findData gives -1 when the preferred priority is not in the list, and the max turns that
    // into the first entry.
    priority_->setCurrentIndex(std::max(0, priority_->findData(options_.firstPriority())));
    auto* dueRow = new QHBoxLayout;
    dueRow->setSpacing(2);
    dueButton_ = new QPushButton(QStringLiteral("Not set"));
    dueButton_->setObjectName(QStringLiteral("lab-due"));
    clearDue_ = new QPushButton(QStringLiteral("×"));
    clearDue_->setFlat(true);
    clearDue_->setToolTip(QStringLiteral("No due date"));
    clearDue_->setFixedWidth(28);
    dueRow->addWidget(dueButton_, 1);
    dueRow->addWidget(clearDue_);
    reference_ = new QLineEdit;
    reference_->setObjectName(QStringLiteral("lab-reference"));
    const std::pair<QString, int> stretches[] = { { QStringLiteral("Laboratory"), 3 },
                                                  { QStringLiteral("Priority"), 2 },
                                                  { QStringLiteral("Results due"), 2 },
                                                  { QStringLiteral("Your reference"), 3 } };
    // Each label goes in row 0 above its field in row 1. The stretches 3, 2, 2 and 3 add up to 10,
    // so the laboratory and the reference each take three tenths of the spare width.
    for (int i = 0; i < 4; ++i) {
        fields->addWidget(fieldLabel(stretches[i].first), 0, i);
        fields->setColumnStretch(i, stretches[i].second);
    }
    fields->addWidget(laboratory_, 1, 0);
    fields->addWidget(priority_, 1, 1);
    fields->addLayout(dueRow, 1, 2);
    fields->addWidget(reference_, 1, 3);
    column->addLayout(fields);
    // A signal handler cannot await, so the picker runs detached and sets the date itself when it
    // is done.
    QObject::connect(dueButton_, &QPushButton::clicked, this, [this] { kit::runDetached(pickDue(), "Due date"); });
    QObject::connect(clearDue_, &QPushButton::clicked, this, [this] { setDue(std::nullopt); });

    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(10);
    QFrame* left = box(this);
    left->setFixedWidth(260);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(8, 8, 8, 8);
    leftColumn->setSpacing(6);
    find_ = new QLineEdit;
    find_->setObjectName(QStringLiteral("lab-find"));
    find_->setPlaceholderText(QStringLiteral("Find a test"));
    leftColumn->addWidget(find_);
    auto* methodScroll = new QScrollArea;
    methodScroll->setFrameShape(QFrame::NoFrame);
    methodScroll->setWidgetResizable(true);
    methodScroll->viewport()->setAutoFillBackground(false);
    auto* methodHolder = new QWidget;
    methods_ = new QVBoxLayout(methodHolder);
    methods_->setContentsMargins(0, 0, 0, 0);
    methodScroll->setWidget(methodHolder);
    leftColumn->addWidget(methodScroll, 1);
    boxes->addWidget(left);
    // The search field is outside the list that is rebuilt, so it keeps its text and focus while
    // the user types.
    QObject::connect(find_, &QLineEdit::textChanged, this, [this] { scheduleRefresh(); });

    QFrame* right = box(this);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(1, 1, 1, 1);
    // This scroll area stays for the dialog's lifetime; refresh() only swaps the table inside it.
    right_ = new QScrollArea;
    right_->setFrameShape(QFrame::NoFrame);
    right_->setWidgetResizable(true);
    right_->viewport()->setAutoFillBackground(false);
    rightColumn->addWidget(right_);
    boxes->addWidget(right, 1);
    column->addLayout(boxes, 1);

    column->addWidget(fieldLabel(QStringLiteral("Instructions for the laboratory")));
    instructions_ = new QPlainTextEdit;
    instructions_->setObjectName(QStringLiteral("lab-instructions"));
    // Three lines of text plus 14 pixels: a line spacing of 16 gives a height of 62.
    instructions_->setFixedHeight(instructions_->fontMetrics().lineSpacing() * 3 + 14);
    column->addWidget(instructions_);
    note_ = new QLabel;
    note_->setObjectName(QStringLiteral("lab-note"));
    note_->setWordWrap(true);
    note_->setFont(kit::themeFont(this, 11.5));
    column->addWidget(note_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setFlat(true);
    send_ = new QPushButton(QStringLiteral("Send"));
    send_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(send_);
    column->addLayout(buttons);
    QObject::connect(cancel_, &QPushButton::clicked, &dialog_, [this] { dialog_.dismiss(); });
    QObject::connect(send_, &QPushButton::clicked, this, [this] { send(); });
    // A request under way is let finish before the dialog goes.
    dialog_.setDismissRequest([this] {
        // Closing is ignored while the request runs, to match the disabled "Cancel". A failed
        // request clears `sending_`, and closing works again.
        if (!sending_)
            dialog_.dismiss();
    });
    // Comes last because it uses the fields, layouts and buttons made above.
    refresh();
}

// An empty value takes the date away again, which is how the "×" button uses it.
void SendToLabDialog::setDue(std::optional<QDate> due)
{
    due_ = due;
    scheduleRefresh();
}

// Opens a second dialog over this one. This one may be destroyed while the picker is open, so it
// is reached only through the guarded pointer afterwards.
QCoro::Task<> SendToLabDialog::pickDue()
{
    QPointer<SendToLabDialog> self(this);
    const QDate today = QDate::currentDate();
    // Starts at the date already set, or a week ahead: opened on the 3rd with none set, it shows
    // the 10th.
    const QDate start = due_.value_or(today.addDays(7));
    auto picking = showDesktopDialog<QDate>(this, [today, start](kit::OfficeDialog& dialog) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* heading = new QLabel(QStringLiteral("Results due"));
        heading->setProperty("officeRole", "dialogTitle");
        column->addWidget(heading);
        auto* calendar = new QCalendarWidget;
        calendar->setObjectName(QStringLiteral("lab-calendar"));
        calendar->setLocale(pickerLocale());
        // Past days cannot be picked, and the range ends 730 days from today. Qt moves a selected
        // date outside the range to its nearest end, so the range is set first.
        calendar->setDateRange(today, today.addDays(730));
        calendar->setSelectedDate(start);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        column->addWidget(calendar);
        // `clicked` covers the mouse and `activated` the Enter key, so either way one choice
        // closes the picker.
        QObject::connect(calendar, &QCalendarWidget::clicked, &dialog, [&dialog](QDate date) { dialog.closeWith(date); });
        QObject::connect(calendar, &QCalendarWidget::activated, &dialog, [&dialog](QDate date) { dialog.closeWith(date); });
        return content;
    });
    const std::optional<QDate> picked = co_await std::move(picking);
    // Closing the picker without a choice leaves the present date as it was.
    if (self && picked)
        self->setDue(*picked);
}

// The checkboxes that call this are deleted by the rebuild, so it must not run inside their
// signals. The timer puts it off to the event loop, and `pending_` merges calls: a header click
// and a keystroke handled before the timer fires cause one rebuild. Because the timer is bound to
// this widget, it does not fire once the widget is destroyed.
void SendToLabDialog::scheduleRefresh()
{
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Reset first, so that a change made during the rebuild queues a new one.
        pending_ = false;
        refresh();
    });
}

// Rebuilds the list of tests that match the search text. The filter affects only what is listed: a
// chosen test that no longer matches stays in the schedule and keeps its column in the table.
void SendToLabDialog::fillMethods()
{
    if (methodList_) {
        methodList_->hide();
        methodList_->deleteLater();
    }
    methodList_ = new QWidget;
    auto* column = new QVBoxLayout(methodList_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    int shown = 0;
    for (const LabMethod& method : options_.methods) {
        if (!method.matches(find_->text()))
            continue;
        ++shown;
        auto* entry = new QVBoxLayout;
        entry->setSpacing(0);
        auto* tick = new QCheckBox(method.label);
        tick->setObjectName(QStringLiteral("lab-method"));
        // The schedule is the only record of what is chosen, so the tick is derived from it by id
        // at each rebuild, and set before the handler is connected.
        const bool chosen = std::any_of(schedule_.columns.begin(), schedule_.columns.end(),
                                        [&](const LabMethod& c) { return c.id == method.id; });
        tick->setChecked(chosen);
        // Ticking a test makes it a column that starts from `ticks_`, not from what the user has
        // since ticked under other tests. The method is captured by value, so the handler does not
        // depend on the loop's reference.
        QObject::connect(tick, &QCheckBox::toggled, this, [this, method](bool on) {
            if (on)
                schedule_.addTest(method, ticks_);
            else
                schedule_.removeTest(method.id);
            scheduleRefresh();
        });
        entry->addWidget(tick);
        // The test's own name gets a second line only when it says something the label does not.
        // The left margin sets it in under the checkbox's text.
        if (method.test && *method.test != method.label) {
            auto* test = new QLabel(*method.test);
            test->setContentsMargins(22, 0, 0, 0);
            test->setProperty("officeRole", "helper");
            entry->addWidget(test);
        }
        column->addLayout(entry);
    }
    if (shown == 0) {
        auto* none = new QLabel(QStringLiteral("No test matches."));
        none->setProperty("officeRole", "helper");
        column->addWidget(none);
    }
    column->addStretch();
    methods_->addWidget(methodList_);
}

// Returns a new widget at each call, with a hint in place of the grid until a test is chosen. In
// the grid, row 0 has the headings and columns 0 to 3 the sample's details, and the test at index
// m is in column 4 + m, so the third test is in column 6.
QWidget* SendToLabDialog::table()
{
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    if (schedule_.columns.empty()) {
        auto* column = new QVBoxLayout(holder);
        auto* hint = new QLabel(QStringLiteral("Tick the tests to request on the left.\nEach becomes a column to tick "
                                               "against the samples."));
        hint->setAlignment(Qt::AlignCenter);
        hint->setStyleSheet(colourCss(kit::themeMuted(this)));
        column->addWidget(hint);
        return holder;
    }
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(6);
    const QStringList headings { QStringLiteral("Sample"), QStringLiteral("Depth (m)"), QStringLiteral("Type"),
                                 QStringLiteral("Lab ref") };
    for (int c = 0; c < headings.size(); ++c) {
        auto* heading = new QLabel(headings[c]);
        heading->setFont(kit::themeFont(this, 12, 600));
        grid->addWidget(heading, 0, c, Qt::AlignBottom | Qt::AlignLeft);
    }
    for (size_t m = 0; m < schedule_.columns.size(); ++m) {
        const LabMethod& method = schedule_.columns[m];
        auto* heading = new QCheckBox;
        heading->setObjectName(QStringLiteral("lab-column"));
        heading->setTristate(true);
        // No value means that the column is partly ticked, shown as the middle state; true and
        // false are the full and the empty column.
        const std::optional<bool> state = schedule_.column(method.id, sendable_);
        heading->setCheckState(!state ? Qt::PartiallyChecked : *state ? Qt::Checked : Qt::Unchecked);
        heading->setText(method.label);
        heading->setToolTip(method.label);
        heading->setMaximumWidth(140);
        // The new state comes from the schedule and not from the box, since a click moves a
        // tristate box through its own cycle. A partly ticked or empty column becomes fully
        // ticked, and a full one is cleared. Only sendable samples are passed, so rows that are
        // not synced are left out. `clicked` is used because it does not fire when the state is
        // set in code.
        QObject::connect(heading, &QCheckBox::clicked, this, [this, id = method.id] {
            schedule_.setColumn(id, sendable_, schedule_.column(id, sendable_) != std::optional<bool>(true));
            scheduleRefresh();
        });
        grid->addWidget(heading, 0, int(headings.size() + m), Qt::AlignBottom | Qt::AlignLeft);
    }
    int row = 1;
    for (const kit::Json* sample : kit::objectsIn(samples_)) {
        const QString uuid = kit::textOr(*sample, "uuid");
        // Samples not yet on the server are still listed, with a note in the last detail column
        // and disabled ticks, so the user sees why they cannot be sent.
        const bool sendable = sendable_.contains(uuid);
        grid->addWidget(oneLine(kit::textOr(*sample, "sample_number"), 90), row, 0);
        grid->addWidget(oneLine(sampleDepth(*sample)), row, 1);
        grid->addWidget(oneLine(kit::textOr(*sample, "sample_type"), 80), row, 2);
        if (sendable) {
            grid->addWidget(oneLine(kit::textOr(*sample, "laboratory_reference"), 90), row, 3);
        } else {
            auto* unsynced = new QLabel(QStringLiteral("not synced"));
            unsynced->setObjectName(QStringLiteral("lab-unsynced"));
            unsynced->setToolTip(QStringLiteral("Saved here but not yet on the server. Sync, then send it."));
            unsynced->setStyleSheet(colourCss(kit::themeMuted(this)));
            grid->addWidget(unsynced, row, 3);
        }
        for (size_t m = 0; m < schedule_.columns.size(); ++m) {
            const QString method = schedule_.columns[m].id;
            auto* tick = new QCheckBox;
            tick->setObjectName(QStringLiteral("lab-tick"));
            tick->setProperty("sample", uuid);
            // Set before the connection below, or each rebuild would write to the schedule and
            // queue the next rebuild.
            tick->setChecked(schedule_.ticked(uuid, method));
            tick->setEnabled(sendable);
            QObject::connect(tick, &QCheckBox::toggled, this, [this, uuid, method](bool on) {
                schedule_.set(uuid, method, on);
                scheduleRefresh();
            });
            grid->addWidget(tick, row, int(headings.size() + m), Qt::AlignLeft);
        }
        ++row;
    }
    // `row` is now one past the last sample and the column one past the last test, so these empty
    // tracks take the spare space and the table stays packed at the top left. Five samples and two
    // tests stretch row 6 and column 6.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(int(headings.size() + schedule_.columns.size()), 1);
    return holder;
}

// Draws everything that depends on the schedule, the due date, the error and `sending_`. Handlers
// go through scheduleRefresh(); the direct calls are in the constructor and in sending(), which do
// not run inside a signal of a widget replaced here.
void SendToLabDialog::refresh()
{
    fillMethods();
    // setWidget alone would delete the old table on the spot. Taking it out first allows it to be
    // hidden now and deleted from the event loop.
    if (QWidget* old = right_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    right_->setWidget(table());
    // Midday keeps the day the same should the time be shifted by a few hours when it is
    // formatted.
    dueButton_->setText(due_ ? RegionDates::formatDay(QDateTime(*due_, QTime(12, 0))) : QStringLiteral("Not set"));
    clearDue_->setVisible(due_.has_value());
    // A failure takes the place of the standing explanation, which returns when a new attempt
    // clears the error.
    if (error_) {
        note_->setText(*error_);
        note_->setStyleSheet(colourCss(kit::themeAt(this).scheme.error));
    } else {
        note_->setText(QStringLiteral("The samples go to the laboratory as expected. It receives them, then authorises "
                                      "the request. Results appear in the Samples table’s Lab results column."));
        note_->setStyleSheet(colourCss(kit::themeMuted(this)));
    }
    // Counts of 3 and 7 read "Send 3 samples, 7 tests", and 1 and 1 read "Send 1 sample, 1 test".
    // With no items the button says just "Send" and is off.
    const int samples = schedule_.sampleCount();
    const int items = schedule_.itemCount();
    if (sending_)
        send_->setText(QStringLiteral("Sending…"));
    else if (items > 0)
        send_->setText(QStringLiteral("Send %1 %2, %3 %4")
                           .arg(samples)
                           .arg(samples == 1 ? QStringLiteral("sample") : QStringLiteral("samples"))
                           .arg(items)
                           .arg(items == 1 ? QStringLiteral("test") : QStringLiteral("tests")));
    else
        send_->setText(QStringLiteral("Send"));
    send_->setEnabled(!sending_ && items > 0);
    cancel_->setEnabled(!sending_);
}

// Checks again what the button's enabled state already shows, because that state is only brought
// up to date by a queued refresh and can lag behind the schedule for a moment.
void SendToLabDialog::send()
{
    if (sending_ || schedule_.itemCount() == 0)
        return;
    kit::runDetached(sending(), "Sending to the laboratory");
}

// `sending_` is set before the first wait, so a second send and any closing are refused from then
// on. The dialog may still be destroyed from outside during the post, which is why both guarded
// pointers are taken at the start.
QCoro::Task<> SendToLabDialog::sending()
{
    QPointer<SendToLabDialog> self(this);
    QPointer<kit::OfficeDialog> dialog(&dialog_);
    sending_ = true;
    error_.reset();
    // Called directly, so that "Sending…" and the disabled buttons are in place before the post
    // begins.
    refresh();
    const LabRequestForm form { .laboratory = laboratory_->currentData().toString(),
                                .priority = priority_->currentData().toString(),
                                .due = due_,
                                .reference = reference_->text(),
                                .instructions = instructions_->toPlainText() };
    // The body is fixed before the wait, so what is sent is the form and schedule as they stood at
    // the click.
    const kit::Json body = labRequestBody(form, schedule_, all_);
    std::optional<QString> failure;
    QString number;
    try {
        auto posting = sendLabRequest(parts_.request, parts_.results, hole_.location.uuid, body, parts_.scheduleSync);
        number = co_await std::move(posting);
    } catch (const kit::ApiException& refusal) {
        // The first matching handler is taken, so the server's refusal, which has its own wording,
        // comes ahead of the general case. The text is only stored here and shown after the dialog
        // has been checked.
        failure = labSendError(refusal);
    } catch (const std::exception& other) {
        failure = kit::failureText(other);
    }
    // Past this check the members may be used again. If the dialog is gone, the result is dropped,
    // because touching `this` would reach freed memory.
    if (!self || !dialog || dialog->isFinished())
        co_return;
    if (!failure) {
        // The number becomes the dialog's result, which showSendToLabDialog returns. Nothing on
        // this object is used after the close.
        dialog->closeWith(number);
        co_return;
    }
    // The schedule and the fields are untouched, so after a failure the user can send again
    // without filling anything in twice.
    sending_ = false;
    error_ = failure;
    refresh();
}

// Gives the number of the request that was sent. The result is empty when the user closed the
// dialog, when a problem was told instead, or when the window went away during a wait.
QCoro::Task<std::optional<QString>> showSendToLabDialog(QWidget* context, LocationOnDevice hole,
                                                        LabResultsService& results, QStringList preselected,
                                                        AppServices& services)
{
    QPointer<QWidget> view(context);
    kit::Api& api = services.session().api();
    std::optional<QString> problem;
    std::optional<QString> problemTitle;
    LabOptions options;
    try {
        auto asking = api.request(QStringLiteral("/lab/options"));
        const kit::Json answer = co_await std::move(asking);
        options = LabOptions::fromJson(answer);
    } catch (const kit::OfflineException& offline) {
        // Being offline gets a sentence of its own with the exception's message after it, while a
        // refusal is told in its own words. Exceptions of other types are not caught here and go
        // on to the caller.
        problemTitle = labUnreachable;
        problem = QStringLiteral("Sending samples to the laboratory needs a connection. ") + offline.message;
    } catch (const kit::ApiException& refusal) {
        problemTitle = labUnreachable;
        problem = refusal.message;
    }
    if (!view)
        co_return std::nullopt;
    kit::Json samples = kit::Json::array();
    // The samples are read only if a laboratory and a test are on offer. Otherwise the array stays
    // empty, and the check below gets a count of 0.
    if (!problem && options.available && !options.laboratories.empty() && !options.methods.empty()) {
        auto reading = firstRecords(services.repository(), hole.location.uuid);
        const kit::Json records = co_await std::move(reading);
        if (!view)
            co_return std::nullopt;
        samples = kit::listAt(records, "samples");
    }
    // The options are judged only if they arrived. The title is set even when no problem is found,
    // and both handlers set theirs, so `problemTitle` holds a value whenever `problem` does.
    if (!problem) {
        problem = options.problem(hole.identifier(), int(samples.size()));
        problemTitle = sendToLabTitle;
    }
    if (problem) {
        auto telling = showNotice(view, *problemTitle, *problem);
        co_await std::move(telling);
        co_return std::nullopt;
    }
    // The callback holds the sync engine by reference and `results` is handed on from the caller,
    // so both must live as long as the dialog and a request it has started.
    SendToLabParts parts { requestVia(api), results, [&sync = services.sync()] { sync.scheduleSync(); } };
    // The builder captures copies, so the dialog does not depend on this function's variables.
    auto showing = showDesktopDialog<QString>(view, [parts, hole, options, samples, preselected](kit::OfficeDialog& dialog) {
        return new SendToLabDialog(dialog, parts, hole, options, samples, preselected);
    });
    co_return co_await std::move(showing);
}

} // namespace drelk
