#pragma once
// The number a person typed: white space at both ends ignored and every comma read as
// a decimal point ("12,5" is 12.5). There are no thousands separators, so "1,234.5" and
// "1 000" are no number; neither are the empty text, words, and texts that read as no
// finite number ("NaN", "Infinity", "1e999").

#include <QString>

#include <optional>

namespace drelk {

std::optional<double> parseNumber(const QString& text);

} // namespace drelk
