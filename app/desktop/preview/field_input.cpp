/*
 * Builds one form field as a single control. The constructor picks a builder by the field's kind
 * and the read-only flag, then adds the error label, an optional note and the theme colours. User
 * edits go into the form's text controller first and then out through onChanged_, so a listener
 * already finds the new text in the form. Text inputs also follow the controller's changes, while
 * the drop-down and the tick box read the form once, when built. The legend picker runs as a
 * coroutine and writes its choice back the same way.
 */
#include "app/desktop/preview/field_input.h"

#include "app/desktop/grid/legend_memory.h"
#include "app/desktop/grid/legend_picker.h"
#include "app/desktop/preview/choice_box.h"
#include "app/desktop/preview/field_form.h"
#include "app/log/reference.h"
#include "core/src/office/empty_state.h"
#include "core/src/office/office_icons.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/text_fields.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace drelk {

namespace {

// Case and surrounding spaces don't count: " Yes " becomes "yes" and ticks the box, while "no",
// "0" and an empty text leave it clear.
bool isTicked(const QString& text)
{
    static const QStringList yes{"yes", "y", "true", "1", "x", "✓"};
    return yes.contains(text.trimmed().toLower());
}

bool isLegendField(const FieldSpec& field)
{
    return field.lookup == QLatin1String("ground_patterns") || field.lookup == QLatin1String("ground_material_types");
}

// A multi-line input that grows with its text from 2 to 6 lines.
void fitLines(QPlainTextEdit& edit)
{
    // A QPlainTextEdit's layout reports the document height in lines, not pixels. With a line
    // spacing of 16, a document margin of 4 and no contents margins, one line of text gives 2 * 16
    // + 8 + 18 = 58 and ten lines give 6 * 16 + 8 + 18 = 122.
    const int lines = std::clamp(int(edit.document()->documentLayout()->documentSize().height()), 2, 6);
    const QMargins margins = edit.contentsMargins();
    const int frame = int(edit.document()->documentMargin() * 2) + margins.top() + margins.bottom();
    edit.setFixedHeight(lines * edit.fontMetrics().lineSpacing() + frame + 2 * 9);
}

} // namespace

FieldInput::FieldInput(FieldSpec field, FieldForm& form, std::shared_ptr<const Reference> reference,
    std::function<void()> onChanged, LegendMemory* memory, kit::Json row, std::optional<QString> error,
    bool readOnly, QWidget* parent)
    : kit::ThemedView(parent)
    , field_(std::move(field))
    , form_(form)
    , reference_(std::move(reference))
    , onChanged_(std::move(onChanged))
    , memory_(memory)
    , row_(std::move(row))
    , readOnly_(readOnly)
{
    // The column must be installed before a builder runs, because the builders add their widgets
    // through layout().
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (field_.kind == FieldKind::choice && !readOnly_)
        buildChoice();
    else if (field_.kind == FieldKind::boolean && !readOnly_)
        buildTick();
    else
        buildText();
    error_ = new QLabel(this);
    error_->setWordWrap(true);
    column->addWidget(error_);
    setError(std::move(error));
    if (readOnly_) {
        note_ = new QLabel(QStringLiteral("Cannot be changed here"), this);
        note_->setProperty("officeRole", "helper");
        column->addWidget(note_);
    }
    column->addStretch(1);
    restyle();
}

void FieldInput::restyle()
{
    if (error_)
        error_->setStyleSheet(
            QStringLiteral("color: %1; font-size: 11.5px;").arg(kit::cssColour(kit::themeAt(this).scheme.error)));
    if (legend_)
        legend_->setIcon(QIcon(kit::oneToneIcon(kit::icons::layoutGrid(), 16, kit::themeMuted(this), devicePixelRatioF())));
}

void FieldInput::showEvent(QShowEvent* event)
{
    // Made before it was placed in its dialog: the theme there is known once it shows.
    restyle();
    kit::ThemedView::showEvent(event);
}

// For the label "Depth", the unit "m" and a required field this gives "Depth (m) *".
QString FieldInput::labelOf(const FieldSpec& field)
{
    QString label = field.label;
    if (field.unit)
        label += QStringLiteral(" (") + *field.unit + QLatin1Char(')');
    if (field.required)
        label += QStringLiteral(" *");
    return label;
}

void FieldInput::setError(std::optional<QString> error)
{
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
}

void FieldInput::buildChoice()
{
    auto* label = new QLabel(labelOf(field_), this);
    label->setProperty("officeRole", "fieldLabel");
    layout()->addWidget(label);
    choice_ = new ChoiceBox(this);
    choice_->setAccessibleName(labelOf(field_));
    choice_->addItem(QStringLiteral("—"), QString());
    const QString text = form_.text(field_.key);
    // The dash is index 0, so the first option sits at index 1. The first option whose value or
    // label equals the text wins; with no match the index stays -1 and nothing is selected.
    int chosen = -1;
    for (const FieldOption& option : field_.options) {
        choice_->addItem(option.label, option.value);
        if (chosen < 0 && (option.value == text || option.label == text))
            chosen = choice_->count() - 1;
    }
    choice_->setCurrentIndex(chosen);
    // activated comes from the user's choice, not from setCurrentIndex, so building the box writes
    // nothing to the form. The dash carries an empty string and so empties the field.
    connect(choice_, &QComboBox::activated, this, [this](int index) {
        form_.controller(field_.key)->setText(choice_->itemData(index).toString());
        if (onChanged_)
            onChanged_();
    });
    label->setBuddy(choice_);
    layout()->addWidget(choice_);
    form_.setFocusTarget(field_.key, choice_);
}

void FieldInput::buildTick()
{
    tick_ = new QCheckBox(labelOf(field_), this);
    tick_->setChecked(isTicked(form_.text(field_.key)));
    tick_->setContentsMargins(0, 0, 0, 0);
    // clicked, unlike toggled, is not emitted by setChecked. Ticking writes "Yes", which isTicked
    // reads back as true; a field opened with "x" keeps that text until it is clicked.
    connect(tick_, &QCheckBox::clicked, this, [this](bool checked) {
        form_.controller(field_.key)->setText(checked ? QStringLiteral("Yes") : QString());
        if (onChanged_)
            onChanged_();
    });
    layout()->addWidget(tick_);
    form_.setFocusTarget(field_.key, tick_);
}

void FieldInput::buildText()
{
    auto* label = new QLabel(labelOf(field_), this);
    label->setProperty("officeRole", "fieldLabel");
    layout()->addWidget(label);
    kit::TextController* controller = form_.controller(field_.key);
    const bool numeric = field_.kind == FieldKind::number || field_.kind == FieldKind::integer;
    if (field_.kind == FieldKind::longText) {
        lines_ = new QPlainTextEdit(controller->text(), this);
        lines_->setReadOnly(readOnly_);
        lines_->setInputMethodHints(Qt::ImhMultiLine);
        lines_->setAccessibleName(labelOf(field_));
        lines_->setTabChangesFocus(true);
        fitLines(*lines_);
        connect(lines_, &QPlainTextEdit::textChanged, this, [this] {
            fitLines(*lines_);
            // textChanged also fires when the controller's signal below calls setPlainText. The
            // comparison keeps that echo from being reported as an edit.
            if (lines_->toPlainText() != form_.text(field_.key))
                edited(lines_->toPlainText());
        });
        // A change made elsewhere in the form reaches the input here. Equal text is skipped, since
        // setPlainText would reset the cursor and the undo history while the user types.
        connect(controller, &kit::TextController::changed, lines_, [this, controller] {
            if (lines_->toPlainText() != controller->text())
                lines_->setPlainText(controller->text());
        });
        label->setBuddy(lines_);
        layout()->addWidget(lines_);
        form_.setFocusTarget(field_.key, lines_);
        return;
    }
    line_ = new QLineEdit(controller->text(), this);
    line_->setReadOnly(readOnly_);
    line_->setAccessibleName(labelOf(field_));
    line_->setInputMethodHints(numeric ? Qt::ImhFormattedNumbersOnly : Qt::ImhNone);
    line_->setCursorPosition(0);
    // textEdited is emitted for typing but not for setText, so no comparison is needed against an
    // echo.
    connect(line_, &QLineEdit::textEdited, this, &FieldInput::edited);
    connect(controller, &kit::TextController::changed, line_, [this, controller] {
        if (line_->text() != controller->text())
            line_->setText(controller->text());
    });
    if (isLegendField(field_) && !readOnly_ && memory_) {
        legend_ = line_->addAction(QIcon(), QLineEdit::TrailingPosition);
        legend_->setToolTip(QStringLiteral("Choose from the legends"));
        connect(legend_, &QAction::triggered, this,
            [this] { kit::runDetached(pickLegend(this), "Choosing a legend"); });
    }
    label->setBuddy(line_);
    layout()->addWidget(line_);
    form_.setFocusTarget(field_.key, line_);
}

void FieldInput::edited(const QString& text)
{
    form_.controller(field_.key)->setText(text);
    if (onChanged_)
        onChanged_();
}

// Takes a QPointer by value because the input may be destroyed while the picker is open; the
// pointer then reads as null after the co_await.
QCoro::Task<> FieldInput::pickLegend(QPointer<FieldInput> self)
{
    if (!self->reference_)
        co_return;
    QLineEdit* line = self->line_;
    // The input's own rectangle in window coordinates; an empty one before it is laid out.
    const QRect anchor = line->isVisible() ? QRect(line->mapTo(line->window(), QPoint(0, 0)), line->size()) : QRect();
    auto picking = showLegendPicker(line, anchor, line->text(), *self->memory_,
        legendOptions(*self->reference_, self->field_), self->row_, self->field_.label);
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!self || !chosen)
        co_return;
    self->form_.controller(self->field_.key)->setText(*chosen);
    self->line_->deselect();
    // The line was filled through the controller, which causes no textEdited, so the change is
    // reported by hand.
    if (self->onChanged_)
        self->onChanged_();
}

} // namespace drelk
