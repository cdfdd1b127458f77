// Groundwater and progress water, casing arrows, returns with their dry marks, and the
// return bands merged into the water column of core sheets.
#include "app/log/document/sheet/sheet_page.h"

#include "recording_graphics.h"

#include <gtest/gtest.h>

using drelk::LogTemplate;
using drelk_testing::RecordedSheet;
using kit::Json;

namespace {

Json waterHole(double finalDepth, double perSheet = 10, Json settings = Json::object())
{
    settings["depth_per_sheet"] = perSheet;
    return {{"identifier", "BH1"}, {"final_depth", finalDepth}, {"borehole_data", settings}};
}

std::shared_ptr<LogTemplate> changed(drelk::LogTemplatePtr base, const char* key, const char* newKey, Json options)
{
    auto t = std::make_shared<LogTemplate>(*base);
    for (auto* family : {&t->soil, &t->core, &t->pit})
        for (auto& column : family->columns)
            if (column.key == key) {
                column.key = newKey;
                column.options = options;
            }
    return t;
}

TEST(SheetWater, LevelsDatesAndTheFinalDepth)
{
    const Json records = {
        {"groundwater",
         {{{"uuid", "g1"}, {"depth", 4}, {"observation_type", "standing"}, {"observed_at", "2024-03-05T08:00:00"}},
          {{"uuid", "g2"}, {"depth", 10}, {"observation_type", "seepage"}},
          {{"uuid", "g3"}, {"depth", 30}, {"observation_type", "standing"}}}},
        {"progress", {{{"uuid", "p1"}, {"water_depth", "30"}, {"observed_at", "2024-03-06T00:30:00"}}}},
    };
    auto dated = std::make_shared<LogTemplate>(*LogTemplate::as1726());
    dated->formats.date = "dd/mm/yyyy";
    auto regions = [&](int index) {
        RecordedSheet one(waterHole(30), records, index, dated);
        one.page.water();
        QStringList found;
        for (const auto& hit : one.page.hits)
            found << hit.table + " " + hit.id;
        QStringList texts;
        for (const auto& t : one.graphics.textsIn(one.page.geometry.column("water", 0, 2000)))
            texts << t.text;
        return std::make_pair(found, texts);
    };
    // A level at a sheet's end goes to the next sheet; the final depth stays on the last.
    const auto [first, firstTexts] = regions(0);
    EXPECT_EQ(first, QStringList{"groundwater g1"});
    EXPECT_EQ(firstTexts, QStringList{"05/03/24"});
    EXPECT_EQ(regions(1).first, QStringList{"groundwater g2"});
    const auto [last, lastTexts] = regions(2);
    EXPECT_EQ(last, QStringList({"progress p1", "groundwater g3"}));
    EXPECT_EQ(lastTexts, QStringList{"6/3"});

    // The standing level: a filled triangle pointing down onto it and two lines under.
    RecordedSheet one(waterHole(30), records, 0, dated);
    one.page.water();
    const double y = one.page.geometry.y(4);
    const double cx = one.page.geometry.column("water").center().x();
    ASSERT_EQ(one.graphics.fills.size(), 1u);
    EXPECT_EQ(one.graphics.fills[0].corners[2], QPointF(cx, y));
    ASSERT_EQ(one.graphics.segments.size(), 2u);
    EXPECT_NEAR(one.graphics.segments[0].from.y(), y + 1.2, 1e-9);
    // Its date reads up the page and ends 6 pt above the level.
    ASSERT_EQ(one.page.drawnTexts.size(), 1u);
    EXPECT_TRUE(one.page.drawnTexts[0].rotated);
    EXPECT_LE(one.page.drawnTexts[0].rect.bottom(), y - 6 + 1e-9);
}

TEST(SheetWater, NotEncounteredRunsDownTheColumn)
{
    const Json records = {{"groundwater", {{{"uuid", "n1"}, {"depth", 15}, {"observation_type", "not_encountered"}}}}};
    RecordedSheet first(waterHole(20), records, 0);
    first.page.water();
    EXPECT_EQ(textsIn(first, "water"), QStringList{"GWNE"});
    ASSERT_EQ(first.page.hits.size(), 1u);
    EXPECT_NEAR(first.page.hits[0].rect.top(), first.page.geometry.bodyTop(), 1e-9);
    EXPECT_NEAR(first.page.hits[0].rect.bottom(), first.page.geometry.bodyBottom(), 1e-9);
    RecordedSheet second(waterHole(20), records, 1);
    second.page.water();
    EXPECT_EQ(textsIn(second, "water"), QStringList{"GWNE"});
    EXPECT_NEAR(second.page.hits[0].rect.bottom(), second.page.geometry.y(15), 1e-9);
    // Too short a part on a continuation sheet for half of the wording: left out.
    const Json shallow = {{"groundwater", {{{"uuid", "n1"}, {"depth", 10.02}, {"observation_type", "not_encountered"}}}}};
    RecordedSheet brief(waterHole(20), shallow, 1);
    brief.page.water();
    EXPECT_TRUE(brief.page.hits.empty());
}

TEST(SheetWater, CasingLabels)
{
    const Json records = {{"boring_methods",
                           {{{"uuid", "b1"}, {"top_depth", 0}, {"bottom_depth", 6}, {"casing_depth", 3}},
                            {{"uuid", "b2"}, {"top_depth", 3}, {"casing_depth", "2"}}}}};
    struct Case {
        Json settings;
        Json options;
        QString label;
    };
    const Case cases[] = {
        {{{"casing", "pvc 50"}}, Json::object(), "PVC 50"},
        {{{"casing", "0123456789"}}, Json::object(), "CASING"},
        {Json::object(), Json::object(), "CASING"},
        {{{"casing", "pvc 50"}}, {{"label", "Steel"}}, "Steel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        RecordedSheet one(waterHole(10, 5, c.settings), records, 0,
                          changed(LogTemplate::as1726(), "resistance", "casing", c.options));
        one.page.casing();
        EXPECT_EQ(textsIn(one, "casing"), QStringList{c.label});
        ASSERT_EQ(one.page.hits.size(), 1u); // a casing above its method's top is no casing
        EXPECT_NEAR(one.page.hits[0].rect.bottom(), one.page.geometry.y(3), 1e-9);
        EXPECT_EQ(one.graphics.fills.size(), 2u); // heads at both ends
    }
    RecordedSheet second(waterHole(10, 5), records, 1, changed(LogTemplate::as1726(), "resistance", "casing", {}));
    second.page.casing();
    EXPECT_TRUE(second.graphics.segments.empty());
}

TEST(SheetWater, ReturnsAndDryMarks)
{
    const Json records = {
        {"boring_methods",
         {{{"uuid", "h1"}, {"top_depth", 0}, {"bottom_depth", 1.5}, {"method_code", "ha"}},
          {{"uuid", "h2"}, {"top_depth", 1.5}, {"bottom_depth", 3}, {"method_code", "WB"}},
          {{"uuid", "h3"}, {"top_depth", 3}, {"bottom_depth", 5}, {"method_code", "AD/V"}}}},
        {"return_bands",
         {{{"uuid", "r1"}, {"top_depth", 4}, {"bottom_depth", 8}, {"return_percent", 37.5}},
          {{"uuid", "r2"}, {"top_depth", 8}, {"bottom_depth", 10}, {"return_percent", 50}, {"note", " partial "}}}},
    };
    RecordedSheet one(waterHole(10), records, 0, changed(LogTemplate::rms(), "returns", "returns", {{"dry", "DRY"}}));
    one.page.returns();
    // Only the hand auger has no band over it; the auger from 3 m has one, and wash
    // boring is no auger.
    EXPECT_EQ(textsIn(one, "returns"), QStringList({"DRY", "37.5% RETURN", "PARTIAL"}));
    const double u = one.page.geometry.y(0);
    for (const auto& t : one.graphics.texts)
        if (t.text == "DRY") {
            EXPECT_NEAR(t.at.y() - t.size, u + 1.5, 1e-9);
        }
    QStringList hits;
    for (const auto& hit : one.page.hits)
        hits << hit.table + " " + hit.id;
    EXPECT_EQ(hits, QStringList({"boring_methods h1", "return_bands r1", "return_bands r2"}));
}

// A core sheet without a returns column: alike neighbours merge, and a label keeps
// 12 pt clear of a water symbol.
TEST(SheetWater, ReturnBandsInTheWaterColumn)
{
    const Json cored = waterHole(10, 10, {{"corehole_break_depth", 4}});
    const Json records = {
        {"return_bands",
         {{{"uuid", "r1"}, {"top_depth", 5}, {"bottom_depth", 6}, {"return_percent", 50}},
          {{"uuid", "r2"}, {"top_depth", 6}, {"bottom_depth", 7}, {"return_percent", 50}},
          {{"uuid", "r3"}, {"top_depth", 7}, {"bottom_depth", 8}, {"return_percent", 20}}}}};
    RecordedSheet one(cored, records, 1);
    ASSERT_EQ(one.page.sheet.family, drelk::LogSheetFamily::core);
    one.page.water();
    EXPECT_EQ(textsIn(one, "water"), QStringList({"50% RETURN", "20% RETURN"}));
    const QRectF column = one.page.geometry.column("water");
    ASSERT_EQ(one.graphics.segments.size(), 1u); // between the groups, none at 6 m
    EXPECT_NEAR(one.graphics.segments[0].from.y(), one.page.geometry.y(7), 1e-9);
    ASSERT_EQ(one.page.hits.size(), 2u);
    EXPECT_EQ(one.page.hits[0].id, "r1");
    EXPECT_NEAR(one.page.hits[0].rect.bottom(), one.page.geometry.y(7), 1e-9);
    EXPECT_EQ(one.page.hits[0].rect.left(), column.left());

    const Json wet = {
        {"return_bands", {{{"uuid", "r1"}, {"top_depth", 4}, {"bottom_depth", 10}, {"return_percent", 50}}}},
        {"groundwater", {{{"depth", 7}, {"observation_type", "standing"}, {"observed_at", "2024-03-05"}}}}};
    RecordedSheet clear(cored, wet, 1);
    clear.page.water();
    ASSERT_EQ(clear.page.drawnTexts.size(), 2u);
    const QRectF date = clear.page.drawnTexts[0].rect;
    const QRectF label = clear.page.drawnTexts[1].rect;
    const double markTop = date.top();
    const double markBottom = clear.page.geometry.y(7) + 3;
    EXPECT_TRUE(label.bottom() <= markTop - 12 + 1e-6 || label.top() >= markBottom + 12 - 1e-6)
        << label.top() << " " << label.bottom() << " " << markTop << " " << markBottom;
}

} // namespace
