// The ground drawn in the 3D site view meets every hole at its collar: read at a hole's
// plan position, the ground triangles stand at the hole's ground level, over a small
// site of varied levels and over the two branches of a corridor 20 km apart. Only holes
// on the rim of a tight (linear) model stand where no ground is drawn.

#include "app/log/site3d/site_scene.h"
#include "tests/app/log/site3d/corridor_fixture.h"
#include "tests/app/log/site3d/site_fixture.h"

#include <QLineF>
#include <gtest/gtest.h>

using namespace drelk;

namespace {

// The RL of the scene's ground drawn under a plan point; none where no ground is drawn.
std::optional<double> groundDrawnAt(const FenceScene& scene, QPointF plan, double exaggeration)
{
    const QPointF p = plan - QPointF(scene.origin.x, scene.origin.y);
    for (const FenceTriangle& t : scene.triangles) {
        if (t.kind != QLatin1String("ground"))
            continue;
        const auto w = barycentricWeights(p, {t.a.x, t.a.y}, {t.b.x, t.b.y}, {t.c.x, t.c.y});
        if (w)
            return ((*w)[0] * t.a.z + (*w)[1] * t.b.z + (*w)[2] * t.c.z) / exaggeration + scene.origin.z;
    }
    return std::nullopt;
}

} // namespace

TEST(GroundAtCollarsTest, TheGroundDrawnMeetsEveryCollar)
{
    const test::Site small;
    const test::CorridorHoles corridor = test::corridorHoles();
    struct Case {
        const char* name;
        const std::vector<ModelHole>& holes;
        std::vector<GeologyUnit> units;
        QHash<StrataKey, SiteStyle> styles;
    };
    const Case cases[] = {{"small site", small.holes, test::siteUnits(), small.styles},
                          {"corridor", corridor.holes, {}, {}}};
    for (const Case& c : cases) {
        for (const Interpolation interpolation : {Interpolation::linear, Interpolation::smooth}) {
            SCOPED_TRACE(std::string(c.name) + (interpolation == Interpolation::smooth ? ", smooth" : ", linear"));
            const SiteModel model = SiteModel::build(c.holes, c.units, {}, interpolation, 30000);
            Site3dSettings settings;
            settings.exaggeration = 3;
            const FenceScene scene = buildSiteScene({c.holes, model, settings, std::nullopt, c.styles, {}, {}});
            double worst = 0;
            int missing = 0;
            for (const ModelHole& hole : c.holes) {
                const std::optional<double> drawn = groundDrawnAt(scene, hole.plan, settings.exaggeration);
                if (!drawn) {
                    ++missing;
                    continue;
                }
                worst = std::max(worst, std::abs(*drawn - hole.collarRl()));
            }
            EXPECT_LT(missing, int(c.holes.size()) / 10);
            EXPECT_LT(worst, 0.01);
            // Nor does it fold down from the collars to a slope toward far holes: every
            // node stands within a few metres of its nearest hole's ground, where the
            // branches' levels are 60 m apart.
            double farthest = 0;
            for (std::size_t i = 0; i < model.nodes.size(); ++i) {
                const ModelHole* nearest = &c.holes.front();
                for (const ModelHole& hole : c.holes)
                    if (QLineF(hole.plan, model.nodes[i]).length() < QLineF(nearest->plan, model.nodes[i]).length())
                        nearest = &hole;
                farthest = std::max(farthest, std::abs(model.ground[i] - nearest->collarRl()));
            }
            EXPECT_LT(farthest, 4.0);
        }
    }
}
