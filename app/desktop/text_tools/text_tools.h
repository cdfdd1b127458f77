#pragma once
// The two transformations of a text input's value: a macro key before the caret
// expanded into its text (F3), and the selection or the letters just typed in capitals
// (Ctrl+Shift+U). A selection below 0 is no selection.

#include "app/desktop/grid/view/cell_text_tools.h"

#include <QKeySequence>
#include <functional>

namespace drelk::TextTools {

using Lookup = std::function<std::optional<QString>(const QString& word)>;

// The selection in capitals, or with a caret the run of ASCII letters that ends at it;
// the selection stays. Unchanged without such a run or with no selection.
TextValue upperCase(const TextValue& value);

// The run of ASCII letters and digits that ends at the caret (the end of the text when
// there is no selection) replaced by its text, the caret after it. None with a range
// selected, without a run or when the lookup has no text for it.
std::optional<TextValue> expand(const TextValue& value, const Lookup& lookup);

// Ctrl+Shift+U.
QKeySequence upperCaseKeys();

} // namespace drelk::TextTools
