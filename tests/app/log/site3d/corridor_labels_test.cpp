// The labels of the whole-site view of two branches of corridor 20 km apart: those
// placed are spread over both branches without overlapping, far fewer than the holes.

#include "app/log/scene3d/fence_painter.h"
#include "app/log/site3d/site_scene.h"
#include "tests/app/log/site3d/corridor_fixture.h"

#include <gtest/gtest.h>

using namespace drelk;

TEST(CorridorLabelsTest, ThoseThatFitAreSpreadOverBothBranches)
{
    const test::CorridorHoles site = test::corridorHoles();
    const SiteModel model = SiteModel::build(site.holes, {}, {}, Interpolation::linear, 10000);
    const FenceScene scene = buildSiteScene({site.holes, model, Site3dSettings{}, std::nullopt, {}, {}, {}});
    // In the whole-site view the labels that fit are spread over both branches, clear of
    // one another, and far fewer than the 600 holes.
    const FenceCamera camera = fitCamera(scene);
    const QSizeF view(1600, 1000);
    const CameraBasis basis = camera.basis(view.width(), view.height());
    std::vector<std::optional<ViewPoint>> points;
    std::vector<QSizeF> sizes;
    for (const FenceLabel& label : scene.labels) {
        points.push_back(basis.project(label.at));
        sizes.push_back(QSizeF(8.0 * label.text.size(), 14));
    }
    const std::vector<PlacedLabel3d> placed = placeLabels3d(points, sizes, view, std::nullopt);
    int west = 0, east = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        (scene.labels[placed[i].index].text.startsWith("WB") ? west : east) += 1;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(placed[i].box.intersects(placed[j].box));
    }
    EXPECT_GT(west, 3);
    EXPECT_GT(east, 3);
    EXPECT_LT(placed.size(), 200u);
}
