#include "app/log/import/ags_hole_type.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace drelk {

namespace {

const QHash<QString, QString>& holeTypesByAgsCode() {
    static const QHash<QString, QString> types = [] {
        QHash<QString, QString> all;
        const auto put = [&all](const char* type, const QStringList& codes) {
            for (const QString& code : codes)
                all.insert(code, QString::fromLatin1(type));
        };
        // Cable percussion, rotary core and open hole, window and windowless samplers,
        // dynamic probes, hand augers, vibrocores, and plain boreholes.
        put("borehole", {"BH", "CP", "RC", "RO", "CPRC", "WS", "WLS", "DP", "HA", "VC"});
        // Trial pits and trenches, inspection and observation pits.
        put("trial_pit", {"TP", "TPC", "PT", "TT", "TR", "IP", "OP"});
        put("cpt", {"CPT", "CPTU", "SCP", "SCPT"});
        put("monitoring_well", {"ST", "SPT", "WELL", "PZ"});
        return all;
    }();
    return types;
}

// The kind of hole a description names, by its words; empty when it names none.
QString holeTypeOfDescription(const QString& description) {
    const QString text = description.toLower();
    const auto has = [&text](const char* pattern) {
        return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
    };
    if (has("\\b(pit|trench|excavation)"))
        return QStringLiteral("trial_pit");
    if (has("\\b(cone|cpt)"))
        return QStringLiteral("cpt");
    if (has("\\b(well|standpipe|piezometer)"))
        return QStringLiteral("monitoring_well");
    if (has("\\b(bore|boring|percussion|rotary|cor(e|ing)|sampl|auger|probe|drill|sonic)"))
        return QStringLiteral("borehole");
    return {};
}

} // namespace

QString holeTypeOfAgsCode(const QString& code, const QString& description) {
    const QString trimmed = code.trimmed();
    const QString first = trimmed.section(u'+', 0, 0).trimmed().toUpper();
    if (const auto found = holeTypesByAgsCode().constFind(first); found != holeTypesByAgsCode().constEnd())
        return *found;
    const QString described = holeTypeOfDescription(description);
    return described.isEmpty() ? trimmed : described;
}

} // namespace drelk
