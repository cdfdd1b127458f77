// Holes placed on the project grid, their contour values, the legends of a set of holes
// and the grid a project's investigations name.
#include "app/sitemap/site_hole.h"

#include "app/data/rows_on_device.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace drelk {
namespace {

using kit::Json;

// The name must parse, as the result is dereferenced while the program starts, before any test
// runs.
const GridSystem mga56 = *GridSystem::parse(QStringLiteral("MGA2020 Zone 56"));

struct PlaceCase {
    const char* name;
    Json document;
    bool withGrid;
    std::optional<QPointF> expected; // none: no position; (nan, nan): through the grid
};

TEST(SiteHole, PlacesTheHoleFromEastingAndNorthingOrThroughTheGrid)
{
    // NaN marks the cases whose position comes from latitude and longitude. Their expected value
    // is computed with the same grid, so the test shows that place() goes through the grid, not
    // that the projection's numbers are right.
    const double nan = std::nan("");
    const GridPosition fromLatLon = mga56.toGrid(-33.86, 151.2);
    // Easting and northing count only as a pair. A lone easting is passed over for latitude and
    // longitude, and without a grid those give no position either. Numbers may be text, with
    // spaces around them, but "n/a" counts as missing.
    const std::vector<PlaceCase> cases {
        {"zero is a position", Json {{"easting", 0}, {"northing", 0}}, false, QPointF(0, 0)},
        {"easting as text", Json {{"easting", " 334500.25 "}, {"northing", 6252000.5}}, false, QPointF(334500.25, 6252000.5)},
        {"lone easting, grid", Json {{"easting", 334500}, {"latitude", -33.86}, {"longitude", 151.2}}, true, QPointF(nan, nan)},
        {"lone easting, no grid", Json {{"easting", 334500}, {"latitude", -33.86}, {"longitude", 151.2}}, false, std::nullopt},
        {"latitude as text", Json {{"latitude", "-33.86"}, {"longitude", 151.2}}, true, QPointF(nan, nan)},
        {"no longitude", Json {{"latitude", -33.86}, {"longitude", "n/a"}}, true, std::nullopt},
        {"nothing", Json::object(), true, std::nullopt},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto grid = c.withGrid ? std::optional(mga56) : std::nullopt;
        const auto position = SiteHole::place(c.document, grid);
        // Ends the test on a mismatch, so past the check below both optionals hold a value.
        ASSERT_EQ(position.has_value(), c.expected.has_value());
        if (!position)
            continue;
        // isnan is needed because NaN does not compare equal even to itself.
        const QPointF expected = std::isnan(c.expected->x()) ? QPointF(fromLatLon.easting, fromLatLon.northing) : *c.expected;
        EXPECT_DOUBLE_EQ(position->x(), expected.x());
        EXPECT_DOUBLE_EQ(position->y(), expected.y());
    }
}

TEST(SiteHole, ReadsItsFieldsWithDefaults)
{
    // The records are keyed by kind. Groundwater is left out here and must read as an empty list.
    const Json records {{"strata", Json::array({Json {{"top_depth", 0}}})}, {"samples", Json::array({Json::object()})}};
    // Types are mixed on purpose: the number 12 becomes the text "12", and the text "41.5" becomes
    // a number. Location type and status are absent and take their defaults.
    const SiteHole numbered = SiteHole::from(Json {{"identifier", 12}, {"ground_level", "41.5"}, {"final_depth", 8}},
                                             std::nullopt, records, QStringLiteral("u1"));
    EXPECT_EQ(numbered.uuid, "u1");
    EXPECT_EQ(numbered.identifier, "12");
    EXPECT_EQ(numbered.locationType, "borehole");
    EXPECT_EQ(numbered.status, "planned");
    EXPECT_EQ(numbered.groundLevel, 41.5);
    EXPECT_EQ(numbered.finalDepth, 8.0);
    EXPECT_EQ(numbered.strata.size(), 1u);
    EXPECT_TRUE(numbered.groundwater.empty());
    EXPECT_FALSE(numbered.position);

    // Null reads like an absent key: the identifier becomes empty and the status falls back to
    // "planned".
    const SiteHole bare = SiteHole::from(Json {{"identifier", nullptr}, {"location_type", "test_pit"}, {"status", nullptr}},
                                         std::nullopt, Json::object(), QStringLiteral("u2"));
    EXPECT_EQ(bare.identifier, "");
    EXPECT_EQ(bare.locationType, "test_pit");
    EXPECT_EQ(bare.status, "planned");
    EXPECT_FALSE(bare.groundLevel);
}

// A missing top is written as null, while a missing bottom leaves its key out, so the tests meet
// both ways a depth can be absent.
Json stratum(const char* legend, std::optional<double> top, std::optional<double> bottom)
{
    Json record {{"graphic_pattern", legend}};
    record["top_depth"] = top ? Json(*top) : Json(nullptr);
    if (bottom)
        record["bottom_depth"] = *bottom;
    return record;
}

// The document has no coordinates, so these holes have no position. The contour values and legends
// below do not need one.
SiteHole holeWith(Json strata, Json groundwater, std::optional<double> groundLevel = 50.0)
{
    Json document = Json::object();
    if (groundLevel)
        document["ground_level"] = *groundLevel;
    return SiteHole::from(document, std::nullopt, Json {{"strata", strata}, {"groundwater", groundwater}}, "h");
}

struct ValueCase {
    const char* name;
    SiteHole hole;
    ContourSubject subject;
    std::optional<QString> legend;
    std::optional<double> expected;
};

TEST(SiteHole, GivesTheValueOfEachSubject)
{
    // The text "3.2" counts as a number and "dry" is skipped, so the shallowest depth is 2.1 and
    // the water level 50 − 2.1 = 47.9.
    const Json water = Json::array({Json {{"depth", "3.2"}}, Json {{"depth", 2.1}}, Json {{"depth", "dry"}}});
    const Json dry = Json::array({Json {{"depth", "dry"}}});
    // CL occurs twice with SP between. Its top is the shallowest, 0.5, giving level 49.5. Its base
    // is the deepest, 5.5, giving level 44.5. Its thickness adds only its own strata, 1.5 + 1.5 =
    // 3.0, not the whole span of 5.
    const Json twoClay = Json::array({stratum("CL", 0.5, 2.0), stratum("SP", 2.0, 4.0), stratum("CL", 4.0, 5.5)});
    const Json openBottom = Json::array({stratum("CL", 2.0, std::nullopt)});
    const Json noTops = Json::array({stratum("CL", std::nullopt, std::nullopt)});
    const QString cl = QStringLiteral("CL");
    // A thickness of 0 and no thickness are different answers. A hole with strata but none of the
    // legend gives 0, a real value to contour, while a hole without strata says nothing about the
    // unit. Depths and levels have no such zero: an absent legend gives none. Levels also need the
    // ground level, as they are that minus a depth.
    const std::vector<ValueCase> cases {
        {"no subject", holeWith(twoClay, water), ContourSubject::none, cl, std::nullopt},
        {"ground level", holeWith(twoClay, water), ContourSubject::groundLevel, std::nullopt, 50.0},
        {"water depth, shallowest number", holeWith(twoClay, water), ContourSubject::groundwaterDepth, std::nullopt, 2.1},
        {"water level", holeWith(twoClay, water), ContourSubject::groundwaterLevel, std::nullopt, 50.0 - 2.1},
        {"no numeric water depth", holeWith(twoClay, dry), ContourSubject::groundwaterDepth, std::nullopt, std::nullopt},
        {"no water level", holeWith(twoClay, dry), ContourSubject::groundwaterLevel, std::nullopt, std::nullopt},
        {"unit depth", holeWith(twoClay, water), ContourSubject::unitDepth, cl, 0.5},
        {"unit level", holeWith(twoClay, water), ContourSubject::unitLevel, cl, 49.5},
        {"unit base level", holeWith(twoClay, water), ContourSubject::unitBaseLevel, cl, 44.5},
        {"unit thickness adds strata", holeWith(twoClay, water), ContourSubject::unitThickness, cl, 3.0},
        {"unit without a legend", holeWith(twoClay, water), ContourSubject::unitThickness, std::nullopt, std::nullopt},
        {"unit level without ground level", holeWith(twoClay, water, std::nullopt), ContourSubject::unitLevel, cl, std::nullopt},
        {"legend absent: thickness 0", holeWith(twoClay, water), ContourSubject::unitThickness, QStringLiteral("GW"), 0.0},
        {"legend absent: no depth", holeWith(twoClay, water), ContourSubject::unitDepth, QStringLiteral("GW"), std::nullopt},
        {"legend matched exactly", holeWith(twoClay, water), ContourSubject::unitDepth, QStringLiteral("cl"), std::nullopt},
        {"no strata: no thickness", holeWith(Json::array(), water), ContourSubject::unitThickness, cl, std::nullopt},
        {"open bottom adds nothing", holeWith(openBottom, water), ContourSubject::unitThickness, cl, 0.0},
        {"open bottom: no base", holeWith(openBottom, water), ContourSubject::unitBaseLevel, cl, std::nullopt},
        {"no top depths: no unit depth", holeWith(noTops, water), ContourSubject::unitDepth, cl, std::nullopt},
        {"no top depths: no unit level", holeWith(noTops, water), ContourSubject::unitLevel, cl, std::nullopt},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = c.hole.value(c.subject, c.legend);
        // Checked before the numbers, so a 0 returned in place of no value, or the reverse, fails
        // here.
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_NEAR(*value, *c.expected, 1e-12);
        }
    }
}

TEST(SiteHole, LegendsComeMostFrequentFirst)
{
    // SP comes first in the first hole, but CL occurs twice in all and SP once, so the order
    // follows the count and not the first appearance. The empty pattern and the number 7 are left
    // out of the list.
    const std::vector<SiteHole> holes {
        holeWith(Json::array({stratum("SP", 0, 1), stratum("CL", 1, 2)}), Json::array()),
        holeWith(Json::array({stratum("CL", 0, 1), stratum("", 1, 2), Json {{"graphic_pattern", 7}}}), Json::array()),
    };
    EXPECT_EQ(legendsIn(holes), (QStringList {"CL", "SP"}));
    EXPECT_TRUE(legendsIn({}).isEmpty());
}

// A null coordinate system leaves the key out of the document. The number also serves as the uuid.
Investigation investigation(const char* number, const char* coordinateSystem)
{
    Json document {{"number", number}};
    if (coordinateSystem)
        document["coordinate_system"] = coordinateSystem;
    return Investigation {.uuid = QString::fromUtf8(number), .data = QString::fromStdString(document.dump())};
}

TEST(SiteHole, TheProjectGridIsTheFirstInvestigationsThatParses)
{
    // Listed as 3, 1, 2 to tell list order from number order. Number 3 stands first with zone 55,
    // yet zone 56 is expected: number 1 names no grid, so number 2 is the first that parses.
    const ProjectOnDevice project(Project {.uuid = "p"},
                                  {investigation("3", "MGA2020 Zone 55"), investigation("1", nullptr),
                                   investigation("2", "MGA2020 Zone 56")});
    const auto grid = gridOf(&project);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->zone, 56);
    EXPECT_TRUE(grid->south);

    // A name that is present but does not parse gives no grid, just like a missing one.
    const ProjectOnDevice ungridded(Project {.uuid = "p"}, {investigation("1", "local grid")});
    EXPECT_FALSE(gridOf(&ungridded));
    EXPECT_FALSE(gridOf(nullptr));
    // A project whose row is missing, with no investigations, as against the null pointer above.
    const ProjectOnDevice empty(std::nullopt, {});
    EXPECT_FALSE(gridOf(&empty));
}

TEST(SiteHole, SubjectsAreOfferedInOrderWithTheirLabels)
{
    // Both lists are filled in the order contourSubjects() gives, so the comparisons below check
    // the order as well as the wording.
    QStringList labels;
    QStringList needing;
    for (const ContourSubject subject : contourSubjects()) {
        labels.append(contourSubjectLabel(subject));
        if (needsLegend(subject))
            needing.append(contourSubjectLabel(subject));
        // "No contours" has no value and so no unit. The other subjects are all lengths in metres.
        EXPECT_EQ(contourSubjectUnit(subject), subject == ContourSubject::none ? "" : "m");
    }
    EXPECT_EQ(labels, (QStringList {"No contours", "Ground level (RL)", "Final depth", "Depth to groundwater",
                                    "Groundwater level (RL)", "Depth to top of a legend", "Top of a legend (RL)",
                                    "Base of a legend (RL)", "Thickness of a legend"}));
    // The labels from the sixth on are the four that speak of a legend. Comparing the whole list
    // also shows that the first five subjects do not ask for one.
    EXPECT_EQ(needing, labels.mid(5));
}

} // namespace
} // namespace drelk
