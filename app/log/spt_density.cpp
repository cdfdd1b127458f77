/*
 * Rates an N60 against a table of ascending lower bounds and compares the class with the log's own
 * wording at the same depth. The comparison first drops refusals and ground that is not coarse,
 * then widens the logged wording to a run of neighbouring classes, and reports only a suggestion
 * outside that run.
 */
#include "app/log/spt_density.h"

#include "app/log/spt.h"
#include "app/log/spt_drives.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <QRegularExpression>

namespace drelk {
namespace {

struct DensityClass {
    const char* code;
    const char* label;
    double from;
};

// The order carries meaning: suggested keeps the last bound reached, and loggedAt uses the
// position as rank. Labels are lower case because they are compared with lowered text, and
// classCount must match the number of rows.
const DensityClass classes[] = {
    {"VL", "very loose", 0}, {"L", "loose", 4}, {"MD", "medium dense", 10}, {"D", "dense", 30}, {"VD", "very dense", 50},
};
constexpr int classCount = 5;

// A null record, a record that is no map and an absent key all read as empty text, so a failed
// depth lookup can be passed straight in.
QString entryText(const kit::Json* record, const char* key)
{
    if (!record || !record->is_object())
        return {};
    const auto it = record->find(key);
    return it == record->end() ? QString() : valueText(*it);
}

} // namespace

const kit::Json* SptDensity::at(const kit::Json& records, double depth) { return DepthIndex(records).at(depth); }

std::optional<QString> SptDensity::suggested(double n60)
{
    std::optional<QString> code;
    // 12.6 passes 0, 4 and 10 but not 30, which gives MD; exactly 30 gives D.
    for (const DensityClass& c : classes)
        if (c.from <= n60)
            code = QString::fromLatin1(c.code);
    return code;
}

QString SptDensity::label(const QString& code)
{
    for (const DensityClass& c : classes)
        if (code == QLatin1String(c.code))
            return QString::fromLatin1(c.label);
    return {};
}

QStringList SptDensity::loggedAt(const DepthIndex& consistencyBands, const DepthIndex& strata, double depth)
{
    static const QRegularExpression separators(QStringLiteral("\\s+to\\s+|\\s*-\\s*|/"));
    QString logged;
    // A band holding the depth decides even when its texts are blank; the stratum is read only
    // where no band holds it.
    if (const kit::Json* band = consistencyBands.at(depth)) {
        QStringList named;
        for (const char* key : {"consistency", "consistency_to"}) {
            const QString text = entryText(band, key);
            if (!text.trimmed().isEmpty())
                named << text;
        }
        logged = named.join(QStringLiteral(" to "));
    } else {
        logged = entryText(strata.at(depth), "consistency_density");
    }

    // These starting values leave the last loop empty when no piece names a class. "Loose to
    // dense" finds 1 and 3 and so yields L, MD and D, as does "dense to loose".
    int lowest = classCount, highest = -1;
    for (const QString& piece : logged.toLower().split(separators)) {
        const QString name = piece.trimmed();
        for (int i = 0; i < classCount; ++i) {
            if (name == QString::fromLatin1(classes[i].code).toLower() || name == QLatin1String(classes[i].label)) {
                lowest = std::min(lowest, i);
                highest = std::max(highest, i);
            }
        }
    }
    QStringList codes;
    for (int i = lowest; i <= highest; ++i)
        codes << QString::fromLatin1(classes[i].code);
    return codes;
}

bool SptDensity::coarseAt(const DepthIndex& strata, double depth)
{
    // Matching is by case and whole word: "silty SAND" is coarse, while "SANDY CLAY" has no coarse
    // word at all.
    static const QRegularExpression coarse(QStringLiteral("\\b(?:SAND|GRAVEL)\\b"));
    static const QRegularExpression fine(QStringLiteral("\\b(?:CLAY|SILT)\\b"));
    const kit::Json* stratum = strata.at(depth);
    if (!stratum)
        return false;
    // A recorded code settles the question alone; the description is then not consulted.
    const QString code = entryText(stratum, "classification_code").trimmed().toUpper();
    if (!code.isEmpty())
        return code.startsWith(QLatin1Char('S')) || code.startsWith(QLatin1Char('G'));
    const kit::Json& parts = kit::mapAt(*stratum, "description_parts");
    const QString text = entryText(&parts, "soil") + QLatin1Char(' ') + entryText(stratum, "description");
    return coarse.match(text).hasMatch() && !fine.match(text).hasMatch();
}

std::optional<QString> SptDensity::disagreement(const SptReading& reading, const DepthIndex& consistencyBands,
                                                const DepthIndex& strata)
{
    if (reading.refusal || !coarseAt(strata, reading.depth))
        return std::nullopt;
    const QStringList logged = loggedAt(consistencyBands, strata, reading.depth);
    const std::optional<QString> suggestion = suggested(reading.n60);
    if (logged.isEmpty() || !suggestion || logged.contains(*suggestion))
        return std::nullopt;
    QStringList labels;
    for (const QString& code : logged)
        labels << label(code);
    return QStringLiteral("N60 %1 suggests %2; the log says %3.")
        .arg(spt_drives::shortDecimal(reading.n60), label(*suggestion), labels.join(QStringLiteral(" to ")));
}

} // namespace drelk
