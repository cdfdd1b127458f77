// Exported figures: the PNG in black on white at twice the logical size, and the one
// page A4 landscape PDF with its title, project line, chart and title block, read back
// with pdfinfo, pdftotext and pdftoppm (whose page image goes to the artefacts).
#include "app/desktop/charts/chart_figure_pdf.h"
#include "app/desktop/charts/chart_image.h"
#include "tests/app/desktop/charts/pdf_text.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

using namespace drelk;

namespace {

// Builds twelve points, the first six in BH01 and the rest in BH02, with x running from 4 to 37
// and y from 0.5 to 11.5, plus one depth design line. The points and lines sit behind shared
// pointers to const, so a copy of the picture shares them.
ChartPicture spts()
{
    std::vector<ChartPoint> points;
    for (int i = 0; i < 12; ++i)
        points.push_back({4.0 + 3 * i, 0.5 + i, i < 6 ? "BH01" : "BH02", 0, "p"});
    return {.kind = ChartKind::sptDepth,
            .points = std::make_shared<const std::vector<ChartPoint>>(points),
            .designLines = std::make_shared<const std::vector<DesignLine>>(std::vector<DesignLine>{
                {.uuid = "l", .name = "Design N", .parameter = "spt_n", .axis = ChartAxis::depth,
                 .colour = "#C0392B", .nodes = {{0, 5}, {12, 40}}}}),
            .unitColours = {}};
}


} // namespace

TEST(ChartFigure, PngIsTwiceTheLogicalSizeOnWhite)
{
    // A PNG that fails to decode gives a null image of size 0 x 0, so the size assertion stops the
    // test before a pixel is read.
    const QImage image = QImage::fromData(chartPng(spts(), QSizeF(1000, 700)), "PNG");
    ASSERT_EQ(image.size(), QSize(2000, 1400));
    for (const QPoint corner : {QPoint(0, 0), QPoint(1999, 0), QPoint(0, 1399), QPoint(1999, 1399)})
        EXPECT_EQ(image.pixel(corner), qRgb(255, 255, 255));
    // The frame of the plot (left 58, top 46) in black.
    EXPECT_EQ(qGray(image.pixel(2 * 58, 2 * 300)), 0);
    // The same doubling at the size the PDF test embeds: 760 x 470 gives 1520 x 940.
    EXPECT_EQ(QImage::fromData(chartPng(spts(), QSizeF(760, 470)), "PNG").size(), QSize(1520, 940));
}

TEST(ChartFigure, TitleBlockCells)
{
    TitleBlock block;
    // With nothing typed, the title falls back to the kind's name and the figure cell to "Figure
    // 1"; the other cells keep their label and its two spaces.
    const ChartFigure empty = chartFigure(ChartKind::psd, "P1204", "North pit", {}, block);
    EXPECT_EQ(empty.title, "Particle size distribution");
    EXPECT_EQ(empty.projectLine, "P1204  North pit");
    EXPECT_EQ(empty.cells, (std::array<QString, 4>{"Drawn  ", "Checked  ", "Figure  Figure 1", "Revision  "}));
    // The order is title, drawn, checked, figure, revision. Outer spaces are trimmed, so " 7 "
    // becomes "7".
    block.texts = {"  Site SPTs ", " AB", "CD ", " 7 ", "B"};
    // An empty project number still leaves the two separating spaces before the name.
    const ChartFigure typed = chartFigure(ChartKind::psd, "", "North pit", {}, block);
    EXPECT_EQ(typed.title, "Site SPTs");
    EXPECT_EQ(typed.projectLine, "  North pit");
    EXPECT_EQ(typed.cells, (std::array<QString, 4>{"Drawn  AB", "Checked  CD", "Figure  7", "Revision  B"}));
}

TEST(ChartFigure, PdfIsOneA4LandscapePage)
{
    const ChartPicture picture = spts();
    const QByteArray pdf = chartFigurePdf(
        chartFigure(picture.kind, "P1204", "North pit", chartPng(picture, QSizeF(760, 470)), TitleBlock()));
    const QString artefacts = QStringLiteral(DRELK_ARTEFACTS "/desktop_charts");
    QDir().mkpath(artefacts);
    const QString file = artefacts + "/figure.pdf";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(pdf);
    // Closed here so that the whole file is on disk before the external tools open it.
    out.close();

    charts_test::expectFigurePage(file, "SPT N vs depth", "Figure 1");
    const auto words = charts_test::pdfWords(file);
    // The product is about 5.56, so a gap only half as wide would fail.
    EXPECT_NEAR(charts_test::gapAfter(words, "P1204", "North"), 2 * 10 * 0.27783203125, 0.05);
    for (const char* label : {"Drawn", "Checked", "Revision"})
        EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const auto& w) { return w.text == label; })) << label;

    // At 72 dpi one pixel is one point, and A4 landscape is 841.89 points wide, hence 842. With
    // -singlefile no page number is added to the name, so the next line can open figure_pdf.png.
    charts_test::runTool("pdftoppm", {"-png", "-r", "72", "-singlefile", file, artefacts + "/figure_pdf"});
    const QImage page(artefacts + "/figure_pdf.png");
    EXPECT_EQ(page.width(), 842);
}
