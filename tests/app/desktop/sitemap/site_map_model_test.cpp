// The site map's texts and caches without a window: the status line, the hole under the
// pointer, the band legend, the subject text and when the value surface is made again.

#include "app/data/rows_on_device.h"
#include "app/desktop/sitemap/site_map_model.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;

namespace {

// A hole whose id doubles as its identifier, so a failed check can be traced to it by name.
// Leaving out the level gives a hole that is on the map but has no value to contour.
SiteHole placed(const char* id, QPointF at, std::optional<double> level = std::nullopt)
{
    return SiteHole{.uuid = QString::fromUtf8(id), .identifier = QString::fromUtf8(id), .position = at,
                    .groundLevel = level};
}

// Taking MapStatus as the parameter lets each test pass a braced list naming just the fields it
// cares about; the rest keep their defaults. The points, surface and alignments go in as pointers,
// so they must be locals that outlive the call.
QString status(MapStatus status) { return statusText(status); }

} // namespace

TEST(SiteMapTexts, TrimKeepsWhatMatters)
{
    // Three decimals at most, then trailing zeros go: 1.2346 rounds to 1.235 and 0.0004 to a plain
    // 0. The whole number 10 is there because dropping zeros without a decimal point would turn it
    // into 1.
    for (const auto& [value, text] : std::vector<std::pair<double, const char*>>{
             {1.5, "1.5"}, {2.0, "2"}, {0.25, "0.25"}, {10, "10"}, {0.0004, "0"}, {1.2346, "1.235"}})
        EXPECT_EQ(trimNumber(value), QString::fromUtf8(text)) << value;
}

TEST(SiteMapTexts, MeasuredLineAndArea)
{
    const std::vector<QPointF> two{{0, 0}, {10, 0}};
    // The length follows the open path, 10 + 10 = 20 m, without the side back to the start. The
    // area closes the figure: 10 × 10 / 2 = 50 m². Two points enclose nothing, so their text has
    // no area part.
    const std::vector<QPointF> three{{0, 0}, {10, 0}, {10, 10}};
    EXPECT_EQ(status({.tool = MapTool::measure, .points = &two, .hasGrid = true}),
              QStringLiteral("Measured 10.00 m (Esc clears)"));
    EXPECT_EQ(status({.tool = MapTool::measure, .points = &three, .hasGrid = true}),
              QStringLiteral("Measured 20.00 m · area 50.0 m² (Esc clears)"));
    // The section line and alignment tools ask for clicks instead.
    const std::vector<QPointF> one{{0, 0}};
    // One point is not yet a line, so the tool still asks for clicks; from two points on the text
    // offers to finish and counts them.
    EXPECT_EQ(status({.tool = MapTool::sectionLine, .points = &one, .hasGrid = true}),
              QStringLiteral("Click along the line of the section, then press Enter"));
    EXPECT_EQ(status({.tool = MapTool::sectionLine, .points = &three, .hasGrid = true}),
              QStringLiteral("Enter or double-click finishes the section line (3 points)"));
    EXPECT_EQ(status({.tool = MapTool::alignment, .points = &two, .hasGrid = true}),
              QStringLiteral("Enter or double-click finishes the alignment (2 points)"));
}

TEST(SiteMapTexts, CountsAndTheMissingGrid)
{
    // hasGrid is left false here, which is what brings in the basemap hint. The missing count
    // takes its wording from the subject, and a count of one takes the singular "hole has".
    EXPECT_EQ(status({.subject = ContourSubject::groundLevel, .unplaced = 1, .missing = 1}),
              QStringLiteral("1 hole has no coordinates   ·   1 hole has no ground level (RL)   ·   No basemap: set the "
                             "coordinate system with its zone (for example MGA2020 Zone 56) in Project details"));
    EXPECT_EQ(status({.subject = ContourSubject::finalDepth, .unplaced = 2, .missing = 3, .hasGrid = true}),
              QStringLiteral("2 holes have no coordinates   ·   3 holes have no final depth"));
}

TEST(SiteMapTexts, PointerReadsPlaceValueAndAlignment)
{
    // The grid origin sits at the middle of the 800 × 600 view, screen (400, 300), and screen y
    // runs down while northing runs up.
    const MapView view{QPointF(0, 0), 2.0};
    const QSizeF size(800, 600);
    const std::vector<SiteAlignment> alignments{
        SiteAlignment{.uuid = "a", .name = "Main Rd", .points = {{-400, 0}, {400, 0}}, .startChainage = 1000}};
    // Equal values at the three corners make the surface flat, so the reading is 10.00 wherever
    // the pointer falls inside the triangle.
    const Surface surface = triangulate({{-1000, -1000}, {1000, -1000}, {0, 1000}}, {10, 10, 10});
    // 50 px north of the line at 2 m a pixel: 100 m off, within 100 px.
    const QString near = status({.hover = QPointF(400, 250), .view = view, .size = size, .surface = &surface,
                                 .subject = ContourSubject::groundLevel, .alignments = &alignments, .hasGrid = true});
    // The nearest point of the line is 400 m from its start, so the chainage is 1000 + 400 = 1400.
    // The line runs east and the pointer is to its left, which gives the offset its minus sign.
    EXPECT_EQ(near, QStringLiteral("E 0.0  N 100.0   ·   Ground level (RL): 10.00 m   ·   Main Rd ch 1400.0 off -100.0"));
    // Now 150 px above the middle, 300 m north: beyond the alignment's 100 px reach, and with no
    // surface passed there is no value to read either.
    const QString far = status({.hover = QPointF(400, 150), .view = view, .size = size,
                                .alignments = &alignments, .hasGrid = true});
    EXPECT_EQ(far, QStringLiteral("E 0.0  N 300.0"));
}

TEST(SiteMapTexts, HoleUnderThePointer)
{
    const MapView view{QPointF(0, 0), 1.0};
    const QSizeF size(200, 200);
    // Screen (100, 100) is grid (0, 0).
    const std::vector<SiteHole> holes{placed("far", {8, 0}), placed("near", {5, 0}), SiteHole{.uuid = "none"},
                                      placed("edge", {0, 12})};
    // The answer is an index into the list. "near" at 5 px beats "far" at 8 px although it comes
    // later, and the hole without a position is passed over.
    EXPECT_EQ(holeAt(holes, view, size, QPointF(100, 100)), 1);
    EXPECT_EQ(holeAt(holes, view, size, QPointF(100, 88 + 12)), 1);
    // Alone in the list, the hole at exactly 12 px is still not hit, so it is the reach that rules
    // it out and not a closer neighbour.
    EXPECT_EQ(holeAt({placed("edge", {0, 12})}, view, size, QPointF(100, 100)), std::nullopt);
    // Both are 3 px away; a tie goes to the earlier hole.
    EXPECT_EQ(holeAt({placed("a", {3, 0}), placed("b", {-3, 0})}, view, size, QPointF(100, 100)), 0);
}

TEST(SiteMapTexts, BandsOfTheLegend)
{
    // Values from 0.5 to 2.5 cut at 1 and 2 give three bands, listed from the highest down: 2 to
    // 2.5, 1 to 2, 0.5 to 1. The outer two end at the surface's own extremes.
    const Surface wide = triangulate({{0, 0}, {10, 0}, {0, 10}}, {0.5, 2.5, 1.5});
    const std::vector<Band> bands = legendBands(wide, {1, 2});
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_DOUBLE_EQ(bands.front().lower, 2);
    EXPECT_DOUBLE_EQ(bands.front().upper, 2.5);
    EXPECT_EQ(bands.front().index, 2);
    EXPECT_DOUBLE_EQ(bands.back().lower, 0.5);
    EXPECT_DOUBLE_EQ(bands.back().upper, 1);
    // The extremes fall exactly on the levels, so the bands below 1 and above 2 would have no
    // height and are left out.
    const Surface narrow = triangulate({{0, 0}, {10, 0}, {0, 10}}, {1, 2, 1.5});
    ASSERT_EQ(legendBands(narrow, {1, 2}).size(), 1u);
    EXPECT_DOUBLE_EQ(legendBands(narrow, {1, 2})[0].lower, 1);
}

TEST(SiteMapTexts, SubjectText)
{
    EXPECT_EQ(subjectTextOf(ContourSubject::none, std::nullopt, {1, 2}), QStringLiteral("Holes"));
    EXPECT_EQ(subjectTextOf(ContourSubject::groundLevel, std::nullopt, {1}), QStringLiteral("Ground level (RL)"));
    // The interval in the text is the step between levels, 1.5 - 1 = 0.5. A single level, as
    // above, has no step and adds nothing.
    EXPECT_EQ(subjectTextOf(ContourSubject::groundLevel, std::nullopt, {1, 1.5}),
              QStringLiteral("Ground level (RL) · contours every 0.5 m"));
    EXPECT_EQ(subjectTextOf(ContourSubject::unitThickness, QStringLiteral("Clay"), {}),
              contourSubjectLabel(ContourSubject::unitThickness) + QStringLiteral(" · Clay"));
}

TEST(SiteMapTexts, ExportNamesAreSafe)
{
    EXPECT_EQ(exportBaseName(nullptr), QStringLiteral("site site map"));
    const auto made = [](std::optional<long long> serverId, const char* name, const char* number) {
        Project project{.uuid = "p", .data = QString::fromStdString(
                                               kit::Json{{"name", name}, {"number", number}}.dump())};
        project.serverId = serverId;
        return ProjectOnDevice(project, {});
    };
    const ProjectOnDevice synced = made(7, "Bridge", "P-12");
    EXPECT_EQ(exportBaseName(&synced), QStringLiteral("P-12 site map"));
    // With an empty number the name takes its place.
    const ProjectOnDevice local = made(std::nullopt, "Bridge", "");
    EXPECT_EQ(exportBaseName(&local), QStringLiteral("Bridge site map"));
    // Slashes and the colon must not survive, since the result has to be one file name and not a
    // path.
    const ProjectOnDevice hostile = made(9, "x", "../../etc/P:1");
    EXPECT_EQ(exportBaseName(&hostile), QStringLiteral("-.-etc-P-1 site map"));
}

// One surface is carried through the whole test, so each update is judged against the inputs of
// the one before it; reordering the steps changes what they prove.
TEST(HoleValueSurfaceTest, MadeAgainOnlyWhenItsInputsChange)
{
    HoleValueSurface surface;
    std::vector<SiteHole> holes{placed("a", {0, 0}, 1.0), placed("b", {10, 0}, 2.0)};
    // The first update reports a change even though two holes cannot form a triangle and leave no
    // surface.
    EXPECT_TRUE(surface.update(holes, ContourSubject::groundLevel, std::nullopt, false, QString()));
    EXPECT_FALSE(surface.surface()) << "two holes give no contours";
    holes.push_back(placed("c", {0, 10}, 3.0));
    EXPECT_TRUE(surface.update(holes, ContourSubject::groundLevel, std::nullopt, false, QString()));
    ASSERT_TRUE(surface.surface());
    EXPECT_FALSE(surface.levels().empty());
    EXPECT_FALSE(surface.update(holes, ContourSubject::groundLevel, std::nullopt, false, QString()));
    const int builds = surface.builds();
    // Not a number, zero and negative intervals fall back to the automatic one.
    const std::vector<double> automatic = surface.levels();
    for (const char* interval : {"abc", "0", "-1"}) {
        surface.update(holes, ContourSubject::groundLevel, std::nullopt, false, QString::fromUtf8(interval));
        EXPECT_EQ(surface.levels(), automatic) << interval;
    }
    // The spaces around the number are ignored.
    surface.update(holes, ContourSubject::groundLevel, std::nullopt, false, QStringLiteral(" 0.25 "));
    // Stops the test here if there are too few levels for the indexing below.
    ASSERT_GE(surface.levels().size(), 2u);
    EXPECT_NEAR(surface.levels()[1] - surface.levels()[0], 0.25, 1e-9);
    EXPECT_TRUE(surface.update(holes, ContourSubject::groundLevel, std::nullopt, true, QStringLiteral(" 0.25 ")));
    // Same vector, same length, one value altered: the comparison has to look at the holes'
    // levels.
    holes[2].groundLevel = 4.0;
    EXPECT_TRUE(surface.update(holes, ContourSubject::groundLevel, std::nullopt, true, QStringLiteral(" 0.25 ")));
    EXPECT_EQ(surface.builds(), builds + 5);
    // Choosing no subject counts as a change too, and it drops the surface made earlier.
    EXPECT_TRUE(surface.update(holes, ContourSubject::none, std::nullopt, true, QString()));
    EXPECT_FALSE(surface.surface());
}

// Bands and contours stand only where holes with levels are near: a surveyed patch and one
// hole 28 km away, with holes of no level between, give no band across the open country,
// Linear or Smooth; the patch keeps its own.
TEST(HoleValueSurfaceTest, NoBandsAcrossOpenCountry)
{
    std::vector<SiteHole> holes;
    // Sixteen holes 25 m apart, reaching 75 m each way, with levels from 40 to 46.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            holes.push_back(placed(("P" + std::to_string(i * 4 + j)).c_str(), {i * 25.0, j * 25.0}, 40.0 + i + j));
    holes.push_back(placed("FAR", {28000, 300}, 92.0));
    // Nineteen holes from 1400 m to 26600 m, placed but without levels, so they must not serve as
    // stepping stones to the far hole.
    for (int i = 1; i < 20; ++i)
        holes.push_back(placed(("N" + std::to_string(i)).c_str(), {i * 1400.0, 150}));
    for (const bool smooth : {false, true}) {
        HoleValueSurface surface;
        surface.update(holes, ContourSubject::groundLevel, std::nullopt, smooth, QString());
        ASSERT_TRUE(surface.surface()) << smooth;
        const Surface& made = *surface.surface();
        // Without triangles the loop below would pass having checked nothing.
        ASSERT_FALSE(made.triangles.empty()) << smooth;
        for (const Triangle& t : made.triangles)
            for (int corner : t) {
                const QPointF p = made.points[std::size_t(corner)];
                // The patch ends at 75 m and the next hole stands at 1400 m, so a corner past 200
                // m means a triangle has left the patch.
                EXPECT_LT(p.x(), 200) << "no band beyond the patch, smooth " << smooth;
            }
        // This is the very spot of N10, a hole with no level: a hole alone gives no value there.
        EXPECT_FALSE(made.valueAt({14000, 150})) << smooth;
        EXPECT_TRUE(made.valueAt({30, 30})) << smooth;
    }
}
