#pragma once
// ISO 8601 times as records hold them.

#include <QDateTime>
#include <QString>
#include <optional>

namespace drelk {

// An ISO 8601 date ("2024-03-05", midnight) or date and time after "T" or a blank,
// with or without a zone; the moment in local time. Nothing for other texts.
std::optional<QDateTime> parseIsoMoment(const QString& text);

// The moment in UTC with milliseconds and "Z": "2024-03-05T07:30:00.000Z".
QString isoUtcText(const QDateTime& moment);

} // namespace drelk
