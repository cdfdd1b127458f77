#pragma once
// Suggested names of exported log sheets. Job texts, identifiers and project texts come
// from data, so they are reduced to a name that cannot leave its folder: no separators,
// no "..", no control or reserved characters.

#include <QString>

namespace drelk {

class LogSnapshot;

// The text as one file name piece; "log" when nothing usable is left.
QString safeFileName(const QString& text);

// "<job> <identifier>.pdf" with the project's trimmed "job_number", else its "number";
// "<identifier>.pdf" without a job text; "<job> log.pdf" or "log.pdf" without an
// identifier.
QString holeLogFileName(const LogSnapshot& snapshot);

} // namespace drelk
