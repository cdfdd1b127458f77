/*
 * Edits the text of one grid cell, in a line input inside the cell or, for long text, in a panel
 * that floats over the grid's window. Both inputs pass their keys to CellEditor::handleKey first
 * and report changes to inputEdited, which completes the word and hands the text to the
 * controller. The edit ends through the grid's finishEdit or cancelEdit, or through commitEdit
 * when the input loses the focus. In the other direction, caughtUp takes over a text changed in
 * the controller while the input is without focus.
 */
#include "app/desktop/grid/view/cell_editor.h"

#include "app/desktop/grid/elided_label.h"
#include "app/desktop/grid/view/cell_text_tools.h"
#include "app/desktop/grid/view/grid_cells.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/grid/grid_controller.h"
#include "app/log/soil_description.h"
#include "core/src/ui/design_colours.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace drelk {

namespace {

constexpr int minLines = 3;
constexpr int maxLines = 12;
constexpr int footerHeight = 30;
// A cell with less than this height between its top and the window's lower margin may have its
// panel open upwards; see panelRect.
constexpr int openUpwardsRoom = 260;

bool ctrlOrMeta(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ControlModifier | Qt::MetaModifier);
}

bool wantsSpelling(const FieldSpec& field)
{
    if (field.kind == FieldKind::longText)
        return true;
    return field.kind == FieldKind::text && !field.vocabulary && !field.lookup && field.suggestions.isEmpty() &&
           field.key.contains(QLatin1String("remarks"));
}

// Keys and focus of an input go to the editor first; Tab stays in the editor.
template <typename Input> class EditorInput : public Input {
public:
    EditorInput(CellEditor& editor, QWidget* parent) : Input(parent), editor_(editor) {}

protected:
    bool event(QEvent* event) override
    {
        // QWidget's own event handling would turn Tab into a focus move before keyPressEvent saw
        // it, so it is caught here.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                editor_.handleKey(key);
                return true;
            }
        }
        // Accepting a ShortcutOverride makes Qt deliver the key as a normal key press instead of
        // firing a shortcut, which is how Escape and F3 reach handleKey.
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Text keys win over the window's shortcuts, all but Ctrl+K (the palette).
            if ((ctrlOrMeta(key->modifiers()) && key->key() != Qt::Key_K) || key->key() == Qt::Key_Escape
                || key->key() == Qt::Key_F3) {
                event->accept();
                return true;
            }
        }
        return Input::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!editor_.handleKey(event))
            Input::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        Input::focusOutEvent(event);
        // A popup such as the input's context menu takes the focus only for a while; without this
        // check, opening it would commit the edit.
        if (event->reason() != Qt::PopupFocusReason)
            editor_.inputFocusLost();
    }

private:
    CellEditor& editor_;
};

void paintEditBox(QWidget& widget)
{
    QPainter painter(&widget);
    painter.fillRect(widget.rect(), kit::themeSurface(&widget));
    painter.setPen(QPen(kit::themeAccent(&widget), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(widget.rect()).adjusted(1, 1, -1, -1));
}

} // namespace

CellEditor::CellEditor(RecordGrid& grid, FieldSpec field, QWidget* parent)
    : QWidget(parent), grid_(grid), controller_(grid.controller()), field_(std::move(field))
{
    // The controller's focus row must already be the edited one, as its key is read here: row key
    // "7" and field key "depth" give "edit-7-depth".
    const GridRows rows = controller_.rows();
    editKey_ = QStringLiteral("edit-") + rows[controller_.focus.row].key + QLatin1Char('-') + field_.key;
    setObjectName(QStringLiteral("cell editor"));
    connect(&controller_, &GridController::changed, this, [this] { caughtUp(); });
    const QString start = controller_.editing.value_or(QString());
    seen_ = start;
    if (field_.kind == FieldKind::longText) {
        // The panel is a child of the window, not of the cell, so that it can be larger than the
        // cell. It stays hidden until startFocus has placed it.
        panel_ = new LongTextPanel(*this, grid.window());
        panel_->hide();
    } else {
        auto* line = new EditorInput<QLineEdit>(*this, this);
        line_ = line;
        line_->setFrame(false);
        line_->setAlignment(
            (field_.kind == FieldKind::number || field_.kind == FieldKind::integer ? Qt::AlignRight : Qt::AlignLeft) |
            Qt::AlignVCenter);
        // The window's input style gives every line a border and padding that would leave
        // a sliver of the cell's height for the text: the editor draws its own frame.
        line_->setStyleSheet(QStringLiteral("QLineEdit, QLineEdit:focus, QLineEdit:disabled "
                                            "{ background: transparent; border: none; padding: 0; margin: 0; }"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(5, 2, 5, 2);
        layout->addWidget(line_);
        // textEdited comes only from the user's editing, so the setText in setValue does not lead
        // back into inputEdited.
        connect(line_, &QLineEdit::textEdited, this, [this] { inputEdited(); });
    }
    if (wantsSpelling(field_))
        grid.textTools().attachSpelling(input());
    else
        input()->setContextMenuPolicy(Qt::NoContextMenu);
    setValue({start, int(start.size()), int(start.size())});
    lastLength_ = int(start.size());
    complete();
    QPointer<CellEditor> self(this);
    // Focus waits for the event loop's next turn, so that the creator can first place and show the
    // editor; one that is gone or hidden by then is left alone.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible())
            self->startFocus();
    });
}

CellEditor::~CellEditor()
{
    // As a child of the grid's window, the panel would not be deleted along with the editor.
    delete panel_.data();
}

void CellEditor::startFocus()
{
    if (panel_) {
        placePanel();
        panel_->show();
        panel_->raise();
    }
    input()->setFocus(Qt::OtherFocusReason);
}

QWidget* CellEditor::input() const
{
    // The constructor makes either line_ or the panel, not both, so this one test picks the input
    // here and in text() and value().
    return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(panel_->box());
}

QString CellEditor::text() const
{
    return line_ ? line_->text() : panel_->box()->toPlainText();
}

bool CellEditor::hasInputFocus() const
{
    return input()->hasFocus();
}

TextValue CellEditor::value() const
{
    if (line_) {
        const int cursor = line_->cursorPosition();
        // QLineEdit gives -1 as the selection's start when nothing is selected, so the cursor
        // position stands for both ends.
        if (!line_->hasSelectedText())
            return {line_->text(), cursor, cursor};
        return {line_->text(), line_->selectionStart(), line_->selectionEnd()};
    }
    const QTextCursor cursor = panel_->box()->textCursor();
    return {panel_->box()->toPlainText(), cursor.selectionStart(), cursor.selectionEnd()};
}

void CellEditor::setValue(const TextValue& value)
{
    if (line_) {
        line_->setText(value.text);
        if (value.selectionEnd > value.selectionStart)
            line_->setSelection(value.selectionStart, value.selectionEnd - value.selectionStart);
        else
            line_->setCursorPosition(value.selectionEnd);
        return;
    }
    QPlainTextEdit* box = panel_->box();
    // The box reports changes made by code too. Unblocked, setPlainText would run inputEdited in
    // the middle of this call, with the cursor not yet placed. The refresh below makes up for the
    // missing signal.
    const QSignalBlocker quiet(box);
    box->setPlainText(value.text);
    QTextCursor cursor(box->document());
    cursor.setPosition(std::min<int>(value.selectionStart, int(value.text.size())));
    cursor.setPosition(std::min<int>(value.selectionEnd, int(value.text.size())), QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    panel_->refresh();
}

void CellEditor::complete()
{
    const QString typed = text();
    const std::optional<QString> completion = controller_.codec().complete(field_, typed);
    if (!completion)
        return;
    // Only the completed letters stand selected: blanks typed before the word count not.
    const int typedLetters = int(typed.trimmed().size());
    // "  cl" completed to "clay" selects from 2 to 4, so the next letter typed replaces "ay".
    setValue({*completion, typedLetters, int(completion->size())});
}

void CellEditor::inputEdited()
{
    const TextValue now = value();
    const int length = int(now.text.size());
    // Only text that grows at its end is completed. lastLength_ keeps the length before
    // completion: when "cl" becomes "clay" with "ay" selected it stays 2, so a Backspace that
    // leaves "cl" brings no new completion, while typing "a" makes 3 and may.
    const bool grown = now.selectionStart == now.selectionEnd && now.selectionEnd == length && lastLength_ < length;
    lastLength_ = length;
    if (grown)
        complete();
    if (panel_)
        panel_->refresh();
    // Read again instead of using now.text, because complete() may have lengthened the text.
    controller_.updateEdit(text());
}

void CellEditor::caughtUp()
{
    // While the input has the focus its own text leads; copying the controller's back would throw
    // the cursor to the end. seen_ is the last text taken from the controller, so the same one is
    // not set twice.
    if (hasInputFocus() || !controller_.editing || *controller_.editing == seen_)
        return;
    seen_ = *controller_.editing;
    setValue({seen_, int(seen_.size()), int(seen_.size())});
    lastLength_ = int(seen_.size());
    complete();
}

void CellEditor::inputFocusLost()
{
    // With no text being edited in the controller there is nothing to commit, and an editor that
    // is already hidden commits nothing either.
    if (!isVisible() || !controller_.editing)
        return;
    controller_.updateEdit(text());
    controller_.commitEdit();
}

// True means the key is used up; false lets the input treat it as ordinary typing. F3 with nothing
// to expand is passed on in this way.
bool CellEditor::handleKey(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    const CellTextTools& tools = grid_.textTools();
    if (key == Qt::Key_F3) {
        const std::optional<TextValue> expanded = tools.expand(value());
        if (!expanded)
            return false;
        setValue(*expanded);
        // Kept in step by hand, since setValue does not run inputEdited. With the old length,
        // deleting one letter from a long expansion would still look like growth and could start a
        // completion.
        lastLength_ = int(expanded->text.size());
        controller_.updateEdit(text());
        return true;
    }
    if (key == Qt::Key_U && shift && ctrlOrMeta(modifiers)) {
        const TextValue upper = tools.upperCase(value());
        setValue(upper);
        lastLength_ = int(upper.text.size());
        controller_.updateEdit(text());
        return true;
    }
    if (key == Qt::Key_Escape) {
        grid_.cancelEdit();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (panel_ && (modifiers & Qt::AltModifier)) {
            // The panel's change handler takes it from here.
            panel_->box()->textCursor().insertText(QStringLiteral("\n"));
            return true;
        }
        // The controller must have the final text before finishEdit ends the edit.
        controller_.updateEdit(text());
        grid_.finishEdit(key, shift);
        return true;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down) {
        controller_.updateEdit(text());
        grid_.finishEdit(key, shift || key == Qt::Key_Backtab);
        return true;
    }
    return false;
}

// Gives the description put together from the row's soil parts, only for the description field of
// strata. There is none when the row has no parts or when the text already says the same apart
// from outer blanks, so the panel offers it only where it would change something.
std::optional<QString> CellEditor::composed() const
{
    if (field_.key != QLatin1String("description") || controller_.type() != QLatin1String("strata"))
        return std::nullopt;
    const GridRows rows = controller_.rows();
    const int focus = controller_.focus.row;
    if (focus < 0 || focus >= rows.size())
        return std::nullopt;
    const Json& working = rows[focus].working();
    const auto parts = working.find("description_parts");
    if (parts == working.end() || !parts->is_object() || !SoilDescription::hasParts(*parts))
        return std::nullopt;
    const auto code = working.find("classification_code");
    const QString text =
        SoilDescription::compose(*parts, code != working.end() && code->is_string() ? *code : Json());
    if (text.trimmed() == this->text().trimmed())
        return std::nullopt;
    return text;
}

QRect CellEditor::panelRect(QRect cell, QSize overlay, int panelHeight)
{
    const int width = std::min(std::max(cell.width(), panelWidth), overlay.width() - 2 * panelMargin);
    const int left = std::max(panelMargin, std::min(cell.x(), overlay.width() - width - panelMargin));
    // Opens upwards only when room is short below and the cell is in the lower half. In a window
    // 700 high, a cell at 500 fails 500 + 260 and lies below 350: with height 28 and a panel of
    // 120 the top is 408, so both bottoms meet at 528.
    const bool upwards = cell.y() + openUpwardsRoom > overlay.height() - panelMargin && cell.y() > overlay.height() / 2;
    const int top = upwards ? cell.y() + cell.height() - panelHeight : cell.y();
    return {left, top, width, panelHeight};
}

void CellEditor::placePanel()
{
    if (!panel_ || !parentWidget() || width() <= 0)
        return;
    QWidget* overlay = panel_->parentWidget();
    const QRect cell(mapTo(overlay, QPoint(0, 0)), size());
    panel_->setGeometry(panelRect(cell, overlay->size(), panel_->sizeHint().height()));
}

void CellEditor::panelResized()
{
    if (panel_ && panel_->isVisible())
        placePanel();
}

void CellEditor::paintEvent(QPaintEvent*)
{
    paintEditBox(*this);
}

// The panel is not inside the cell and does not move with it, so it is placed again whenever the
// editor moves or changes size.
void CellEditor::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (panel_ && panel_->isVisible())
        placePanel();
}

void CellEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (panel_ && panel_->isVisible())
        placePanel();
}

LongTextPanel::LongTextPanel(CellEditor& editor, QWidget* overlay) : QWidget(overlay), editor_(editor)
{
    setObjectName(QStringLiteral("long text panel"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);
    auto* box = new EditorInput<QPlainTextEdit>(editor, this);
    box_ = box;
    box_->setFrameShape(QFrame::NoFrame);
    box_->setTabChangesFocus(false);
    box_->setStyleSheet(QStringLiteral("background: transparent"));
    column->addWidget(box_);
    auto* footer = new QWidget(this);
    footer->setFixedHeight(footerHeight);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(10, 0, 8, 0);
    row->setSpacing(10);
    counter_ = new QLabel(footer);
    footer_ = new ElidedLabel(QString(), 1, footer);
    footer_->setColour(kit::themeMuted(overlay));
    use_ = new QPushButton(QStringLiteral("Use composed"), footer);
    use_->setFlat(true);
    // A click must not take the focus from the box, as losing it would commit the edit before the
    // composed text is set.
    use_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(counter_);
    row->addWidget(footer_, 1);
    row->addWidget(use_);
    column->addWidget(footer);
    connect(box_, &QPlainTextEdit::textChanged, this, [this] { editor_.inputEdited(); });
    connect(use_, &QPushButton::clicked, this, [this] {
        const std::optional<QString> composed = editor_.composed();
        if (!composed)
            return;
        // Held back so that inputEdited runs once, after the cursor has reached the end.
        const QSignalBlocker quiet(box_);
        box_->setPlainText(*composed);
        box_->moveCursor(QTextCursor::End);
        editor_.inputEdited();
    });
}

QString LongTextPanel::footerText() const
{
    return footer_->text();
}

void LongTextPanel::refresh()
{
    const QString text = box_->toPlainText();
    const int length = int(text.size());
    const std::optional<int> maximum = editor_.field().maxLength;
    // Text over the limit is neither cut nor refused here; only the counter's colour changes, as
    // with "212 / 200".
    const bool over = maximum && length > *maximum;
    counter_->setText(maximum ? QString::number(length) + QStringLiteral(" / ") + QString::number(*maximum)
                              : QString::number(length) + QStringLiteral(" characters"));
    counter_->setStyleSheet(QStringLiteral("color: %1").arg(
        kit::cssColour(over ? errorColour(this) : kit::themeMuted(this))));
    const std::optional<QString> composed = editor_.composed();
    footer_->setText(composed ? QStringLiteral("From the parts: ") + *composed
                              : QStringLiteral("Enter keeps it · Alt+Enter new line · Esc cancels"));
    use_->setVisible(composed.has_value());
    // One line still gets the height of three, and forty get that of twelve, beyond which the box
    // scrolls.
    const int lines = std::clamp(box_->document()->lineCount(), minLines, maxLines);
    box_->setFixedHeight(lines * box_->fontMetrics().lineSpacing() + 14);
    // Comes after the new box height, because placePanel reads the panel's size hint.
    editor_.panelResized();
    update();
}

void LongTextPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kit::themeSurface(this));
    // The footer's height and the bottom margin of 2 put this line on the footer's top edge.
    painter.fillRect(QRect(2, height() - footerHeight - 2, width() - 4, 1), kit::themeLine(this));
    painter.setPen(QPen(kit::themeAccent(this), 2));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

} // namespace drelk
