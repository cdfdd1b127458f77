/*
 * Shows a hole's header as scrolling rows above a fixed bar of buttons, and asks for days in a
 * modal picker. The form model holds the state: its change signal leads to a refresh, which takes
 * the rows again, adapts them for the screen and sets the bar from the model's answers. The
 * buttons and the date picker send what the user does back to the model. Work that waits runs in
 * coroutines, which must allow for the view going away meanwhile.
 */
#include "app/widgets/log/header_form.h"

#include "app/field/header_form.h"
#include "app/field/position_service.h"
#include "app/grid/cell_codec.h"
#include "app/widgets/log/form_widgets.h"
#include "core/src/clock.h"
#include "core/src/ui/action_sheet.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/shared_views.h"
#include "core/src/ui/theme_switch.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace drelk {

// The model is made before the bar, because the save button takes its first text from it. The
// change signal is connected and the first refresh run only when all the widgets exist, since a
// refresh touches the rows and each part of the bar.
HeaderFormView::HeaderFormView(FieldServices services, LocationOnDevice hole, PositionService* positions,
                               kit::Clock* clock, QWidget* parent, HeaderDrafts* drafts)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("header-form"));
    kit::Clock& now = clock ? *clock : kit::Clock::system();
    // A service passed in stays the caller's and must outlive the view. One made here is owned by
    // the view; its member is declared before the model's, so the model, which was given a
    // reference to it, is destroyed first.
    if (!positions) {
        ownPositions_ = QtPositionService::platform(now);
        // The platform may offer none; a service built on null then stands in, because the model
        // takes a reference and needs an object in either case.
        if (!ownPositions_)
            ownPositions_ = std::make_unique<QtPositionService>(now, nullptr);
        positions = ownPositions_.get();
    }
    form_ = std::make_unique<HeaderForm>(services, std::move(hole), *positions, &now, drafts);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("header-form-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width. With the horizontal bar switched off, rows wider than
    // the viewport could not be scrolled into view.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("header-form-body"));
    auto* column = kit::column(body, 0);
    column->setContentsMargins(24, 20, 24, 32);
    fields_ = new FieldRowsView(body);
    fields_->setMaximumWidth(720);
    column->addWidget(fields_);
    column->addStretch();
    scroll->setWidget(body);

    // The bar under the rows, never scrolled away: the save button in view at any height.
    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("header-save-bar"));
    // Lets the bar paint the background and top line that restyle sets through its style sheet.
    bar_->setAttribute(Qt::WA_StyledBackground);
    auto* line = new QHBoxLayout(bar_);
    line->setContentsMargins(24, 10, 24, 10);
    line->setSpacing(12);
    unsaved_ = new QLabel(QStringLiteral("Not saved yet; kept while you look elsewhere."), bar_);
    unsaved_->setObjectName(QStringLiteral("header-unsaved"));
    unsaved_->setWordWrap(true);
    discard_ = new kit::AppButton(QStringLiteral("Discard"), [this] { form_->discard(); }, false, bar_);
    discard_->setObjectName(QStringLiteral("header-discard"));
    // Made without a callback; refresh gives it one while the model can save.
    save_ = new kit::AppButton(form_->saveLabel(), {}, true, bar_);
    save_->setObjectName(QStringLiteral("header-save"));
    save_->setMinimumWidth(150);
    for (QPushButton* button : {discard_, save_}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setMinimumHeight(40);
    }
    line->addWidget(unsaved_, 1);
    line->addStretch(); // the buttons stay at the right end while the note is hidden
    line->addWidget(discard_);
    line->addWidget(save_);

    auto* page = kit::column(this, 0);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scroll, 1);
    page->addWidget(bar_);
    connect(form_.get(), &HeaderForm::changed, this, [this] { refresh(); });
    restyle();
    refresh();
}

HeaderFormView::~HeaderFormView()
{
    // The signal must be cut while the view is whole: QObject would drop the connection only after
    // the members are destroyed, so a change signalled during the model's own end could still run
    // a refresh.
    form_->disconnect(this);
}

void HeaderFormView::setHole(const LocationOnDevice& hole)
{
    // Only the model is told; the rows on screen follow with the next refresh.
    form_->setHole(hole);
}

bool HeaderFormView::event(QEvent* event)
{
    // The constructor may run before the view stands in its window, so the colours are taken again
    // on polish, and once more whenever the theme changes.
    if (event->type() == QEvent::Polish || event->type() == kit::themeChangeEvent())
        restyle();
    return QWidget::event(event);
}

void HeaderFormView::restyle()
{
    // The id selector keeps the background and border to the bar itself; bare properties would
    // also apply to the label and buttons inside it.
    bar_->setStyleSheet(QStringLiteral("#header-save-bar{background:%1;border-top:1px solid %2;}")
                            .arg(kit::cssColour(kit::themeSurface(this)), kit::cssColour(kit::themeLine(this))));
    unsaved_->setStyleSheet(kit::textStyle(kit::themeMuted(this), 13));
}

void HeaderFormView::refresh()
{
    std::vector<FieldRow> rows = form_->rows();
    // The save button stands in the bar, not at the foot of the rows.
    const QString label = form_->saveLabel();
    // The row is recognised by its label, so the label and the rows must come from the same state
    // of the model. With the label "Saving…", a row holding just a button "Saving…" is dropped,
    // while a button with another text, or one sharing its row, stays.
    std::erase_if(rows, [&label](const FieldRow& row) {
        return row.controls.size() == 1 && row.controls.front().type == FieldControl::Type::button
            && row.controls.front().label == label;
    });
    for (FieldRow& row : rows)
        for (FieldControl& control : row.controls)
            if (control.type == FieldControl::Type::date) {
                // Copied into the callback, which runs long after this loop and its reference to
                // the control are gone.
                const QString key = control.key;
                control.onTap = [this, key] { kit::runDetached(pickDate(key), "header date"); };
            }
    fields_->setRows(std::move(rows));
    bar_->setVisible(form_->editable());
    const bool dirty = form_->dirty();
    unsaved_->setVisible(dirty);
    // During a save the edits may still count as unsaved: the note then stays, but Discard goes,
    // so that nothing is thrown away under a running save.
    discard_->setVisible(dirty && !form_->saving());
    save_->setText(label);
    // The cast holds because the constructor made this button as an AppButton. The callback is
    // replaced on each refresh, an empty one taking the old one away, so a press cannot start a
    // save left over from an earlier state.
    static_cast<kit::AppButton*>(save_)->setOnPressed(
        form_->canSave() ? std::function<void()>([this] { kit::runDetached(form_->save(), "header save"); })
                         : std::function<void()>());
}

// The key is taken by value because it is needed after the wait, when the caller's string may be
// gone. If the view was destroyed while the picker was open, or no day was chosen, the model is
// left alone.
QCoro::Task<> HeaderFormView::pickDate(QString key)
{
    QPointer<HeaderFormView> self(this);
    const HeaderForm::DatePick pick = form_->datePick(key);
    auto asking = pickDay(this, key == QLatin1String("started_at") ? QStringLiteral("Started") : QStringLiteral("Completed"),
                          pick.initial, pick.first, pick.last);
    const std::optional<QDate> day = co_await std::move(asking);
    if (self && day)
        form_->pickDate(key, *day);
}

// The layer's answer tells only whether the choice was confirmed (1) or cancelled (none). The day
// itself travels in `chosen`, shared by the callbacks and this coroutine, so the layer need not be
// touched after the wait.
QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, QString title, QDate initial, QDate first, QDate last)
{
    QPointer<kit::ModalLayer> layer = new kit::ModalLayer(context, kit::ModalLayer::Placement::centre);
    layer->setObjectName(QStringLiteral("date-picker"));
    layer->setMaximumCardWidth(340);
    auto* body = new QWidget(layer->card());
    auto* column = kit::column(body, 10);
    column->setContentsMargins(16, 16, 16, 12);
    auto* heading = new QLabel(title, body);
    heading->setStyleSheet(kit::textStyle(kit::themeInk(context), 17, 600));
    column->addWidget(heading);
    auto* typed = new QLineEdit(body);
    typed->setObjectName(QStringLiteral("date-typed"));
    typed->setPlaceholderText(QStringLiteral("Type a date, or choose it below"));
    typed->setText(initial.toString(QStringLiteral("yyyy-MM-dd")));
    column->addWidget(typed);
    auto* note = new QLabel(body);
    note->setObjectName(QStringLiteral("date-note"));
    note->setWordWrap(true);
    note->setStyleSheet(kit::textStyle(kit::themeAt(context).scheme.error, 12));
    note->hide();
    column->addWidget(note);
    auto* calendar = new QCalendarWidget(body);
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    calendar->setGridVisible(false);
    column->addWidget(calendar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), body);
    auto* done = new QPushButton(QStringLiteral("Done"), body);
    done->setObjectName(QStringLiteral("date-done"));
    done->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    column->addLayout(buttons);
    layer->content()->addWidget(body);

    // The typed text wins while it reads as a day in range; the calendar follows it.
    auto chosen = std::make_shared<std::optional<QDate>>(initial);
    // Text that is no day, or a day outside the range, empties `chosen`, which blocks Done until
    // it is corrected. Both ends are allowed: with `first` at 1900-01-01 that day passes, while
    // 1899-12-31 brings up the note naming the range.
    const auto read = [typed, note, calendar, chosen, first, last] {
        // The codec gives an ISO day or none. Both no result and an impossible day end as an
        // invalid QDate, so one test covers them.
        const std::optional<QString> day = CellCodec::day(typed->text());
        const QDate date = day ? QDate::fromString(*day, Qt::ISODate) : QDate();
        if (!date.isValid()) {
            *chosen = std::nullopt;
            note->setText(QStringLiteral("Not a date."));
        } else if (date < first || date > last) {
            *chosen = std::nullopt;
            note->setText(QStringLiteral("Choose a date from %1 to %2.")
                              .arg(first.toString(QStringLiteral("d MMM yyyy")), last.toString(QStringLiteral("d MMM yyyy"))));
        } else {
            *chosen = date;
            note->clear();
            // Without this the calendar's selection signal would run the handler below and rewrite
            // the text during typing, turning "1 Mar 2024" into "2024-03-01" under the cursor.
            const QSignalBlocker quiet(calendar);
            calendar->setSelectedDate(date);
        }
        note->setVisible(!note->text().isEmpty());
    };
    // textEdited fires for the user's typing but not for setText, so the text written by the
    // calendar's handler does not come back through `read`.
    QObject::connect(typed, &QLineEdit::textEdited, layer, read);
    // A day picked here needs no check, as the calendar is limited to the same range. It replaces
    // whatever was typed, even text that could not be read.
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, layer, [typed, calendar, chosen, note] {
        *chosen = calendar->selectedDate();
        typed->setText(calendar->selectedDate().toString(QStringLiteral("yyyy-MM-dd")));
        note->hide();
    });
    // With no day chosen this does nothing, and the picker stays open with its note. The plain
    // pointer is enough because the connections have the layer as their context and end with it.
    const auto finishWith = [l = layer.data(), chosen] {
        if (*chosen)
            l->finish(1);
    };
    QObject::connect(done, &QPushButton::clicked, layer, finishWith);
    QObject::connect(typed, &QLineEdit::returnPressed, layer, finishWith);
    QObject::connect(cancel, &QPushButton::clicked, layer, [l = layer.data()] { l->finish(std::nullopt); });
    layer->place();
    layer->show();
    layer->raise();
    typed->setFocus();
    // With the whole text selected, the first key typed replaces the initial day.
    typed->selectAll();
    auto answering = layer->answer();
    const std::optional<int> answer = co_await std::move(answering);
    // The only answer given here is the one from `finishWith`, which needs a day in `chosen`.
    if (answer)
        co_return *chosen;
    co_return std::nullopt;
}

} // namespace drelk
