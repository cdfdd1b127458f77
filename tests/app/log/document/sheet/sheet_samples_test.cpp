// Samples and tests as labels, blocks and point loads, recovered bars, laboratory values
// and penetration resistance with DCP soundings.
#include "app/log/document/sheet/sheet_page.h"

#include "recording_graphics.h"

#include <gtest/gtest.h>

using drelk::LogTemplate;
using drelk::PdfFace;
using drelk_testing::RecordedSheet;
using drelk_testing::tenMetreSheets;
using kit::Json;

namespace {

// as1726 with the samples column's style, and a lab column of the width where the
// recovered column was.
std::shared_ptr<LogTemplate> styled(const char* style, double labWidth = 0)
{
    // Works on a copy, so as1726 stays as it is for other tests. A null style keeps the samples
    // column's own options, and a width of 0 keeps the recovered column.
    auto changed = std::make_shared<LogTemplate>(*LogTemplate::as1726());
    auto& columns = changed->soil.columns;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].key == "samples" && style)
            columns[i].options = {{"style", style}};
        if (columns[i].key == "recovered" && labWidth > 0) {
            columns[i].key = "lab";
            // A column reaches to the start of the next, so its left edge sets its width. This
            // reads the next entry, so the recovered column must not be the last one.
            columns[i].x = columns[i + 1].x - labWidth;
        }
    }
    return changed;
}

} // namespace

// The second sample has no number and prints only its type, in capitals. N is the sum of the last
// two blow counts, 6 + 8 = 14, and with `su` chosen the penetrometer's 150 is halved to 75 kPa.
TEST(SheetSamples, LabelsOfSamplesAndTestsWithRecoveredBars)
{
    const Json records = {
        {"samples",
         {{{"uuid", "s1"}, {"sample_number", "S1"}, {"sample_type", "u50"}, {"top_depth", 1}, {"bottom_depth", 1.45}},
          {{"uuid", "s2"}, {"sample_type", "Jar"}, {"depth", 3}}}},
        {"tests",
         {{{"uuid", "t1"}, {"test_type", "SPT"}, {"depth", 5}, {"result_data", {{"blows", {4, 6, 8}}}}},
          {{"test_type", "PP"}, {"depth", 6}, {"result_value", 150}}}},
    };
    RecordedSheet one(tenMetreSheets(20), records, 0, styled(nullptr), {{"log_options", {{"pp_as", "su"}}}});
    one.page.samples();
    EXPECT_EQ(one.graphics.textList(), QStringList({"S1 U50", "JAR", "SPT 4,6,8 N=14", "PP Su 75 kPa"}));
    // Filled bars in the recovered column: over the sample, and 2 pt for a point sample.
    const QRectF recovered = one.page.geometry.column("recovered");
    std::vector<double> heights;
    for (const auto& fill : one.graphics.fills) {
        const QRectF box = QPolygonF(QList<QPointF>(fill.corners.begin(), fill.corners.end())).boundingRect();
        // Only fills that span the recovered column from edge to edge are bars; other fills on the
        // sheet are passed over.
        if (std::abs(box.left() - recovered.left()) < 1e-6 && std::abs(box.right() - recovered.right()) < 1e-6)
            heights.push_back(box.height());
    }
    ASSERT_EQ(heights.size(), 2u);
    // At 56.7 pt a metre, the 0.45 m sample is about 25.5 pt high.
    EXPECT_NEAR(heights[0], 0.45 * 56.7, 1e-6);
    EXPECT_NEAR(heights[1], 2, 1e-6);
    // Both samples and the SPT have a uuid; the PP test has none and gets no region.
    EXPECT_EQ(one.page.hits.size(), 3u);
}

// The first sample ends at 2.45 m, where the second starts, so that depth is printed once. The two
// point loads at 4.25 m share one block, with one heading and one unit.
TEST(SheetSamples, BlocksWithTheirDepthsOnceAndBoldWhereASampleStarts)
{
    const Json records = {
        {"samples",
         {{{"sample_type", "u50"}, {"top_depth", 2}, {"bottom_depth", 2.45}},
          {{"sample_type", "disturbed"}, {"top_depth", 2.45}, {"bottom_depth", 2.9}}}},
        {"tests",
         {{{"test_type", "IS50"}, {"depth", 4.25}, {"result_value", 1.2}, {"result_data", {{"is50_type", "diametral"}}}},
          {{"test_type", "IS50"}, {"depth", 4.25}, {"result_value", 0.8}, {"result_data", {{"is50_type", "axial"}}}},
          {{"test_type", "SPT"}, {"depth", 6}, {"result_data", {{"blows", {4, 6, 8}}}}}}},
    };
    RecordedSheet one(tenMetreSheets(20), records, 0, styled("block"));
    one.page.samples();
    EXPECT_EQ(one.graphics.textList(), QStringList({"2.00m", "U50", "2.45m", "D", "2.90m", "4.25m", "Is(50)", "d=1.2", "a=0.8",
                                       "MPa", "6.00m", "SPT", "4, 6, 8", "N=14"}));
    // A text that is not found gives italic, which no check expects, so a missing label fails too.
    const auto face = [&](const char* text) {
        for (const auto& t : one.graphics.texts)
            if (t.text == text)
                return t.face;
        return PdfFace::italic;
    };
    EXPECT_EQ(face("2.00m"), PdfFace::bold);
    EXPECT_EQ(face("2.45m"), PdfFace::bold);
    // 2.90 m only ends a sample, so it stays regular, while 2.45 m is bold as the start of the
    // second.
    EXPECT_EQ(face("2.90m"), PdfFace::regular);
    // The depth mark ends 0.4 pt above its depth, with one line there across the column.
    const double y = one.page.geometry.y(2);
    const QRectF column = one.page.geometry.column("samples");
    int across = 0;
    for (const auto& s : one.graphics.segmentsIn(column))
        across += std::abs(s.from.y() - y) < 1e-6 && std::abs(s.to.y() - y) < 1e-6
                  && std::abs(s.to.x() - s.from.x() - column.width()) < 1e-6;
    // Exactly one: the mark's line and the block's top edge at 2 m must not both be drawn.
    EXPECT_EQ(across, 1);
    // The point load's lines after the first are centred, in 4.5 pt.
    for (const auto& t : one.graphics.texts)
        EXPECT_DOUBLE_EQ(t.size, 4.5);
}

// This style prints point loads only, so the SPT at 5 m leaves no text.
TEST(SheetSamples, PointLoadsLetterAboveValuePushedApart)
{
    const Json records = {
        {"tests",
         {{{"uuid", "a"}, {"test_type", "IS50"}, {"depth", 4.25}, {"result_value", 1.2},
           {"result_data", {{"is50_type", "diametral"}}}},
          {{"uuid", "b"}, {"test_type", "IS50"}, {"depth", 4.25}, {"result_value", 0.8},
           {"result_data", {{"is50_type", "axial"}}}},
          {{"test_type", "SPT"}, {"depth", 5}}}},
    };
    RecordedSheet one(tenMetreSheets(20), records, 0, styled("is50"));
    one.page.samples();
    ASSERT_EQ(one.graphics.textList(), QStringList({"D", "1.2", "A", "0.8"}));
    // `at` is the baseline, so the text size is taken off to get each text's top.
    const double s = one.page.geometry.logTemplate().page.band_text_size;
    const double y = one.page.geometry.y(4.25);
    // Tops: letter y − s − 0.3, value y + 0.4; the second pair starts where the first ended.
    EXPECT_NEAR(one.graphics.texts[1].at.y() - s, y + 0.4, 1e-6);
    // Both tests are at 4.25 m and would overprint. The first pair ends at y + 0.4 + s, and the
    // second letter starts 0.3 pt below that.
    EXPECT_NEAR(one.graphics.texts[2].at.y() - s, y + 0.4 + s + 0.3, 1e-6);
    EXPECT_EQ(one.page.hits.size(), 2u);
}

// The first sample has two moisture contents, 20 and "23.4", and only the second is printed. "wet"
// is no number, so the other sample gets neither a text nor a region.
TEST(SheetSamples, LabValuesUnderTheSampleAndANarrowColumnSaysSo)
{
    const Json rows = {{{"sample_uuid", "s1"}, {"sample_number", "S1"}, {"top_depth", 1}, {"bottom_depth", 1.5},
                        {"tests", {{{"test", "mc"}, {"values", {{"moisture_content_percent", 20}}}},
                                   {{"test", "mc2"}, {"values", {{"moisture_content_percent", "23.4"}}}}}}},
                       {{"sample_uuid", "s2"}, {"top_depth", 3},
                        {"tests", {{{"test", "x"}, {"values", {{"moisture_content_percent", "wet"}}}}}}}};
    RecordedSheet wide(tenMetreSheets(20), {{"lab_results", rows}}, 0, styled(nullptr, 60));
    wide.page.lab();
    EXPECT_EQ(wide.graphics.textList(), QStringList({"MC=23.4%"}));
    ASSERT_EQ(wide.page.hits.size(), 1u);
    // The region leads to the sample the values belong to, by its sample_uuid.
    EXPECT_EQ(wide.page.hits[0].table, "samples");
    EXPECT_EQ(wide.page.hits[0].id, "s1");

    RecordedSheet narrow(tenMetreSheets(20), {{"lab_results", rows}}, 0, styled(nullptr, 11));
    narrow.page.lab();
    EXPECT_TRUE(narrow.graphics.texts.empty());
    EXPECT_EQ(narrow.page.issues, QStringList({"The lab column is too narrow to print the laboratory's values."}));
    // The warning depends on there being values to print: the same 11 pt column without results
    // stays silent.
    RecordedSheet none(tenMetreSheets(20), Json::object(), 0, styled(nullptr, 11));
    none.page.lab();
    EXPECT_TRUE(none.page.issues.isEmpty());
}

// Blows are scaled to 100 mm of penetration. 12 in 50 mm is 24, over the scale's 20, so the bar is
// full and marked ">". 5 in 100 mm is 5 / 20, a quarter of the width.
TEST(SheetSamples, DcpBarsFillToTwentyBlowsAndMarkMore)
{
    const Json dcp = {{"uuid", "d"},
                      {"readings",
                       {{{"sequence", 1}, {"cumulative_penetration_mm", 50}, {"penetration_increment_mm", 50},
                         {"blow_increment", 12}},
                        {{"sequence", 2}, {"cumulative_penetration_mm", 150}, {"penetration_increment_mm", 100},
                         {"blow_increment", 5}}}}};
    const Json records = {{"dcp_tests", {dcp}},
                          {"resistance_bands", {{{"top_depth", 2}, {"bottom_depth", 4}, {"resistance", "H"}}}}};
    RecordedSheet one(tenMetreSheets(20), records);
    one.page.resistance();
    // The bars are measured within the column less 1 pt on each side.
    const QRectF inner = one.page.geometry.column("resistance").adjusted(1, 1, -1, -1);
    std::vector<double> widths;
    for (const auto& fill : one.graphics.fills)
        if (fill.colour == QColor(0x75, 0x75, 0x75))
            widths.push_back(QPolygonF(QList<QPointF>(fill.corners.begin(), fill.corners.end())).boundingRect().width());
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_NEAR(widths[0], inner.width(), 1e-6);
    EXPECT_NEAR(widths[1], inner.width() / 4, 1e-6);
    EXPECT_TRUE(one.graphics.textList().contains(">"));
    // The logged resistance band is still printed on a sheet that has a sounding.
    EXPECT_TRUE(one.graphics.textList().contains("H"));
    EXPECT_TRUE(one.graphics.textList().contains("DCP 0–20"));
}
