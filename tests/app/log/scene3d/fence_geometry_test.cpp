/*
 * Checks the plane geometry under the fence on small shapes that can be worked by hand: distances
 * along a bent line, clipping of rings, and cutting rings into triangles. Most expected values are
 * exact, including which vertex a result starts with, so a change of traversal order fails here
 * even when the shape is the same.
 */
#include "app/log/scene3d/fence_geometry.h"

#include <gtest/gtest.h>

using namespace drelk;

namespace {

const std::vector<QPointF> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

} // namespace

TEST(FenceGeometry, ChainagesAndPoints)
{
    const std::vector<QPointF> line{{0, 0}, {3, 4}, {3, 10}};
    EXPECT_EQ(bendChainages(line), (std::vector<double>{0, 5, 11}));
    EXPECT_EQ(bendChainages({}), (std::vector<double>{0}));
    // The bend is at 5, so 8 lies 3 up the second leg. Outside 0 to 11 the end legs are extended:
    // 20 is 9 past (3, 10).
    const std::vector<std::pair<double, QPointF>> cases{
        {5, {3, 4}}, {8, {3, 7}}, {-5, {-3, -4}}, {20, {3, 19}}, {0, {0, 0}}};
    for (const auto& [s, expected] : cases) {
        const QPointF p = pointAt(line, s);
        EXPECT_NEAR(p.x(), expected.x(), 1e-12) << s;
        EXPECT_NEAR(p.y(), expected.y(), 1e-12) << s;
    }
    EXPECT_EQ(pointAt({{2, 3}}, 7), QPointF(2, 3));
    EXPECT_EQ(pointAt({}, 7), QPointF(0, 0));
    EXPECT_EQ(pointAt({{1, 1}, {1, 1}}, 4), QPointF(1, 1));
}

TEST(FenceGeometry, Clips)
{
    EXPECT_EQ(clipToSlab(square, 2, 5), (std::vector<QPointF>{{2, 0}, {5, 0}, {5, 10}, {2, 10}}));
    EXPECT_EQ(clipBelow(square, 4), (std::vector<QPointF>{{0, 4}, {0, 0}, {10, 0}, {10, 4}}));
    EXPECT_TRUE(clipToSlab(square, 20, 30).empty());
    EXPECT_TRUE(clipBelow(square, -1).empty());
    EXPECT_EQ(clipBelow(square, 20), square);
    const std::vector<QPointF> withNan{{0, 0}, {10, 0}, {std::nan(""), 5}, {0, 10}};
    for (QPointF p : clipToSlab(withNan, 0, 10))
        EXPECT_FALSE(std::isnan(p.x()));
}

TEST(FenceGeometry, EarClip)
{
    using T = std::vector<Triangle>;
    EXPECT_EQ(earClip(square), (T{{3, 0, 1}, {1, 2, 3}}));
    const std::vector<QPointF> reversed(square.rbegin(), square.rend());
    EXPECT_EQ(earClip(reversed), (T{{3, 0, 1}, {1, 2, 3}}));
    const std::vector<QPointF> ell{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}};
    // The inner corner is index 3. The areas 2 + 1.5 + 2 + 1.5 make up the ring's 7.
    EXPECT_EQ(earClip(ell), (T{{0, 1, 2}, {0, 2, 3}, {5, 0, 3}, {3, 4, 5}}));
    EXPECT_TRUE(earClip({{0, 0}, {1, 1}}).empty());
    EXPECT_EQ(earClip({{0, 0}, {1, 1}, {2, 2}}), (T{{0, 1, 2}}));
    EXPECT_DOUBLE_EQ(signedArea(ell), 7);
    EXPECT_DOUBLE_EQ(signedArea(reversed), -100);
    // A self-crossing ring ends within the pass limit.
    EXPECT_LE(earClip({{0, 0}, {4, 4}, {4, 0}, {0, 4}, {2, 9}}).size(), 3u);
}
