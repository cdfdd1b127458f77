#pragma once
// The red wavy underline under the unknown words of a text input: a highlighter on the
// document of a multi-line input, a painted layer over a line input. Both follow the
// text and the checker's changes (lists loaded, a word added).

class QWidget;

namespace drelk {

class Spelling;

void underlineUnknownWords(QWidget* input, Spelling& spelling);

} // namespace drelk
