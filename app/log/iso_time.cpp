/*
 * Converts between ISO 8601 text and moments, local inside and UTC outside.
 */
#include "app/log/iso_time.h"

namespace drelk {

std::optional<QDateTime> parseIsoMoment(const QString& text)
{
    QString iso = text.trimmed();
    // Index 10 follows a ten-character date, so a blank there becomes "T".
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return moment.toLocalTime();
}

QString isoUtcText(const QDateTime& moment)
{
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace drelk
