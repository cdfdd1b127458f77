/*
 * Checks the points that a section's corners can snap to, and how corners are found whose snapped
 * point has moved since. Both tests build sticks from hole records, so the elevations come from
 * the same conversion of depth to RL that the sticks use. A snapped corner stores its own position
 * as well as a reference to a hole, and a corner is stale when the two no longer agree.
 */
#include "app/log/sections/section_snapping.h"

#include "app/log/sections/section_stick.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

const std::vector<QPointF> eastLine{{0, 0}, {100, 0}};

// A vertical hole at `chainage` under RL 10 with strata 0–1 (FILL), 1–3 (no pattern), 3–6 (CLAY).
SectionStick hole(const QString& uuid, double chainage, double firstBase = 1)
{
    // A changed firstBase moves both the base of FILL and the top of the stratum below it, so the
    // strata stay without a gap.
    const Json strata = Json::array({Json{{"uuid", "f"}, {"top_depth", 0}, {"bottom_depth", firstBase}, {"graphic_pattern", "FILL"}},
                                      Json{{"uuid", "x"}, {"top_depth", firstBase}, {"bottom_depth", 3}},
                                      Json{{"uuid", "c"}, {"top_depth", 3}, {"bottom_depth", 6}, {"graphic_pattern", "CLAY"}}});
    return stickOf(uuid, Json{{"identifier", uuid.toStdString()}, {"ground_level", 10}, {"final_depth", 6}}, eastLine,
                   {chainage, 0}, strata, Json::array());
}

} // namespace

TEST(SectionSnappingTest, TargetsPerStickThenCorners)
{
    SectionDocument document = SectionDocument::create({}, eastLine, "A", 25);
    for (int i = 0; i < 4; ++i)
        document.addVertex({double(i), 1.0});
    document.addVertex({20, 10}, snapTo("BH02", "collar"));
    const std::vector<SectionStick> sticks{hole("BH01", 5), hole("BH02", 20)};
    const std::vector<SnapPoint> targets = snapPoints(document, sticks);
    // Each stick gives its collar, its end and two edges for each of three strata, so 8 targets.
    // Two sticks and the five corners make 21.
    ASSERT_EQ(targets.size(), 21u);
    EXPECT_EQ(targets[0].label, "BH01 collar");
    EXPECT_EQ(targets[0].at, QPointF(5, 10));
    EXPECT_EQ(*targets[0].snap, snapTo("BH01", "collar"));
    EXPECT_EQ(targets[1].label, "BH01 end");
    EXPECT_EQ(targets[1].at, QPointF(5, 4));
    EXPECT_EQ(targets[2].label, "BH01 top of FILL");
    EXPECT_EQ(targets[3].label, "BH01 base of FILL");
    // The reference is compared as text, so the order of its keys is fixed here too.
    EXPECT_EQ(targets[3].snap->dump(), R"({"hole":"BH01","stratum":"f","edge":"base"})");
    // A stratum without a graphic pattern is called "stratum" in its label.
    EXPECT_EQ(targets[4].label, "BH01 top of stratum");
    EXPECT_EQ(targets[7].label, "BH01 base of CLAY");
    // The base of the deepest stratum lies at the end of the hole, RL 10 - 6 = 4. Both targets are
    // kept, not merged into one.
    EXPECT_EQ(targets[7].at, QPointF(5, 4));
    EXPECT_EQ(targets[8].label, "BH02 collar");
    for (size_t i = 16; i < 21; ++i)
        EXPECT_EQ(targets[i].label, "corner");
    // A corner passes on the reference it holds itself: none for the first, the collar of BH02 for
    // the last.
    EXPECT_FALSE(targets[16].snap);
    EXPECT_EQ(*targets[20].snap, snapTo("BH02", "collar"));
    // A hole without strata gives just its collar and end, which with the five corners makes 7.
    // Null strata and water lists are accepted.
    EXPECT_EQ(snapPoints(document, {stickOf("bare", Json::object(), eastLine, {1, 0}, Json(), Json())}).size(), 7u);
}

TEST(SectionSnappingTest, StaleWhenTheSnappedPointMovedMoreThanFiveMillimetres)
{
    // The vertices were drawn on the FILL base at depth 1; the logged base then moved.
    struct Case {
        double newBase;
        bool stale;
    };
    // A base at 1.004 m lies at RL 8.996, 4 mm from the corner at RL 9, and is let pass. At 1.006
    // m the gap is 6 mm and the corner is stale.
    for (const Case c : {Case{1.004, false}, Case{1.006, true}, Case{1.0, false}}) {
        SectionDocument document = SectionDocument::create({}, eastLine, "A", 25);
        const QString id = document.addVertex({5, 9}, snapTo("BH01", "f", "base"));
        // This stratum and the hole BH09 below don't exist among the sticks. A reference that
        // leads nowhere gives no position to compare with, so these corners are not reported.
        document.addVertex({5, 9.5}, snapTo("BH01", "gone", "top"));
        document.addVertex({40, 9}, snapTo("BH09", "f", "base"));
        document.addVertex({5, 3}); // unsnapped
        const auto stale = staleVertices(document, {hole("BH01", 5, c.newBase)});
        ASSERT_EQ(stale.size(), c.stale ? 1u : 0u) << c.newBase;
        if (c.stale) {
            EXPECT_EQ(stale[0].id, id);
            EXPECT_EQ(stale[0].from, QPointF(5, 9));
            EXPECT_NEAR(stale[0].to.y(), 10 - c.newBase, 1e-12);
            EXPECT_EQ(stale[0].to.x(), 5);
        }
    }
}
