/*
 * Reads the typed blows of a DCP test into whole counts, or into a message about the first piece
 * at fault, and builds the one-line summary from that same reading. Each piece stands for 100 mm,
 * so the number of pieces gives the length tested.
 */
#include "app/desktop/holes/dcp_blows.h"

#include "core/src/json_values.h"

#include <QRegularExpression>
#include <climits>
#include <numeric>

namespace drelk {

DcpBlows readDcpBlows(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    // A sign is let through so that "-2" gets the message about at least one blow, not the one
    // about whole numbers.
    static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
    // Empty parts are skipped: "3, 4;;6 " gives three pieces, and a separator at either end adds
    // none.
    const QStringList pieces = text.split(separators, Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {.message = QStringLiteral("Type the blows for each 100 mm.")};
    std::vector<int> blows;
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const QString& piece = pieces[k];
        bool ok = false;
        // ok stays false when the pattern fails and also when the digits overflow a qlonglong, so
        // both end in the same message.
        const qlonglong value = whole.match(piece).hasMatch() ? piece.toLongLong(&ok) : 0;
        // The stored readings hold an int: a count past it is no number of blows either.
        if (!ok || value > INT_MAX)
            return {.message = QStringLiteral("\"") + piece + QStringLiteral("\" (the ") + ordinal(k + 1)
                               + QStringLiteral(" 100 mm) is not a whole number of blows.")};
        if (value < 1)
            return {.message = QStringLiteral("The ") + ordinal(k + 1) + QStringLiteral(" 100 mm needs at least one blow.")};
        blows.push_back(int(value));
    }
    return {.blows = std::move(blows)};
}

QString ordinal(long long n)
{
    const long long hundred = n % 100, ten = n % 10;
    const char* ending = "th";
    // 11 to 13 keep "th" whatever their last digit: 111 leaves 11 and gives 111th, while 121
    // leaves 21 and gives 121st.
    if (hundred < 11 || hundred > 13) {
        if (ten == 1)
            ending = "st";
        else if (ten == 2)
            ending = "nd";
        else if (ten == 3)
            ending = "rd";
    }
    return QString::number(n) + QString::fromLatin1(ending);
}

QString dcpSummary(const QString& startText, const QString& blowsText)
{
    const DcpBlows read = readDcpBlows(blowsText);
    if (!read.blows)
        return QStringLiteral("Blows for each 100 mm, in order: 3 4 6 8");
    // A start depth that does not parse counts as 0. With "1.2" and "3 4 5" the end is 1.2 + 3 ×
    // 0.1, shown as 1.50.
    const double start = kit::parseDecimal(startText.trimmed()).value_or(0);
    const auto count = qsizetype(read.blows->size());
    // The 0LL makes the sum run in long long, as a few counts near INT_MAX would overflow an int.
    const long long sum = std::accumulate(read.blows->begin(), read.blows->end(), 0LL);
    return QString::number(count) + QStringLiteral(" × 100 mm, ") + QString::number(start, 'f', 2) + QStringLiteral("–")
           + QString::number(start + double(count) * 0.1, 'f', 2) + QStringLiteral(" m, ") + QString::number(sum)
           + QStringLiteral(" blows");
}

const std::vector<std::pair<QString, QString>>& dcpMaterials()
{
    static const std::vector<std::pair<QString, QString>> materials{
        {"unknown", "Not known"},   {"clay", "Clay"},       {"silty_clay", "Silty clay"},
        {"clayey_silt", "Clayey silt"}, {"silt", "Silt"},   {"expansive_clay", "Expansive clay"},
        {"sand", "Sand"},           {"gravel", "Gravel"},   {"fine_crushed_rock", "Fine crushed rock"},
        {"mixed_fill", "Mixed fill"}, {"stabilised", "Stabilised"}};
    return materials;
}

} // namespace drelk
