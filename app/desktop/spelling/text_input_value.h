#pragma once
// The value of a line or multi-line text input (QLineEdit, QPlainTextEdit, QTextEdit)
// as a text with its selection: start is where the selection was anchored, end where
// the caret is.

#include "app/desktop/grid/view/cell_text_tools.h"

class QWidget;

namespace drelk {

// False for widgets that are none of the three inputs.
bool isTextInput(const QWidget* input);
TextValue textInputValue(const QWidget* input);
// Sets the text (as one undoable step) and the selection.
void setTextInputValue(QWidget* input, const TextValue& value);

} // namespace drelk
