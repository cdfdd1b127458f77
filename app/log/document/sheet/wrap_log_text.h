#pragma once
// Wrapping of log sheet text: paragraphs at line feeds (carriage returns dropped), words
// at runs of white space. A word goes to a new line when it does not fit after the one
// before; a word wider than the width on its own is broken between characters, never
// inside a surrogate pair. Every paragraph gives at least one line, so an empty text
// gives one empty line.

#include <QString>
#include <QStringList>
#include <functional>

namespace drelk {

// Throws std::invalid_argument "Text width must be positive." for a width that is not a
// positive finite number.
QStringList wrapLogText(const QString& text, const std::function<double(const QString&)>& measure, double width);

} // namespace drelk
