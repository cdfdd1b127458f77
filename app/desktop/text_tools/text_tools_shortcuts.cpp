/*
 * Catches the text tools' keys on their way to the wrapped input. toolOf names the tool for a key
 * event, and eventFilter first claims the keys, then reads the input's value, has TextTools
 * compute the new one and writes it back. Other keys pass through to the input untouched.
 */
#include "app/desktop/text_tools/text_tools_shortcuts.h"

#include "app/desktop/spelling/text_input_value.h"
#include "app/desktop/text_tools/text_macros.h"
#include "app/desktop/text_tools/text_tools.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace drelk {

namespace {

enum class Tool { none, expand, upper };

Tool toolOf(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_F3 && modifiers == Qt::NoModifier)
        return Tool::expand;
    if (QKeySequence(key.keyCombination()) == TextTools::upperCaseKeys())
        return Tool::upper;
    return Tool::none;
}

} // namespace

TextToolsShortcuts::TextToolsShortcuts(QWidget* input, TextMacros& macros,
    std::function<void(const QString&)> onChange, QWidget* parent)
    : QWidget(parent), input_(input), macros_(macros), onChange_(std::move(onChange))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(input_);
    // Focus given to this view goes on to the input, so callers can treat the two as one widget.
    setFocusProxy(input_);
    input_->installEventFilter(this);
}

bool TextToolsShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != input_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QWidget::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const Tool tool = toolOf(key);
    if (tool == Tool::none)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Ours before any window shortcut of the same keys.
        event->accept();
        // Accepting the override makes Qt deliver the same keys as a normal KeyPress, which comes
        // back through this filter and does the work below.
        return true;
    }
    const TextValue current = textInputValue(input_);
    std::optional<TextValue> result;
    // The macros are looked up at each press, so a saved change applies to the next F3.
    if (tool == Tool::expand)
        result = TextTools::expand(current, [this](const QString& word) { return macros_.expansion(word); });
    else
        result = TextTools::upperCase(current);
    // upperCase returns its input when there is nothing to do, so the values are compared to keep
    // the callback from reporting a change that did not happen.
    if (result && (result->text != current.text || result->selectionStart != current.selectionStart
                      || result->selectionEnd != current.selectionEnd)) {
        setTextInputValue(input_, *result);
        if (onChange_)
            onChange_(result->text);
    }
    return true;
}

} // namespace drelk
