/*
 * Turns stored hole, sample and stratum records into HoleCheck findings for display, without
 * changing any record. checkProjectHoles flattens the JSON list into pointers, hands the same list
 * to three passes that append to one vector, then sorts by level. The passes look for names shared
 * between logs, positions far from the group, and gaps or contradictions within a single hole.
 * labChecks works on one hole: it finds each sample's laboratory results by uuid and compares them
 * with the stratum at the sample's top depth, using sameSymbol. The pointers refer into the
 * caller's JSON, which must stay unchanged while a check runs.
 */
#include "app/log/project_checks.h"

#include "app/log/lab_results.h"
#include "app/log/log_json.h"
#include "app/log/spt_density.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

const QString kLocations = QStringLiteral("locations");

QString identifier(const Json& hole) { return trimmedTextAt(hole, "identifier"); }

std::optional<QString> uuidOf(const Json& record) { return textAt(record, "uuid"); }

// The vector is taken by value because sorting reorders it; positionOutliers still needs its own
// distances in hole order. An even count averages the two middle values: 2, 4, 10, 20 gives 7. The
// input must not be empty, since n / 2 - 1 would wrap around; positionOutliers ensures that by
// requiring three holes.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The unit is chosen before rounding, so a value just under a threshold keeps the finer form: 9999
// m reads "10.0 km", while 10000 m reads "10 km".
QString distanceText(double metres)
{
    if (metres >= 10000)
        return QString::number(kit::roundHalfAway(metres / 1000)) + QStringLiteral(" km");
    if (metres >= 1000)
        return QString::number(kit::roundHalfAway(metres / 1000, 1), 'f', 1) + QStringLiteral(" km");
    return QString::number(kit::roundHalfAway(metres)) + QStringLiteral(" m");
}

// Reports a name once per group of holes, not once per hole. Names are compared in lower case, so
// BH1 and bh1 fall together, and holes without a name are left out.
void sharedIdentifiers(const std::vector<const Json*>& holes, std::vector<HoleCheck>& out)
{
    // A vector searched linearly, not a hash, so that findings come out in the order the names
    // first appear among the holes.
    std::vector<std::pair<QString, std::vector<const Json*>>> groups;
    for (const Json* hole : holes) {
        const QString key = identifier(*hole).toLower();
        if (key.isEmpty())
            continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (it == groups.end())
            groups.push_back({key, {hole}});
        else
            it->second.push_back(hole);
    }
    for (const auto& [key, members] : groups) {
        if (members.size() < 2)
            continue;
        // Collects the distinct logs of the group. Holes that repeat a name inside a single log
        // give one entry here and no finding.
        std::vector<Json> logs;
        for (const Json* hole : members)
            if (const Json& log = valueAt(*hole, "investigation_uuid"); std::find(logs.begin(), logs.end(), log) == logs.end())
                logs.push_back(log);
        if (logs.size() < 2)
            continue;
        // The count is of holes, not logs: two BH1 in one log and one in another reads "3 holes".
        // The name is spelled as in the first hole, while the finding points at the second one.
        out.push_back({CheckLevel::warning,
                       identifier(*members[0]) +
                           QStringLiteral(" is the name of %1 holes in different logs of this project.").arg(members.size()),
                       kLocations, uuidOf(*members[1]), QStringLiteral("identifier")});
    }
}

// Measures each hole from the median easting and median northing. Medians are used because one
// wildly wrong position would drag a mean towards itself and could hide the outlier.
void positionOutliers(const std::vector<const Json*>& holes, std::vector<HoleCheck>& out)
{
    struct Placed {
        const Json* hole;
        double easting;
        double northing;
    };
    std::vector<Placed> placed;
    for (const Json* hole : holes) {
        const auto e = kit::readNumber(*hole, "easting");
        const auto n = kit::readNumber(*hole, "northing");
        // Both coordinates are needed; a hole with just one takes no part, neither in the centre
        // nor as a suspect.
        if (e && n)
            placed.push_back({hole, *e, *n});
    }
    // With two holes the centre lies midway, both are equally far from it, and neither can be
    // called the odd one out.
    if (placed.size() < 3)
        return;
    std::vector<double> eastings;
    std::vector<double> northings;
    for (const auto& p : placed) {
        eastings.push_back(p.easting);
        northings.push_back(p.northing);
    }
    const double ce = median(eastings);
    const double cn = median(northings);
    const auto distance = [&](double e, double n) { return std::hypot(e - ce, n - cn); };
    std::vector<double> distances;
    for (const auto& p : placed)
        distances.push_back(distance(p.easting, p.northing));
    // The limit grows with the spread of the site but is at least 1000 m, so a compact site does
    // not flag a hole a few hundred metres away. With eastings 0, 100 and 5000 on one northing,
    // the centre is 100, the distances are 100, 0 and 4900, their median is 100 and the limit
    // 1000, so the third hole is reported at 4.9 km.
    const double limit = std::max(10 * median(distances), 1000.0);
    for (size_t i = 0; i < placed.size(); ++i) {
        if (distances[i] <= limit)
            continue;
        // Tries the position with its two numbers exchanged; if that lands within the limit, a
        // swap explains the distance better than a wrong zone.
        const bool swapped = distance(placed[i].northing, placed[i].easting) <= limit;
        out.push_back({CheckLevel::warning,
                       identifier(*placed[i].hole) + QStringLiteral(" is ") + distanceText(distances[i]) +
                           QStringLiteral(" from the other holes") +
                           (swapped ? QStringLiteral(": its easting and northing look swapped.")
                                    : QStringLiteral(": check its coordinates and zone.")),
                       kLocations, uuidOf(*placed[i].hole), QStringLiteral("easting")});
    }
}

// A hole can give several findings here. The depth comparison needs a uuid, a final depth and an
// entry in deepestDepths, and is skipped if one is missing; the other two checks need none of
// these.
void eachHole(const std::vector<const Json*>& holes, const QHash<QString, double>& deepestDepths,
              std::vector<HoleCheck>& out)
{
    for (const Json* hole : holes) {
        const auto uuid = uuidOf(*hole);
        const QString name = identifier(*hole);
        const auto finalDepth = kit::readNumber(*hole, "final_depth");
        if (finalDepth && uuid && deepestDepths.contains(*uuid)) {
            const double deepest = deepestDepths.value(*uuid);
            // The small tolerance keeps floating-point noise between equal depths from being
            // reported as an error.
            if (deepest - *finalDepth > 0.000001)
                out.push_back({CheckLevel::error,
                               name + QStringLiteral(" is logged to %1 m but its final depth is %2 m.")
                                          .arg(QString::number(deepest, 'f', 2), QString::number(*finalDepth, 'f', 2)),
                               kLocations, uuid, QStringLiteral("final_depth")});
        }
        if (!kit::readNumber(*hole, "ground_level"))
            out.push_back({CheckLevel::info, name + QStringLiteral(" has no RL; its log and any section need one."),
                           kLocations, uuid, QStringLiteral("ground_level")});
        // Either an easting or a latitude counts as a position, so holes placed by grid or by
        // geographic coordinates both pass.
        if (!kit::readNumber(*hole, "easting") && !kit::readNumber(*hole, "latitude"))
            out.push_back({CheckLevel::info, name + QStringLiteral(" has no coordinates; it cannot go on the site map."),
                           kLocations, uuid, QStringLiteral("easting")});
    }
}

QStringList symbolParts(const QString& symbol)
{
    static const QRegularExpression separators(QStringLiteral("[-/]"));
    return symbol.split(separators);
}

} // namespace

std::vector<HoleCheck> checkProjectHoles(const Json& holes, const QHash<QString, double>& deepestDepths)
{
    const std::vector<const Json*> list = kit::objectsIn(holes);
    std::vector<HoleCheck> out;
    sharedIdentifiers(list, out);
    positionOutliers(list, out);
    eachHole(list, deepestDepths, out);
    // Sorting by the CheckLevel value puts errors first. The sort is stable, so within a level the
    // findings keep the order of the passes and of the holes.
    std::stable_sort(out.begin(), out.end(), [](const HoleCheck& a, const HoleCheck& b) { return a.level < b.level; });
    return out;
}

bool sameSymbol(const QString& field, const QString& laboratory)
{
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    const QString a = field.toUpper().remove(blanks);
    const QString b = laboratory.toUpper().remove(blanks);
    if (a == b)
        return true;
    const QStringList partsA = symbolParts(a);
    const QStringList partsB = symbolParts(b);
    const auto within = [](const QStringList& parts, const QStringList& of) {
        return std::all_of(parts.begin(), parts.end(), [&](const QString& part) { return of.contains(part); });
    };
    // Tried both ways round, since either side may carry the dual symbol. Order does not matter,
    // so SM-SC agrees with SC-SM, but SC-SM and SM-ML differ because each has a part the other
    // lacks.
    return within(partsB, partsA) || within(partsA, partsB);
}

std::vector<HoleCheck> labChecks(const LabResults& results, const Json& samples, const Json& strata)
{
    std::vector<HoleCheck> out;
    for (const Json* sample : kit::objectsIn(samples)) {
        const QString key = valueText(valueAt(*sample, "uuid"));
        const auto* list = results.of(key);
        if (!list)
            continue;
        const auto top = kit::readNumber(*sample, "top_depth");
        QString label = QStringLiteral("Sample ") + valueText(valueAt(*sample, "sample_number")) + QLatin1Char(' ');
        if (top)
            label += QStringLiteral("at %1 m ").arg(QString::number(*top, 'f', 2));
        // A sample without a number leaves two blanks after "Sample"; this closes them up to
        // "Sample at 1.50 m".
        label.replace(QStringLiteral("  "), QStringLiteral(" "));
        for (const LabResult& result : *list) {
            const QString labSymbol = result.classificationCode.value_or(QString()).trimmed();
            // Comparing symbols needs a top depth to find the stratum; the specification check
            // further down runs without one.
            if (!labSymbol.isEmpty() && top) {
                const Json* stratum = SptDensity::at(strata, *top);
                const QString fieldSymbol =
                    stratum ? trimmedTextAt(*stratum, "classification_code") : QString();
                const auto stratumUuid = stratum ? uuidOf(*stratum) : std::nullopt;
                // Three outcomes: both symbols present and different is a warning, a missing field
                // symbol is info, and agreement is silent. With no stratum at that depth the field
                // symbol is empty too, so the info finding is made without a record uuid.
                if (!fieldSymbol.isEmpty() && !sameSymbol(fieldSymbol, labSymbol))
                    out.push_back({CheckLevel::warning,
                                   label + QStringLiteral("— field %1, lab %2.").arg(fieldSymbol, labSymbol),
                                   QStringLiteral("strata"), stratumUuid, QStringLiteral("classification_code")});
                else if (fieldSymbol.isEmpty())
                    out.push_back({CheckLevel::info,
                                   label + QStringLiteral("— lab classifies it %1; the stratum has no group symbol.")
                                               .arg(labSymbol),
                                   QStringLiteral("strata"), stratumUuid, QStringLiteral("classification_code")});
            }
            if (result.specification && result.specification->fails()) {
                const LabSpecification& spec = *result.specification;
                QString message = label + QStringLiteral("— ") + result.test + QStringLiteral(" fails ") + spec.name;
                if (!spec.failing.isEmpty())
                    message += QStringLiteral(" (") + spec.failing.join(QStringLiteral(", ")) + QLatin1Char(')');
                // A failure that is not recorded is still reported, but the message says that the
                // lab has not evaluated it yet.
                if (!spec.recorded)
                    message += QStringLiteral(", not yet evaluated by the lab");
                out.push_back({CheckLevel::warning, message + QLatin1Char('.'), QStringLiteral("samples"), key,
                               std::nullopt});
            }
        }
    }
    return out;
}

} // namespace drelk
