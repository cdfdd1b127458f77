/*
 * Turns plain descriptions of form fields into Qt widgets and keeps the widgets in step as the
 * descriptions change. FieldRowsView takes the complete list of rows each time: it rebuilds the
 * widgets when the structure of the rows differs from the last one, and otherwise hands the new
 * descriptions to the existing views. User input travels the other way, through the callbacks
 * stored in each description, whose owner may answer with a new list of rows while the callback
 * still runs. SheetActions and closeSheetOf supply the buttons below a form and the way out of the
 * sheet or dialog around it.
 */
#include "app/widgets/log/form_widgets.h"

#include "core/src/office/office_dialog.h"
#include "core/src/ui/action_sheet.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/shared_views.h"
#include "core/src/ui/text_fields.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace drelk {

namespace {

// Input method hints steer an on-screen keyboard; they do not reject characters typed on a
// hardware one, so the text still has to be checked by whoever receives it. The numeric layouts
// switch prediction off even when autocorrect is true.
Qt::InputMethodHints keyboardHints(Keyboard keyboard, bool autocorrect)
{
    Qt::InputMethodHints hints = autocorrect ? Qt::ImhNone : Qt::ImhNoPredictiveText;
    switch (keyboard) {
    case Keyboard::text:
        break;
    case Keyboard::decimal:
        hints |= Qt::ImhFormattedNumbersOnly | Qt::ImhNoPredictiveText;
        break;
    case Keyboard::signedDecimal:
        hints |= Qt::ImhFormattedNumbersOnly | Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText;
        break;
    case Keyboard::digits:
        hints |= Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText;
        break;
    }
    return hints;
}

QString muted(const QWidget* at, int size) { return kit::textStyle(kit::themeMuted(at), size); }

// The label above, the content, the error (red) or else the note (muted) below.
class FormRowFrame : public QWidget {
public:
    explicit FormRowFrame(QWidget* parent)
        : QWidget(parent)
        , label_(new QLabel(this))
        , below_(new QLabel(this))
    {
        // Only the label is placed here. The line below joins the layout in setContent(), which is
        // therefore to be called once per frame, before the frame is shown.
        layout_ = kit::column(this, 6);
        layout_->addWidget(label_);
        below_->setWordWrap(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    }
    void setContent(QWidget* content)
    {
        layout_->addWidget(content);
        layout_->addWidget(below_);
    }
    // Shares its name with QWidget::show() and hides it for calls through this type. An error
    // takes the place of the note: with both set only the error is seen, and the note comes back
    // once the error is nullopt. Presence decides, not length, so an error holding an empty string
    // still covers the note.
    void show(const QString& label, const std::optional<QString>& error, const std::optional<QString>& note)
    {
        label_->setText(label);
        label_->setVisible(!label.isEmpty());
        label_->setStyleSheet(muted(this, 13));
        const std::optional<QString> below = error ? error : note;
        below_->setText(below.value_or(QString()));
        below_->setVisible(below.has_value());
        below_->setStyleSheet(error ? kit::textStyle(kit::themeAt(this).scheme.error, 12) : muted(this, 12));
    }

private:
    QVBoxLayout* layout_;
    QLabel* label_;
    QLabel* below_;
};

// Words, numbers and the plain cells of composite rows, over the design kit's input.
class TextView : public ControlView {
public:
    TextView(const FieldControl& control, QWidget* parent)
        : ControlView(parent)
    {
        // Set before the field exists, because the first update() compares its argument with
        // control_ and because typed() reads the callback from it.
        control_ = control;
        const bool cell = control.type == FieldControl::Type::cell;
        // The kit knows a single numeric keyboard, so decimal, signed and digit input are all
        // passed as number; the finer distinction is made by the hints set on the editor below. A
        // line count of 0 or less becomes 1, and a minimum of two lines is asked for only from two
        // lines up.
        kit::TextFieldOptions options{
            .autofocus = control.autofocus,
            .autocorrect = control.autocorrect,
            .maxLines = std::max(1, control.lines),
            .minLines = control.lines >= 2 ? std::optional<int>(2) : std::nullopt,
            .keyboardType = control.keyboard == Keyboard::text ? std::optional<kit::KeyboardType>()
                                                               : kit::KeyboardType::number,
            .onChanged = [this](const QString& text) { typed(text); },
        };
        if (control.type == FieldControl::Type::number)
            // A tap selects the whole number, so that typing replaces it.
            options.onTap = [this] {
                // field() can give null, for which there is nothing to select; the same test
                // guards the other uses of the line edit here.
                if (QLineEdit* line = field_->field())
                    line->selectAll();
            };
        field_ = new kit::IosTextField(controller_, decorationOf(control), std::move(options), this);
        // Has to follow the construction of the field: setInputMethodHints() replaces the whole
        // set of hints, so the ones chosen here are those that remain.
        field_->editor()->setInputMethodHints(keyboardHints(control.keyboard, control.autocorrect));
        field_->editor()->setObjectName(control.key);
        if (cell)
            field_->setMinimumWidth(56);
        auto* layout = kit::column(this, 8);
        layout->addWidget(field_);
        // The strip is created only here, never in update(). That is enough because shapeOf()
        // marks whether a words control has options, so gaining the first or losing the last one
        // leads to a new TextView.
        if (control.type == FieldControl::Type::words && !control.options.empty()) {
            pills_ = new QScrollArea(this);
            pills_->setFrameShape(QFrame::NoFrame);
            pills_->setFixedHeight(30);
            pills_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            pills_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            pills_->setWidgetResizable(true);
            pills_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
            layout->addWidget(pills_);
        }
        controller_.setText(control.text);
        // Puts the cursor behind the initial text. The update() that follows finds the text
        // unchanged and does not set it again, so the position holds.
        if (auto* line = field_->field())
            line->setCursorPosition(line->text().size());
        update(control);
    }

    void update(const FieldControl& control) override
    {
        // Has to be worked out before control_ is overwritten. The test of pillRow_ covers the
        // call from the constructor, where control_ already equals the argument and the options
        // alone would look unchanged.
        const bool pillsChanged = control.options != control_.options || !pillRow_;
        control_ = control;
        // While the user types, the owner usually sends back the very text just entered. Skipping
        // the equal case leaves cursor and selection where they are; a text the owner altered is
        // still written.
        if (controller_.text() != control.text)
            controller_.setText(control.text);
        const kit::InputDecoration decoration = decorationOf(control);
        const kit::InputDecoration& shown = field_->decoration();
        // Compares just the four parts that decorationOf() fills. Whoever fills another one there
        // has to add it here as well, or its changes will not reach the field.
        if (shown.label != decoration.label || shown.hint != decoration.hint || shown.errorText != decoration.errorText
            || shown.helperText != decoration.helperText)
            field_->setDecoration(decoration);
        field_->editor()->setEnabled(control.enabled);
        if (pills_)
            showPills(pillsChanged);
    }

    QWidget* input() const override { return field_->editor(); }

private:
    static kit::InputDecoration decorationOf(const FieldControl& control)
    {
        // A cell carries no label, error or note of its own: the composite row around it shows one
        // message for all its cells. A words control shows its error here but not its note.
        const bool cell = control.type == FieldControl::Type::cell;
        kit::InputDecoration decoration{.label = cell ? QString() : control.title(), .hint = control.placeholder()};
        if (!cell) {
            decoration.errorText = control.error;
            if (control.type != FieldControl::Type::words)
                decoration.helperText = control.note;
        }
        return decoration;
    }

    void typed(const QString& text)
    {
        // The callback rebuilds the rows, which replaces `control_`: call a copy.
        const auto onText = control_.onText;
        if (onText)
            onText(text);
    }

    void showPills(bool remake)
    {
        if (remake) {
            // Made without a parent, since setWidget() below takes ownership and deletes the
            // previous row together with its buttons. That is why buttons_ is emptied first: its
            // old pointers do not outlive the exchange.
            pillRow_ = new QWidget;
            auto* row = new QHBoxLayout(pillRow_);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            buttons_.clear();
            for (const ChoiceOption& option : control_.options) {
                auto* pill = new QPushButton(option.label, pillRow_);
                pill->setObjectName(QStringLiteral("pill"));
                pill->setProperty("value", option.value);
                pill->setCursor(Qt::PointingHandCursor);
                pill->setMinimumHeight(30);
                // Without this a tap on a pill would move the keyboard focus out of the text box.
                pill->setFocusPolicy(Qt::NoFocus);
                connect(pill, &QPushButton::clicked, this, [this, option] {
                    // Copied before the text is set, so that pick() works on the control as it
                    // stood at the tap, even if an update replaces control_ in the meantime. The
                    // option is captured by value for the same reason.
                    FieldControl current = control_;
                    controller_.setText(option.value);
                    if (auto* line = field_->field())
                        line->deselect();
                    current.pick(option);
                });
                row->addWidget(pill);
                buttons_.push_back(pill);
            }
            row->addStretch();
            // Comes after the layout is filled, as QScrollArea expects the layout of its widget to
            // be in place when the widget is handed over.
            pills_->setWidget(pillRow_);
        }
        // Runs on every update, with or without a remake, because the highlight follows the text
        // and not the list. Button i belongs to option i; both bounds are tested so that neither
        // list is read past its end.
        for (size_t i = 0; i < buttons_.size() && i < control_.options.size(); ++i) {
            const bool on = control_.suggested(control_.options[i]);
            // The pills change the field: they take taps only while its text box does.
            buttons_[i]->setEnabled(control_.enabled);
            buttons_[i]->setStyleSheet(
                QStringLiteral("QPushButton{border:none;border-radius:15px;padding:0 12px;font-size:12px;background:%1;color:%2;}")
                    .arg(kit::cssColour(on ? kit::themeAccent(this) : kit::themeSurface(this)),
                        kit::cssColour(!control_.enabled ? kit::themeMuted(this)
                                       : on              ? kit::themeOnAccent(this)
                                                         : kit::themeInk(this))));
            buttons_[i]->setProperty("suggested", on);
        }
    }

    kit::TextController controller_;
    kit::IosTextField* field_;
    QScrollArea* pills_ = nullptr;
    QWidget* pillRow_ = nullptr;
    std::vector<QPushButton*> buttons_;
};

// Four options or fewer as segments; more, or "None" offered, as a picker button.
class ChoiceView : public ControlView {
public:
    ChoiceView(const FieldControl& control, QWidget* parent)
        : ControlView(parent)
        , frame_(new FormRowFrame(this))
    {
        control_ = control;
        kit::column(this, 0)->addWidget(frame_);
        content_ = new QWidget(frame_);
        auto* row = new QHBoxLayout(content_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // Picker or segments is settled once, here, and picker_ stays null for segments, which the
        // other methods use to tell the two apart. shapeOf() records the same choice and the
        // number of segments, so a change of either creates a new view.
        if (control.picker()) {
            picker_ = new QPushButton(content_);
            picker_->setObjectName(control.key);
            picker_->setCursor(Qt::PointingHandCursor);
            picker_->setMinimumHeight(44);
            picker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            auto* inner = new QHBoxLayout(picker_);
            inner->setContentsMargins(14, 0, 12, 0);
            chosen_ = new QLabel(picker_);
            // The labels lie on top of the button. Letting the mouse pass through them means a tap
            // on the text or the arrow still counts as a click on the button.
            chosen_->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* chevron = new QLabel(QStringLiteral("↕"), picker_);
            chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
            chevron->setStyleSheet(muted(this, 16));
            inner->addWidget(chosen_, 1);
            inner->addWidget(chevron);
            connect(picker_, &QPushButton::clicked, this, [this] {
                // Choosing waits for the user, so it runs as a coroutine that holds the view by
                // QPointer: the rows may be rebuilt and this view deleted while the sheet is open.
                kit::runDetached(pick(QPointer<ChoiceView>(this)), "choice picker");
            });
            row->addWidget(picker_);
        } else {
            content_->setObjectName(QStringLiteral("segments"));
            content_->setAttribute(Qt::WA_StyledBackground);
            row->setContentsMargins(2, 2, 2, 2);
            for (const ChoiceOption& option : control.options) {
                auto* segment = new QPushButton(option.label, content_);
                segment->setObjectName(QStringLiteral("segment"));
                segment->setCursor(Qt::PointingHandCursor);
                segment->setMinimumHeight(32);
                segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                connect(segment, &QPushButton::clicked, this, [this, value = option.value] {
                    // Copied out before the call, because the callback can lead to an update()
                    // that overwrites control_ and with it the function being run.
                    const auto onChoice = control_.onChoice;
                    if (onChoice && control_.enabled)
                        onChoice(value);
                });
                row->addWidget(segment, 1);
                segments_.push_back(segment);
            }
        }
        frame_->setContent(content_);
        update(control);
    }

    void update(const FieldControl& control) override
    {
        control_ = control;
        frame_->show(control.title(), control.error, control.note);
        const QString line = kit::cssColour(kit::themeLine(this));
        if (picker_) {
            // The label, not the value, is displayed. Without one the button shows the prompt in
            // the muted colour, which sets it apart from a real choice.
            const std::optional<QString> label = control.chosenLabel();
            chosen_->setText(label.value_or(QStringLiteral("Choose…")));
            chosen_->setStyleSheet(label ? kit::textStyle(kit::themeInk(this), 16) : muted(this, 16));
            picker_->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid %2;border-radius:10px;}")
                                       .arg(kit::cssColour(kit::themeSurface(this)), line));
            picker_->setEnabled(control.enabled);
            return;
        }
        content_->setStyleSheet(QStringLiteral("#segments{background:%1;border-radius:9px;}")
                                    .arg(kit::cssColour(kit::tertiaryFill(kit::themeIsDark(this)))));
        for (size_t i = 0; i < segments_.size() && i < control.options.size(); ++i) {
            // With no value set no segment is selected. Comparing through the optional keeps
            // "nothing chosen" apart from an option whose value is an empty string.
            const bool on = control.value && *control.value == control.options[i].value;
            segments_[i]->setProperty("selected", on);
            segments_[i]->setEnabled(control.enabled);
            segments_[i]->setStyleSheet(
                QStringLiteral("QPushButton{border:none;border-radius:7px;font-size:13px;padding:0 6px;background:%1;color:%2;%3}")
                    .arg(on ? kit::cssColour(kit::themePaper(this)) : QStringLiteral("transparent"),
                        kit::cssColour(kit::themeInk(this)), on ? QStringLiteral("font-weight:600;") : QString()));
        }
    }

    // The picker is a single widget; for segments the container around them stands in for the
    // whole control.
    QWidget* input() const override { return picker_ ? static_cast<QWidget*>(picker_) : content_; }

private:
    static QCoro::Task<> pick(QPointer<ChoiceView> self)
    {
        std::vector<kit::SheetAction> actions;
        // The sheet is filled from this copy and the answer is read against the same copy, so the
        // index still means the option the user saw, even if the options changed while the sheet
        // was open.
        const FieldControl control = self->control_;
        if (control.allowNone)
            actions.push_back({.label = QStringLiteral("None")});
        for (const ChoiceOption& option : control.options)
            actions.push_back({.label = option.label, .isDefault = control.value && *control.value == option.value});
        auto asking = kit::showActionSheet(self, control.label, std::move(actions));
        const std::optional<int> answer = co_await std::move(asking);
        // Nothing is reported when the sheet ended without an answer or the view is gone. The
        // QPointer has to be tested before any use of the view after the wait.
        if (!self || !answer)
            co_return;
        // Unlike the options, the callback is taken from the view as it is now, so the choice
        // reaches the owner's latest handler.
        const auto onChoice = self->control_.onChoice;
        if (!onChoice)
            co_return;
        int index = *answer;
        // "None" sits at position 0 and moves the options down by one. With options A, B and C the
        // sheet lists None, A, B, C: answer 0 reports nullopt, and answer 2 becomes index 1, which
        // is B. Without "None" the answer is the index itself.
        if (control.allowNone) {
            if (index == 0) {
                onChoice(std::nullopt);
                co_return;
            }
            --index;
        }
        if (index >= 0 && index < int(control.options.size()))
            onChoice(control.options[index].value);
    }

    FormRowFrame* frame_;
    QWidget* content_;
    QPushButton* picker_ = nullptr;
    QLabel* chosen_ = nullptr;
    std::vector<QPushButton*> segments_;
};

// A check box that reports only changes made by the user. It shows no error or note, and since the
// box carries the label itself there is no frame around it.
class ToggleView : public ControlView {
public:
    ToggleView(const FieldControl& control, QWidget* parent)
        : ControlView(parent)
        , box_(new QCheckBox(control.label, this))
    {
        box_->setObjectName(control.key);
        kit::column(this, 0)->addWidget(box_);
        connect(box_, &QCheckBox::toggled, this, [this](bool on) {
            // toggled also fires when update() sets the box. At that moment control_.on already
            // holds the new state, so the two are equal and nothing is reported. A tap on a
            // checked box gives false against a stored true and is passed on.
            const auto onToggle = control_.onToggle;
            if (onToggle && on != control_.on)
                onToggle(on);
        });
        update(control);
    }
    void update(const FieldControl& control) override
    {
        // Must come before setChecked(), or the handler would compare with the old state and
        // report the owner's own change back to it as if the user had made it.
        control_ = control;
        box_->setText(control.label);
        box_->setChecked(control.on);
        box_->setEnabled(control.enabled);
        box_->setStyleSheet(QStringLiteral("QCheckBox{font-size:16px;color:%1;padding:8px 0;}")
                                .arg(kit::cssColour(kit::themeInk(this))));
    }
    QWidget* input() const override { return box_; }

private:
    QCheckBox* box_;
};

// An SPT increment's mark, a date button or a full-width button.
class ButtonView : public ControlView {
public:
    ButtonView(const FieldControl& control, QWidget* parent)
        : ControlView(parent)
    {
        control_ = control;
        auto* layout = kit::column(this, 0);
        // The concrete class depends on the type, and update() casts back on the strength of it.
        // The cast holds because the type is part of the shape: a view does not change from date
        // or mark to button.
        button_ = control.type == FieldControl::Type::button ? new kit::AppButton(control.label, {}, false, this)
                                                            : new QPushButton(this);
        button_->setObjectName(control.key);
        button_->setCursor(Qt::PointingHandCursor);
        connect(button_, &QPushButton::clicked, this, [this] {
            // The tap of all three kinds is handled here, through the callback current at that
            // moment. It is copied first because running it may replace control_.
            const auto onTap = control_.onTap;
            if (onTap && control_.enabled)
                onTap();
        });
        // Only a date has a frame with title, error and note; frame_ stays null for the other two,
        // so update() may touch it in the date case alone.
        if (control.type == FieldControl::Type::date) {
            frame_ = new FormRowFrame(this);
            frame_->setContent(button_);
            layout->addWidget(frame_);
        } else {
            layout->addWidget(button_);
        }
        update(control);
    }
    void update(const FieldControl& control) override
    {
        control_ = control;
        switch (control.type) {
        case FieldControl::Type::mark: {
            button_->setText(control.text);
            button_->setFixedSize(40, 44);
            // For a mark, on selects the error colour; for a date further down, it selects ink
            // instead of the muted colour.
            const QColor colour = control.on ? kit::themeAt(this).scheme.error : kit::themeMuted(this);
            button_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:8px;background:%2;"
                                                  "color:%3;font-size:16px;font-weight:600;}")
                                       .arg(kit::cssColour(kit::themeLine(this)), kit::cssColour(kit::themeSurface(this)),
                                           kit::cssColour(colour)));
            break;
        }
        case FieldControl::Type::date:
            frame_->show(control.title(), control.error, control.note);
            button_->setText(control.text);
            button_->setMinimumHeight(44);
            button_->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:0 14px;border:1px solid %1;"
                                                  "border-radius:10px;background:%2;color:%3;font-size:16px;}")
                                       .arg(kit::cssColour(kit::themeLine(this)), kit::cssColour(kit::themeSurface(this)),
                                           kit::cssColour(control.on ? kit::themeInk(this) : kit::themeMuted(this))));
            break;
        default:
            // Only Type::button gets here, as makeControlView() sends no other types to this
            // class. The action runs from the clicked connection in the constructor, so the
            // function given here has an empty body: what counts is whether there is one. A
            // disabled control passes an empty std::function, and setEnabled() is left to the
            // other two kinds.
            button_->setText(control.label);
            static_cast<kit::AppButton*>(button_)->setOnPressed(control.enabled ? std::function<void()>([] {})
                                                                                : std::function<void()>());
            break;
        }
        if (control.type != FieldControl::Type::button)
            button_->setEnabled(control.enabled);
    }
    QWidget* input() const override { return button_; }

private:
    QPushButton* button_;
    FormRowFrame* frame_ = nullptr;
};

// Shows a value that cannot be edited, though its text can be selected with the mouse for copying.
// It also serves as the fallback for a type that makeControlView() does not know.
class ReadOnlyView : public ControlView {
public:
    ReadOnlyView(const FieldControl& control, QWidget* parent)
        : ControlView(parent)
        , frame_(new FormRowFrame(this))
        , box_(new QLabel(this))
    {
        box_->setObjectName(control.key);
        box_->setMinimumHeight(44);
        box_->setWordWrap(true);
        box_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        frame_->setContent(box_);
        kit::column(this, 0)->addWidget(frame_);
        update(control);
    }
    void update(const FieldControl& control) override
    {
        control_ = control;
        frame_->show(control.title(), control.error, control.note);
        box_->setText(control.text);
        box_->setStyleSheet(QStringLiteral("QLabel{padding:0 14px;border-radius:10px;background:%1;color:%2;font-size:16px;}")
                                .arg(kit::cssColour(kit::tertiaryFill(kit::themeIsDark(this))),
                                    kit::cssColour(kit::themeMuted(this))));
    }

private:
    FormRowFrame* frame_;
    QLabel* box_;
};

// Uses only the text and the on flag of its description. Label, error, note, enabled and the
// callbacks have no effect here.
class MessageView : public ControlView {
public:
    MessageView(const FieldControl& control, QWidget* parent)
        : ControlView(parent)
        , box_(new kit::MessageBox(std::nullopt, false, this))
    {
        kit::column(this, 0)->addWidget(box_);
        update(control);
    }
    void update(const FieldControl& control) override
    {
        control_ = control;
        box_->setText(control.text, control.on);
    }

private:
    kit::MessageBox* box_;
};

// Describes the structure of the rows as a string; setRows() rebuilds when it differs from the
// last one. It has to hold whatever a view fixes at construction, and leaves out what update() can
// change. Text, value, error, note and enabled are therefore absent, so typing keeps the widgets
// and the focus. A choice going from 3 to 4 segments changes "3" to "4" and rebuilds, while a
// picker adds just "p", since its options are read at each tap.
QString shapeOf(const std::vector<FieldRow>& rows)
{
    QString shape;
    const auto add = [&shape](const FieldControl& c) {
        // A button's label changes with its state ("Saving…"): it is no part of the shape.
        shape += QString::number(int(c.type)) + QLatin1Char(':') + c.key + QLatin1Char(':')
            + (c.type == FieldControl::Type::button ? QString() : c.label)
            + (c.type == FieldControl::Type::choice && c.picker() ? QStringLiteral("p") : QString())
            + (c.type == FieldControl::Type::choice && !c.picker() ? QString::number(c.options.size()) : QString())
            + (c.type == FieldControl::Type::words && !c.options.empty() ? QStringLiteral("s") : QString())
            + QLatin1Char(',');
    };
    for (const FieldRow& row : rows) {
        // Labels of composite rows and their lines are written into widgets only during build(),
        // so a new wording must count as a new shape. The separators keep rows, lines and controls
        // apart in the string.
        shape += QStringLiteral("|") + row.label + QLatin1Char('/');
        for (const FieldControl& c : row.controls)
            add(c);
        for (const FieldLine& line : row.lines) {
            shape += line.label + QLatin1Char(';');
            for (const FieldControl& c : line.cells)
                add(c);
        }
    }
    return shape;
}

} // namespace

bool ControlView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Views take their colours from the theme around them, and they are first styled in the
    // constructor. Polish arrives when Qt prepares the widget for display, so the styling is done
    // again then. The argument is control_ itself, so every update() has to cope with being given
    // the object it assigns to.
    if (event->type() == QEvent::Polish)
        update(control_);
    return handled;
}

ControlView* makeControlView(const FieldControl& control, QWidget* parent)
{
    switch (control.type) {
    case FieldControl::Type::number:
    case FieldControl::Type::words:
    case FieldControl::Type::cell:
        return new TextView(control, parent);
    case FieldControl::Type::choice:
        return new ChoiceView(control, parent);
    case FieldControl::Type::toggle:
        return new ToggleView(control, parent);
    case FieldControl::Type::mark:
    case FieldControl::Type::date:
    case FieldControl::Type::button:
        return new ButtonView(control, parent);
    case FieldControl::Type::readOnly:
        return new ReadOnlyView(control, parent);
    case FieldControl::Type::message:
        return new MessageView(control, parent);
    }
    // Reached only by a value outside the listed enumerators. The switch has no default, so a
    // compiler can warn when a new type is added without a case.
    return new ReadOnlyView(control, parent);
}

FieldRowsView::FieldRowsView(QWidget* parent)
    : QWidget(parent)
{
    // Installs the layout that build() later reaches through layout().
    kit::column(this, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void FieldRowsView::setRows(std::vector<FieldRow> rows)
{
    // Taken before the rows are moved away.
    const QString shape = shapeOf(rows);
    rows_ = std::move(rows);
    // The test of body_ matters for a first call with no rows: their shape is the empty string,
    // equal to the initial shape_, and no body would be created.
    if (shape != shape_ || !body_) {
        shape_ = shape;
        build(rows_);
    }
    // Runs after a rebuild as well. The views already have their content by then, but the message
    // and footer of a composite row get their text and colours only from these functions.
    for (size_t i = 0; i < rows_.size() && i < rowUpdates_.size(); ++i)
        rowUpdates_[i](rows_[i]);
}

bool FieldRowsView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Each view restyles itself on its own Polish. This pass is for the plain labels of composite
    // rows, which are coloured by the row functions and have no such handler.
    if (event->type() == QEvent::Polish)
        for (size_t i = 0; i < rows_.size() && i < rowUpdates_.size(); ++i)
            rowUpdates_[i](rows_[i]);
    return handled;
}

void FieldRowsView::build(const std::vector<FieldRow>& rows)
{
    ++builds_;
    // The old rows may be the sender of the change that led here: they go later.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    // The old views live until the event loop deletes them, but lookups and updates must not reach
    // them any more. All three containers are emptied before new views are entered.
    views_.clear();
    labelled_.clear();
    rowUpdates_.clear();
    body_ = new QWidget(this);
    auto* column = kit::column(body_, 16);
    layout()->addWidget(body_);

    const auto keep = [this](ControlView* view, const FieldControl& control) {
        // After the frame around the rows has given the focus to its own first widget.
        if (control.autofocus)
            QMetaObject::invokeMethod(view, [view] {
                if (QWidget* input = view->input())
                    input->setFocus(Qt::OtherFocusReason);
            }, Qt::QueuedConnection);
        // Of two controls with the same key the later one is found by key, whereas labelled_ keeps
        // both and view() returns the first. Controls without key or label are simply not entered.
        if (!control.key.isEmpty())
            views_[control.key] = view;
        if (!control.label.isEmpty())
            labelled_.emplace_back(control.label, view);
    };
    for (const FieldRow& row : rows) {
        if (!row.composite()) {
            auto* line = new QWidget(body_);
            auto* layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(12);
            std::vector<ControlView*> views;
            for (const FieldControl& control : row.controls) {
                ControlView* view = makeControlView(control, line);
                layout->addWidget(view, 1, Qt::AlignTop);
                keep(view, control);
                views.push_back(view);
            }
            column->addWidget(line);
            // Holds plain pointers to the views of this row. They stay valid because rowUpdates_
            // is cleared in the same build() that schedules the old body for deletion.
            rowUpdates_.push_back([views](const FieldRow& next) {
                for (size_t i = 0; i < views.size() && i < next.controls.size(); ++i)
                    views[i]->update(next.controls[i]);
            });
            continue;
        }
        // A composite row: its label, lines of cells, one error or note, the footer.
        auto* frame = new QWidget(body_);
        auto* layout = kit::column(frame, 8);
        auto* label = new QLabel(row.label, frame);
        label->setWordWrap(true);
        layout->addWidget(label);
        std::vector<ControlView*> views;
        for (const FieldLine& fieldLine : row.lines) {
            auto* line = new QWidget(frame);
            auto* cells = new QHBoxLayout(line);
            cells->setContentsMargins(0, 0, 0, 0);
            cells->setSpacing(8);
            auto* name = new QLabel(fieldLine.label, line);
            name->setObjectName(QStringLiteral("line-name"));
            name->setFixedWidth(72);
            cells->addWidget(name);
            for (const FieldControl& control : fieldLine.cells) {
                ControlView* view = makeControlView(control, line);
                // A mark has a fixed size and takes no share of the spare width, which the other
                // cells of the line divide equally.
                cells->addWidget(view, control.type == FieldControl::Type::mark ? 0 : 1);
                keep(view, control);
                views.push_back(view);
            }
            layout->addWidget(line);
        }
        auto* below = new QLabel(frame);
        below->setObjectName(QStringLiteral("row-note"));
        below->setWordWrap(true);
        auto* footer = new QLabel(frame);
        footer->setWordWrap(true);
        layout->addWidget(below);
        layout->addWidget(footer);
        column->addWidget(frame);
        // The one message of the row: the error in small red type, otherwise the note, larger and
        // bold, otherwise nothing. The label's text is not set here, as a changed label rebuilds
        // the row.
        const auto show = [below, footer, label, frame](const FieldRow& next) {
            label->setStyleSheet(muted(label, 13));
            // Found by object name, so a label that is to be coloured with the line names has to
            // carry this name too.
            for (QLabel* name : frame->findChildren<QLabel*>(QStringLiteral("line-name")))
                name->setStyleSheet(kit::textStyle(kit::themeInk(name), 14));
            const std::optional<QString> text = next.error ? next.error : next.note;
            below->setText(text.value_or(QString()));
            below->setVisible(text.has_value());
            below->setStyleSheet(next.error ? kit::textStyle(kit::themeAt(below).scheme.error, 12)
                                            : kit::textStyle(kit::themeInk(below), 15, 600));
            footer->setText(next.footer.value_or(QString()));
            footer->setVisible(next.footer.has_value());
            footer->setStyleSheet(muted(footer, 12));
        };
        rowUpdates_.push_back([views, show](const FieldRow& next) {
            // The cells of all lines form one sequence, in the order build() created them. With
            // two lines of three cells, the first cell of the second line is views[3]. The index
            // grows only while it is within range, so surplus cells are ignored.
            size_t i = 0;
            for (const FieldLine& line : next.lines)
                for (const FieldControl& cell : line.cells)
                    if (i < views.size())
                        views[i++]->update(cell);
            show(next);
        });
    }
}

ControlView* FieldRowsView::view(const QString& keyOrLabel) const
{
    // Labels are tried before keys: if one control's label equals another control's key, the label
    // wins. Null means that neither matched.
    for (const auto& [label, view] : labelled_)
        if (label == keyOrLabel)
            return view;
    const auto found = views_.find(keyOrLabel);
    return found == views_.end() ? nullptr : found->second;
}

// Null both for an unknown name and for a view that offers no input widget, so callers have to
// test the result.
QWidget* FieldRowsView::input(const QString& keyOrLabel) const
{
    ControlView* found = view(keyOrLabel);
    return found ? found->input() : nullptr;
}

SheetActions::SheetActions(std::function<void()> onSave, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent)
    , onSave_(std::move(onSave))
{
    auto* layout = kit::column(this, 8);
    // Tests the member, because the parameter has just been moved from. Without a save callback
    // there is no Save button, and save_ stays null.
    if (onSave_) {
        save_ = new kit::AppButton(QStringLiteral("Save"), {}, true, this);
        save_->setObjectName(QStringLiteral("sheet-save"));
        layout->addWidget(save_);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_ = cancel;
    cancel->setObjectName(QStringLiteral("sheet-cancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Looked up at the time of the tap, so a cancel handler set after construction takes
        // effect; without one, the surrounding sheet or dialog is closed.
        if (onCancel_)
            onCancel_();
        else
            closeSheetOf(this);
    });
    row->addWidget(cancel);
    // Has to be tested before the move into connect() below. Without a callback delete_ stays null
    // and restyle() passes over it.
    if (onDelete) {
        auto* remove = new QPushButton(QStringLiteral("Delete"), this);
        remove->setObjectName(QStringLiteral("sheet-delete"));
        remove->setCursor(Qt::PointingHandCursor);
        delete_ = remove;
        connect(remove, &QPushButton::clicked, this, std::move(onDelete));
        row->addWidget(remove);
    }
    row->addStretch();
    layout->addLayout(row);
    // Also gives the Save button its handler, which the constructor passed as empty.
    setSaving(false);
    restyle();
}

bool SheetActions::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The accent and error colours depend on the theme around the widget, so they are read again
    // once Qt polishes it for display.
    if (event->type() == QEvent::Polish)
        restyle();
    return handled;
}

void SheetActions::restyle()
{
    const QString plain = QStringLiteral("QPushButton{border:none;background:transparent;color:%1;font-size:16px;padding:10px;}");
    cancel_->setStyleSheet(plain.arg(kit::cssColour(kit::themeAccent(this))));
    if (delete_)
        delete_->setStyleSheet(plain.arg(kit::cssColour(kit::themeAt(this).scheme.error)));
}

void SheetActions::setSaving(bool saving)
{
    // Lets callers report saving without knowing whether this form has a Save button.
    if (!save_)
        return;
    save_->setText(saving ? QStringLiteral("Saving…") : QStringLiteral("Save"));
    // Withdrawing the handler keeps a second tap from starting another save while the first runs.
    // Passing false restores it from onSave_, which is why the member is copied here and not
    // moved. Cancel and Delete stay usable meanwhile.
    save_->setOnPressed(saving ? std::function<void()>() : onSave_);
}

void closeSheetOf(QWidget* inside)
{
    // Walks up from the given widget, itself included, and closes only the nearest modal layer or
    // dialog; an outer one stays open. A layer is finished with nullopt, that is without a result.
    // If no ancestor is either of them, nothing happens.
    for (QWidget* at = inside; at; at = at->parentWidget()) {
        if (auto* layer = qobject_cast<kit::ModalLayer*>(at)) {
            layer->finish(std::nullopt);
            return;
        }
        if (auto* dialog = qobject_cast<kit::OfficeDialog*>(at)) {
            dialog->dismiss();
            return;
        }
    }
}

} // namespace drelk
