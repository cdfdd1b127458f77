/*
 * Checks how strata of neighbouring holes are matched and turned into polygons. Each stratum gets
 * a key from its unit or pattern, commonOrder pairs equal keys of two holes without crossings, and
 * autoCorrelate draws a four-cornered ring for each pair and a wedge for a keyed stratum left
 * over. Ring corners on a hole carry a snap to the stratum edge they lie on.
 */
#include "app/log/sections/section_correlation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// A vertical hole under RL 0 at `chainage` with one metre strata, each named by a key:
// "unit:X" gives a geology unit, "legend:X" a pattern, "" neither.
SectionStick hole(const QString& uuid, double chainage, const QStringList& keys)
{
    Json strata = Json::array();
    for (int i = 0; i < keys.size(); ++i) {
        // Stratum i runs from depth i to i + 1 under ground level 0, so its top is at RL -i; its
        // uuid is the hole's with the index added, such as "A-1".
        Json record{{"uuid", kit::Json(QStringLiteral("%1-%2").arg(uuid).arg(i).toStdString())},
                    {"top_depth", i}, {"bottom_depth", i + 1}};
        if (keys[i].startsWith("unit:"))
            record["geology_unit"] = keys[i].mid(5).toStdString();
        if (keys[i].startsWith("legend:"))
            record["graphic_pattern"] = keys[i].mid(7).toStdString();
        strata.push_back(record);
    }
    // The section line runs along x from 0 and the hole stands on it, so its chainage equals its
    // x.
    return stickOf(uuid, Json{{"ground_level", 0}}, {{0, 0}, {100, 0}}, {chainage, 0}, strata, Json::array());
}

} // namespace

TEST(SectionCorrelationTest, CommonOrderOfUnitKeys)
{
    struct Case {
        QStringList a;
        QStringList b;
        Pairs pairs;
    };
    // Pairs hold the index in each list and rise in both. In the first case CL has no partner and
    // is passed over; empty keys do not match each other.
    const Case cases[] = {
        {{"unit:A", "legend:CL", "unit:B"}, {"unit:A", "unit:B"}, {{0, 0}, {2, 1}}},
        {{"legend:CL", "legend:SA"}, {"legend:SA", "legend:CL"}, {{1, 0}}}, // a tie advances in the first list
        {{"", "unit:A"}, {"", "unit:A"}, {{1, 1}}},
        {{}, {"unit:A"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commonOrder(c.a, c.b), c.pairs) << c.a.join(",").toStdString();
}

TEST(SectionCorrelationTest, PairsFillAndLeftoversPinchOutHalfway)
{
    const SectionStick a = hole("A", 10, {"unit:A", "legend:CL", "unit:B", ""});
    const SectionStick b = hole("B", 30, {"unit:A", "unit:B", ""});
    EXPECT_EQ(unitKey(a.strata[0]), "unit:A");
    EXPECT_EQ(unitKey(a.strata[1]), "legend:CL");
    const auto proposals = autoCorrelate({a, b});
    ASSERT_EQ(proposals.size(), 3u);
    EXPECT_EQ(proposals[0].stratum.uuid, "A-0");
    ASSERT_EQ(proposals[0].ring.size(), 4u);
    EXPECT_EQ(proposals[0].ring[0].at, QPointF(10, 0));
    EXPECT_EQ(proposals[0].ring[1].at, QPointF(30, 0));
    EXPECT_EQ(proposals[0].ring[2].at, QPointF(30, -1));
    EXPECT_EQ(proposals[0].ring[3].at, QPointF(10, -1));
    EXPECT_EQ(*proposals[0].ring[2].snap, snapTo("B", "B-0", "base"));
    EXPECT_EQ(proposals[1].stratum.uuid, "A-2");
    // The pair joins A's third stratum (RL -2 to -3) to B's second (RL -1 to -2), so its band
    // rises towards B.
    EXPECT_EQ(proposals[1].ring[1].at, QPointF(30, -1)); // B's second stratum
    // A's CL stratum is a wedge to the middle; the unkeyed strata take no part.
    const CorrelationProposal& wedge = proposals[2];
    EXPECT_EQ(wedge.stratum.uuid, "A-1");
    ASSERT_EQ(wedge.ring.size(), 3u);
    EXPECT_EQ(*wedge.ring[0].snap, snapTo("A", "A-1", "top"));
    // The tip is halfway between the holes, (10 + 30) / 2 = 20, at mid-height of the stratum
    // between RL -1 and -2. It touches no hole and so has no snap.
    EXPECT_EQ(wedge.ring[1].at, QPointF(20, -1.5));
    EXPECT_FALSE(wedge.ring[1].snap);
    EXPECT_EQ(*wedge.ring[2].snap, snapTo("A", "A-1", "base"));
}

TEST(SectionCorrelationTest, TieCaseAndWedgesOfTheSecondHole)
{
    const auto proposals = autoCorrelate({hole("A", 0, {"legend:CL", "legend:SA"}), hole("B", 10, {"legend:SA", "legend:CL"})});
    // Matched pairs come first, then the wedges of the first hole, then those of the second.
    ASSERT_EQ(proposals.size(), 3u);
    EXPECT_EQ(proposals[0].stratum.uuid, "A-1");
    EXPECT_EQ(*proposals[0].ring[1].snap, snapTo("B", "B-0", "top"));
    EXPECT_EQ(proposals[1].stratum.uuid, "A-0");
    EXPECT_EQ(proposals[2].stratum.uuid, "B-1");
    // For the second hole the ring starts at the tip and then goes to the top edge at the hole,
    // where a wedge of the first hole starts at its top edge.
    EXPECT_EQ(proposals[2].ring[0].at, QPointF(5, -1.5));
    EXPECT_EQ(*proposals[2].ring[1].snap, snapTo("B", "B-1", "top"));
    EXPECT_TRUE(autoCorrelate({hole("A", 0, {"unit:A"})}).empty());
    EXPECT_TRUE(autoCorrelate({}).empty());
    // A middle stick takes part in both of its pairs.
    EXPECT_EQ(autoCorrelate({hole("A", 0, {"unit:A"}), hole("B", 5, {"unit:A"}), hole("C", 9, {"unit:A"})}).size(), 2u);
}
