// Condition bands, boring methods as boxes and arrows, and the origins column.
#include "app/log/document/sheet/sheet_page.h"

#include "recording_graphics.h"

#include <gtest/gtest.h>

using drelk::LogTemplate;
using drelk_testing::RecordedSheet;
using drelk_testing::tenMetreSheets;
using kit::Json;

namespace {

int linesAt(const RecordedSheet& one, const QString& column, double depth)
{
    const double y = one.page.geometry.y(depth);
    int found = 0;
    for (const auto& s : one.graphics.segmentsIn(one.page.geometry.column(column)))
        if (std::abs(s.from.y() - y) < 0.05 && std::abs(s.to.y() - y) < 0.05)
            ++found;
    return found;
}

TEST(SheetBands, ConsistencyRangesAndMoisture)
{
    const Json records = {
        {"consistency_bands",
         {{{"uuid", "c1"}, {"top_depth", 0}, {"bottom_depth", 2}, {"consistency", "St"}, {"consistency_to", "VSt"}},
          {{"uuid", "c2"}, {"top_depth", 2}, {"bottom_depth", 4}, {"consistency", "St"}, {"consistency_to", " "}},
          {{"uuid", "c3"}, {"top_depth", 4}, {"bottom_depth", 6}, {"consistency_to", "VSt"}}}},
        {"moisture_bands", {{{"uuid", "m1"}, {"top_depth", 15}, {"bottom_depth", 18}, {"moisture", "W"}}}},
        {"strata", {{{"top_depth", 0}, {"bottom_depth", 6}, {"moisture_condition", "D"}}}},
    };
    RecordedSheet one(tenMetreSheets(20), records);
    one.page.strata();
    one.page.conditionBands();
    // The column is too narrow for "St – VSt" on one line; a blank upper term gives the
    // lower alone, a missing lower term the separator and the upper.
    EXPECT_EQ(textsIn(one, "consistency"), QStringList({"St –", "VSt", "St", "–", "VSt"}));
    // Moisture bands exist (on another sheet), so the strata's moisture is not shown.
    EXPECT_TRUE(textsIn(one, "moisture").isEmpty());
    for (double depth : {2.0, 4.0, 6.0})
        EXPECT_EQ(linesAt(one, "consistency", depth), 1) << depth;
    ASSERT_EQ(one.page.hits.size(), 3u); // the stratum has no uuid
    EXPECT_EQ(one.page.hits[0], (drelk::LogHitRegion{.rect = one.page.hits[0].rect,
                                                      .table = "consistency_bands",
                                                      .id = "c1",
                                                      .depth = 0}));
    EXPECT_NEAR(one.page.hits[0].rect.top(), one.page.geometry.y(0), 1e-9);
}

TEST(SheetBands, OriginsStandDownToTheNextOrigin)
{
    auto stratum = [](double top, double bottom, const char* origin) {
        Json s = {{"uuid", QString("s%1").arg(top).toStdString()}, {"top_depth", top}, {"bottom_depth", bottom}};
        if (origin)
            s["description_parts"] = {{"origin", origin}};
        return s;
    };
    const Json records = {{"strata",
                           {stratum(0, 1, "Fill"), stratum(1, 2.5, nullptr), stratum(2.5, 4, " alluvium "),
                            stratum(4, 10, nullptr)}}};
    RecordedSheet one(tenMetreSheets(10), records);
    one.page.origins();
    EXPECT_EQ(textsIn(one, "observations"), QStringList({"FILL", "ALLUVIUM"}));
    EXPECT_EQ(linesAt(one, "observations", 2.5), 1);
    EXPECT_EQ(one.graphics.segmentsIn(one.page.geometry.column("observations")).size(), 1u); // none under ALLUVIUM
    ASSERT_EQ(one.page.hits.size(), 2u);
    EXPECT_NEAR(one.page.hits[0].rect.bottom(), one.page.geometry.y(2.5), 1e-9);
    EXPECT_EQ(one.page.hits[1].id, "s2.5");
}

TEST(SheetBands, MethodBoxesAndArrows)
{
    const Json records = {{"boring_methods",
                           {{{"uuid", "m1"}, {"top_depth", 0}, {"bottom_depth", 0.1}, {"method_code", "AD/T"}},
                            {{"uuid", "m2"}, {"top_depth", 5}, {"bottom_depth", 15}, {"method_code", "WB"}}}}};
    // Arrow style: too short an interval gives a plain shaft with both heads.
    RecordedSheet arrows(tenMetreSheets(20), records, 0, LogTemplate::rms());
    arrows.page.methods();
    EXPECT_TRUE(arrows.page.issues.contains("Rotated text does not fit: AD/T"));
    const auto& g = arrows.page.geometry;
    int heads = 0;
    for (const auto& f : arrows.graphics.fills)
        heads += f.corners.size() == 4 ? 1 : 0;
    EXPECT_EQ(heads, 3); // both for the short method, the top one for the method going on

    // A method begun on the sheet before has no head at the top.
    RecordedSheet carried(tenMetreSheets(20), records, 1, LogTemplate::rms());
    carried.page.methods();
    ASSERT_EQ(carried.graphics.fills.size(), 1u);
    const auto& tip = carried.graphics.fills[0].corners[0];
    EXPECT_NEAR(tip.y(), carried.page.geometry.y(15) - 0.5, 1e-9);
    EXPECT_EQ(textsIn(carried, "method"), QStringList{"WB"});
    EXPECT_EQ(carried.page.hits.size(), 1u);
    EXPECT_NEAR(carried.page.hits[0].rect.top(), g.bodyTop(), 1e-9);
    EXPECT_EQ(carried.page.hits[0].depth, 5);

    // Box style: lines at the box's ends; the code repeats on the next sheet when half
    // of it fits the part shown there.
    RecordedSheet box(tenMetreSheets(20), records, 1);
    box.page.methods();
    EXPECT_EQ(linesAt(box, "method", 10), 1);
    EXPECT_EQ(linesAt(box, "method", 15), 1);
    EXPECT_EQ(textsIn(box, "method"), QStringList{"WB"});
    const Json shortCarry = {{"boring_methods", {{{"top_depth", 5}, {"bottom_depth", 10.02}, {"method_code", "WB"}}}}};
    RecordedSheet none(tenMetreSheets(20), shortCarry, 1);
    none.page.methods();
    EXPECT_TRUE(textsIn(none, "method").isEmpty());
}

} // namespace
