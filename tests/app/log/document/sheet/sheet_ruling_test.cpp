// The depth ruler, the ruling and the grid extent.
#include "app/log/document/sheet/sheet_page.h"
#include "app/log/pdf/pdf_document.h"

#include "one_sheet.h"
#include "pdf_tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using drelk::LogSnapshot;
using drelk::PdfDocument;
using drelk::SheetPage;
using kit::Json;

namespace {

// Draws the ruler while being constructed, so a test only has to read the result from `page` or
// from labels().
struct Ruled : drelk_testing::OneSheet {
    explicit Ruled(Json hole, int index = 0, drelk::LogTemplatePtr logTemplate = drelk::LogTemplate::as1726())
        : OneSheet(std::move(hole), index, std::move(logTemplate))
    {
        page.ruler();
    }
    // Saves the document and reads its words back, so the labels are checked as they stand in the
    // finished PDF and not as the page recorded them.
    QStringList labels()
    {
        QStringList out;
        for (const auto& word : drelk_testing::pdfWords(document.save()))
            out << word.text;
        return out;
    }
};

// `more` is merged last, so a key in it replaces one already set, depth_per_sheet included.
Json holeAt(double metres, double finalDepth, Json more = Json::object())
{
    Json settings = {{"depth_per_sheet", metres}};
    settings.update(more);
    return {{"final_depth", finalDepth}, {"borehole_data", settings}};
}

TEST(SheetRuler, StepsAndLabels)
{
    // The step grows with the sheet: 0.5 m on 5 m, 1 m on 10 m and 2.5 m on 15 m. Index 2 of the
    // 10 m sheets starts at 2 × 10 = 20 m.
    const struct {
        double metres;
        int index;
        QStringList labels;
    } cases[]{
        {10, 2, {"20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30"}},
        {15, 0, {"0", "2.5", "5", "7.5", "10", "12.5", "15"}},
        {5, 0, {"0", "0.5", "1", "1.5", "2", "2.5", "3", "3.5", "4", "4.5", "5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metres);
        Ruled ruled(holeAt(c.metres, 30), c.index);
        EXPECT_EQ(ruled.labels(), c.labels);
        const auto& g = ruled.page.geometry;
        // The first label is centred on its tick, the last sits above it.
        const auto& texts = ruled.page.drawnTexts;
        ASSERT_EQ(texts.size(), size_t(c.labels.size()));
        EXPECT_NEAR(texts.back().rect.bottom(), g.bodyBottom() - 0.7, 1e-9);
        EXPECT_NEAR(texts.front().rect.top(), g.bodyTop() + 0.7 + 0.28 * 6, 1e-9);
    }
}

TEST(SheetRuler, PinnedLabelAtTheCoringDepth)
{
    // Steps of 2.5 m put 12.5 m at index 5 and 10 m at index 4. The label at the coring depth is
    // kept 0.7 pt above its tick, whereas the free one straddles its tick, reaching 3 pt below.
    Ruled ruled(holeAt(15, 20, {{"corehole_break_depth", 12.5}}));
    ASSERT_TRUE(ruled.page.sheet.continuesAsCored);
    const auto& label = ruled.page.drawnTexts.at(5);
    EXPECT_NEAR(label.rect.bottom(), ruled.page.geometry.y(12.5) - 0.7, 1e-9);
    const auto& free = ruled.page.drawnTexts.at(4);
    EXPECT_NEAR(free.rect.bottom(), ruled.page.geometry.y(10) + 3, 1e-9);
}

TEST(SheetRuler, Options)
{
    // rms: "nice" labels with one decimal, RL values under them, labels on a 15 m sheet
    // every 2 m.
    Json levelled = holeAt(10, 10);
    // Levels are the ground level less the depth: 52.3 at the surface and 52.3 − 2 = 50.3 at 2 m,
    // each following its depth in the text.
    levelled["ground_level"] = 52.3;
    Ruled rms(levelled, 0, drelk::LogTemplate::rms());
    const QStringList words = rms.labels();
    EXPECT_EQ(words.mid(0, 4), QStringList({"0.0", "52.3", "2.0", "50.3"}));
    // gint_au: labels above their ticks, so none at the sheet's top.
    Ruled gint(holeAt(9, 9), 0, drelk::LogTemplate::gintAu());
    EXPECT_EQ(gint.labels(), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // Without a ground level no RL values.
    Ruled bare(holeAt(10, 10), 0, drelk::LogTemplate::rms());
    // 0 to 10 m in steps of 2 m makes six labels; with levels there would be twice as many.
    EXPECT_EQ(bare.labels().size(), 6);
}

TEST(SheetRuler, WideLabelsShrink)
{
    // The third sheet starts at 10000 m, and five digits do not fit at the usual size.
    Ruled ruled(holeAt(5000, 15000), 2);
    const auto& first = ruled.page.drawnTexts.front();
    EXPECT_LT(first.size, 6);
    const QRectF depth = ruled.page.geometry.column("depth");
    EXPECT_NEAR(first.rect.right(), depth.right() - 9, 1e-9);
    // The label is shrunk to just this width. With its right end 9 pt from the column's edge, 0.6
    // pt stay free on the left.
    EXPECT_NEAR(first.rect.width(), depth.width() - 9.6, 1e-9);
}

TEST(SheetPage, GridExtent)
{
    // The second 9 m sheet covers 9 to 18 m, so the hole's end at 12.5 m falls within it. The soil
    // sheet's grid goes on to the body's bottom, the cored one stops at the end.
    Json hole = holeAt(9, 12.5);
    Ruled gint(hole, 1, drelk::LogTemplate::gintAu());
    // gint_au's core family is not this soil sheet's; its strength grid is the core's.
    const auto soil = gint.page.grid("strength");
    EXPECT_FALSE(soil.solid);
    EXPECT_DOUBLE_EQ(soil.bottom, gint.page.geometry.bodyBottom());
    hole["borehole_data"]["corehole_break_depth"] = 0;
    Ruled cored(hole, 1, drelk::LogTemplate::gintAu());
    const auto solid = cored.page.grid("strength");
    EXPECT_TRUE(solid.solid);
    EXPECT_DOUBLE_EQ(solid.bottom, cored.page.geometry.y(12.5));
}

} // namespace
