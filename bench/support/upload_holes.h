#pragma once
// Holes shaped like a real upload of a rail project: 2,000 holes 20 m apart along a
// winding 40 km corridor, up to 15 m either side of it, three strata each (6,000 in
// all), with a stretch of 16 holes 6 m apart that a 96 m section runs through.

#include <QPointF>
#include <QRandomGenerator>
#include <QString>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

namespace drelk::bench {

struct UploadHole {
    QString uuid;
    QString identifier;
    QPointF plan;
    double ground = 0;
    nlohmann::json strata; // a list of stratum maps
};

struct UploadSite {
    std::vector<UploadHole> holes;
    std::vector<QPointF> section; // the 96 m line through the close stretch
    std::vector<QString> onSection; // the uuids of its 16 holes
};

inline QPointF corridorAt(double chainage)
{
    return {chainage, 600 * std::sin(chainage / 4000)};
}

inline UploadSite uploadSite()
{
    constexpr int count = 2000;
    constexpr int closeFrom = 1000, close = 16;
    constexpr double spacing = 20, closeSpacing = 6;
    const char* const patterns[] = {"clay", "sand", "gravel", "silt", "sandstone"};
    QRandomGenerator random(74);
    UploadSite site;
    double chainage = 0;
    for (int i = 0; i < count; ++i) {
        const bool inClose = i > closeFrom && i <= closeFrom + close;
        chainage += inClose ? closeSpacing : spacing;
        const double side = inClose ? random.bounded(2.0) - 1 : random.bounded(30.0) - 15;
        const QPointF plan = corridorAt(chainage) + QPointF(0, side);
        UploadHole hole{.uuid = QStringLiteral("hole-%1").arg(i), .identifier = QStringLiteral("BH%1").arg(i + 1),
                        .plan = plan, .ground = 40 + 10 * std::sin(chainage / 900) + random.bounded(1.0),
                        .strata = nlohmann::json::array()};
        double top = 0;
        for (int s = 0; s < 3; ++s) {
            const double bottom = top + 1.5 + random.bounded(4.0);
            const char* pattern = patterns[(i / 40 + s) % 5];
            hole.strata.push_back({{"uuid", hole.uuid.toStdString() + "-" + std::to_string(s)}, {"top_depth", top},
                                   {"bottom_depth", bottom}, {"graphic_pattern", pattern},
                                   {"description", std::string("Stratum ") + pattern}});
            top = bottom;
        }
        if (inClose) {
            site.onSection.push_back(hole.uuid);
            if (site.section.empty())
                site.section.push_back(corridorAt(chainage - 3));
        }
        site.holes.push_back(std::move(hole));
        if (i == closeFrom + close)
            site.section.push_back(corridorAt(chainage + 3));
    }
    return site;
}

} // namespace drelk::bench
