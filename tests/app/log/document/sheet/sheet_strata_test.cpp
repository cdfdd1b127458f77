// The strata painter: RL labels at the boundaries, layers across a sheet break, class
// codes and boundary kinds, descriptions stacked with their stepped rules and left
// labels, rules carried through further columns, the graphic log's colours and
// hatches, and text that does not fit.
#include "app/log/document/sheet/render_log_pdf.h"

#include "log_fixtures.h"
#include "pdf_tools.h"
#include "recording_graphics.h"

#include <QImage>
#include <gtest/gtest.h>

using drelk::LogTemplate;
using drelk_testing::RecordedSheet;
using drelk_testing::RecordedText;
using kit::Json;

namespace {


Json strataHole(double finalDepth, std::optional<double> ground = std::nullopt)
{
    Json h = {{"identifier", "BH1"}, {"final_depth", finalDepth}, {"borehole_data", {{"depth_per_sheet", 10}}}};
    if (ground)
        h["ground_level"] = *ground;
    return h;
}

Json stratum(double top, double bottom, const char* code = "CL", const char* description = "CLAY")
{
    return {{"uuid", QStringLiteral("s%1").arg(top).toStdString()},
            {"top_depth", top},
            {"bottom_depth", bottom},
            {"classification_code", code},
            {"description", description}};
}

Json strataOf(std::initializer_list<Json> rows) { return {{"strata", Json(rows)}}; }

QStringList textsOf(const std::vector<RecordedText>& texts)
{
    QStringList out;
    for (const RecordedText& t : texts)
        out << t.text;
    return out;
}

// The horizontal segments across the column at y (within 0.05 pt).
int linesAt(const drelk_testing::RecordingGraphics& g, const QRectF& column, double y)
{
    int found = 0;
    for (const auto& s : g.segmentsIn(column))
        if (std::abs(s.from.y() - y) < 0.05 && std::abs(s.to.y() - y) < 0.05 && s.from.x() != s.to.x())
            ++found;
    return found;
}

std::shared_ptr<LogTemplate> withDescription(const Json& options, drelk::LogTemplatePtr base = LogTemplate::as1726())
{
    auto changed = std::make_shared<LogTemplate>(*base);
    for (auto* family : {&changed->soil, &changed->core, &changed->pit})
        for (auto& column : family->columns)
            if (column.key == "description")
                for (auto it = options.begin(); it != options.end(); ++it)
                    column.options[it.key()] = *it;
    return changed;
}

TEST(SheetStrata, RlColumnLabelsAtBoundaries)
{
    struct Case {
        std::vector<double> boundaries;
        QStringList labels;
    };
    const Case cases[] = {
        {{1.5, 3}, {"52.30", "1.50", "50.80", "3.00", "49.30"}},
        // The level under 1.50 would come within a line gap of 1.60: left out.
        {{1.5, 1.6, 3}, {"52.30", "1.50", "1.60", "50.70", "3.00", "49.30"}},
    };
    for (const Case& c : cases) {
        Json rows = Json::array();
        double top = 0;
        for (double b : c.boundaries) {
            rows.push_back(stratum(top, b));
            top = b;
        }
        RecordedSheet one(strataHole(10, 52.3), {{"strata", rows}});
        one.page.strata();
        const QRectF rl = one.page.geometry.column("rl");
        const auto texts = one.graphics.textsIn(rl);
        EXPECT_EQ(textsOf(texts), c.labels);
        const double y = one.page.geometry.y(1.5);
        ASSERT_GE(texts.size(), 3u);
        EXPECT_NEAR(texts[0].at.y() - texts[0].size, one.page.geometry.y(0) + 0.6, 1e-9);
        EXPECT_EQ(texts[1].face, drelk::PdfFace::italic);
        EXPECT_NEAR(texts[1].at.y() - texts[1].size, y - 6.6, 1e-9);
        if (c.boundaries.size() == 2) {
            EXPECT_EQ(texts[2].face, drelk::PdfFace::regular);
            EXPECT_NEAR(texts[2].at.y() - texts[2].size, y + 0.6, 1e-9);
        }
        EXPECT_EQ(linesAt(one.graphics, rl, y), 1);
    }
}

TEST(SheetStrata, LayerAcrossASheetBreak)
{
    const Json rows = strataOf({stratum(0, 4, "CL", "Silty CLAY"), stratum(4, 15, "CH", "CLAY, high plasticity")});
    RecordedSheet first(strataHole(20, 40), rows, 0, LogTemplate::rms());
    const double end = first.page.strata();
    const auto& g = first.page.geometry;
    // No boundary at the sheet's foot, and no rule under the block that goes on.
    EXPECT_EQ(linesAt(first.graphics, g.column("graphic"), g.y(10)), 0);
    EXPECT_EQ(first.page.descriptionEnds.size(), 1u); // only the 4 m boundary
    EXPECT_EQ(end, g.bodyBottom()); // the cursor stays at the foot of the layer that goes on

    RecordedSheet second(strataHole(20, 40), rows, 1, LogTemplate::rms());
    second.page.strata();
    const QStringList description = textsOf(second.graphics.textsIn(second.page.geometry.column("description")));
    ASSERT_FALSE(description.isEmpty());
    EXPECT_EQ(description.join(" "), "CLAY, high plasticity (continued) 15.00m");
    EXPECT_EQ(textsOf(second.graphics.textsIn(second.page.geometry.column("class"))), QStringList{"CH"});
}

TEST(SheetStrata, ClassCodesAndBoundaryKinds)
{
    Json a = stratum(0, 2, "CL");
    a["boundary_type"] = "dashed";
    Json b = stratum(2, 4, "CL");
    b["boundary_type"] = "none";
    RecordedSheet one(strataHole(10, 30), strataOf({a, b, stratum(4, 6, "SP")}));
    one.page.strata();
    const auto& g = one.page.geometry;
    // One class text for the two CL strata behind a dashed boundary.
    EXPECT_EQ(textsOf(one.graphics.textsIn(g.column("class"))), QStringList({"CL", "SP"}));
    struct Case {
        double depth;
        int graphic, classes, rl, description;
        bool dashed;
    };
    const Case cases[] = {
        {2, 0, 0, 1, 1, true}, // dashed: only the rl line and a dashed description rule
        {4, 0, 0, 1, 0, false}, // none: only the rl line
        {6, 1, 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const double y = g.y(c.depth);
        EXPECT_EQ(linesAt(one.graphics, g.column("graphic"), y), c.graphic);
        EXPECT_EQ(linesAt(one.graphics, g.column("class"), y), c.classes);
        EXPECT_EQ(linesAt(one.graphics, g.column("rl"), y), c.rl);
        int dashed = 0;
        int all = 0;
        for (const auto& s : one.graphics.segmentsIn(g.column("description")))
            if (std::abs(s.from.y() - y) < 0.05) {
                ++all;
                dashed += s.dashed ? 1 : 0;
            }
        EXPECT_EQ(all, c.description);
        EXPECT_EQ(dashed > 0, c.dashed);
    }
    // Moisture and consistency come from the strata only with no band records; the
    // "none" boundary draws no rule there either.
    for (const char* column : {"moisture", "consistency"})
        EXPECT_EQ(linesAt(one.graphics, g.column(column), g.y(4)), 0) << column;
}

TEST(SheetStrata, LongDescriptionStepsItsRuleAndLabel)
{
    const QString longText = QString("Sandy CLAY, medium plasticity, with a long description ").repeated(12);
    const std::string text = longText.toStdString();
    RecordedSheet one(strataHole(10), strataOf({stratum(0, 0.2, "CL", text.c_str()), stratum(0.2, 3, "CH")}), 0,
                      withDescription({{"boundary_labels", "left"}}));
    const double end = one.page.strata();
    const auto& g = one.page.geometry;
    const double y = g.y(0.2);
    ASSERT_EQ(one.page.descriptionEnds.size(), 2u);
    const double stepped = one.page.descriptionEnds[0].second;
    EXPECT_EQ(one.page.descriptionEnds[0].first, 0.2);
    EXPECT_GT(stepped, y + 10); // the text runs past its boundary
    // The rule steps down from the boundary at both edges to 1.2 below the last line.
    const QRectF column = g.column("description");
    bool slantLeft = false;
    bool across = false;
    for (const auto& s : one.graphics.segmentsIn(column.adjusted(0, y - column.top() - 0.1, 0, 0))) {
        slantLeft = slantLeft || (std::abs(s.from.x() - column.left()) < 1e-6 && std::abs(s.from.y() - y) < 1e-6
                                  && std::abs(s.to.y() - stepped) < 1e-6);
        across = across || (std::abs(s.from.y() - stepped) < 1e-6 && std::abs(s.to.y() - stepped) < 1e-6);
    }
    EXPECT_TRUE(slantLeft);
    EXPECT_TRUE(across);
    // The left label of the 0.20 m boundary sits 5.4 pt above the stepped rule.
    int labels = 0;
    for (const RecordedText& t : one.graphics.texts)
        if (t.text == "0.20m") {
            ++labels;
            EXPECT_NEAR(t.at.y() - t.size, stepped - 5.4, 1e-9);
            EXPECT_EQ(t.size, 4.5);
        }
    EXPECT_EQ(labels, 1);
    EXPECT_EQ(end, one.page.descriptionEnds.back().second);

    // A sheet without strata draws nothing and ends at its start.
    RecordedSheet empty(strataHole(10), Json::object());
    EXPECT_EQ(empty.page.strata(), empty.page.geometry.y(0));
    EXPECT_TRUE(empty.graphics.segments.empty());
}

TEST(SheetStrata, RulesCarriedThroughColumnsDipUnderText)
{
    RecordedSheet one(strataHole(10), strataOf({stratum(0, 2), stratum(2, 10)}), 0,
                      withDescription({{"rule_through", {"observations", "end", "nowhere"}}}));
    one.page.strata();
    ASSERT_EQ(one.page.deferred.size(), 1u); // only the 2 m boundary, only the real column
    const QRectF column = one.page.geometry.column("observations");
    const double y = one.page.geometry.y(2);
    one.page.text("ALLUVIUM", column.left() + 3, y - 3);
    one.page.deferred[0]();
    const auto pieces = one.graphics.segmentsIn(column);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_GT(pieces[1].from.y(), y + 2); // under the label
    EXPECT_NEAR(pieces[2].to.y(), y, 1e-9); // back up at the right side
}

TEST(SheetStrata, OverflowingTextIsReported)
{
    const std::string text = QString("Very long description of a thin layer at the foot ").repeated(40).toStdString();
    RecordedSheet one(strataHole(10), strataOf({stratum(0, 9.9, "CL"), stratum(9.9, 10, "CH", text.c_str())}));
    one.page.strata();
    ASSERT_EQ(one.page.issues.size(), 1);
    EXPECT_TRUE(one.page.issues[0].startsWith("Text does not fit: Very long description"));
    for (const RecordedText& t : one.graphics.textsIn(one.page.geometry.column("description", 0, 2000)))
        EXPECT_LE(t.at.y(), one.page.geometry.bodyBottom() + 1e-9) << t.text.toStdString();
}

// Unit colour under the hatch: the colour shows between the strokes; a unit colour
// alone fills the interval; coal keeps its dark fill.
TEST(SheetStrata, GraphicColumnColoursAndHatches)
{
    auto graphic = [](const char* source, const char* pattern, const char* unit) {
        Json s = stratum(0, 5, "SP", "SAND");
        s["graphic_pattern"] = pattern;
        s["geology_unit"] = unit;
        return RecordedSheet(strataHole(10), strataOf({s, stratum(5, 10, "CL")}), 0, LogTemplate::as1726(),
                             Json{{"log_options", {{"graphic_source", source}}},
                                  {"geology_units", Json::array({Json{{"code", "U1"}, {"colour", "#A0522D"}},
                                                                 Json{{"code", "U2"}, {"colour", "#FFF"}}})}});
    };
    auto colours = [](const RecordedSheet& one) {
        QStringList found;
        const QRectF column = one.page.geometry.column("graphic");
        for (const auto& f : one.graphics.fills) {
            QRectF extent;
            for (const QPointF& p : f.corners)
                extent |= QRectF(p, QSizeF(1e-9, 1e-9));
            if (extent.width() > column.width() - 0.2 && column.adjusted(-0.1, -0.1, 0.1, 0.1).contains(extent))
                found << f.colour.name();
        }
        found.removeDuplicates();
        return found;
    };
    struct Case {
        const char* source;
        const char* pattern;
        const char* unit;
        QStringList fills;
        bool strokes;
    };
    const Case cases[] = {
        {"unit_colour", "clay", "U1", {"#a0522d"}, true}, // the hatch's ground is the unit colour
        {"unit_fill", "clay", "U1", {"#a0522d"}, false},
        {"material", "clay", "U1", {"#ffffff"}, true},
        {"unit_fill", "clay", "U2", {}, false}, // "#FFF" is no colour
        {"unit_colour", "coal", "U1", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.pattern);
        RecordedSheet one = graphic(c.source, c.pattern, c.unit);
        one.page.strata();
        QStringList fills = colours(one);
        if (QString(c.pattern) == "coal")
            EXPECT_EQ(fills, QStringList({"#a0522d", "#292524"})); // its own dark fill over the colour
        else
            EXPECT_EQ(fills, c.fills);
        const QRectF upper = one.page.interval("graphic", one.snapshot.rows("strata")[0]);
        const QRectF inside = upper.adjusted(0.2, 0.2, -0.2, -0.2);
        const bool strokes = std::any_of(one.graphics.segments.begin(), one.graphics.segments.end(),
                                         [&](const auto& s) { return inside.contains((s.from + s.to) / 2); });
        EXPECT_EQ(strokes, c.strokes);
        EXPECT_EQ(one.page.hits.size(), 4u); // the graphic and the description of each
    }

    // As a reader sees it: the sand's dots on the unit's brown.
    const drelk::LogSnapshot hatched = drelk_testing::hatchedBorehole(QStringLiteral(DRELK_TEST_DATA "/log_sheets"));
    Json project = hatched.project;
    project["log_options"]["graphic_source"] = "unit_colour";
    const drelk::LogSnapshot snapshot(hatched.hole, {}, project, hatched.records, hatched.reference);
    const drelk::LogPdfResult result = drelk::renderLogPdf(snapshot, std::nullopt);
    const QStringList pages = drelk_testing::rasterise(result.bytes, drelk_testing::logSheetsArtefacts + "/unit_colour", "borehole", 110);
    ASSERT_EQ(pages.size(), 4);
    const QImage page(pages[0]);
    const QRectF column = result.geometries[0].column("graphic");
    const double scale = 110.0 / 72;
    int unit = 0;
    for (double y = result.geometries[0].y(0.2); y < result.geometries[0].y(1.3); y += 1)
        for (double x = column.left() + 1; x < column.right() - 1; x += 1)
            if (page.pixelColor(int(x * scale), int(y * scale)).name() == QColor("#d9c7a0").name())
                ++unit;
    EXPECT_GT(unit, 50);
}

// The hatch of a stratum: its workspace material's pattern first, then its material
// snapshot's, then its own pattern code with the workspace's recipe; recipes are
// inked black.
TEST(SheetStrata, HatchFromMaterialSnapshotOrCode)
{
    const Json reference = {
        {"ground_material_types",
         {{{"id", 7}, {"code", "GR"}, {"name", "Gravel"},
           {"pattern", {{"code", "gravel_h"}, {"recipe", {{"style", "horizontal"}, {"spacing", 8}}}}}}}},
        {"ground_patterns", {{{"code", "mine"}, {"recipe", {{"style", "vertical"}, {"spacing", 8}}}}}},
    };
    Json material = stratum(0, 3);
    material["ground_material_type_id"] = 7;
    material["graphic_pattern"] = "mine";
    Json kept = stratum(3, 6);
    kept["ground_material_type_id"] = 8; // not in the workspace
    kept["material_snapshot"] = {{"pattern", {{"code", "snap"}, {"recipe", {{"style", "horizontal"}}}}}};
    Json own = stratum(6, 9);
    own["graphic_pattern"] = "mine";
    RecordedSheet one(strataHole(10), strataOf({material, kept, own}), 0, LogTemplate::as1726(), Json::object(), reference);
    one.page.strata();
    const char* expected[] = {"horizontal", "horizontal", "vertical"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QRectF inside = one.page.interval("graphic", one.snapshot.rows("strata")[i]).adjusted(0.5, 0.5, -0.5, -0.5);
        int horizontal = 0;
        int vertical = 0;
        for (const auto& s : one.graphics.segments) {
            if (!inside.contains((s.from + s.to) / 2))
                continue;
            EXPECT_EQ(s.colour.name(), "#000000");
            horizontal += std::abs(s.from.y() - s.to.y()) < 1e-6 ? 1 : 0;
            vertical += std::abs(s.from.x() - s.to.x()) < 1e-6 ? 1 : 0;
        }
        EXPECT_GT(QString(expected[i]) == "horizontal" ? horizontal : vertical, 3);
        EXPECT_EQ(QString(expected[i]) == "horizontal" ? vertical : horizontal, 0);
    }

    // Core loss: white with both diagonals.
    RecordedSheet loss(strataHole(10), Json::object());
    const QRectF box(100, 300, 20, 40);
    loss.page.pattern(box, "coreloss");
    ASSERT_EQ(loss.graphics.fills.size(), 1u);
    EXPECT_EQ(loss.graphics.fills[0].colour.name(), "#ffffff");
    ASSERT_EQ(loss.graphics.segments.size(), 2u);
    EXPECT_EQ(loss.graphics.segments[0].from, box.topLeft());
    EXPECT_EQ(loss.graphics.segments[0].to, box.bottomRight());
}

TEST(SheetStrata, ClassFillSolidOrStippled)
{
    auto stippled = std::make_shared<LogTemplate>(*LogTemplate::as1726());
    for (auto& column : stippled->core.columns)
        if (column.key == "strength")
            column.options["fill"] = "stipple";
    const Json cored = {{"identifier", "BH1"},
                        {"final_depth", 20},
                        {"borehole_data", {{"depth_per_sheet", 10}, {"corehole_break_depth", 10}}}};
    RecordedSheet solid(cored, Json::object(), 1);
    RecordedSheet dots(cored, Json::object(), 1, stippled);
    const QRectF cell(100, 400, 10, 5);
    solid.page.classFill(cell, "strength");
    dots.page.classFill(cell, "strength");
    ASSERT_EQ(solid.graphics.fills.size(), 1u);
    EXPECT_EQ(solid.graphics.fills[0].colour.name(), "#757575");
    // Rows 1.1 pt apart from 0.6 below the top, every other row shifted by 0.55 (the
    // first, 0.6 / 1.1 rounding to 1, is one of them).
    ASSERT_GT(dots.graphics.fills.size(), 20u);
    EXPECT_EQ(dots.graphics.fills[0].colour.name(), "#424242");
    EXPECT_NEAR(dots.graphics.fills[0].corners[0].x(), 100.8, 1e-9);
    const double rowStart = 100 + 0.5 - 0.25;
    EXPECT_TRUE(std::any_of(dots.graphics.fills.begin(), dots.graphics.fills.end(),
                            [&](const auto& f) { return std::abs(f.corners[0].x() - rowStart) < 1e-9; }));
    EXPECT_EQ(dots.graphics.segments.size(), 2u); // the two edges
}

} // namespace
