#pragma once
// What the cell editor asks of the text tools: macro expansion (F3), upper case
// (Ctrl+Shift+U) and spelling. Until the text tools are wired in, the defaults change
// nothing: no macro matches, upper case leaves the text as it is, no spelling is added.

#include <QString>
#include <optional>

class QWidget;

namespace drelk {

// A text with its selection (start == end for a collapsed caret).
struct TextValue {
    QString text{};
    int selectionStart = 0;
    int selectionEnd = 0;
};

class CellTextTools {
public:
    virtual ~CellTextTools() = default;
    // The text with the macro word before the caret replaced, or none.
    virtual std::optional<TextValue> expand(const TextValue&) const { return std::nullopt; }
    virtual TextValue upperCase(const TextValue& value) const { return value; }
    // Adds the spell check and its context menu to a text input.
    virtual void attachSpelling(QWidget*) const {}

    static const CellTextTools& none();
};

} // namespace drelk
