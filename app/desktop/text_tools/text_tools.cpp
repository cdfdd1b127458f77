/*
 * Computes new values for a text input without touching the input itself: both tools take a text
 * with its selection and return the changed value. With a caret they use runStart to walk left
 * over the characters just typed, and characters after the caret are not part of the run.
 */
#include "app/desktop/text_tools/text_tools.h"

namespace drelk::TextTools {

namespace {

bool asciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool asciiLetterOrDigit(QChar c)
{
    return asciiLetter(c) || (c >= u'0' && c <= u'9');
}

// Where the run of characters passing `test` that ends at `end` starts.
int runStart(const QString& text, int end, bool (*test)(QChar))
{
    int start = end;
    while (start > 0 && test(text.at(start - 1)))
        --start;
    return start;
}

} // namespace

TextValue upperCase(const TextValue& value)
{
    if (value.selectionStart < 0 || value.selectionEnd < 0)
        return value;
    const int length = int(value.text.size());
    // The selection may run backwards or past the end: 7 to 2 in a text of 5 characters becomes 2
    // to 5.
    int start = std::min(value.selectionStart, value.selectionEnd);
    const int end = std::min(std::max(value.selectionStart, value.selectionEnd), length);
    start = std::min(start, end);
    if (start == end) {
        // With "fine sand" and the caret at 9 the run starts at 5, which gives "fine SAND".
        start = runStart(value.text, end, asciiLetter);
        if (start == end)
            return value;
    }
    TextValue result = value;
    result.text = value.text.left(start) + value.text.mid(start, end - start).toUpper() + value.text.mid(end);
    return result;
}

std::optional<TextValue> expand(const TextValue& value, const Lookup& lookup)
{
    const bool noSelection = value.selectionStart < 0 || value.selectionEnd < 0;
    if (!noSelection && value.selectionStart != value.selectionEnd)
        return std::nullopt;
    const int caret = noSelection ? int(value.text.size()) : std::min(value.selectionStart, int(value.text.size()));
    const int start = runStart(value.text, caret, asciiLetterOrDigit);
    if (start == caret)
        return std::nullopt;
    const std::optional<QString> text = lookup(value.text.mid(start, caret - start));
    if (!text)
        return std::nullopt;
    // For "soft sc" with the caret at 7 the run starts at 5; "Silty CLAY" has 10 characters, so
    // the caret lands at 15.
    const int after = start + int(text->size());
    return TextValue{value.text.left(start) + *text + value.text.mid(caret), after, after};
}

QKeySequence upperCaseKeys()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U);
}

} // namespace drelk::TextTools
