#pragma once
// Text made fit for XML 1.0: the characters that the standard forbids in a document
// (control characters other than tab, line feed and carriage return, unpaired
// surrogates, U+FFFE and U+FFFF) are dropped, so what is written always parses.

#include <QString>

namespace drelk {

QString xmlSafeText(const QString& text);

} // namespace drelk
