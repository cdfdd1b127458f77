/*
 * Writes out in words and numbers how a test's result came about, without calculating the result
 * itself. The values of N, N60 and (N1)60 come ready from the reading and the caller, and the
 * lines show them beside the factors stored with them. The work runs in display order: heading,
 * drives, then either the refusal or the chain from N to (N1)60, then the notes. Each line carries
 * a style and no widget, so the panel alone decides how it looks.
 */
#include "app/desktop/spt_panel/spt_working.h"

#include "app/desktop/spt_panel/spt_chart.h"
#include "app/log/spt_density.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>
#include <cmath>

namespace drelk {

namespace {

// Indexed by drive number, the same index as the blows and the stop index.
const QStringList driveNames{QStringLiteral("Seating"), QStringLiteral("Test 1"), QStringLiteral("Test 2")};

// A factor that was not stored goes on as a JSON null and is printed as 0.
QString factor(const kit::Json& factors, const char* key)
{
    return sptFactorText(factors.contains(key) ? factors[key] : kit::Json());
}

// Puts a stored key into words. An unknown key is shown as it stands, so a new kind of assumption
// still appears.
QString assumedItem(const QString& name)
{
    if (name == u"energy_ratio")
        return QStringLiteral("energy ratio 60 %");
    if (name == u"borehole_diameter")
        return QStringLiteral("hole up to 115 mm (CB 1.0)");
    if (name == u"rod_length")
        return QStringLiteral("rod length equal to the test depth");
    return name;
}

} // namespace

// The order in which lines are added is the order on screen. The caller passes the disagreement
// and the corrected value as optionals, and an absent one changes or drops its line.
SptWorking SptWorking::of(const SptReading& reading, const std::optional<QString>& disagreement, bool coarse,
                          const std::optional<N160Result>& n160)
{
    using Style = SptWorkingLine::Style;
    SptWorking working;
    working.heading = QStringLiteral("SPT at %1–%2 m · %3")
                          .arg(QString::number(reading.depth, 'f', 2), QString::number(reading.endDepth, 'f', 2),
                               reading.label);
    // Without blow counts the drives stay empty, which tells the panel to show no table.
    if (reading.onlyN()) {
        working.lines.push_back({Style::muted, onlyN});
    } else {
        // The three lists may differ in length. The blows decide how many rows there are, up to
        // three; a missing observation becomes empty and a missing penetration 0 mm.
        for (size_t i = 0; i < 3 && i < reading.blows.size(); ++i) {
            const QString observation = i < size_t(reading.observations.size()) ? reading.observations[int(i)] : QString();
            const double driven = i < reading.penetrationsMm.size() ? reading.penetrationsMm[i] : 0;
            working.drives.push_back({driveNames[int(i)], QString::number(reading.blows[i]),
                                      QString::number(std::lround(driven)) + QStringLiteral(" mm"),
                                      observation == u"normal" ? (i == 0 ? QStringLiteral("not counted") : QString())
                                                               : observation});
        }
    }
    if (reading.refusal) {
        // Without a stop index the refusal is placed in the seating drive. An index outside the
        // names gives an empty name.
        const int stop = reading.stopIndex.value_or(0);
        const QString observation = stop < reading.observations.size() ? reading.observations[stop] : QString();
        // All three texts go into one arg call, so a "%1" inside an observation is not taken for a
        // place to fill.
        working.lines.push_back(
            {Style::body, QStringLiteral("Stopped in %1 (%2), so N is not a full 300 mm count: it is reported as %3 "
                                         "and kept out of correlations.")
                              .arg(driveNames.value(stop).toLower(), observation, reading.label)});
    } else {
        const kit::Json& factors = reading.n60Factors;
        // Blows of 4, 6 and 8 print as "N = 6 + 8", followed by the reading's own N; the sum is
        // not made here.
        if (!reading.onlyN() && reading.blows.size() >= 3)
            working.lines.push_back({Style::body, QStringLiteral("N = %1 + %2 = %3   (blows over the two test drives)")
                                                      .arg(reading.blows[1])
                                                      .arg(reading.blows[2])
                                                      .arg(reading.rawN)});
        working.lines.push_back(
            {Style::body, QStringLiteral("N60 = N × ER/60 × CB × CS × CR = %1 × %2/60 × %3 × %4 × %5 = %6")
                              .arg(QString::number(reading.rawN), factor(factors, "energy_ratio_percent"),
                                   factor(factors, "cb"), factor(factors, "cs"), factor(factors, "cr"),
                                   n60Text(reading.n60))});
        QString skempton = QStringLiteral("Skempton (1986): CB for the hole diameter, CS 1.2 for a sampler without its "
                                          "liner, CR %1 for %2 m of rods.")
                               .arg(factor(factors, "cr"), factor(factors, "rod_length_m"));
        // Items that are not text are skipped. With "energy_ratio" and "rod_length" the sentence
        // ends "energy ratio 60 %; rod length equal to the test depth."
        QStringList assumed;
        for (const kit::Json& item : kit::listAt(factors, "assumed"))
            if (item.is_string())
                assumed << assumedItem(QString::fromStdString(item.get<std::string>()));
        if (!assumed.isEmpty())
            skempton += QStringLiteral(" Assumed, as none was recorded: ") + assumed.join(QStringLiteral("; ")) + u'.';
        working.lines.push_back({Style::muted, skempton});
        // No corrected value means that the line asks for the unit weight. Otherwise a stress of
        // 64 kPa gives CN = √(100/64) = 1.25, and an N60 of 12 prints as "1.25 × 12 = 15". The
        // limit of 2 is reached at 25 kPa.
        if (!n160)
            working.lines.push_back({Style::muted, needsUnitWeight});
        else
            working.lines.push_back(
                {Style::body,
                 QStringLiteral("(N1)60 = CN × N60 = %1 × %2 = %3   (σ′v0 %4 kPa; CN = √(100/σ′v0), at most 2, Liao "
                                "and Whitman 1986)")
                     .arg(sptFactorText(n160->cn), n60Text(reading.n60), sptFactorText(n160->n160),
                          sptFactorText(n160->effectiveStress))});
        if (!reading.validN)
            working.lines.push_back({Style::muted, QStringLiteral("Not a valid N for correlations: the test drives did "
                                                                  "not reach 300 mm, or no blows were counted.")});
        // Even in coarse ground the line is left out when no density is suggested for this N60.
        if (coarse)
            if (const std::optional<QString> code = SptDensity::suggested(reading.n60))
                working.lines.push_back({Style::body, QStringLiteral("In sand or gravel, N60 %1 suggests %2.")
                                                          .arg(n60Text(reading.n60), SptDensity::label(*code))});
    }
    // Outside the branches above, so a refusal can carry the note too.
    if (disagreement)
        working.lines.push_back({Style::note, *disagreement + QStringLiteral(" Worth a second look, not necessarily wrong.")});
    working.lines.push_back({Style::muted, QStringLiteral("The log prints N and the reported result; N60 and (N1)60 are "
                                                          "worked out here and kept with the test for the analysis.")});
    return working;
}

} // namespace drelk
