// Comment and defect labels down their column, and the placing every labelled column
// shares: leaders, indents, shrinking and the crowding issue.
#include "app/log/document/sheet/sheet_page.h"

#include "recording_graphics.h"

#include <gtest/gtest.h>

using drelk::Annotation;
using drelk::LogTemplate;
using drelk_testing::RecordedSheet;
using drelk_testing::tenMetreSheets;
using kit::Json;

namespace {

// Thin segments (leaders and depth lines are 0.3 pt).
std::vector<drelk_testing::RecordedSegment> thin(const RecordedSheet& one)
{
    std::vector<drelk_testing::RecordedSegment> found;
    for (const auto& s : one.graphics.segments)
        if (std::abs(s.weight - 0.3) < 1e-9)
            found.push_back(s);
    return found;
}

} // namespace

// The first sheet runs from 0 to 10 m and the second from 10 to 20 m. The comment over 8 to 12 m
// appears on both, while the one at exactly 10 m belongs to the second alone. A comment without
// text still prints its depth and colon.
TEST(SheetLabels, CommentsWithTheirDepthsAndRecordsAcrossSheets)
{
    const Json records = {{"comments",
                           {{{"uuid", "c1"}, {"top_depth", 2.5}, {"bottom_depth", 3.1}, {"comment", "Water loss"}},
                            {{"uuid", "c2"}, {"depth", 4}, {"comment", "Rig moved"}},
                            {{"depth", 6}},
                            {{"top_depth", 8}, {"bottom_depth", 12}, {"comment", "Runs on"}},
                            {{"depth", 10}, {"comment", "Next sheet"}}}}};
    RecordedSheet first(tenMetreSheets(20), records);
    first.page.annotations("observations");
    EXPECT_EQ(first.graphics.textList(), QStringList({"2.50-3.10: Water loss", "4.00: Rig moved", "6.00:", "8.00-12.00: Runs on"}));
    // Four labels are drawn but only two records carry a uuid, and a label without one gets no
    // click region.
    ASSERT_EQ(first.page.hits.size(), 2u);
    EXPECT_EQ(first.page.hits[1].id, "c2");
    EXPECT_DOUBLE_EQ(*first.page.hits[1].depth, 4);

    // The last argument is the sheet's index counted from 0, so this is the second sheet.
    RecordedSheet second(tenMetreSheets(20), records, 1);
    second.page.annotations("observations");
    EXPECT_EQ(second.graphics.textList(), QStringList({"8.00-12.00: Runs on", "10.00: Next sheet"}));
    // The comment from the sheet before stands where this sheet's data starts.
    EXPECT_NEAR(second.graphics.texts[0].at.y(), second.page.geometry.y(10) + 0.6 - 0.4 + 6, 1e-6);
}

// A label pushed down by more than 6 pt gets a leader back to its depth, and then every label in
// the column moves in from 3 to 10 pt, the unmoved first one included. A push of exactly 6 pt
// changes nothing.
TEST(SheetLabels, LeaderOnlyPastSixPointsAndEveryLabelIndentedThen)
{
    for (const double extra : {0.7, 0.6}) {
        RecordedSheet one(tenMetreSheets(20), Json::object());
        const auto& g = one.page.geometry;
        // The labels hold pointers to these records, so the records must outlive the call of
        // place().
        const Json a{{"uuid", "a"}};
        const Json b{{"uuid", "b"}};
        // The second label is pushed 6 pt (or 6.1 pt) below its depth by the first.
        std::vector<Annotation> labels{
            {.table = "comments", .record = &a, .depth = 2, .lines = {"first"}},
            {.table = "comments", .record = &b, .depth = g.depthAt(g.y(2) + extra), .lines = {"second"}},
        };
        const QRectF column = g.column("observations");
        one.page.place(labels, column);
        // True for 0.6 only; comparing with 0.65 avoids testing doubles for equality.
        const bool leader = extra < 0.65;
        EXPECT_EQ(thin(one).size(), leader ? 3u : 0u) << extra;
        for (const auto& t : one.graphics.texts)
            EXPECT_NEAR(t.at.x(), column.left() + (leader ? 10 : 3), 1e-9) << t.text.toStdString();
        if (leader) {
            // The leader starts at the column's left edge at the label's true depth, not at the
            // height where its text ended up.
            const auto first = thin(one).front();
            EXPECT_NEAR(first.from.y(), g.y(labels[1].depth), 1e-9);
            EXPECT_NEAR(first.from.x(), column.left(), 1e-9);
        }
    }
}

// All comments lie at 1 m, so their number alone decides how much height they need. Each attempt
// multiplies the text size by 0.88: 6, 5.28, 4.6464 and at last 4.088832 pt. The issue appears
// only when the labels are still too long after the third reduction, as with 300 of them.
TEST(SheetLabels, CrowdedColumnShrinksThreeTimesThenSaysSo)
{
    const struct {
        int count;
        double size;
        bool crowded;
    } cases[] = {{90, 6, false}, {100, 6 * 0.88, false}, {115, 6 * 0.7744, false}, {300, 6 * 0.681472, true}};
    for (const auto& c : cases) {
        Json comments = Json::array();
        for (int i = 0; i < c.count; ++i)
            comments.push_back({{"depth", 1}, {"comment", "x"}});
        RecordedSheet one(tenMetreSheets(20), {{"comments", comments}});
        one.page.annotations("observations");
        ASSERT_FALSE(one.graphics.texts.empty());
        // The last text is enough to tell the size the column settled on.
        EXPECT_NEAR(one.graphics.texts.back().size, c.size, 1e-9) << c.count;
        EXPECT_EQ(one.page.issues.contains("Crowded labels exceed the page. Reduce metres per sheet."), c.crowded)
            << c.count;
    }
}

// Coring from 10 m makes the second sheet a core sheet, whose defects column also takes the
// comments. Both tables come out in one order of depth: 12, 12.4 and 13 m.
TEST(SheetLabels, DefectsOnCoreSheetsWithTheColumnStyleAndCoreLoss)
{
    Json h = tenMetreSheets(20);
    h["borehole_data"]["corehole_break_depth"] = 10;
    const Json records = {{"discontinuities",
                           {{{"uuid", "d1"}, {"depth", 12.4}, {"defect_type", "JT"}, {"angle_deg", 70}},
                            {{"uuid", "d2"}, {"depth", 13}, {"end_depth", 13.5}, {"defect_type", "core_loss"}}}},
                          {"comments", {{{"depth", 12}, {"comment", "Core box 2"}}}}};
    // The label option is set on a copy of the template, and before the sheet is built from it.
    // With "codes" a joint prints as its code and angle, and a core loss as CL.
    auto codes = std::make_shared<LogTemplate>(*LogTemplate::as1726());
    for (auto& column : codes->core.columns)
        if (column.key == "defects")
            column.options = {{"label", "codes"}};
    RecordedSheet one(h, records, 1, codes);
    ASSERT_EQ(one.page.sheet.family, drelk::LogSheetFamily::core);
    one.page.annotations("defects");
    EXPECT_EQ(one.graphics.textList(), QStringList({"12.00: Core box 2", "JT 70°", "CL"}));
    // The core loss box crosses the graphic log over its interval.
    const QRectF loss = one.page.interval("graphic", records["discontinuities"][1]);
    EXPECT_EQ(one.graphics.segmentsIn(loss).size(), 2u);
}

TEST(SheetLabels, NoDataRangeLeftPlacesWithoutFailing)
{
    // A hole of final depth 0: its one sheet ends where it starts.
    RecordedSheet empty(tenMetreSheets(0), Json::object());
    // Without samples there is nothing to place, so the range of no length raises no issue.
    EXPECT_NO_THROW(empty.page.samples());
    EXPECT_TRUE(empty.page.issues.isEmpty());

    // A single sample at depth 0 already finds no room in a column of no height: it must end in
    // the crowding issue, not in an exception.
    RecordedSheet one(tenMetreSheets(0), {{"samples", {{{"depth", 0}, {"sample_number", "S1"}, {"sample_type", "d"}}}}});
    EXPECT_NO_THROW(one.page.samples());
    EXPECT_TRUE(one.page.issues.contains("Crowded labels exceed the page. Reduce metres per sheet."));
}
