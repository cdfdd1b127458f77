#pragma once
// Texts in GoogleTest's failure messages read as quoted text, not as bytes.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
