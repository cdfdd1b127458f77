/*
 * Builds labelled text inputs whose text lives in a TextController shared with the caller. Typing
 * goes from the editor through editorChanged() to the controller and then to the caller's
 * onChanged; a text set on the controller comes back through its changed signal. Comparisons on
 * both ways stop the round trip. IosTextField holds either a one-line or a multi-line editor and
 * is redone by setDecoration() and restyle(). IosTextFormField wraps a one-line input, keeps its
 * value and error, and enters itself in a TextForm by key.
 */
#include "core/src/ui/text_fields.h"

#include "core/src/ui/design_colours.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kit {

TextController::TextController(QString text, QObject* parent)
    : QObject(parent)
    , text_(std::move(text))
{
}

// An equal text returns without a signal, which keeps editor and controller from notifying each
// other endlessly. The new text is stored before the signal, so listeners already read it.
void TextController::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    emit changed();
}

namespace {

// The keyboard's hint is added to the prediction hint: an email field without autocorrect gets
// both ImhNoPredictiveText and ImhEmailCharactersOnly.
Qt::InputMethodHints hintsOf(KeyboardType keyboard, bool autocorrect)
{
    Qt::InputMethodHints hints = autocorrect ? Qt::ImhNone : Qt::ImhNoPredictiveText;
    switch (keyboard) {
    case KeyboardType::text:
        break;
    case KeyboardType::multiline:
        hints |= Qt::ImhMultiLine;
        break;
    case KeyboardType::number:
        hints |= Qt::ImhFormattedNumbersOnly;
        break;
    case KeyboardType::phone:
        hints |= Qt::ImhDialableCharactersOnly;
        break;
    case KeyboardType::email:
        hints |= Qt::ImhEmailCharactersOnly;
        break;
    case KeyboardType::url:
        hints |= Qt::ImhUrlCharactersOnly;
        break;
    }
    return hints;
}

} // namespace

// The controller is held by reference and must outlive the field. The order of the body matters:
// buildEditor() puts the editor into the row of box_, and setDecoration() writes to that editor.
IosTextField::IosTextField(TextController& controller, InputDecoration decoration, TextFieldOptions options,
    QWidget* parent)
    : ThemedView(parent)
    , controller_(controller)
    , options_(std::move(options))
    , label_(new QLabel(this))
    , box_(new QWidget(this))
    , below_(new QLabel(this))
{
    auto* layout = column(this, 0);
    layout->addWidget(label_);
    layout->addSpacing(8);
    layout->addWidget(box_);
    layout->addSpacing(6);
    layout->addWidget(below_);
    below_->setWordWrap(true);
    box_->setObjectName(QStringLiteral("ios-field-box"));
    box_->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    buildEditor();
    // Skips an editor that already has the text, since setting it again while the user types would
    // move the cursor.
    connect(&controller_, &TextController::changed, this, [this] {
        if (line_ && line_->text() != controller_.text())
            line_->setText(controller_.text());
        if (lines_ && lines_->toPlainText() != controller_.text())
            lines_->setPlainText(controller_.text());
    });
    setDecoration(std::move(decoration));
}

// The controller is made without a parent because this object is not constructed yet in the
// initialiser list; the body then takes ownership. The default options have maxLines 1, hence the
// one-line editor.
IosTextField::IosTextField(InputDecoration decoration, QWidget* parent)
    : IosTextField(*new TextController({}, nullptr), std::move(decoration), {}, parent)
{
    controller_.setParent(this);
}

// Sets exactly one of line_ and lines_, by whether maxLines is 1. The rest of the class tells the
// two kinds apart by which pointer is set.
void IosTextField::buildEditor()
{
    QWidget* editor = nullptr;
    if (options_.maxLines == 1) {
        line_ = new QLineEdit(controller_.text(), box_);
        if (options_.maxLength)
            line_->setMaxLength(*options_.maxLength);
        line_->setReadOnly(options_.readOnly);
        // textEdited comes from the user's edits and not from setText(), so a text set through the
        // controller does not call onChanged.
        connect(line_, &QLineEdit::textEdited, this, &IosTextField::editorChanged);
        connect(line_, &QLineEdit::returnPressed, this, [this] {
            if (options_.onSubmitted)
                options_.onSubmitted(controller_.text());
        });
        editor = line_;
    } else {
        lines_ = new QPlainTextEdit(controller_.text(), box_);
        lines_->setReadOnly(options_.readOnly);
        lines_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        lines_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(lines_, &QPlainTextEdit::textChanged, this, [this] {
            QString text = lines_->toPlainText();
            // The plain text editor has no length limit of its own, so the text is cut here.
            // setPlainText() runs this handler again with the short text, and that inner run tells
            // the controller, hence the return. With a limit of 5, "abcdef" becomes "abcde". The
            // cursor is put at the end because replacing the text sends it to the start.
            if (options_.maxLength && text.size() > *options_.maxLength) {
                text.truncate(*options_.maxLength);
                lines_->setPlainText(text);
                lines_->moveCursor(QTextCursor::End);
                return;
            }
            // textChanged also fires when the text came from the controller; the texts are then
            // equal and onChanged is not called.
            if (text != controller_.text())
                editorChanged(text);
        });
        editor = lines_;
    }
    editor->setInputMethodHints(hintsOf(keyboard(), options_.autocorrect));
    editor->installEventFilter(this);
    qobject_cast<QHBoxLayout*>(box_->layout())->addWidget(editor, 1);
}

// The controller goes first, so onChanged finds the new text there too.
void IosTextField::editorChanged(const QString& text)
{
    controller_.setText(text);
    if (options_.onChanged)
        options_.onChanged(text);
}

QWidget* IosTextField::editor() const
{
    return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(lines_);
}

KeyboardType IosTextField::keyboard() const
{
    if (options_.keyboardType)
        return *options_.keyboardType;
    return options_.maxLines == 1 ? KeyboardType::text : KeyboardType::multiline;
}

// Returns null for an empty end, which setDecoration() and restyle() take as no widget there. The
// margin is on the outer side alone: 14 for an icon, 16 for a view or text. The gap towards the
// editor comes from the editor's own padding.
QWidget* IosTextField::makeEnd(const QIcon& icon, QWidget* view, const QString& text, bool leading)
{
    QWidget* shown = nullptr;
    if (!icon.isNull()) {
        auto* label = new QLabel(box_);
        label->setPixmap(icon.pixmap(20, 20));
        shown = label;
    } else if (view) {
        view->setParent(box_);
        shown = view;
    } else if (!text.isEmpty()) {
        shown = new QLabel(text, box_);
    } else {
        return nullptr;
    }
    const int margin = icon.isNull() ? 16 : 14;
    shown->setContentsMargins(leading ? margin : 0, 0, leading ? 0 : margin, 0);
    // A child added to a visible parent stays hidden until shown, and a view used again was hidden
    // by setDecoration().
    shown->show();
    return shown;
}

// Replaces the whole decoration, so parts left out of the new one disappear. decoration_ is
// assigned first because the clean-up below compares the old ends with the new views.
void IosTextField::setDecoration(InputDecoration decoration)
{
    decoration_ = std::move(decoration);
    label_->setText(decoration_.label);
    label_->setVisible(!decoration_.label.isEmpty());
    QWidget* editorWidget = editor();
    if (line_)
        line_->setPlaceholderText(decoration_.hint);
    else
        lines_->setPlaceholderText(decoration_.hint);
    editorWidget->setAccessibleName(decoration_.label.isEmpty() ? decoration_.hint : decoration_.label);

    auto* row = qobject_cast<QHBoxLayout*>(box_->layout());
    // The ends are made again; views of the caller are only taken out, labels deleted.
    for (QWidget* old : {prefixShown_, suffixShown_}) {
        if (!old)
            continue;
        row->removeWidget(old);
        old->hide();
        if (old != decoration_.prefix && old != decoration_.suffix && qobject_cast<QLabel*>(old))
            old->deleteLater();
    }
    prefixShown_ = makeEnd(decoration_.prefixIcon, decoration_.prefix, decoration_.prefixText, true);
    suffixShown_ = makeEnd(decoration_.suffixIcon, decoration_.suffix, decoration_.suffixText, false);
    // The editor stays in the row throughout, so position 0 is before it and the end of the row
    // after it.
    if (prefixShown_)
        row->insertWidget(0, prefixShown_);
    if (suffixShown_)
        row->addWidget(suffixShown_);

    // Presence counts, not content: an errorText holding an empty string still displaces the help
    // text.
    const std::optional<QString> below = decoration_.errorText ? decoration_.errorText : decoration_.helperText;
    below_->setText(below.value_or(QString()));
    below_->setVisible(below.has_value());
    // Comes last because the paddings depend on which ends are now shown.
    restyle();
}

void IosTextField::restyle()
{
    label_->setStyleSheet(textStyle(themeMuted(this), 13));
    const QColor belowColour = decoration_.errorText ? themeAt(this).scheme.error : themeMuted(this);
    below_->setStyleSheet(textStyle(belowColour, 12));
    box_->setStyleSheet(QStringLiteral("#ios-field-box{background:%1;border-radius:14px;}")
                            .arg(cssColour(tertiaryFill(themeIsDark(this)))));
    // The style sheet order is top, right, bottom, left, so %1 belongs to the suffix and %2 to the
    // prefix. A side with a shown end gets 8 instead of 16.
    const QString padding = QStringLiteral("padding:14px %1px 14px %2px;")
                                .arg(suffixShown_ ? 8 : 16)
                                .arg(prefixShown_ ? 8 : 16);
    const QString editorStyle = QStringLiteral("background:transparent;color:%1;border:none;font-size:16px;")
                                    .arg(cssColour(themeInk(this)));
    if (line_)
        line_->setStyleSheet(QStringLiteral("QLineEdit{") + editorStyle + padding + QStringLiteral("}"));
    else
        lines_->setStyleSheet(QStringLiteral("QPlainTextEdit{") + editorStyle + padding + QStringLiteral("}"));
    // A label without a pixmap is a text end and gets the muted style; icons and views that are
    // not labels keep their look. The cast gives null for an empty end.
    for (QWidget* end : {prefixShown_, suffixShown_})
        if (auto* text = qobject_cast<QLabel*>(end); text && text->pixmap().isNull())
            text->setStyleSheet(textStyle(themeMuted(this), 16));
    QWidget* editorWidget = editor();
    // The sheet above colours the typed text; the placeholder has its own palette role. Starting
    // from the editor's palette keeps the other roles.
    QPalette palette = editorWidget->palette();
    palette.setColor(QPalette::PlaceholderText, themeMuted(this));
    editorWidget->setPalette(palette);
    if (lines_) {
        // 28 is the top and bottom padding of 14 each, with 8 more added. At a line spacing of 20,
        // maxLines 4 and no minLines, the height runs from 20 + 36 = 56 to 80 + 36 = 116.
        const int line = QFontMetrics(lines_->font()).lineSpacing();
        lines_->setMinimumHeight(line * options_.minLines.value_or(1) + 28 + 8);
        lines_->setMaximumHeight(line * options_.maxLines + 28 + 8);
    }
}

bool IosTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor() && event->type() == QEvent::MouseButtonRelease && options_.onTap)
        options_.onTap();
    return ThemedView::eventFilter(watched, event);
}

void IosTextField::showEvent(QShowEvent* event)
{
    ThemedView::showEvent(event);
    // focused_ limits autofocus to the first show, so hiding and showing the field again does not
    // take the focus from elsewhere.
    if (options_.autofocus && !focused_) {
        focused_ = true;
        editor()->setFocus();
    }
}

// No value means no living field under the key; a field left blank gives an empty string instead.
std::optional<QString> TextForm::value(const QString& key) const
{
    const auto found = fields_.find(key);
    if (found == fields_.end() || !found->second)
        return std::nullopt;
    return found->second->value();
}

bool TextForm::validate()
{
    bool valid = true;
    for (auto& [key, field] : fields_)
        if (field)
            valid = field->validate() && valid;
    return valid;
}

void TextForm::reset()
{
    for (auto& [key, field] : fields_)
        if (field)
            field->reset();
}

// Takes the controller's present text as the value that reset() returns to, so the controller must
// be filled before. The controller is held by reference and must outlive the field.
IosTextFormField::IosTextFormField(TextForm& form, QString key, TextController& controller,
    InputDecoration decoration, std::function<void(const QString&)> onSubmitted, FormFieldOptions options,
    QWidget* parent)
    : QWidget(parent)
    , form_(&form)
    , key_(std::move(key))
    , controller_(controller)
    , decoration_(std::move(decoration))
    , initial_(controller.text())
    , value_(controller.text())
{
    TextFieldOptions fieldOptions{.autofocus = options.autofocus,
        .autocorrect = false,
        .readOnly = options.readOnly,
        .maxLength = options.maxLength,
        .maxLines = 1,
        .keyboardType = options.keyboardType,
        .textInputAction = options.textInputAction,
        .onChanged =
            [this, onChanged = std::move(options.onChanged)](const QString& text) {
                // value_ is updated first, so a caller's handler that asks the form for the value
                // gets the new one.
                didChange(text);
                if (onChanged)
                    onChanged(text);
            },
        .onSubmitted = std::move(onSubmitted),
        .autofillHints = std::move(options.autofillHints)};
    InputDecoration shown = decoration_;
    shown.errorText = error_;
    input_ = new IosTextField(controller_, std::move(shown), std::move(fieldOptions), this);
    column(this, 0)->addWidget(input_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // A later field under the same key takes over the entry.
    form.fields_[key_] = this;
}

// form_ is null if the form went first. The entry is erased only if it still points here: when a
// replacement under the same key was made before this field goes, the entry belongs to the
// replacement.
IosTextFormField::~IosTextFormField()
{
    if (form_) {
        const auto found = form_->fields_.find(key_);
        if (found != form_->fields_.end() && found->second == this)
            form_->fields_.erase(found);
    }
}

void IosTextFormField::didChange(const QString& text)
{
    value_ = text;
}

bool IosTextFormField::validate()
{
    // Every value is accepted.
    error_.reset();
    showError();
    return true;
}

void IosTextFormField::reset()
{
    // Set directly because controller_.setText() changes the editor without textEdited, so
    // didChange() is not called.
    value_ = initial_;
    controller_.setText(initial_);
    error_.reset();
    showError();
}

// Works on a copy, so decoration_ stays as the caller gave it. Without an error the copy's
// errorText is cleared and the help text can show.
void IosTextFormField::showError()
{
    InputDecoration shown = decoration_;
    shown.errorText = error_;
    input_->setDecoration(std::move(shown));
}

} // namespace kit
