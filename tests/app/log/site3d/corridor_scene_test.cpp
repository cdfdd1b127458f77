// The whole-site scene of two branches of corridor 20 km apart: the model and its ground
// stand only near the holes (nothing across the open country between the branches), its
// grid spends the budget on the branches, the water table joins no far holes, the holes
// stand as thin sticks (marked where they are too thin to see) and not as squares of the
// site's size.

#include "app/log/site3d/site_scene.h"
#include "tests/app/log/site3d/corridor_fixture.h"

#include <QLineF>
#include <gtest/gtest.h>

using namespace drelk;

namespace {

double nearestHole(QPointF p, const std::vector<ModelHole>& holes)
{
    double best = 1e300;
    for (const ModelHole& hole : holes)
        best = std::min(best, QLineF(p, hole.plan).length());
    return best;
}

struct Corridor {
    test::CorridorHoles site = test::corridorHoles();
    SiteModel model = SiteModel::build(site.holes, {}, {}, Interpolation::linear, 10000);
    QHash<StrataKey, SiteStyle> styles{};
    std::vector<SiteSurface> surfaces{};
    std::vector<WaterPoint> water = [this] {
        std::vector<WaterPoint> points;
        for (std::size_t i = 0; i < site.holes.size(); i += 4)
            points.push_back({.at = site.holes[i].plan, .rl = site.holes[i].collarRl() - 3});
        return points;
    }();

    FenceScene scene(const Site3dSettings& settings = {}) const
    {
        return buildSiteScene({site.holes, model, settings, std::nullopt, styles, surfaces, water});
    }
};

} // namespace

TEST(CorridorSceneTest, GroundOnlyWhereTheHolesGiveIt)
{
    const Corridor corridor;
    const SiteModel& model = corridor.model;
    const double spacing = SiteModel::spacingOf([&] {
        std::vector<QPointF> plans;
        for (const ModelHole& hole : corridor.site.holes)
            plans.push_back(hole.plan);
        return plans;
    }());
    EXPECT_GT(spacing, 15);
    EXPECT_LT(spacing, 35);
    ASSERT_FALSE(model.nodes.empty());
    // Every node within the reach of a hole, so no level stands on invented ground.
    const double reach = SiteModel::reachHoles * spacing;
    for (const QPointF& node : model.nodes)
        ASSERT_LE(nearestHole(node, corridor.site.holes), reach + 1e-6) << node.x() << " " << node.y();
    // Nothing between the branches: the west branch ends by E 437100, the east one starts at E 457000.
    const FenceScene scene = corridor.scene();
    int ground = 0;
    for (const FenceTriangle& t : scene.triangles)
        if (t.kind == "ground" || t.kind == "solid" || t.kind == "water") {
            ground += t.kind == "ground";
            for (const Vec3& p : {t.a, t.b, t.c}) {
                const double east = p.x + scene.origin.x;
                ASSERT_TRUE(east < 437500 || east > 456500) << t.kind.toStdString() << " at E " << east;
            }
        }
    EXPECT_GT(ground, 100);
    // The budget goes to the branches: a grid far finer than one over the box of 27 km.
    EXPECT_LT(model.spacing, 4 * spacing);
    EXPECT_LE(model.triangles.size() * std::size_t(model.column.keys.size() + 2), 2u * 10000u);
    // The water table joins no holes farther apart than the water points' reach.
    std::vector<QPointF> wet;
    for (const WaterPoint& w : corridor.water)
        wet.push_back(w.at);
    const double wetReach = SiteModel::reachOf(wet);
    int water = 0;
    for (const FenceTriangle& t : scene.triangles)
        if (t.kind == "water") {
            ++water;
            for (const auto& [a, b] : {std::pair{t.a, t.b}, {t.b, t.c}, {t.c, t.a}})
                ASSERT_LE(std::hypot(a.x - b.x, a.y - b.y), wetReach + 1e-6);
        }
    EXPECT_GT(water, 50);
}

TEST(CorridorSceneTest, HolesAreThinSticksMarkedWhereTooThinToSee)
{
    const Corridor corridor;
    const FenceScene scene = corridor.scene();
    // A stick is a tenth of the hole spacing across at most, not 1/250 of 27 km (108 m).
    double widest = 0;
    for (const FenceTriangle& t : scene.triangles)
        if (t.kind == "stick")
            widest = std::max({widest, std::abs(t.a.x - t.b.x), std::abs(t.b.x - t.c.x), std::abs(t.a.y - t.b.y)});
    EXPECT_GT(widest, 0);
    EXPECT_LT(widest, 6);
    ASSERT_EQ(scene.markers.size(), corridor.site.holes.size());
    EXPECT_LT(scene.markers.front().halfWidth, 3);
    EXPECT_GT(scene.markers.front().top.z, scene.markers.front().bottom.z);
}
