/*
 * One pass over the existing identifiers collects the names in use and the highest matching
 * number, then a second loop counts up to the first free name.
 */
#include "app/log/next_hole_identifier.h"

#include <QRegularExpression>
#include <QSet>

namespace drelk {

QString nextHoleIdentifier(const QStringList& existing, const QString& locationType)
{
    // The lazy stem leaves the whole last digit run to the second group: "BH-2-07a" splits into
    // "BH-2-" and "07".
    static const QRegularExpression pattern(QStringLiteral("^(.*?)(\\d+)[A-Za-z]*$"));
    const QString prefix = locationType == QLatin1String("trial_pit") ? QStringLiteral("TP") : QStringLiteral("BH");
    QString stem = prefix;
    qulonglong number = 0;
    int width = 2;
    bool found = false;
    QSet<QString> taken;
    for (const QString& identifier : existing) {
        const QString trimmed = identifier.trimmed();
        taken.insert(trimmed.toUpper());
        const QRegularExpressionMatch match = pattern.match(trimmed);
        if (!match.hasMatch() || !match.captured(1).toUpper().startsWith(prefix))
            continue;
        bool ok = false;
        const qulonglong value = match.captured(2).toULongLong(&ok);
        if (!ok)
            continue;
        // On equal numbers the later entry sets stem and width.
        if (!found || value >= number) {
            found = true;
            stem = match.captured(1);
            number = value;
            width = int(match.captured(2).size());
        }
    }
    // The width only pads: after "BH09" comes "BH10", after "BH99" comes "BH100".
    for (qulonglong next = number + 1;; ++next) {
        const QString candidate = stem + QStringLiteral("%1").arg(next, width, 10, QLatin1Char('0'));
        if (!taken.contains(candidate.toUpper()))
            return candidate;
    }
}

} // namespace drelk
