/*
 * Exercises alignments as polylines measured by chainage, the distance along the line plus a start
 * value, and by a signed offset to one side. Locating a point and finding a position are inverse
 * steps over the same segments, and ticks are placed along them at whole multiples of an interval.
 * The stored document and the choice of an alignment for a hole are checked on the same short
 * lines, whose simple lengths let expected values be worked out by hand.
 */
#include "app/log/geometry/site_alignment.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using drelk::AlignmentLocation;
using drelk::SiteAlignment;
using kit::Json;

namespace {

// (0, 0) to (100, 0), chainage 1000 at the start, offsets to the right positive.
SiteAlignment straight(bool rightPositive = true)
{
    return SiteAlignment{.uuid = "a1",
                         .name = "Main road",
                         .points = {{0, 0}, {100, 0}},
                         .startChainage = 1000,
                         .rightPositive = rightPositive,
                         .profile = {{1000, 5}, {1100, 6}}};
}

} // namespace

TEST(SiteAlignment, LocatesPointsByChainageAndSignedOffset)
{
    // The line runs east, so its right side is south and (50, -5) has offset 5, or -5 when left is
    // positive. Past an end the chainage is held at that end and the offset is the distance to it,
    // 10 here; a point straight ahead lies on neither side and gets the minus sign. The end itself
    // is still within.
    const struct {
        QPointF point;
        bool rightPositive;
        double chainage, offset;
        bool within;
    } cases[] = {
        {{50, -5}, true, 1050, 5, true},   {{50, 5}, true, 1050, -5, true},
        {{50, -5}, false, 1050, -5, true}, {{50, 5}, false, 1050, 5, true},
        {{-10, 0}, true, 1000, -10, false}, {{110, 0}, true, 1100, -10, false},
        {{100, 0}, true, 1100, -0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point.x());
        const std::optional<AlignmentLocation> at = straight(c.rightPositive).locate(c.point);
        ASSERT_TRUE(at);
        EXPECT_DOUBLE_EQ(at->chainage, c.chainage);
        EXPECT_DOUBLE_EQ(at->offset, c.offset);
        EXPECT_EQ(at->within, c.within);
    }

    // Equally far from two segments: the earlier one wins. A point beyond the end of an
    // inner segment is still within.
    const SiteAlignment bend{.uuid = "b", .name = "b", .points = {{0, 0}, {10, 0}, {10, 10}}};
    const std::optional<AlignmentLocation> corner = bend.locate({15, -5});
    ASSERT_TRUE(corner);
    EXPECT_DOUBLE_EQ(corner->chainage, 10);
    EXPECT_TRUE(corner->within);
    // The point is 5 from the first leg, at chainage 5, and 5 from the second, at chainage 15. It
    // lies left of the first leg, hence -5.
    const std::optional<AlignmentLocation> tie = bend.locate({5, 5});
    ASSERT_TRUE(tie);
    EXPECT_DOUBLE_EQ(tie->chainage, 5);
    EXPECT_DOUBLE_EQ(tie->offset, -5);

    // Repeated points leave no segment with a direction, so there is nothing to measure against
    // and the answers are empty.
    const SiteAlignment same{.uuid = "s", .name = "s", .points = {{3, 3}, {3, 3}, {3, 3}}};
    EXPECT_EQ(same.length(), 0);
    EXPECT_FALSE(same.locate({0, 0}));
    EXPECT_TRUE(same.ticks(1).empty());
    EXPECT_FALSE(same.positionAt(0, 0));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_FALSE((SiteAlignment{.uuid = "o", .name = "o", .points = {{1, 1}}}.locate({0, 0})));
}

TEST(SiteAlignment, PositionsByChainageAndOffset)
{
    const SiteAlignment road = straight();
    EXPECT_EQ(road.positionAt(1050, 5), QPointF(50, -5));
    // A chainage past the end by a rounding error is accepted and held at the end, while one 0.01
    // beyond it is refused.
    EXPECT_EQ(road.positionAt(1100.0000005, 0), QPointF(100, 0));
    EXPECT_FALSE(road.positionAt(1100.01, 0));
    EXPECT_FALSE(road.positionAt(999.99, 0));
    EXPECT_EQ(straight(false).positionAt(1050, 5), QPointF(50, 5));

    const SiteAlignment bend{.uuid = "b", .name = "b", .points = {{0, 0}, {10, 0}, {10, 0}, {10, 10}}};
    // The repeated corner adds no length. Chainage 15 is 5 up the second leg, which runs north, so
    // an offset of 2 to the right adds to x.
    EXPECT_EQ(bend.positionAt(15, 2), QPointF(12, 5));
    EXPECT_EQ(bend.endChainage(), 20);
}

TEST(SiteAlignment, TicksAtWholeMultiplesOfTheInterval)
{
    const std::vector<drelk::AlignmentTick> ticks = straight().copyWith(std::nullopt, std::nullopt, 1005).ticks(20);
    // The line now covers 1005 to 1105, so the multiples of 20 run from 1020 to 1100. The first
    // lies 1020 - 1005 = 15 along it, and the normal points to the left of travel.
    ASSERT_EQ(ticks.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(ticks[i].chainage, 1020 + 20.0 * double(i));
        EXPECT_DOUBLE_EQ(ticks[i].at.x(), 15 + 20.0 * double(i));
        EXPECT_EQ(ticks[i].normal, QPointF(0, 1));
    }
    EXPECT_TRUE(straight().ticks(0).empty());
    EXPECT_TRUE(straight().ticks(-5).empty());

    const SiteAlignment long_{.uuid = "l", .name = "l", .points = {{0, 0}, {1000, 0}}};
    // An interval of 0.01 would ask for about 100,000 ticks; the count is capped.
    EXPECT_EQ(long_.ticks(0.01).size(), 5001u);

    // A tick at a corner is placed once, on the earlier segment.
    const SiteAlignment bend{.uuid = "b", .name = "b", .points = {{0, 0}, {10, 0}, {10, 10}}};
    const auto corner = bend.ticks(10);
    ASSERT_EQ(corner.size(), 3u);
    EXPECT_EQ(corner[1].at, QPointF(10, 0));
    EXPECT_EQ(corner[1].normal, QPointF(0, 1));
    EXPECT_EQ(corner[2].normal, QPointF(-1, 0));
}

TEST(SiteAlignment, DocumentRoundTripAndLenientReading)
{
    const SiteAlignment road = straight(false).copyWith("Renamed");
    // The uuid and name are not part of the document, so fromDocument takes them as arguments.
    const Json document = road.toDocument();
    EXPECT_EQ(kit::dumpJson(document),
              R"({"schema":"corvek.alignment.v1","points":[[0.0,0.0],[100.0,0.0]],"start_chainage":1000.0,)"
              R"("offset_positive":"left","profile":[[1000.0,5.0],[1100.0,6.0]]})");
    const SiteAlignment read = SiteAlignment::fromDocument("u", "n", document);
    EXPECT_EQ(read.points, road.points);
    EXPECT_FALSE(read.rightPositive);
    EXPECT_EQ(read.startChainage, 1000);
    ASSERT_EQ(read.profile.size(), 2u);
    EXPECT_EQ(read.profile[1].level, 6);

    const SiteAlignment lenient = SiteAlignment::fromDocument(
        "u", "n",
        kit::parseJson(R"({"points": [[1, 2], ["3", 4], [5], 7, [6, 7, 8]], "offset_positive": "LEFT",
                           "start_chainage": null, "profile": [[20, 1], [10, 2]]})"));
    // Points need two numbers: a text coordinate, a short list and a bare number are skipped, and
    // a third number is ignored. LEFT in capitals is not the stored word left, so the default of
    // right applies.
    EXPECT_EQ(lenient.points, (std::vector<QPointF>{{1, 2}, {6, 7}}));
    EXPECT_TRUE(lenient.rightPositive);
    EXPECT_EQ(lenient.startChainage, 0);
    ASSERT_EQ(lenient.profile.size(), 2u);
    EXPECT_EQ(lenient.profile[0].chainage, 20); // stored order kept

    // A null start chainage reads as 0, but a text is an error even if it looks like a number.
    EXPECT_THROW(SiteAlignment::fromDocument("u", "n", kit::parseJson(R"({"start_chainage": "10"})")),
                 kit::JsonFormatError);
}

TEST(SiteAlignment, CopyWithMovesChainagesButNotTheProfile)
{
    const SiteAlignment moved = straight().copyWith(std::nullopt, std::nullopt, 0);
    EXPECT_DOUBLE_EQ(moved.locate({50, 0})->chainage, 50);
    EXPECT_DOUBLE_EQ(moved.ticks(50)[1].chainage, 50);
    // Profile chainages are stored as absolute values, so a new start does not shift them along.
    EXPECT_EQ(moved.profile[0].chainage, 1000);
    EXPECT_EQ(moved.name, "Main road");
    EXPECT_EQ(moved.uuid, "a1");
}

TEST(SiteAlignment, HoleOnAlignmentPicksTheHolesProjectsOrFirstAlignment)
{
    const SiteAlignment first = straight();
    SiteAlignment second = straight();
    second.uuid = "a2";
    second.name = "Second";
    second.startChainage = 0;
    SiteAlignment third = second;
    third.uuid = "a3";
    third.name = "Third";
    // Moved 10 south, this line has the test hole at y -5 on its left, while the other two have it
    // on their right.
    third.points = {{0, -10}, {100, -10}};
    const std::vector<SiteAlignment> all{first, second, third};

    const Json hole = kit::parseJson(R"({"easting": "50", "northing": -5.00049})");
    const std::optional<Json> on = drelk::holeOnAlignment(hole, {first}, std::nullopt);
    ASSERT_TRUE(on);
    // The easting was given as text and still read, and the extra 0.00049 is rounded away from the
    // offset.
    EXPECT_EQ(kit::dumpJson(*on), R"({"name":"Main road","chainage":1050.0,"offset":5.0})");

    // The hole's own alignment comes before the project's, and the project's before the first in
    // the list. An unknown uuid falls through to the next choice: nope leads to a2, and zz to the
    // first. borehole_data that is not an object is passed over in favour of test_pit_data.
    const struct {
        const char* hole;
        std::optional<QString> project;
        const char* name;
    } cases[] = {
        {R"({"easting": 50, "northing": -5})", std::nullopt, "Main road"},
        {R"({"easting": 50, "northing": -5})", "a2", "Second"},
        {R"({"easting": 50, "northing": -5})", "zz", "Main road"},
        {R"({"easting": 50, "northing": -5, "borehole_data": {"alignment": "a3"}})", "a2", "Third"},
        {R"({"easting": 50, "northing": -5, "borehole_data": [], "test_pit_data": {"alignment": "a3"}})", "a2",
         "Third"},
        {R"({"easting": 50, "northing": -5, "borehole_data": {"alignment": "nope"}})", "a2", "Second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hole);
        const std::optional<Json> answer = drelk::holeOnAlignment(kit::parseJson(c.hole), all, c.project);
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)["name"], c.name);
    }
    const std::optional<Json> onThird = drelk::holeOnAlignment(
        kit::parseJson(R"({"easting": 50, "northing": -5, "test_pit_data": {"alignment": "a3"}})"), all, std::nullopt);
    EXPECT_EQ(kit::dumpJson(*onThird), R"({"name":"Third","chainage":50.0,"offset":-5.0})");

    // A missing or unreadable coordinate, or an empty list of alignments, gives no answer instead
    // of an error.
    EXPECT_FALSE(drelk::holeOnAlignment(kit::parseJson(R"({"northing": 1})"), all, std::nullopt));
    EXPECT_FALSE(drelk::holeOnAlignment(kit::parseJson(R"({"easting": "east", "northing": 1})"), all, std::nullopt));
    EXPECT_FALSE(drelk::holeOnAlignment(hole, {}, std::nullopt));
}
