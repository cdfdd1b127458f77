// Core runs, core loss, the visual defect column, weathering, strength with point
// loads, and defect spacing as bars, trace and fracture frequency.
#include "app/log/document/sheet/sheet_page.h"

#include "recording_graphics.h"

#include <gtest/gtest.h>

using drelk::LogTemplate;
using drelk_testing::RecordedSheet;
using drelk_testing::RecordedSegment;
using kit::Json;

namespace {

// greyFills picks out bars by this exact colour, so if the page drew its bars in another one, the
// tests below would fail on the number of fills, not on a colour.
const QColor grey(0x75, 0x75, 0x75);

// Borehole BH1 cored from the surface, 10 m a sheet.
Json coredHole(double finalDepth)
{
    // A final depth of 12 leaves 2 m for a second sheet; RunValuesStackedOrTurned uses that to let
    // a run cross the first sheet's bottom at 10 m.
    return {{"identifier", "BH1"},
            {"final_depth", finalDepth},
            {"borehole_data", {{"depth_per_sheet", 10}, {"corehole_break_depth", 0}}}};
}

// as1726 with its core family changed by `change`.
std::shared_ptr<LogTemplate> coreChanged(const std::function<void(LogTemplate&)>& change)
{
    // The template is copied before it is changed, because as1726() hands out a pointer and other
    // tests compare against the unchanged template.
    auto changed = std::make_shared<LogTemplate>(*LogTemplate::as1726());
    change(*changed);
    return changed;
}

// Gives a reference into the template's own column list, so a test can move a column or set its
// options in place. It holds only as long as that list is not resized. An unknown key throws,
// which stops the test instead of letting it go on with an unchanged template.
drelk::LogColumn& columnOf(LogTemplate& t, const char* key)
{
    for (auto& column : t.core.columns)
        if (column.key == key)
            return column;
    throw std::logic_error(key);
}

// Reduces a fill to its bounding rectangle, so bars and circles can be measured without knowing
// the order or number of their corners.
QRectF boxOf(const drelk_testing::RecordedFill& fill)
{
    return QPolygonF(QList<QPointF>(fill.corners.begin(), fill.corners.end())).boundingRect();
}

// The boxes keep the order in which they were drawn. The tests index them by record, so a record
// that draws no bar shifts the ones after it.
std::vector<QRectF> greyFills(const RecordedSheet& one)
{
    std::vector<QRectF> found;
    for (const auto& fill : one.graphics.fills)
        if (fill.colour == grey)
            found.push_back(boxOf(fill));
    return found;
}

// Keeps the segments in the column whose two ends share an x. Solid and dashed lines both pass, so
// a caller that wants only the grid has to check `dashed` itself.
std::vector<RecordedSegment> upright(const RecordedSheet& one, const QString& column)
{
    std::vector<RecordedSegment> found;
    for (const auto& s : one.graphics.segmentsIn(one.page.geometry.column(column)))
        if (std::abs(s.from.x() - s.to.x()) < 1e-9)
            found.push_back(s);
    return found;
}

} // namespace

// Of the five bands three can be drawn: L to H, VH to M given the wrong way round, and M alone.
// "Soft" is not a class, and the last band has only a maximum; both end up as issues.
TEST(SheetRock, StrengthGridAndBandsOverSixClasses)
{
    // Six classes in 36 pt: 6 pt cells.
    const auto wide = coreChanged([](LogTemplate& t) { columnOf(t, "defects").x = columnOf(t, "strength").x + 36; });
    const Json records = {{"strength_bands",
                           {{{"uuid", "b1"}, {"top_depth", 1}, {"bottom_depth", 2}, {"strength_min", "L"},
                             {"strength_max", "H"}},
                            {{"uuid", "b2"}, {"top_depth", 2}, {"bottom_depth", 3}, {"strength_min", "VH"},
                             {"strength_max", "M"}},
                            {{"top_depth", 3}, {"bottom_depth", 4}, {"strength_min", "M"}},
                            {{"top_depth", 3}, {"bottom_depth", 4}, {"strength_min", "Soft"}},
                            {{"top_depth", 5}, {"bottom_depth", 6}, {"strength_max", "M"}}}}};
    RecordedSheet one(coredHole(10), records, 0, wide);
    one.page.strength();
    const QRectF r = one.page.geometry.column("strength");
    const auto grid = upright(one, "strength");
    ASSERT_EQ(grid.size(), 5u);
    // Six cells have five inner borders, at 6, 12, 18, 24 and 30 pt. The one with index 2, at 18
    // pt, parts the lower three classes from the upper three and is drawn heavier.
    for (size_t i = 0; i < grid.size(); ++i) {
        EXPECT_NEAR(grid[i].from.x(), r.left() + 6 * double(i + 1), 1e-9);
        EXPECT_TRUE(grid[i].dashed);
        EXPECT_DOUBLE_EQ(grid[i].weight, i == 2 ? 0.45 : 0.3) << i;
    }
    // Second to fourth class, the reverse of it, and a single class without a maximum.
    const auto fills = greyFills(one);
    // L is the second class, so the first bar starts one cell in and covers L, M and H: 3 × 6 = 18
    // pt. The reversed band is put in order first and covers M, H and VH, starting two cells in,
    // at 12 pt.
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_NEAR(fills[0].left(), r.left() + 6, 1e-9);
    EXPECT_NEAR(fills[0].width(), 18, 1e-9);
    EXPECT_NEAR(fills[1].left(), r.left() + 12, 1e-9);
    EXPECT_NEAR(fills[1].width(), 18, 1e-9);
    EXPECT_NEAR(fills[2].width(), 6, 1e-9);
    // Issues name the table and the top depth with one decimal. The band at 5 m shows that a
    // maximum alone is not enough, while a minimum alone gives one cell.
    EXPECT_EQ(one.page.issues,
              QStringList({"Unmapped strength_bands at 3.0 m.", "Unmapped strength_bands at 5.0 m."}));
    // Three bars are drawn but only two hit regions made: the band with M alone has no uuid to
    // refer back to.
    ASSERT_EQ(one.page.hits.size(), 2u);
    EXPECT_EQ(one.page.hits[1], (drelk::LogHitRegion{.rect = one.page.interval("strength", records["strength_bands"][1]),
                                                      .table = "strength_bands",
                                                      .id = "b2",
                                                      .depth = 2}));
}

// The values cover an edge given as a number, an edge given as a string, one far below the scale,
// zero, and one that is no number. The SPT has a numeric result too, but must not appear among the
// point loads.
TEST(SheetRock, PointLoadsOnTheLogScaleInBothMarkerStyles)
{
    const auto test = [](const char* uuid, double depth, Json value, const char* kind) {
        return Json{{"uuid", uuid}, {"test_type", "IS50"}, {"depth", depth}, {"result_value", value},
                    {"result_data", {{"is50_type", kind}}}};
    };
    const Json records = {{"tests",
                           {test("a", 1, 1.0, "axial"), test("d", 2, "0.3", "diametral"), test("far", 3, 0.001, "axial"),
                            test("zero", 4, 0, "axial"), test("none", 5, "n/a", "axial"),
                            {{"test_type", "SPT"}, {"depth", 6}, {"result_value", 12}}}}};
    RecordedSheet triangles(coredHole(10), records);
    triangles.page.strength();
    const QRectF r = triangles.page.geometry.column("strength");
    const double w = r.width() / 6;
    // Axial triangles are outlined, diametral ones filled; the apex at the value's x.
    std::vector<QPointF> filled;
    // The first corner of a filled triangle is its apex, the point that marks both the value and
    // the depth. Only the diametral test "d" is filled, hence a single entry.
    for (const auto& fill : triangles.graphics.fills)
        filled.push_back(fill.corners[0]);
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_NEAR(filled[0].x(), r.left() + 2 * w, 1e-9); // 0.3 sits on the edge between L and M
    EXPECT_NEAR(filled[0].y(), triangles.page.geometry.y(2), 1e-9);
    std::vector<double> apexes;
    // Outlines are found by their 0.5 pt weight, and the flat side is dropped by asking for more
    // than 1 pt of height. Since y grows downwards, the end with the larger y is the apex, and
    // each triangle gives it twice.
    for (const auto& s : triangles.graphics.segments)
        if (std::abs(s.weight - 0.5) < 1e-9 && std::abs(s.from.y() - s.to.y()) > 1)
            apexes.push_back(s.from.y() > s.to.y() ? s.from.x() : s.to.x());
    // Outlines of 1.0 (on the M/H edge), 0.001 (stopped in the middle of the first cell)
    // and 0 (at the left edge), two sloping sides each.
    EXPECT_EQ(apexes, std::vector<double>({r.left() + 3 * w, r.left() + 3 * w, r.left() + w / 2, r.left() + w / 2,
                                           r.left(), r.left()}));
    // The tests a, d, far and zero have hit regions. "n/a" yields no position and so neither a
    // marker nor a region.
    ASSERT_EQ(triangles.page.hits.size(), 4u);
    // The region is one cell wide and starts 4 pt above the test's depth, as the triangle stands
    // on its apex.
    EXPECT_NEAR(triangles.page.hits[0].rect.width(), w, 1e-9);
    EXPECT_NEAR(triangles.page.hits[0].rect.top(), triangles.page.geometry.y(1) - 4, 1e-9);

    // Circles: axial filled, diametral outlined at 0.4 pt.
    const auto circled = coreChanged([](LogTemplate& t) { columnOf(t, "strength").options = {{"markers", "circles"}}; });
    // The circles turn the meaning of the fill round: the three axial tests with a numeric value
    // are now filled, and the diametral one is outlined.
    RecordedSheet circles(coredHole(10), records, 0, circled);
    circles.page.strength();
    ASSERT_EQ(circles.graphics.fills.size(), 3u);
    EXPECT_NEAR(boxOf(circles.graphics.fills[0]).center().x(), r.left() + 3 * w, 1e-9);
    EXPECT_NEAR(boxOf(circles.graphics.fills[0]).width(), 3.4, 1e-9);
    // Each comparison adds 0 or 1, so this counts the segments of the outline's weight.
    int outlined = 0;
    for (const auto& s : circles.graphics.segments)
        outlined += std::abs(s.weight - 0.4) < 1e-9;
    EXPECT_EQ(outlined, 4); // one outlined circle, its four sides
    // A circle is centred on its depth, so its region reaches 2 pt to every side, unlike the
    // triangle's, which begins above the depth.
    EXPECT_EQ(circles.page.hits[1].rect, QRectF(QPointF(r.left() + 2 * w - 2, circles.page.geometry.y(2) - 2),
                                                QPointF(r.left() + 2 * w + 2, circles.page.geometry.y(2) + 2)));
}

// One edge gives no pair of edges to place a value between on a log scale, so markers go to the
// middle of their cell. 0.2 lies below the edge and lands at w / 2; 1 lies on it and counts to the
// upper cell, and 4 and 40 share that cell's middle at 1.5 w.
TEST(SheetRock, TwoStrengthClassesWithOneEdgeMarkEachCellsMiddle)
{
    const auto two = coreChanged([](LogTemplate& t) {
        t.scales.strength_classes = {"Weak", "Strong"};
        t.scales.strength_edges = {1};
    });
    Json tests = Json::array();
    const double values[] = {0.2, 1, 4, 40};
    for (int i = 0; i < 4; ++i)
        tests.push_back({{"test_type", "IS50"}, {"depth", i + 1}, {"result_value", values[i]},
                         {"result_data", {{"is50_type", "diametral"}}}});
    // The tests are all diametral, so each value draws one filled triangle and the fills stand in
    // the order of the values.
    RecordedSheet one(coredHole(10), {{"tests", tests}}, 0, two);
    one.page.strength();
    const QRectF r = one.page.geometry.column("strength");
    const double w = r.width() / 2;
    std::vector<double> xs;
    for (const auto& fill : one.graphics.fills)
        xs.push_back(fill.corners[0].x());
    EXPECT_EQ(xs, std::vector<double>({r.left() + w / 2, r.left() + 1.5 * w, r.left() + 1.5 * w, r.left() + 1.5 * w}));
    // The grid follows the template's number of classes: two cells have one border between them.
    EXPECT_EQ(upright(one, "strength").size(), 1u);
}

// 100 to 300 mm fills just the third cell, so a maximum on an edge does not spill into the next
// one. The average "150" is read from a string into the same cell. With a minimum of 1000 and a
// maximum of 50, the minimum alone decides, and 20 mm falls into the first cell.
TEST(SheetRock, SpacingBarsFillTheirCellsAndJoinWhereTheyTouch)
{
    const Json records = {{"defect_spacings",
                           {{{"uuid", "s1"}, {"top_depth", 1}, {"bottom_depth", 2}, {"spacing_min_mm", 100},
                             {"spacing_max_mm", 300}},
                            {{"uuid", "s2"}, {"top_depth", 2}, {"bottom_depth", 3}, {"spacing_avg_mm", "150"}},
                            {{"top_depth", 3}, {"bottom_depth", 4}, {"spacing_min_mm", 1000}, {"spacing_max_mm", 50}},
                            {{"top_depth", 5}, {"bottom_depth", 6}, {"spacing_min_mm", 20}},
                            {{"top_depth", 6.5}, {"bottom_depth", 7}, {"spacing_avg_mm", "wide"}}}}};
    RecordedSheet one(coredHole(10), records);
    one.page.spacing();
    const QRectF r = one.page.geometry.column("spacing");
    const double w = r.width() / 6;
    const auto fills = greyFills(one);
    ASSERT_EQ(fills.size(), 4u);
    // Cell indexes from the left, one for each bar drawn. The record at 6.5 m is missing, because
    // "wide" is no number and becomes an issue.
    const double lefts[] = {2, 2, 4, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(fills[i].left(), r.left() + lefts[i] * w, 1e-9) << i;
        EXPECT_NEAR(fills[i].width(), w, 1e-9) << i;
    }
    EXPECT_EQ(one.page.issues, QStringList({"Unmapped defect_spacings at 6.5 m."}));
    EXPECT_EQ(one.page.hits.size(), 2u);
    // as1726 joins its bars: a line down each bar's right, a step where a bar touching
    // the one above ends further right; none across the gap from 4 to 5 m.
    std::vector<RecordedSegment> joins;
    // The joining lines are told from the grid and the bars' outlines by their 0.4 pt weight.
    for (const auto& s : one.graphics.segments)
        if (std::abs(s.weight - 0.4) < 1e-9)
            joins.push_back(s);
    // Four bars give four lines down their right sides, plus one step. The first two bars both end
    // at 3 w and need no step; the third ends at 5 w, and its step comes after its own line, at
    // index 3.
    ASSERT_EQ(joins.size(), 5u);
    EXPECT_NEAR(joins[3].from.y(), one.page.geometry.y(3), 1e-9); // the step at 3 m
    EXPECT_NEAR(joins[3].from.x(), r.left() + 3 * w, 1e-9);
    EXPECT_NEAR(joins[3].to.x(), r.left() + 5 * w, 1e-9);
    // Five dashed grid lines between the six cells, over the whole body.
    const auto grid = upright(one, "spacing");
    // The joining lines are upright and lie in the column as well, so only dashed segments are
    // counted.
    EXPECT_EQ(std::count_if(grid.begin(), grid.end(), [](const RecordedSegment& s) { return s.dashed; }), 5);
}

// The defects are out of order, two share a depth and one is of an excluded type. Sorted and
// reduced they leave 2.0 and 2.3 m, and the hole's end at 5.0 m closes the last gap: 300 mm and
// 2700 mm. Had the core loss at 4.0 m counted, the second gap would be split into 1700 and 1000
// mm.
TEST(SheetRock, SpacingTraceStepsBetweenTheDefects)
{
    const auto traced = coreChanged(
        [](LogTemplate& t) { columnOf(t, "spacing").options = {{"style", "trace"}, {"exclude", {"core_loss"}}}; });
    const Json records = {{"discontinuities",
                           {{{"depth", 2.3}, {"defect_type", "JT"}},
                            {{"depth", 2.0}, {"defect_type", "JT"}},
                            {{"depth", 2.0}, {"defect_type", "BP"}},
                            {{"depth", 4.0}, {"defect_type", "core_loss"}}}}};
    RecordedSheet one(coredHole(5), records, 0, traced);
    one.page.spacing();
    const QRectF r = one.page.geometry.column("spacing");
    const double w = r.width() / 6;
    std::vector<RecordedSegment> trace;
    for (const auto& s : one.graphics.segments)
        if (std::abs(s.weight - 1.1) < 1e-9)
            trace.push_back(s);
    // Two gaps make two upright lines with one step between them. The repeated depth adds no gap
    // of zero length, and nothing is drawn above the first defect.
    ASSERT_EQ(trace.size(), 3u);
    const auto& g = one.page.geometry;
    // 300 mm on the edge of the third cell, 2700 mm within the fifth on the log scale.
    const double at2700 = r.left() + (4 + std::log(2.7) / std::log(3.0)) * w;
    EXPECT_NEAR(trace[0].from.x(), r.left() + 3 * w, 1e-9);
    EXPECT_NEAR(trace[0].from.y(), g.y(2.0), 1e-9);
    EXPECT_NEAR(trace[0].to.y(), g.y(2.3), 1e-9);
    EXPECT_NEAR(trace[1].from.y(), g.y(2.3), 1e-9); // the step
    EXPECT_NEAR(trace[1].to.x(), at2700, 1e-9);
    EXPECT_NEAR(trace[2].from.x(), at2700, 1e-9);
    EXPECT_NEAR(trace[2].to.y(), g.y(5.0), 1e-9);
    EXPECT_TRUE(one.page.hits.empty());
}

// The scale ends at 20 per metre. 35 is held at the full span, and 0 still draws a bar of 1 pt so
// that it differs from no record. An average of 200 mm becomes 1000 / 200 = 5 per metre, a quarter
// of the span. An average of 0 cannot be turned into a frequency and is reported.
TEST(SheetRock, FractureFrequencyBarsAndLabelsJustAboveTheBody)
{
    const Json records = {{"defect_spacings",
                           {{{"uuid", "f1"}, {"top_depth", 1}, {"bottom_depth", 2}, {"fracture_frequency", 35}},
                            {{"top_depth", 2}, {"bottom_depth", 3}, {"fracture_frequency", 0}},
                            {{"top_depth", 3}, {"bottom_depth", 4}, {"spacing_avg_mm", 200}},
                            {{"top_depth", 4.25}, {"bottom_depth", 5}, {"spacing_avg_mm", 0}}}}};
    const Json project = {{"log_options", {{"fracture_column", "frequency"}}}};
    // A template whose body starts lower than as1726's.
    const auto lower = coreChanged([](LogTemplate& t) { t.page.body_top += 30; });
    // The list needs one element type, so `lower` is converted to the pointer type that as1726()
    // returns.
    for (const auto& logTemplate : {LogTemplate::as1726(), drelk::LogTemplatePtr(lower)}) {
        RecordedSheet one(coredHole(10), records, 0, logTemplate, project);
        one.page.spacing();
        const QRectF r = one.page.geometry.column("spacing");
        // The scale is 10 pt narrower than the column, and bars are measured against this span,
        // not the whole width.
        const double span = r.width() - 10;
        const auto bars = greyFills(one);
        ASSERT_EQ(bars.size(), 3u);
        EXPECT_NEAR(bars[0].width(), span, 1e-9);
        EXPECT_NEAR(bars[1].width(), 1, 1e-9);
        EXPECT_NEAR(bars[2].width(), span / 4, 1e-9); // 5 per metre
        EXPECT_EQ(one.page.issues, QStringList({"Defect spacing at 4.25 m has no frequency or average spacing."}));
        // The labels are checked against the template's own body top. With the body 30 pt lower,
        // labels at a fixed height on the page would fall outside this 17 pt band.
        const double top = one.page.geometry.bodyTop();
        QStringList labels;
        for (const auto& t : one.graphics.texts) {
            EXPECT_TRUE(t.upward);
            EXPECT_GT(t.at.y(), top - 21.5);
            EXPECT_LT(t.at.y(), top - 4.5);
            labels << t.text;
        }
        EXPECT_EQ(labels, QStringList({"0", "5", "10", "15", "20"}));
        // One upright line for each of the five labels, 0 to 20.
        EXPECT_EQ(upright(one, "spacing").size(), 5u);
    }
}

// The first run has no scr_percent and prints its RQD alone, the second adds it in brackets. The
// third has no recovery and runs from 8 to 12 m, past the sheet's bottom at 10 m.
TEST(SheetRock, RunValuesStackedOrTurned)
{
    const Json records = {{"core_runs",
                           {{{"uuid", "r1"}, {"top_depth", 1}, {"bottom_depth", 2.5}, {"tcr_percent", 96},
                             {"rqd_percent", 70}},
                            {{"uuid", "r2"}, {"top_depth", 2.5}, {"bottom_depth", 4}, {"tcr_percent", 100},
                             {"rqd_percent", 70}, {"scr_percent", 88}},
                            {{"uuid", "r3"}, {"top_depth", 8}, {"bottom_depth", 12}, {"rqd_percent", 12.5}}}}};
    RecordedSheet one(coredHole(12), records);
    one.page.runs("tcr", "tcr_percent");
    one.page.runs("rqd", "rqd_percent");
    // A missing value still prints an empty text, so the list keeps one entry a run.
    EXPECT_EQ(textsIn(one, "tcr"), QStringList({"96", "100", ""})); // no recovery logged
    EXPECT_EQ(textsIn(one, "rqd"), QStringList({"70", "70 (88)", "12.5"}));
    // Three runs in two columns make six regions; the run without a recovery can be hit in the tcr
    // column too.
    EXPECT_EQ(one.page.hits.size(), 6u);

    const auto turned = coreChanged([](LogTemplate& t) { columnOf(t, "rqd").options = {{"rotate", true}}; });
    RecordedSheet rotated(coredHole(12), records, 0, turned);
    rotated.page.runs("rqd", "rqd_percent");
    for (const auto& t : rotated.graphics.texts)
        EXPECT_TRUE(t.upward);
    // Turned values leave out the bracketed figure, so the second run reads "70" and not "70
    // (88)".
    EXPECT_EQ(rotated.graphics.textList(), QStringList({"70", "70", "12.5"}));
    // A rule at each run's bottom on this sheet; the last run goes on to the next.
    const auto rules = rotated.graphics.segmentsIn(rotated.page.geometry.column("rqd"));
    // The rules are at 2.5 and 4 m. The third run's bottom, at 12 m, is not on this sheet.
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_NEAR(rules[1].from.y(), rotated.page.geometry.y(4), 1e-9);
    EXPECT_EQ(rotated.page.hits.size(), 3u);
}

// Loss is 100 less the recovery: 96 gives 4%, and 104 is held at 0% instead of going negative.
// Without a recovery, the third run prints LOSS with no figure.
TEST(SheetRock, CoreLossWithTheRunsBottomDepthWhereClear)
{
    // rms has the core loss column.
    const Json records = {{"core_runs",
                           {{{"uuid", "r1"}, {"top_depth", 3}, {"bottom_depth", 4.5}, {"tcr_percent", 96}},
                            {{"uuid", "r2"}, {"top_depth", 4.5}, {"bottom_depth", 6}, {"tcr_percent", 104}},
                            {{"uuid", "r3"}, {"top_depth", 6}, {"bottom_depth", 6.05}}}}};
    RecordedSheet one(coredHole(10), records, 0, LogTemplate::rms());
    one.page.coreLoss();
    // The third run is too short for its depth beneath its own LOSS.
    EXPECT_EQ(textsIn(one, "core_loss"), QStringList({"4%", "LOSS", "0%", "LOSS", "LOSS", "4.50", "6.00"}));
    // The depths follow the texts of all the runs, so 4.50 is at index 5. That holds because
    // coreLoss() is the only thing drawn on this sheet.
    const auto& depth = one.graphics.texts[5];
    const double s = one.page.geometry.logTemplate().page.band_text_size;
    EXPECT_NEAR(depth.at.y(), one.page.geometry.y(4.5) - 0.8, 1e-9); // baseline = top + size
    EXPECT_NEAR(depth.at.x(), one.page.geometry.column("core_loss").left() + 1.5, 1e-9);
    EXPECT_DOUBLE_EQ(depth.size, s);
    EXPECT_EQ(one.page.hits.size(), 3u);
}

// HW/MW is stacked as three texts, the first dash being part of the range. The second dash marks
// the core loss from 6 to 6.4 m, where there is no weathering band; the stratum at 8 m lies within
// the XW band and adds none.
TEST(SheetRock, WeatheringRangesAndCoreLossBands)
{
    const Json records = {
        {"weathering_bands",
         {{{"uuid", "w1"}, {"top_depth", 0}, {"bottom_depth", 3}, {"weathering", "HW/MW"}},
          {{"uuid", "w2"}, {"top_depth", 7}, {"bottom_depth", 9}, {"weathering", "XW"}}}},
        {"strata",
         {{{"top_depth", 6}, {"bottom_depth", 6.4}, {"graphic_pattern", "core_loss"}},
          {{"top_depth", 8}, {"bottom_depth", 8.5}, {"graphic_pattern", "coreloss"}},
          {{"top_depth", 3}, {"bottom_depth", 6}, {"graphic_pattern", "sandstone"}}}},
    };
    RecordedSheet one(coredHole(10), records);
    one.page.weathering();
    EXPECT_EQ(textsIn(one, "weathering"), QStringList({"HW", "-", "MW", "-", "XW"}));
    // Both weathering bands can be hit, the core loss mark cannot.
    EXPECT_EQ(one.page.hits.size(), 2u);

    // The range stays one text here, so the only dash left is the core loss. The code table
    // changes XW to EW in print, while HW and MW have no entry and stay as logged.
    const auto inlined = coreChanged([](LogTemplate& t) {
        columnOf(t, "weathering").options = {{"range", "inline"}};
        t.codes.push_back({.name = "weathering", .entries = {{"XW", "EW"}}});
    });
    RecordedSheet joined(coredHole(10), records, 0, inlined);
    joined.page.weathering();
    EXPECT_EQ(textsIn(joined, "weathering"), QStringList({"HW/MW", "-", "EW"}));
}

// The joint at 2 m takes one segment, the zone from 4 to 5 m three, and the joint at 10 m one. The
// joint at 12 m lies below the sheet and draws nothing, which makes five.
TEST(SheetRock, VisualDefectsAsLinesAndZonesAsBrackets)
{
    const Json records = {{"discontinuities",
                           {{{"depth", 2}, {"defect_type", "JT"}},
                            {{"top_depth", 4}, {"bottom_depth", 5}, {"defect_type", "CZ"}},
                            {{"depth", 10}, {"defect_type", "JT"}},
                            {{"depth", 12}, {"defect_type", "JT"}}}}};
    RecordedSheet one(coredHole(10), records, 0, LogTemplate::rms());
    one.page.visual();
    const QRectF r = one.page.geometry.column("visual");
    ASSERT_EQ(one.graphics.segments.size(), 5u); // the last sheet holds its final depth
    EXPECT_NEAR(one.graphics.segments[0].from.x(), r.left() + 1, 1e-9);
    EXPECT_NEAR(one.graphics.segments[0].to.x(), r.right() - 1, 1e-9);
    // Index 3 is the last of the zone's three segments, after the joint's line at index 0.
    EXPECT_NEAR(one.graphics.segments[3].from.x(), r.right() - 1, 1e-9);
    EXPECT_NEAR(one.graphics.segments[3].to.y(), one.page.geometry.y(5), 1e-9);
    EXPECT_TRUE(one.page.hits.empty());
}
