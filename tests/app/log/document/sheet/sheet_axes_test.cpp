// Column headings, scale headings, the tick column, the RL axis and rules that dip
// under text.
#include "app/log/document/sheet/sheet_page.h"
#include "app/log/pdf/pdf_document.h"

#include "one_sheet.h"
#include "pdf_tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using drelk::LogHeading;
using drelk::LogTemplate;
using kit::Json;

namespace {


// A word counts when the centre of its box is inside the area, so a label slightly wider than its
// column is still found. pdftotext measures from the page's top left with y down, as the sheet
// geometry does, so the boxes need no conversion. Text with spaces comes back as several entries.
QStringList wordsIn(const QByteArray& pdf, const QRectF& area)
{
    QStringList found;
    for (const auto& word : drelk_testing::pdfWords(pdf))
        if (area.contains(word.box.center()))
            found << word.text;
    return found;
}

// At 10 m a sheet, the 30 m hole gives three sheets, from 0, 10 and 20 m.
Json axesHole(double ground)
{
    return {{"identifier", "BH1"},
            {"final_depth", 30},
            {"ground_level", ground},
            {"borehole_data", {{"depth_per_sheet", 10}}}};
}

// Works on a copy, so the shared as1726 template stays unchanged for other tests. The column's
// options are replaced as a whole, and only in the soil family, so the step has no effect on core
// sheets.
std::shared_ptr<LogTemplate> rlStep(double step)
{
    auto changed = std::make_shared<LogTemplate>(*LogTemplate::as1726());
    for (auto& column : changed->soil.columns)
        if (column.key == "rl")
            column.options = {{"style", "axis"}, {"step", step}};
    return changed;
}

// The end points of the straight lines drawn on the page, from its uncompressed content
// (the writer draws in y-down page coordinates under one flipping matrix).
std::vector<QPointF> lineEnds(const QByteArray& pdf)
{
    // qpdf's --qdf mode writes the content streams uncompressed, which lets the drawing operators
    // be searched as text.
    const QString content = drelk_testing::runOnPdf("qpdf", {"--qdf", "--object-streams=disable"}, pdf, "-");
    // Matches the "x y l" operator. Starting points (m) are left out, so a path of three pieces
    // gives three points. The lookahead leaves the trailing space unconsumed, so the next match
    // can begin with it.
    static const QRegularExpression lineTo("(?:^|\\s)([-0-9.]+) ([-0-9.]+) l(?=\\s)");
    std::vector<QPointF> ends;
    for (const QRegularExpressionMatch& m : lineTo.globalMatch(content))
        ends.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    return ends;
}

TEST(SheetAxes, RlLabelsAtTheirStep)
{
    struct Case {
        double step;
        QStringList labels;
    };
    // With the ground at 101.3, the sheet from 10 to 20 m spans RL 91.3 down to 81.3, so whole
    // metres run from 91 to 82.
    const Case cases[] = {
        {1, {"91", "90", "89", "88", "87", "86", "85", "84", "83", "82"}},
        {0.5, {"91", "90.5", "90", "89.5", "89"}}, // the first five; 91.5 lies above the sheet
    };
    for (const Case& c : cases) {
        drelk_testing::OneSheet one(axesHole(101.3), 1, rlStep(c.step));
        // The expected labels hold only for the sheet that starts at 10 m.
        ASSERT_EQ(one.page.sheet.top, 10);
        one.page.rlAxis();
        const QRectF column = one.page.geometry.column("rl");
        const QStringList labels = wordsIn(one.document.save(), column);
        ASSERT_GE(labels.size(), c.labels.size());
        EXPECT_EQ(labels.mid(0, c.labels.size()), c.labels) << labels.join(" ").toStdString();
        // At a step of 1 the list above is complete, so this also rules out labels beyond either
        // end of the sheet.
        if (c.step == 1) {
            EXPECT_EQ(labels, c.labels);
        }
    }
    // Without a ground level there is no RL to work out, so the axis draws no text.
    drelk_testing::OneSheet none(Json{{"identifier", "BH1"}, {"final_depth", 5}}, 0, rlStep(1));
    none.page.rlAxis();
    EXPECT_TRUE(none.page.drawnTexts.empty());
}

TEST(SheetAxes, ScaleHeadingsDrawClassesAndEdges)
{
    // The scales are set here so that the counts below do not depend on the template's own values.
    auto scaled = std::make_shared<LogTemplate>(*LogTemplate::as1726());
    scaled->scales.strength_classes = {"VL", "L", "M", "H", "VH", "EH"};
    scaled->scales.strength_edges = {0.1, 0.3, 1, 3, 10};
    scaled->scales.spacing_edges = {20, 60, 200, 600};
    drelk_testing::OneSheet one(axesHole(10), 0, scaled);
    const QRectF box(100, 100, 100, 60);
    LogHeading heading;
    heading.lines = {"STRENGTH"};
    one.page.scaleHeading("strength", heading, box);
    int rotated = 0;
    // The heading itself is drawn upright, so counting rotated texts leaves only the names and
    // edges.
    for (const auto& drawn : one.page.drawnTexts)
        rotated += drawn.rotated ? 1 : 0;
    EXPECT_EQ(rotated, 11); // six names, five edges

    Json frequency = axesHole(10);
    // The project's fracture_column option switches the spacing heading from `lines` to
    // `alternate`, so FRACTURES must replace SPACING.
    drelk_testing::OneSheet spacing(frequency, 0, scaled, Json{{"log_options", {{"fracture_column", "frequency"}}}});
    heading.lines = {"SPACING"};
    heading.alternate = {"FRACTURES"};
    spacing.page.scaleHeading("spacing", heading, box);
    const QByteArray pdf = spacing.document.save();
    const QString page = drelk_testing::pageText(pdf, 1);
    EXPECT_TRUE(page.contains("FRACTURES"));
    EXPECT_FALSE(page.contains("SPACING"));
    // Each rotated label's position is worked back from its recorded rectangle, 0.35 * 3.6 = 1.26
    // points left of the right side.
    std::vector<double> centres;
    for (const auto& drawn : spacing.page.drawnTexts)
        if (drawn.rotated)
            centres.push_back(drawn.rect.right() - 0.35 * 3.6);
    ASSERT_EQ(centres.size(), 5u);
    // The box is 100 wide, so the expected positions are 120, 140, 160, 180 and 200, the last
    // being the box's right side.
    for (size_t i = 0; i < centres.size(); ++i) // box cut into five parts: 20 on the right edge
        EXPECT_NEAR(centres[i], box.left() + double(i + 1) * 20, 0.01);
}

TEST(SheetAxes, TicksAndRulesAroundText)
{
    drelk_testing::OneSheet one(axesHole(10));
    // No other drawing method is called on this page, so the line ends counted are those of the
    // ticks.
    one.page.ticks();
    EXPECT_EQ(lineEnds(one.document.save()).size(), 49u);

    drelk_testing::OneSheet rules(axesHole(10));
    const QRectF column(200, 200, 60, 400);
    // The label has to be drawn before the rules, because ruleAround bends round texts already
    // recorded in drawnTexts.
    rules.page.text("Label", 220, 295);
    const size_t textBottom = rules.page.drawnTexts.size();
    ASSERT_EQ(textBottom, 1u);
    const double bottom = rules.page.drawnTexts[0].rect.bottom();
    // One point above the label's bottom edge, this rule would cut through the text and has to
    // dip; the one at 400 is far below it and stays straight.
    rules.page.ruleAround(column, bottom - 1);
    rules.page.ruleAround(column, 400);
    const QByteArray pdf = rules.document.save();
    const std::vector<QPointF> ends = lineEnds(pdf);
    // ends[0] to ends[2] belong to the bent rule and ends[3] to the straight one, in drawing
    // order.
    ASSERT_EQ(ends.size(), 4u); // three pieces round the label, one straight rule
    EXPECT_GT(ends[0].y(), bottom + 1); // down under the label
    EXPECT_NEAR(ends[2].y(), bottom - 1, 0.1); // back up at the right side
    EXPECT_NEAR(ends[2].x(), column.right(), 0.1);
    EXPECT_NEAR(ends[3].y(), 400, 0.1);
    drelk_testing::rasterise(pdf, drelk_testing::logSheetsArtefacts + "/rules", "rule_around", 150);
}

TEST(SheetAxes, BoundaryStyles)
{
    // Forces dashed boundaries in both families, though only a soil sheet is tested with it.
    auto forced = std::make_shared<LogTemplate>(*LogTemplate::as1726());
    for (auto* family : {&forced->soil, &forced->core})
        for (auto& column : family->columns)
            if (column.key == "description")
                column.options["boundaries"] = "dashed";
    // Coring starts at 10 m, exactly where the second sheet begins, so sheet 0 is soil and sheet 1
    // is core.
    const Json cored = {{"identifier", "BH1"},
                        {"final_depth", 20},
                        {"borehole_data", {{"depth_per_sheet", 10}, {"corehole_break_depth", 10}}}};
    drelk_testing::OneSheet soil(cored, 0);
    drelk_testing::OneSheet core(cored, 1);
    drelk_testing::OneSheet chosen(cored, 0, forced);
    ASSERT_EQ(core.page.sheet.family, drelk::LogSheetFamily::core);
    struct Case {
        const char* type;
        // The style expected from rule(), where nullopt means that no line is drawn.
        std::optional<QString> soil, core, chosen;
    };
    // A dashed boundary is drawn on soil sheets but left out on core sheets, while a sharp one is
    // solid on both. The forced option turns the sharp one dashed, yet it does not bring back a
    // boundary of type "none".
    const Case cases[] = {
        {"none", std::nullopt, std::nullopt, std::nullopt},
        {"dashed", "dashed", std::nullopt, "dashed"},
        {"sharp", "solid", "solid", "dashed"},
    };
    for (const Case& c : cases) {
        const Json stratum = {{"boundary_type", c.type}};
        EXPECT_EQ(soil.page.rule(stratum), c.soil) << c.type;
        EXPECT_EQ(core.page.rule(stratum), c.core) << c.type;
        EXPECT_EQ(chosen.page.rule(stratum), c.chosen) << c.type;
    }
}

} // namespace
