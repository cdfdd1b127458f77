/*
 * Turns free text from the data into file names, replacing or trimming what a file system could
 * misread and falling back to "log".
 */
#include "app/desktop/export/log_file_name.h"

#include "app/log/document/sheet/log_snapshot.h"
#include "app/log/log_json.h"
#include "app/log/value_text.h"

#include <nlohmann/json.hpp>

namespace drelk {

QString safeFileName(const QString& text)
{
    static const QString reserved = QStringLiteral("/\\<>:\"|?*");
    QString name;
    name.reserve(text.size());
    for (const QChar c : text)
        name += c.category() == QChar::Other_Control || reserved.contains(c) ? QLatin1Char('-') : c;
    // Repeated because one pass only halves a run of dots: "...." becomes ".." and then ".".
    while (name.contains(QStringLiteral("..")))
        name.replace(QStringLiteral(".."), QStringLiteral("."));
    // Dots and spaces are taken off in any mix, so " . BH1" becomes "BH1".
    while (!name.isEmpty() && (name.front() == QLatin1Char('.') || name.front().isSpace()))
        name.remove(0, 1);
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace()))
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("log") : name;
}

QString holeLogFileName(const LogSnapshot& snapshot)
{
    const QString jobNumber = valueText(valueAt(snapshot.project, "job_number")).trimmed();
    const QString job = jobNumber.isEmpty() ? valueText(valueAt(snapshot.project, "number")).trimmed() : jobNumber;
    const QString identifier = snapshot.identifier().trimmed();
    const QString hole = identifier.isEmpty() ? QStringLiteral("log") : identifier;
    // The ending is added after the cleaning: job "24/7" and hole "BH1" give "24-7 BH1.pdf".
    return safeFileName(job.isEmpty() ? hole : job + QLatin1Char(' ') + hole) + QStringLiteral(".pdf");
}

} // namespace drelk
