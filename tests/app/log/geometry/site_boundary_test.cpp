#include "app/log/geometry/site_boundary.h"
#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;

TEST(SiteBoundary, AreaBoundsAndContains)
{
    const std::vector<QPointF> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(polygonArea(square), 100);
    EXPECT_EQ(polygonArea({square.rbegin(), square.rend()}), 100);
    // The sides cross, so the two loops wind in opposite senses and cancel: the shoelace terms are
    // 0, -100, 100 and 0.
    EXPECT_EQ(polygonArea({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), 0);
    EXPECT_EQ(polygonArea({{0, 0}, {10, 10}}), 0);
    EXPECT_EQ(polygonBounds({}), QRectF(0, 0, 0, 0));
    EXPECT_EQ(polygonBounds({{5, 7}}), QRectF(5, 7, 0, 0));
    EXPECT_EQ(polygonBounds({{3, -1}, {-2, 4}, {1, 1}}), QRectF(QPointF(-2, -1), QPointF(3, 4)));

    // Left and bottom edges count as inside, right and top ones as outside, so squares side by
    // side do not both claim a shared edge.
    const std::vector<QPointF> unit{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct Case {
        QPointF p;
        bool inside;
    };
    for (const Case& c : {Case{{0, 0.5}, true}, Case{{0.5, 0}, true}, Case{{1, 0.5}, false}, Case{{0.5, 1}, false},
                          Case{{0.5, 0.5}, true}, Case{{-0.1, 0.5}, false}, Case{{2, 2}, false}})
        EXPECT_EQ(polygonContains(unit, c.p), c.inside) << c.p.x() << " " << c.p.y();
    EXPECT_FALSE(polygonContains({}, {0, 0}));
}

TEST(SiteBoundary, DocumentRoundTripToTheMillimetre)
{
    const SiteBoundary boundary{.uuid = "b1", .name = "Site", .points = {{0.0005, -0.0005}, {10.12345, 2}, {3, 4}}};
    EXPECT_EQ(kit::dumpJson(boundary.toDocument()),
              R"({"schema":"corvek.boundary.v1","points":[[0.001,-0.001],[10.123,2.0],[3.0,4.0]]})");
    const SiteBoundary back = SiteBoundary::fromDocument("b2", "Back", boundary.toDocument());
    EXPECT_EQ(back.uuid, "b2");
    EXPECT_EQ(back.name, "Back");
    EXPECT_EQ(back.points, (std::vector<QPointF>{{0.001, -0.001}, {10.123, 2}, {3, 4}}));

    // Entries that do not start with two numbers are dropped and a third number is ignored; the
    // three points left enclose 0.5 x 1 / 2 = 0.25.
    const SiteBoundary lenient = SiteBoundary::fromDocument(
        "", "", kit::parseJson(R"({"points":[[1,2],[1.0,2.5,9],[1],["1","2"],{"x":1},[0,0]]})"));
    EXPECT_EQ(lenient.points, (std::vector<QPointF>{{1, 2}, {1, 2.5}, {0, 0}}));
    EXPECT_DOUBLE_EQ(lenient.area(), 0.25);
    EXPECT_TRUE(SiteBoundary::fromDocument("", "", kit::Json::object()).points.empty());
    EXPECT_THROW(SiteBoundary::fromDocument("", "", kit::parseJson(R"({"points":"none"})")), kit::JsonFormatError);
}
