/*
 * Checks the geometry under a section: the place of a point along the section line, the stick made
 * from a hole's record, and the level profile sampled along the line. A hole's plan position
 * becomes a chainage and an offset, its depths become RLs below the collar, and the sticks are
 * then picked by offset and joined into a ground line. Records are given with text numbers, blanks
 * and missing values, since the sticks have to cope with those. Inclined holes are compared with
 * HoleTrajectory itself, not with figures worked out by hand.
 */
#include "app/log/sections/section_stick.h"

#include "app/log/hole_trajectory.h"
#include "app/log/sections/section_document.h"
#include "app/log/sections/section_line.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

const std::vector<QPointF> shortEastLine{{0, 0}, {10, 0}};

// With no final depth and no strata, these sticks serve the tests where only place and ground
// level matter.
SectionStick stickAt(const QString& uuid, QPointF place, const std::vector<QPointF>& line = shortEastLine)
{
    return stickOf(uuid, Json{{"ground_level", 50}}, line, place, Json::array(), Json::array());
}

} // namespace

TEST(SectionLineTest, ChainageAndSignedOffset)
{
    struct Case {
        QPointF point;
        std::vector<QPointF> line;
        double chainage;
        double offset;
    };
    const std::vector<QPointF> outAndBack{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The offset is positive to the left of the line's direction and negative to the right. A
    // point past an end is measured to that end: (-4, 3) lies 5 m from the start, at chainage 0. A
    // line of one point still gives a distance, while an empty line gives zero for both values.
    const Case cases[] = {
        {{5, 3}, shortEastLine, 5, 3},
        {{5, -3}, shortEastLine, 5, -3},
        {{12, 0}, shortEastLine, 10, 2},
        {{-4, 3}, shortEastLine, 0, 5},
        {{5, 5}, outAndBack, 5, 5}, // equally near three segments: the first wins
        {{3, 4}, {{0, 0}}, 0, 5},
        {{3, 4}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        const LinePosition at = chainageOf(c.point, c.line);
        EXPECT_DOUBLE_EQ(at.chainage, c.chainage) << c.point.x() << "," << c.point.y();
        EXPECT_DOUBLE_EQ(at.offset, c.offset) << c.point.x() << "," << c.point.y();
    }
    EXPECT_DOUBLE_EQ(lineLength(outAndBack), 30);
    EXPECT_EQ(lineLength({{1, 1}}), 0);
}

TEST(SectionStickTest, VerticalHoleStandsOnItsCollar)
{
    // The strata are given deepest first, one depth is text and one geology unit is blank. They
    // must come out top down, with the unit trimmed and the blank one absent.
    const Json strata = Json::parse(R"([{"uuid": "s2", "top_depth": 4, "bottom_depth": "7.5", "geology_unit": "  "},
                                        {"uuid": "s1", "top_depth": 2, "bottom_depth": 4, "graphic_pattern": "CLAY",
                                         "geology_unit": " RS "}])");
    // An empty or missing depth is no water level and is skipped, which leaves the text "3" as RL
    // 100 - 3 = 97.
    const Json water = Json::parse(R"([{"depth": ""}, {"note": "dry"}, {"depth": "3"}])");
    const SectionStick stick = stickOf("h1", Json{{"identifier", "BH01"}, {"ground_level", 100}, {"final_depth", 10}},
                                       shortEastLine, {4, -2}, strata, water);
    EXPECT_EQ(stick.identifier, "BH01");
    EXPECT_EQ(stick.chainage, 4);
    EXPECT_EQ(stick.offset, -2);
    EXPECT_TRUE(stick.hasGroundLevel);
    EXPECT_EQ(stick.collarRl, 100);
    EXPECT_EQ(stick.baseRl, 90);
    EXPECT_TRUE(stick.path.empty());
    ASSERT_EQ(stick.strata.size(), 2u);
    EXPECT_EQ(stick.strata[0].uuid, "s1");
    EXPECT_EQ(stick.strata[0].topRl, 98);
    EXPECT_EQ(stick.strata[0].baseRl, 96);
    EXPECT_EQ(stick.strata[0].graphicPattern, "CLAY");
    EXPECT_EQ(stick.strata[0].geologyUnit, "RS");
    EXPECT_FALSE(stick.strata[1].geologyUnit);
    EXPECT_EQ(stick.waterRls, std::vector<double>{97});
    // A vertical hole has no path, so its chainage holds at any RL, even above the collar and
    // below the base.
    for (double rl : {120.0, 95.0, 50.0})
        EXPECT_EQ(stick.xAt(rl), 4);
    // The plan position counts from the collar, not from the origin of the map, so a vertical hole
    // at (4, -2) gives (0, 0).
    EXPECT_EQ(stick.planAt(95), QPointF(0, 0));

    const SectionStick deeper = stickOf("h2", Json{{"ground_level", 100}, {"final_depth", 10}}, shortEastLine, {0, 0},
                                        Json::parse(R"([{"top_depth": 0, "bottom_depth": 12}])"), Json::array());
    // The deepest stratum reaches 12 m, past the final depth of 10 m, so the stick ends at RL 88
    // and not at 90.
    EXPECT_EQ(deeper.baseRl, 88);
    EXPECT_EQ(stickAt("h3", {0, 0}).identifier, "");
    const SectionStick textLevel = stickOf("h4", Json{{"ground_level", "12.5"}}, {}, {7, 7}, Json(), Json());
    EXPECT_EQ(textLevel.collarRl, 12.5);
    EXPECT_EQ(textLevel.chainage, 0);
    const SectionStick noLevel = stickOf("h5", Json::object(), shortEastLine, {1, 1}, Json(), Json());
    // The collar RL is 0 for a missing level as well, so this flag is what tells it from a real
    // level of zero.
    EXPECT_FALSE(noLevel.hasGroundLevel);
    EXPECT_EQ(noLevel.collarRl, 0);
}

TEST(SectionStickTest, InclinedHoleFollowsItsTrajectory)
{
    const Json hole = Json::parse(R"({"ground_level": 20, "final_depth": 5.5,
                                      "borehole_data": {"plunge_deg": 60, "azimuth_deg": 90}})");
    const Json strata = Json::parse(R"([{"uuid": "s1", "top_depth": 0, "bottom_depth": 2.25},
                                        {"uuid": "s2", "top_depth": 2.25, "bottom_depth": 5.5}])");
    const SectionStick stick = stickOf("h1", hole, shortEastLine, {2, 1}, strata, Json::array());
    const HoleTrajectory trajectory = *HoleTrajectory::of(hole);
    // The path has a sample at each whole metre, at the stratum boundary of 2.25 m and at the
    // final depth of 5.5 m. Boundaries thus fall on a sample and need no interpolation.
    const std::vector<double> depths{0, 1, 2, 2.25, 3, 4, 5, 5.5};
    ASSERT_EQ(stick.path.size(), depths.size());
    for (size_t i = 0; i < depths.size(); ++i) {
        const TrajectoryOffset at = trajectory.at(depths[i]);
        EXPECT_NEAR(stick.path[i].rl, 20 - at.down, 1e-9) << depths[i];
        EXPECT_NEAR(stick.path[i].chainage, chainageOf(QPointF(2 + at.east, 1 + at.north), shortEastLine).chainage, 1e-9);
        EXPECT_NEAR(stick.path[i].plan.x(), at.east, 1e-9);
    }
    EXPECT_NEAR(stick.baseRl, 20 - trajectory.verticalDepth(5.5), 1e-9);
    EXPECT_NEAR(stick.strata[1].topRl, 20 - trajectory.verticalDepth(2.25), 1e-9);
    // Above the collar and below the end the chainage stays at that of the nearest end of the
    // path; it is not extrapolated.
    EXPECT_EQ(stick.xAt(25), stick.path.front().chainage);
    EXPECT_EQ(stick.xAt(-100), stick.path.back().chainage);
    // Halfway in RL between two samples is halfway in chainage and plan.
    const PathSample& a = stick.path[1];
    const PathSample& b = stick.path[2];
    EXPECT_NEAR(stick.xAt((a.rl + b.rl) / 2), (a.chainage + b.chainage) / 2, 1e-9);
    EXPECT_NEAR(stick.planAt((a.rl + b.rl) / 2).x(), (a.plan.x() + b.plan.x()) / 2, 1e-9);
    // The hole leans east and the line runs east, so the chainage grows with depth.
    EXPECT_GT(stick.path.back().chainage, stick.chainage);
}

TEST(SectionStickTest, ElevationOfSnapReferences)
{
    const SectionStick stick = stickOf("h1", Json{{"ground_level", 10}, {"final_depth", 6}}, shortEastLine, {1, 0},
                                       Json::parse(R"([{"uuid": "s1", "top_depth": 1, "bottom_depth": 3}])"), Json());
    EXPECT_EQ(stick.elevationOf(snapTo("h1", "collar")), 10);
    EXPECT_EQ(stick.elevationOf(snapTo("h1", "end")), 4);
    EXPECT_EQ(stick.elevationOf(snapTo("h1", "s1", "top")), 9);
    EXPECT_EQ(stick.elevationOf(snapTo("h1", "s1", "base")), 7);
    // An unknown stratum, another hole's reference and an unknown edge each give no elevation, so
    // a caller has to test the result before using it.
    EXPECT_FALSE(stick.elevationOf(snapTo("h1", "s9", "top")));
    EXPECT_FALSE(stick.elevationOf(snapTo("h2", "collar")));
    EXPECT_FALSE(stick.elevationOf(snapTo("h1", "middle")));
}

TEST(SectionStickTest, SticksOnTheSectionByCorridorAndLists)
{
    SectionDocument document = SectionDocument::create({"far", "both"}, shortEastLine, "A", 10);
    document.setHole("excluded", false);
    // Pushed straight into the data so that this hole stands in both lists. The exclusion wins.
    document.data["holes"]["exclude"].push_back("both");
    // The corridor reaches 10 m to either side with its edges included: offsets of 10 and -10 are
    // in, 10.01 is out. The hole at 200 m is in only because it is listed.
    const std::vector<SectionStick> all{stickAt("far", {8, 200}),   stickAt("excluded", {5, 0}),
                                        stickAt("both", {5, 0}),    stickAt("left", {6, 10}),
                                        stickAt("right", {2, -10}), stickAt("outside", {3, 10.01})};
    QStringList on;
    for (const SectionStick& stick : sticksOn(document, all))
        on << stick.uuid;
    // The order is by chainage, 2, 6 and 8, not the order in which the sticks were given.
    EXPECT_EQ(on, (QStringList{"right", "left", "far"}));
}

TEST(SectionStickTest, GroundLineLeavesOutSticksWithoutGroundLevel)
{
    std::vector<SectionStick> sticks{stickAt("a", {1, 0}), stickOf("b", Json::object(), shortEastLine, {2, 0}, Json(), Json()),
                                     stickAt("c", {3, 0})};
    // The hole at chainage 2 would pull the line down to RL 0, so the line runs straight from 1 to
    // 3.
    EXPECT_EQ(groundLine(sticks), (std::vector<QPointF>{{1, 50}, {3, 50}}));
}

TEST(SectionLineTest, ProfileSamplesAndSplitsAtGaps)
{
    const LevelAt flat = [](QPointF) { return std::optional<double>(7); };
    const auto runs = profileAlong(flat, {{0, 0}, {100, 0}});
    ASSERT_EQ(runs.size(), 1u);
    // The step is 0.25 m or a 400th of the line, whichever is longer. 100 m gives 400 steps and so
    // 401 samples; 1000 m gives steps of 2.5 m and the same count.
    ASSERT_EQ(runs[0].size(), 401u);
    EXPECT_EQ(runs[0][1], QPointF(0.25, 7));
    EXPECT_EQ(runs[0].back(), QPointF(100, 7));
    const auto longRuns = profileAlong(flat, {{0, 0}, {0, 1000}});
    ASSERT_EQ(longRuns.size(), 1u);
    EXPECT_EQ(longRuns[0].size(), 401u);
    // The x of a sample is its chainage, not its easting: this line runs north and still counts
    // up.
    EXPECT_EQ(longRuns[0][1].x(), 2.5);

    // No level from 30 to 40 m, nor from 50 to 60 m except one lone sample at 55 m.
    const LevelAt gappy = [](QPointF p) -> std::optional<double> {
        const double x = p.x();
        if ((x > 30 && x < 40) || (x > 50 && x < 60 && x != 55))
            return std::nullopt;
        return x / 10;
    };
    const auto split = profileAlong(gappy, {{0, 0}, {100, 0}});
    // The lone sample at 55 m has no neighbour to be joined to and is dropped, which leaves 0 to
    // 30, 40 to 50 and 60 to 100.
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[0].back().x(), 30);
    EXPECT_EQ(split[1].front().x(), 40);
    EXPECT_EQ(split[1].back().x(), 50);
    EXPECT_EQ(split[2].front().x(), 60);
    EXPECT_TRUE(profileAlong(flat, {{1, 1}}).empty());
    // Each segment counts from its own start; the end is sampled once more.
    const auto bent = profileAlong(flat, {{0, 0}, {0.3, 0}, {0.3, 0.3}});
    ASSERT_EQ(bent.size(), 1u);
    EXPECT_EQ(bent[0].size(), 5u); // 0, 0.25 | 0.3, 0.55 | end 0.6
    // The bend at 0.3 m is sampled exactly although it is no multiple of the step, so the profile
    // doesn't cut the corner.
    EXPECT_DOUBLE_EQ(bent[0][2].x(), 0.3);
}
