/*
 * Filters the key presses of a text input and replaces a typed hyphen or straight quote with its
 * typographic form. Returning true swallows the key, since the new text has been set already;
 * returning false lets the input handle it as usual.
 */
#include "app/desktop/text_tools/smart_punctuation.h"

#include "app/desktop/spelling/text_input_value.h"

#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace drelk {

namespace {

// Looks only at the character before position `at`: a quote after "(" opens, one after "5" closes.
bool opens(const QString& text, int at)
{
    if (at <= 0)
        return true;
    const QChar before = text.at(at - 1);
    return before.isSpace() || QStringLiteral("([{“‘—–").contains(before);
}

class SmartPunctuation final : public QObject {
public:
    explicit SmartPunctuation(QWidget* input)
        : QObject(input)
    {
        input->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (typed != QLatin1String("-") && typed != QLatin1String("\"") && typed != QLatin1String("'"))
            return false;
        auto* input = static_cast<QWidget*>(watched);
        const TextValue value = textInputValue(input);
        if (value.selectionStart < 0)
            return false;
        const int start = std::min(value.selectionStart, value.selectionEnd);
        const int end = std::max(value.selectionStart, value.selectionEnd);
        int from = start;
        QString put;
        if (typed == QLatin1String("-")) {
            // A hyphen is left alone when text is selected or no hyphen stands before the caret.
            // For "a-" with the caret at 2, `from` becomes 1 and the result is "a—", caret again
            // at 2.
            if (start != end || start == 0 || value.text.at(start - 1) != u'-')
                return false;
            from = start - 1;
            put = QStringLiteral("—");
        } else if (typed == QLatin1String("\"")) {
            put = opens(value.text, start) ? QStringLiteral("“") : QStringLiteral("”");
        } else {
            put = opens(value.text, start) ? QStringLiteral("‘") : QStringLiteral("’");
        }
        const int caret = from + int(put.size());
        // Text from `from` to `end` is dropped, so a quote replaces the selection.
        setTextInputValue(input, {value.text.left(from) + put + value.text.mid(end), caret, caret});
        return true;
    }
};

} // namespace

void attachSmartPunctuation(QWidget* input)
{
    new SmartPunctuation(input);
}

} // namespace drelk
