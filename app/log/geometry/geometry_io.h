#pragma once
// Small helpers shared by the site geometry documents and file readers:
// millimetre rounding, the bounds every reader of a user file applies to its text,
// and an XML token reader that refuses document type declarations.

#include <QString>
#include <optional>

class QXmlStreamReader;

namespace drelk {

// Multiplies by 1000, rounds to the nearest whole number with halves away from zero
// and divides by 1000.
double roundMm(double value);

// A new identifier for a geometry document, without braces.
QString newUuid();

// Largest user file a reader takes, in lines and in characters.
inline constexpr int maxFileLines = 500000;
inline constexpr qsizetype maxFileCharacters = 50'000'000;

// Why the text of a user file is refused before it is parsed, or nothing when it can be
// read: "The file is not a text file." (NUL or other control characters than tab, line
// feed, vertical tab, form feed and carriage return), "The file has more than 500000
// lines.", "The file has more than 50000000 characters.". Readers raise their own
// exception type with this message.
std::optional<QString> textFileProblem(const QString& text);

// Reads the next token of `xml`. A document type declaration (and with it every entity
// it could declare, internal or external) is refused by raising the reader's error
// "Document type declarations are not allowed.". Returns false at the end of the
// document or on any error; the caller then checks `xml.hasError()`.
bool readXmlToken(QXmlStreamReader& xml);

} // namespace drelk
