// The whole-site camera fills the view with the holes: over two branches of a corridor
// 20 km apart and over a compact site, at the view presets and in wide and tall views,
// every collar and bottom stands inside the view and their span reaches across it.

#include "app/log/site3d/site_framing.h"
#include "app/log/site3d/site_scene.h"
#include "tests/app/log/site3d/corridor_fixture.h"
#include "tests/app/log/site3d/site_fixture.h"

#include <gtest/gtest.h>

using namespace drelk;

namespace {

struct Span {
    QRectF box;
    int outside = 0;
};

Span spanOf(const FenceScene& scene, const FenceCamera& camera, QSizeF view, bool collarsOnly)
{
    Span span;
    double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
    for (const FenceMarker& hole : scene.markers)
        for (const Vec3& p : collarsOnly ? std::vector{hole.top} : std::vector{hole.top, hole.bottom}) {
            const auto at = camera.project(p, view.width(), view.height());
            if (!at || at->point.x() < 0 || at->point.y() < 0 || at->point.x() > view.width()
                || at->point.y() > view.height()) {
                ++span.outside;
                continue;
            }
            left = std::min(left, at->point.x());
            right = std::max(right, at->point.x());
            top = std::min(top, at->point.y());
            bottom = std::max(bottom, at->point.y());
        }
    span.box = QRectF(QPointF(left, top), QPointF(right, bottom));
    return span;
}

} // namespace

TEST(SiteFramingTest, TheHolesFillTheView)
{
    const test::CorridorHoles corridor = test::corridorHoles();
    const test::Site small;
    const SiteModel corridorModel = SiteModel::build(corridor.holes, {}, {}, Interpolation::linear, 10000);
    const SiteModel smallModel = SiteModel::build(small.holes, test::siteUnits(), {}, Interpolation::linear, 10000);
    const Site3dSettings settings;
    const FenceScene scenes[] = {
        buildSiteScene({corridor.holes, corridorModel, settings, std::nullopt, {}, {}, {}}),
        buildSiteScene({small.holes, smallModel, settings, std::nullopt, small.styles, {}, {}})};
    struct Angle {
        double pitch;
        double yaw;
    };
    const Angle angles[] = {{0.5, -0.6}, {1.5697, 0.0}, {0.12, 0.0}, {0.12, -1.5707963267948966}};
    const QSizeF views[] = {{1322, 932}, {1002, 732}, {420, 900}};
    for (std::size_t s = 0; s < 2; ++s)
        for (const Angle& angle : angles)
            for (const QSizeF view : views) {
                SCOPED_TRACE((s == 0 ? "corridor" : "small site") + QStringLiteral(" pitch %1 yaw %2 in %3 × %4")
                                                                        .arg(angle.pitch)
                                                                        .arg(angle.yaw)
                                                                        .arg(view.width())
                                                                        .arg(view.height())
                                                                        .toStdString());
                const FenceCamera camera = frameSite(scenes[s], angle.pitch, angle.yaw, view);
                EXPECT_EQ(camera.pitch, angle.pitch);
                EXPECT_EQ(camera.yaw, angle.yaw);
                const Span all = spanOf(scenes[s], camera, view, false);
                EXPECT_EQ(all.outside, 0);
                // Seen from the east along the corridor, 20 km deep, the near holes bound
                // the view and the far branch shrinks to a point: inside is all one asks.
                if (s == 0 && angle.pitch < 0.2 && angle.yaw != 0)
                    continue;
                // One side of the span reaches the margin, and it stands in the middle.
                EXPECT_GT(std::max(all.box.width() / view.width(), all.box.height() / view.height()), 0.88);
                EXPECT_NEAR(all.box.center().x(), view.width() / 2, 2);
                EXPECT_NEAR(all.box.center().y(), view.height() / 2, 2);
            }
    // Seen at the opening angle in a wide view, the two branches' collars run across it.
    for (const QSizeF view : {QSizeF(1322, 932), QSizeF(1002, 732)}) {
        const Span collars = spanOf(scenes[0], frameSite(scenes[0], 0.5, -0.6, view), view, true);
        EXPECT_GT(collars.box.width(), 0.8 * view.width());
    }
}
