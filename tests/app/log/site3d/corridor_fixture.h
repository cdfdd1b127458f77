#pragma once
// A site shaped like a rail corridor's upload: two branches of 300 holes each on the
// British National Grid, about 20 km apart, the holes some 25 m apart along each branch
// with a few metres either side; one branch's ground at RL 40 to 60, the other's at 100
// to 120; strata on their legends, some with neither legend nor unit; water in every
// fourth hole.

#include "app/log/stratigraphy/model_hole.h"

#include <QRandomGenerator>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

namespace drelk::test {

struct CorridorHoles {
    std::vector<ModelHole> holes;
    std::vector<kit::Json> documents; // the holes' documents, in the same order
    std::vector<std::vector<kit::Json>> strata;
};

inline CorridorHoles corridorHoles()
{
    QRandomGenerator random(84);
    CorridorHoles site;
    const char* const patterns[] = {"made_ground", "clay", "sand", "mudstone"};
    for (int branch = 0; branch < 2; ++branch) {
        const QPointF start = branch == 0 ? QPointF(430000, 380000) : QPointF(457000, 382000);
        const double heading = branch == 0 ? 0.35 : -0.5; // radians from east
        const double ground = branch == 0 ? 40 : 100;
        for (int i = 0; i < 300; ++i) {
            const double along = i * 25.0 + random.bounded(6.0);
            const double aside = random.bounded(16.0) - 8;
            const QPointF plan = start + QPointF(along * std::cos(heading) - aside * std::sin(heading),
                                                 along * std::sin(heading) + aside * std::cos(heading));
            const int n = int(site.holes.size());
            kit::Json document = {{"identifier", (branch == 0 ? "WB" : "EB") + std::to_string(i + 1) + "_C"},
                                  {"ground_level", ground + 20.0 * i / 300 + random.bounded(2.0)},
                                  {"final_depth", 12.0 + random.bounded(10.0)}};
            std::vector<kit::Json> strata;
            double top = 0;
            for (int s = 0; s < 4; ++s) {
                const double bottom = s == 3 ? document["final_depth"].get<double>() : top + 1.5 + random.bounded(3.0);
                kit::Json stratum = {{"uuid", "s" + std::to_string(n) + "-" + std::to_string(s)},
                                     {"top_depth", top},
                                     {"bottom_depth", bottom}};
                if (n % 9 != 4 || s != 1)
                    stratum["graphic_pattern"] = patterns[s];
                strata.push_back(stratum);
                top = bottom;
            }
            site.holes.push_back(ModelHole::from(document, plan, strata, QString::number(n)));
            site.documents.push_back(document);
            site.strata.push_back(strata);
        }
    }
    return site;
}

} // namespace drelk::test
