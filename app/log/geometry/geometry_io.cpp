/*
 * Refuses user text that is too long or not text before it is parsed, stops XML at a document type
 * declaration, and supplies the rounding and identifiers for stored geometry.
 */
#include "app/log/geometry/geometry_io.h"

#include <QUuid>
#include <QXmlStreamReader>
#include <cmath>

namespace drelk {

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

double roundMm(double value) { return std::round(value * 1000.0) / 1000.0; }

std::optional<QString> textFileProblem(const QString& text)
{
    if (text.size() > maxFileCharacters)
        return QStringLiteral("The file has more than %1 characters.").arg(maxFileCharacters);
    // Counting starts at one because text without a line feed is still one line, so the 500,000th
    // line feed already exceeds the limit.
    qsizetype lines = 1;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n') {
            if (++lines > maxFileLines)
                return QStringLiteral("The file has more than %1 lines.").arg(maxFileLines);
        } else if (u < 0x20 && (u < u'\t' || u > u'\r')) {
            return QStringLiteral("The file is not a text file.");
        }
    }
    return std::nullopt;
}

bool readXmlToken(QXmlStreamReader& xml)
{
    if (xml.atEnd())
        return false;
    // The declaration is refused as soon as its token appears, before the caller acts on it.
    if (xml.readNext() == QXmlStreamReader::DTD) {
        xml.raiseError(QStringLiteral("Document type declarations are not allowed."));
        return false;
    }
    return !xml.hasError() && xml.tokenType() != QXmlStreamReader::EndDocument;
}

} // namespace drelk
