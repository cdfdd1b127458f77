/*
 * Proposes the next hole's identifier by counting on from the previous one, and guesses a hole's
 * type from the leading letters of its identifier. The two functions work independently and share
 * no state. Whether a candidate is taken is decided by the caller's function, which is asked with
 * the candidate in lower case, so its keys must be lower case too.
 */
#include "app/grid/hole_identifiers.h"

#include <QHash>
#include <QRegularExpression>

namespace drelk {

QString nextIdentifier(const std::optional<QString>& previous, const std::function<bool(const QString& key)>& used)
{
    const QString last = previous.value_or(QString()).trimmed();
    // The lazy first group leaves the whole of the last digit run to the second: BH-2-09a splits
    // into BH-2-, 09 and a.
    static const QRegularExpression numbered(QStringLiteral("^(.*?)(\\d+)(\\D*)$"));
    const QRegularExpressionMatch match = numbered.match(last);
    if (match.hasMatch()) {
        const QString prefix = match.captured(1);
        const QString digits = match.captured(2);
        const QString tail = match.captured(3);
        // A digit run too long for a 64-bit number counts again from one, at its width.
        bool fits = false;
        qulonglong n = digits.toULongLong(&fits);
        if (!fits)
            n = 0;
        for (;;) {
            ++n;
            // Zeros pad to the old width, which is only a minimum: BH09 leads to BH10, and BH99 to
            // BH100.
            const QString candidate =
                prefix + QStringLiteral("%1").arg(n, int(digits.size()), 10, QLatin1Char('0')) + tail;
            if (!used(candidate.toLower()))
                return candidate;
        }
    }
    // Without digits the count starts at 01: TP gives TP01 and empty text gives BH01, if these are
    // free.
    const QString base = last.isEmpty() ? QStringLiteral("BH") : last;
    for (int n = 1;; ++n) {
        const QString candidate = base + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        if (!used(candidate.toLower()))
            return candidate;
    }
}

std::optional<QString> guessType(const QString& identifier)
{
    static const QHash<QString, QString> types = {
        {"BH", "borehole"},        {"B", "borehole"},        {"DH", "borehole"},       {"RC", "borehole"},
        {"CH", "borehole"},        {"TP", "trial_pit"},      {"TT", "trial_pit"},      {"TR", "trial_pit"},
        {"P", "trial_pit"},        {"CPT", "cpt"},           {"CPTU", "cpt"},          {"SCPT", "cpt"},
        {"C", "cpt"},              {"MW", "monitoring_well"}, {"GW", "monitoring_well"}, {"W", "monitoring_well"},
        {"PZ", "monitoring_well"},
    };
    const QString trimmed = identifier.trimmed();
    qsizetype letters = 0;
    while (letters < trimmed.size() && trimmed[letters].isLetter() && trimmed[letters].unicode() < 128)
        ++letters;
    // The whole run of letters must be in the table: cptu-3 is looked up as CPTU and gives cpt,
    // while BHX1 gives none.
    const auto found = types.constFind(trimmed.left(letters).toUpper());
    if (found == types.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace drelk
