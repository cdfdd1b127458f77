// The fixtures' sheets painted whole: the click regions of the strata, band, method,
// water and return columns, and the pages as PNG under each built-in template.
#include "app/log/document/sheet/render_log_pdf.h"

#include "log_fixtures.h"
#include "pdf_tools.h"

#include <gtest/gtest.h>
#include <iostream>

using drelk::LogTemplate;
using kit::Json;

namespace {

const QString columnArtefacts = QStringLiteral(DRELK_ARTEFACTS "/log_sheets/columns");

drelk::LogSnapshot hatched(drelk::LogTemplatePtr logTemplate)
{
    return drelk_testing::hatchedBorehole(drelk_testing::logSheetsData, std::move(logTemplate));
}

TEST(SheetColumns, RegionsOfTheBorehole)
{
    const drelk::LogPdfResult result = drelk::renderLogPdf(hatched(LogTemplate::as1726()), std::nullopt);
    const QStringList tables{"strata",         "moisture_bands", "consistency_bands", "boring_methods",
                             "progress",       "groundwater",    "return_bands"};
    QStringList found;
    for (size_t p = 0; p < result.hitRegions.size(); ++p)
        for (const auto& hit : result.hitRegions[p])
            if (tables.contains(hit.table))
                found << QStringLiteral("%1 %2 %3 %4").arg(p + 1).arg(hit.table, hit.id.left(8)).arg(*hit.depth);
    // Page, table, uuid (its first eight characters) and depth; strata twice, for the
    // graphic log and the description.
    const QStringList expected{
        "1 strata ed1702f2 0",           "1 strata 8a090c75 1.5",
        "1 strata 47548410 8",           "1 strata ed1702f2 0",
        "1 strata 8a090c75 1.5",         "1 strata 47548410 8",
        "1 moisture_bands 9dfa99e1 0",   "1 moisture_bands 5bfb1a03 1.5",
        "1 consistency_bands 594cc428 1.5", "1 consistency_bands e9227ec3 5",
        "1 boring_methods 433a73a2 0",   "1 progress c47b8405 8.2",
        "1 groundwater 1fac61bf 6.5",    "2 strata 47548410 8",
        "2 strata 47548410 8",           "2 moisture_bands 5bfb1a03 1.5",
        "2 consistency_bands e9227ec3 5", "2 boring_methods 433a73a2 0",
        "3 strata e5e97540 12.5",        "3 strata 3b858c0d 14",
        "3 strata e5e97540 12.5",        "3 strata 3b858c0d 14",
        "3 boring_methods ff6368f8 12.5", "3 return_bands 01b482f7 12.5",
        "4 strata 3b858c0d 14",          "4 strata 3b858c0d 14",
        "4 boring_methods ff6368f8 12.5", "4 groundwater 8a4880aa 30", // the level at the final depth
        "4 return_bands f59ab5ec 20",
    };
    EXPECT_EQ(found, expected);
}

// The strata's labels of the first sheet where a PDF reader finds them: ground level,
// boundary depth above the line and level below it, on the text size's baseline.
TEST(SheetColumns, RlLabelsInTheWrittenPdf)
{
    const drelk::LogPdfResult result = drelk::renderLogPdf(hatched(LogTemplate::as1726()), std::nullopt);
    const drelk::LogPageGeometry& g = result.geometries[0];
    const QRectF rl = g.column("rl");
    const double size = g.logTemplate().page.text_size;
    const struct {
        const char* text;
        double top;
    } labels[] = {{"52.30", g.y(0) + 0.6}, {"1.50", g.y(1.5) - 6.6}, {"50.80", g.y(1.5) + 0.6}, {"8.00", g.y(8) - 6.6}};
    const auto words = drelk_testing::pdfWords(result.bytes);
    for (const auto& label : labels) {
        SCOPED_TRACE(label.text);
        const drelk_testing::PdfWord* found = nullptr;
        for (const auto& word : words)
            if (word.page == 1 && word.text == label.text && rl.contains(word.box.center()))
                found = &word;
        ASSERT_NE(found, nullptr);
        EXPECT_NEAR(found->box.left(), rl.left() + 3.5, 0.05);
        EXPECT_NEAR(found->box.top() + 0.905 * size, label.top + size, 0.05);
    }
}

// As a reader sees them: the first soil sheet, its continuation and the core sheets
// under each built-in template, and the test pit.
TEST(SheetColumns, PagesUnderEachTemplate)
{
    for (const drelk::LogTemplatePtr& logTemplate : LogTemplate::builtIn()) {
        SCOPED_TRACE(logTemplate->key.toStdString());
        const drelk::LogPdfResult result = drelk::renderLogPdf(hatched(logTemplate), std::nullopt);
        for (const QString& issue : result.issues)
            EXPECT_FALSE(issue.contains("does not fit")) << issue.toStdString();
        const QStringList pages = drelk_testing::rasterise(result.bytes, columnArtefacts, logTemplate->key, 110);
        EXPECT_EQ(pages.size(), 4);
        const QString text = drelk_testing::pageText(result.bytes, 1);
        EXPECT_TRUE(text.contains("Gravelly SAND")) << text.toStdString();
        // The first core sheet's weathering and RQD of its runs.
        const QString cored = drelk_testing::pageText(result.bytes, 3);
        for (const char* found : {"SW", "70"})
            EXPECT_TRUE(cored.contains(found)) << found;
    }
    const drelk::LogSnapshot pit = drelk_testing::fixtureSnapshot(drelk_testing::logSheetsData, "test_pit");
    const drelk::LogPdfResult result = drelk::renderLogPdf(pit, std::nullopt);
    drelk_testing::rasterise(result.bytes, columnArtefacts, "test_pit", 110);
    EXPECT_TRUE(drelk_testing::pageText(result.bytes, 1).contains("Silty CLAY, low plasticity, brown"));
}

} // namespace
