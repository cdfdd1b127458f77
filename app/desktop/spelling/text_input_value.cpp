/*
 * Reads and writes the text, selection anchor and caret of three unrelated Qt input classes
 * through one TextValue. QLineEdit is handled by its own calls; the other two share a path through
 * their QTextDocument and QTextCursor, picked by the casts in the helpers. Reading and writing use
 * the same order, anchor first and caret second, so a value read from an input can be put back
 * with its selection direction kept.
 */
#include "app/desktop/spelling/text_input_value.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

namespace drelk {

namespace {

QTextDocument* documentOf(const QWidget* input)
{
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(input))
        return plain->document();
    if (auto* rich = qobject_cast<const QTextEdit*>(input))
        return rich->document();
    return nullptr;
}

// Call it only after documentOf has returned a document: the last cast is used without a null
// test.
QTextCursor cursorOf(const QWidget* input)
{
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(input))
        return plain->textCursor();
    return qobject_cast<const QTextEdit*>(input)->textCursor();
}

void setCursorOf(QWidget* input, const QTextCursor& cursor)
{
    if (auto* plain = qobject_cast<QPlainTextEdit*>(input))
        plain->setTextCursor(cursor);
    else
        qobject_cast<QTextEdit*>(input)->setTextCursor(cursor);
}

} // namespace

bool isTextInput(const QWidget* input)
{
    return qobject_cast<const QLineEdit*>(input) || documentOf(input);
}

TextValue textInputValue(const QWidget* input)
{
    if (auto* line = qobject_cast<const QLineEdit*>(input)) {
        const int caret = line->cursorPosition();
        if (!line->hasSelectedText())
            return {line->text(), caret, caret};
        const int start = line->selectionStart();
        const int end = line->selectionEnd();
        // QLineEdit gives the selection from left to right, so the anchor is whichever end the
        // caret is not at: a selection of 2 to 5 with the caret at 2 gives {5, 2}.
        return {line->text(), caret == start ? end : start, caret};
    }
    if (QTextDocument* document = documentOf(input)) {
        const QTextCursor cursor = cursorOf(input);
        return {document->toPlainText(), cursor.anchor(), cursor.position()};
    }
    return {{}, -1, -1};
}

void setTextInputValue(QWidget* input, const TextValue& value)
{
    const int length = int(value.text.size());
    const int anchor = std::clamp(value.selectionStart, 0, length);
    const int caret = std::clamp(value.selectionEnd, 0, length);
    if (auto* line = qobject_cast<QLineEdit*>(input)) {
        // Replacing the selected text keeps the undo history, which setText would clear.
        line->selectAll();
        line->insert(value.text);
        // A negative length selects backwards: anchor 5 and caret 2 give setSelection(5, -3),
        // which leaves the caret at 2.
        line->setSelection(anchor, caret - anchor);
        if (anchor == caret)
            line->setCursorPosition(caret);
        return;
    }
    if (QTextDocument* document = documentOf(input)) {
        QTextCursor cursor(document);
        cursor.select(QTextCursor::Document);
        cursor.insertText(value.text);
        cursor.setPosition(anchor);
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        setCursorOf(input, cursor);
    }
}

} // namespace drelk
