#pragma once
// Smart dashes and quotes while typing in a text input: a second hyphen makes the pair
// an em dash, and straight quotes become curly ones, opening at the start or after a
// blank or an opening bracket, else closing (an apostrophe is a closing single quote).

class QWidget;

namespace drelk {

// For a QLineEdit, QPlainTextEdit or QTextEdit; the filter lives as long as the input.
void attachSmartPunctuation(QWidget* input);

} // namespace drelk
