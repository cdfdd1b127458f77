/*
 * Checks the mapping between section metres and screen pixels, and the grid and labels built on
 * it. Views are fitted to sticks, zoomed and panned, and the results are compared with values
 * worked out by hand. Holes are also taken the whole way from JSON through stickOf and hangSticks
 * to a fitted view, to show that those without a level get a collar near their neighbours' ground
 * and stay on the canvas.
 */
#include "app/log/sections/view/section_painter.h"
#include "app/log/sections/view/section_view.h"

#include "app/log/reference.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <map>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

const QSizeF viewCanvas(800, 600);

SectionStick vertical(const QString& id, double chainage, double collar, double base, bool level = true)
{
    return SectionStick{.uuid = id, .identifier = id, .chainage = chainage, .offset = 0, .path = {}, .collarRl = collar,
                        .baseRl = base, .strata = {}, .waterRls = {}, .hasGroundLevel = level};
}

void expectNear(QPointF a, QPointF b) { EXPECT_NEAR(a.x(), b.x(), 1e-9); EXPECT_NEAR(a.y(), b.y(), 1e-9); }

} // namespace

TEST(SectionViewTest, FitEmptyOneStickAndNarrowCanvas)
{
    // No sticks, or a canvas without width, leaves nothing to fit. Both give the fallback centre
    // and a scale of 4, but keep the exaggeration asked for.
    for (const auto& [sticks, size] : {std::pair{std::vector<SectionStick>{}, viewCanvas},
                                      std::pair{std::vector<SectionStick>{vertical("a", 5, 10, 9)}, QSizeF(0, 600)}}) {
        const SectionView view = SectionView::fit(sticks, size, 5);
        EXPECT_EQ(view.centre, QPointF(0, 0));
        EXPECT_EQ(view.scale, 4);
        EXPECT_EQ(view.exaggeration, 5);
    }
    // Spans of 10 m across and 2 m up: min(660 / 10, 490 / 10).
    const SectionView one = SectionView::fit({vertical("a", 5, 10, 9)}, viewCanvas, 5);
    expectNear(one.centre, {5, 9.5});
    // Across, 660 / 10 allows 66. Upwards, 2 m at exaggeration 5 count as 10, so 490 / 10 allows
    // 49, and the smaller scale wins.
    EXPECT_DOUBLE_EQ(one.scale, 49);
    // The sum above leaves 140 of 800 px free across. A canvas of 100 px has less than that, so
    // the scale ends at its lower limit.
    EXPECT_DOUBLE_EQ(SectionView::fit({vertical("a", 5, 10, 9)}, QSizeF(100, 600), 5).scale, 0.2);
}

TEST(SectionViewTest, FitTakesLevelsOnlyFromSticksWithAGroundLevel)
{
    const SectionView view = SectionView::fit({vertical("a", 0, 50, 40), vertical("b", 30, 0, -8, false)}, viewCanvas, 1);
    // Stick b still counts for chainage, giving (0 + 30) / 2 = 15, but its levels do not: 45 is
    // the middle of 40 and 50. In the second fit the levels run from -8 to 50, with 21 in the
    // middle.
    expectNear(view.centre, {15, 45});
    // With no ground level anywhere every stick counts.
    const SectionView none = SectionView::fit({vertical("a", 0, 50, 40, false), vertical("b", 30, 0, -8, false)}, viewCanvas, 1);
    expectNear(none.centre, {15, 21});
}

// Holes without an RL among levelled ones stand at the ground their neighbours give and
// are drawn within the fitted view, not hung at 0 below it; one far from any levelled hole
// is left out; with no RL anywhere all stand at 0 as before.
TEST(SectionViewTest, HolesWithoutAnRlStandAtTheirNeighboursGround)
{
    const std::vector<QPointF> line{{0, 0}, {100, 0}};
    struct Hole {
        const char* id;
        double east;
        std::optional<double> level;
    };
    // Levelled holes must keep their exact level, so their range is a single value. Holes without
    // one get a range, which leaves the way of interpolating open: N1 between 40 and 60 may stand
    // anywhere from 41 to 59.
    struct Case {
        const char* what;
        std::vector<Hole> holes;
        std::map<QString, std::pair<double, double>> collars; // every stick that stands: its collar's range
        std::vector<QString> leftOut;
    } cases[]{
        {"three levelled, two between",
         {{"A", 0, 40}, {"N1", 10, {}}, {"B", 20, 60}, {"N2", 30, {}}, {"C", 40, 60}},
         {{"A", {40, 40}}, {"N1", {41, 59}}, {"B", {60, 60}}, {"N2", {55, 60}}, {"C", {60, 60}}},
         {}},
        {"one far from every levelled hole",
         {{"A", 0, 40}, {"B", 20, 60}, {"C", 40, 60}, {"N1", 50, {}}, {"FAR", 5000, {}}},
         {{"A", {40, 40}}, {"B", {60, 60}}, {"C", {60, 60}}, {"N1", {55, 60}}},
         {"FAR"}},
        {"no RL anywhere", {{"N1", 10, {}}, {"N2", 30, {}}}, {{"N1", {0, 0}}, {"N2", {0, 0}}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<SectionStick> sticks;
        std::vector<QPointF> places;
        for (const Hole& hole : c.holes) {
            // Depths are measured down from the collar. Hole A at 40 has its base at 34, its
            // stratum from 40 to 38 and its water at 39.
            Json data{{"identifier", hole.id}, {"final_depth", 6}};
            if (hole.level)
                data["ground_level"] = *hole.level;
            const Json strata = Json::array({Json{{"uuid", "s"}, {"top_depth", 0}, {"bottom_depth", 2}}});
            const Json water = Json::array({Json{{"depth", 1}}});
            // Places run parallel to sticks, one for each hole in the same order, so both lists
            // must grow together.
            places.emplace_back(hole.east, 3);
            sticks.push_back(stickOf(QString::fromLatin1(hole.id), data, line, places.back(), strata, water));
        }
        // Changes the sticks in place: those that stand get their collar, and those too far from a
        // levelled hole move to the returned list.
        const std::vector<SectionStick> leftOut = hangSticks(sticks, places);
        std::vector<QString> leftIds;
        for (const SectionStick& stick : leftOut)
            leftIds.push_back(stick.uuid);
        EXPECT_EQ(leftIds, c.leftOut) << c.what;
        ASSERT_EQ(sticks.size(), c.collars.size()) << c.what;
        const SectionView view = SectionView::fit(sticks, viewCanvas, 5);
        const QRectF canvas(QPointF(0, 0), viewCanvas);
        for (const SectionStick& stick : sticks) {
            const std::string name = std::string(c.what) + " " + stick.uuid.toStdString();
            ASSERT_TRUE(c.collars.contains(stick.uuid)) << name;
            const auto [low, high] = c.collars.at(stick.uuid);
            EXPECT_GE(stick.collarRl, low - 1e-9) << name;
            EXPECT_LE(stick.collarRl, high + 1e-9) << name;
            // Zero in the table stands for no known ground, so a case with real ground at or below
            // 0 would need another mark.
            EXPECT_EQ(stick.standsOnGround(), high > 0) << name;
            // Base, strata and water must move with the collar. If only the collar were raised,
            // the depths checked below would no longer hold.
            const double collar = stick.collarRl;
            EXPECT_NEAR(stick.baseRl, collar - 6, 1e-9) << name;
            ASSERT_EQ(stick.strata.size(), 1u) << name;
            EXPECT_NEAR(stick.strata[0].topRl, collar, 1e-9) << name;
            EXPECT_NEAR(stick.strata[0].baseRl, collar - 2, 1e-9) << name;
            ASSERT_EQ(stick.waterRls.size(), 1u) << name;
            EXPECT_NEAR(stick.waterRls[0], collar - 1, 1e-9) << name;
            EXPECT_TRUE(canvas.contains(view.toScreen({stick.chainage, stick.collarRl}, viewCanvas))) << name;
            EXPECT_TRUE(canvas.contains(view.toScreen({stick.chainage, stick.baseRl}, viewCanvas))) << name;
        }
    }
}

TEST(SectionViewTest, ZoomKeepsTheAnchorUntilTheClamp)
{
    const SectionView start{.centre = {100, 50}, .scale = 10, .exaggeration = 5};
    const QPointF anchor(130, 470);
    // One metre is 10 px across and 10 * 5 = 50 px up, so the anchor is over x 100 - 270 / 10 = 73
    // and z 50 - 170 / 50 = 46.6.
    const QPointF under = start.toSection(anchor, viewCanvas);
    expectNear(start.toScreen(under, viewCanvas), anchor);
    SectionView out = start, in = start;
    for (int i = 0; i < 40; ++i) {
        out = out.zoom(anchor, viewCanvas, 0.5);
        in = in.zoom(anchor, viewCanvas, 2);
        // After three halvings the scale is 1.25, still above the lower limit of 0.2. The sixth
        // would give about 0.16 and is clamped, so the anchor is checked before that.
        if (i == 2)
            expectNear(out.toSection(anchor, viewCanvas), under);
    }
    EXPECT_DOUBLE_EQ(out.scale, 0.2);
    EXPECT_DOUBLE_EQ(in.scale, 2000);
    const SectionView moved = start.pan({20, -10});
    // Dragging 20 px right moves the centre 20 / 10 = 2 m left, and 10 px up moves it 10 / 50 =
    // 0.2 m down.
    expectNear(moved.centre, {98, 49.8});
    EXPECT_EQ(start.withExaggeration(2.5).exaggeration, 2.5);
}

TEST(SectionViewTest, GridStepsLabelsAndExaggeration)
{
    // The step is the next 1, 2 or 5 times a power of ten at or above the request; 1.0 is already
    // one and stays.
    for (const auto& [request, step] : {std::pair{9.0, 10.0}, {3.0, 5.0}, {1.5, 2.0}, {1.0, 1.0}, {0.18, 0.2}})
        EXPECT_DOUBLE_EQ(SectionPainter::gridStep(request), step) << request;
    // Labels keep at most three decimals and drop trailing zeros, which also hides rounding noise
    // such as that of 0.1 + 0.2.
    for (const auto& [value, text] : std::vector<std::pair<double, QString>>{
             {120.0, "120"}, {12.5, "12.5"}, {0.125, "0.125"}, {0.1 + 0.2, "0.3"}, {1220.00049, "1220"}})
        EXPECT_EQ(SectionPainter::numberLabel(value), text);
    EXPECT_EQ(SectionPainter::exaggerationLabel(5), "V:H 5:1");
    EXPECT_EQ(SectionPainter::exaggerationLabel(2.5), "V:H 2.5:1");

    SectionDocument document(Json{{"chainage_origin", 1200}});
    const Reference reference(Json::object());
    const std::vector<SectionStick> sticks;
    const std::vector<SurfaceLine> surfaces;
    // Scale 10, exaggeration 5: chainage every 10 m (90 / 10), RL every 1 m (50 / 50).
    const SectionPainter painter({}, document, reference, sticks, surfaces, {.centre = {0, 0}, .scale = 10, .exaggeration = 5});
    const auto across = painter.chainageLines(viewCanvas);
    ASSERT_GE(across.size(), 3u);
    EXPECT_DOUBLE_EQ(across[1].value - across[0].value, 10);
    const auto up = painter.rlLines(viewCanvas);
    ASSERT_GE(up.size(), 3u);
    EXPECT_DOUBLE_EQ(up[1].value - up[0].value, 1);
    // Every line has its label, the one at the middle too: the axis title stands below them.
    const SectionPainter wide({}, document, reference, sticks, surfaces, {.centre = {60, 0}, .scale = 6, .exaggeration = 5});
    QStringList labels;
    for (const GridLine& line : wide.chainageLines(viewCanvas))
        labels << line.label;
    // At scale 6 the request is 90 / 6 = 15, so the step is 20. The canvas starts at chainage
    // -6.7, its first line is at 0, and the origin of 1200 is added to the label. The fourth line,
    // at 60, is the one in the middle.
    EXPECT_EQ(labels.mid(0, 4), (QStringList{"1200", "1220", "1240", "1260"}));
    EXPECT_FALSE(labels.contains(QString()));
}
