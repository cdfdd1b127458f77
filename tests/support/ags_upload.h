#pragma once
// A generated AGS 4 file shaped like a partial upload of a long rail project, for the
// tests and benchmarks that import many holes: holes along a corridor of national grid
// coordinates (not a UTM zone), a few of them without coordinates, none with a ground
// level, most without a final depth and one in eight without strata either, boreholes,
// trial pits and window samples with their ABBR codes, the strata spread over the other
// holes (of which three overlap the stratum above, which
// the log's rules leave out), TRAN_AGS "4.0" and every line ending in a bare line feed;
// on request a second branch of corridor far from the first, holes without a type and a
// sample in each hole with strata. The same shape gives the same text.

#include <QString>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace drelk::test {

struct AgsUploadShape {
    int holes = 2000;
    int strata = 6000; // spread over the holes that have strata, at least one each
    QString prefix = QStringLiteral("R"); // of the hole identifiers: R0001, R0002, …
    int overlapping = 3; // strata that start above the base of the one before, in holes 2, 4, 6, …
    QString projectId = QStringLiteral("RAIL-7");
    // 2: the second half of the holes along a second corridor about 20 km from the first.
    int branches = 1;
    int untyped = 0;      // every n-th hole (the second of each n) has no LOCA_TYPE; 0 for none
    bool samples = false; // a small disturbed sample (SAMP_TYPE D) at the top of each hole with strata
};

inline QString agsUploadIdentifier(const AgsUploadShape& shape, int hole)
{
    return shape.prefix + QStringLiteral("%1").arg(hole + 1, 4, 10, QLatin1Char('0'));
}

inline QString generatedAgsUpload(const AgsUploadShape& shape = {})
{
    QStringList lines;
    const auto row = [&lines](const QStringList& cells) {
        QStringList quoted;
        for (const QString& cell : cells)
            quoted << QLatin1Char('"') + QString(cell).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        lines << quoted.join(QLatin1Char(','));
    };
    const auto group = [&](const QString& name, const QStringList& headings, const QStringList& units,
                           const QStringList& types) {
        if (!lines.isEmpty())
            lines << QString();
        row({ QStringLiteral("GROUP"), name });
        row(QStringList { QStringLiteral("HEADING") } + headings);
        row(QStringList { QStringLiteral("UNIT") } + units);
        row(QStringList { QStringLiteral("TYPE") } + types);
    };
    const auto data = [&](const QStringList& cells) { row(QStringList { QStringLiteral("DATA") } + cells); };

    group("PROJ", { "PROJ_ID", "PROJ_NAME", "PROJ_LOC", "PROJ_CLNT" }, { "", "", "", "" }, { "ID", "X", "X", "X" });
    data({ shape.projectId, "Corridor upgrade, partial upload", "Chainage 0 to 40 km", "Network Rail" });
    group("TRAN", { "TRAN_ISNO", "TRAN_DATE", "TRAN_PROD", "TRAN_STAT", "TRAN_AGS", "TRAN_RECV", "TRAN_DLIM", "TRAN_RCON" },
          { "", "yyyy-mm-dd", "", "", "", "", "", "" }, { "X", "DT", "X", "X", "X", "X", "X", "X" });
    data({ "1", "2026-11-30", "Site logger", "PARTIAL", "4.0", "Designer", "|", "+" });
    group("UNIT", { "UNIT_UNIT", "UNIT_DESC" }, { "", "" }, { "X", "X" });
    data({ "m", "metre" });
    data({ "yyyy-mm-dd", "date" });
    group("TYPE", { "TYPE_TYPE", "TYPE_DESC" }, { "", "" }, { "X", "X" });
    const std::pair<const char*, const char*> types[] = { { "ID", "Unique identifier" }, { "X", "Text" },
                                                          { "PA", "Text listed in ABBR group" },
                                                          { "2DP", "Value; 2 decimal places" }, { "DT", "Date time" } };
    for (const auto& [type, text] : types)
        data({ type, text });
    group("ABBR", { "ABBR_HDNG", "ABBR_CODE", "ABBR_DESC" }, { "", "", "" }, { "X", "X", "X" });
    data({ "LOCA_TYPE", "CP", "Cable percussion borehole" });
    data({ "LOCA_TYPE", "TP", "Trial pit" });
    data({ "LOCA_TYPE", "WS", "Window sample" });
    if (shape.samples)
        data({ "SAMP_TYPE", "D", "Small disturbed sample" });

    group("LOCA", { "LOCA_ID", "LOCA_TYPE", "LOCA_NATE", "LOCA_NATN", "LOCA_GREF", "LOCA_GL", "LOCA_FDEP", "LOCA_STAR" },
          { "", "", "m", "m", "", "m", "m", "yyyy-mm-dd" }, { "ID", "PA", "2DP", "2DP", "X", "2DP", "2DP", "DT" });
    const int holes = std::max(1, shape.holes);
    const int perBranch = shape.branches == 2 ? (holes + 1) / 2 : holes;
    for (int h = 0; h < holes; ++h) {
        // Along 40 km of corridor, a little to either side of the line; the second branch
        // starts 14 km east and 14 km north of the first.
        const bool second = h >= perBranch;
        const double along = 40000.0 * (second ? h - perBranch : h) / perBranch;
        const double aside = ((h * 37) % 61 - 30) * 1.5;
        const double east = second ? 426000.0 : 412000.0, north = second ? 300000.0 : 286000.0;
        const bool placed = h % 42 != 41; // about one hole in 42 without coordinates
        QString type = h % 5 == 3 ? QStringLiteral("TP") : h % 5 == 4 ? QStringLiteral("WS") : QStringLiteral("CP");
        if (shape.untyped > 0 && h % shape.untyped == 1)
            type.clear();
        const QString depth = h % 8 < 3 ? QString::number(4.0 + (h % 13) * 1.25, 'f', 2) : QString();
        data({ agsUploadIdentifier(shape, h), type, placed ? QString::number(east + along * 0.8 + aside, 'f', 2) : QString(),
               placed ? QString::number(north + along * 0.6 - aside, 'f', 2) : QString(),
               QStringLiteral("OSGB36 British National Grid"), QString(), depth,
               QStringLiteral("2026-%1-%2").arg(1 + h % 11, 2, 10, QLatin1Char('0')).arg(1 + h % 27, 2, 10, QLatin1Char('0')) });
    }

    group("GEOL", { "LOCA_ID", "GEOL_TOP", "GEOL_BASE", "GEOL_DESC", "GEOL_LEG", "GEOL_GEOL" },
          { "", "m", "m", "", "", "" }, { "ID", "2DP", "2DP", "X", "X", "X" });
    static const char* const descriptions[] = {
        "MADE GROUND: dark brown sandy gravel of brick and concrete",
        "Firm brown slightly sandy CLAY",
        "Stiff grey fissured CLAY with occasional claystone",
        "Medium dense orange brown clayey SAND",
        "Weak grey MUDSTONE, recovered as gravel",
    };
    // Every eighth hole has no strata: with no depth either, it has none at all.
    const auto bare = [](int h) { return h % 8 == 7; };
    const int layered = holes - (holes + 1) / 8;
    const int strata = std::max(layered, shape.strata);
    for (int h = 0, k = 0; h < holes; ++h) {
        if (bare(h))
            continue;
        const int own = strata / layered + (k++ < strata % layered ? 1 : 0);
        double top = 0;
        for (int s = 0; s < own; ++s) {
            if (s == 1 && h % 2 == 1 && h / 2 < shape.overlapping)
                top -= 0.2;
            const double base = top + 0.4 + ((h + s) % 7) * 0.35;
            data({ agsUploadIdentifier(shape, h), QString::number(top, 'f', 2), QString::number(base, 'f', 2),
                   QString::fromLatin1(descriptions[(h + s) % 5]), QString(), QString() });
            top = base;
        }
    }
    if (shape.samples) {
        group("SAMP", { "LOCA_ID", "SAMP_TOP", "SAMP_REF", "SAMP_TYPE", "SAMP_BASE" }, { "", "m", "", "", "m" },
              { "ID", "2DP", "X", "PA", "2DP" });
        for (int h = 0; h < holes; ++h)
            if (!bare(h))
                data({ agsUploadIdentifier(shape, h), QStringLiteral("0.20"), QStringLiteral("D1"), QStringLiteral("D"),
                       QStringLiteral("0.40") });
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace drelk::test
