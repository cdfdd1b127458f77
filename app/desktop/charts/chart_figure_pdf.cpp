/*
 * Lays out a chart figure on one landscape page and returns the PDF's bytes. chartFigure() first
 * gathers the texts, filling in defaults, and chartFigurePdf() then places them: title and project
 * line from the top down, the title block at the foot, and the image in the room left over. The
 * top position falls with each line of text, and what remains above the title block sets the size
 * of the image.
 */
#include "app/desktop/charts/chart_figure_pdf.h"

#include "app/log/pdf/pdf_document.h"
#include "app/log/pdf/pdf_graphics.h"
#include "app/log/pdf/pdf_image.h"

#include <QColor>

#include <algorithm>

namespace drelk {

namespace {

// A4 landscape in points, 72 to the inch: 297 by 210 mm.
constexpr double pageWidth = 841.89;
constexpr double pageHeight = 595.28;
constexpr double pdfMargin = 28;
constexpr double gap = 8;
constexpr double titleSize = 16;
constexpr double projectSize = 10;
constexpr double cellSize = 9;
constexpr double cellPadding = 4;
// Liberation Sans: the ascent and the line height as fractions of the size.
constexpr double ascent = 0.905;
constexpr double leading = 1.2;

} // namespace

ChartFigure chartFigure(ChartKind kind, const QString& projectNumber, const QString& projectName, QByteArray png,
                        const TitleBlock& titleBlock)
{
    const QString title = titleBlock.trimmed(TitleBlock::title);
    const QString figure = titleBlock.trimmed(TitleBlock::figure);
    const auto cell = [&](int entry, const QString& text) {
        return TitleBlock::labels()[static_cast<std::size_t>(entry)] + QStringLiteral("  ") + text;
    };
    // An empty title or figure entry gets a default; drawn, checked and revision may stay blank
    // after their labels.
    return {.title = title.isEmpty() ? chartKindInfo(kind).label : title,
            .projectLine = projectNumber + QStringLiteral("  ") + projectName,
            .png = std::move(png),
            .cells = {cell(TitleBlock::drawn, titleBlock.trimmed(TitleBlock::drawn)),
                      cell(TitleBlock::checked, titleBlock.trimmed(TitleBlock::checked)),
                      cell(TitleBlock::figure, figure.isEmpty() ? QStringLiteral("Figure 1") : figure),
                      cell(TitleBlock::revision, titleBlock.trimmed(TitleBlock::revision))}};
}

QByteArray chartFigurePdf(const ChartFigure& figure)
{
    PdfDocument document;
    document.setInfo({.title = figure.title, .creator = QStringLiteral("Kelvorand Borehole Logging"),
                      .subject = figure.projectLine.trimmed(), .keywords = {}});
    PdfGraphics& g = document.addPage(pageWidth, pageHeight);
    const double left = pdfMargin;
    const double width = pageWidth - 2 * pdfMargin;
    double top = pageHeight - pdfMargin; // PDF y grows upwards

    g.setColor(Qt::black);
    // Text is placed by its baseline, so the ascent is taken off the top edge: 567.28 - 0.905 × 16
    // = 552.8.
    g.drawString(PdfFace::bold, titleSize, figure.title, left, top - ascent * titleSize);
    top -= titleSize * leading;
    g.drawString(PdfFace::regular, projectSize, figure.projectLine, left, top - ascent * projectSize);
    top -= projectSize * leading + gap;

    // The title block along the foot: one row of four equal cells.
    const double rowHeight = cellSize * leading + 2 * cellPadding;
    // The row is 9 × 1.2 + 2 × 4 = 18.8 high, and each of the four cells 785.89 / 4, about 196.5,
    // wide.
    const double rowBottom = pdfMargin;
    const double cellWidth = width / static_cast<double>(figure.cells.size());
    g.setLineWidth(1);
    g.drawRect(left, rowBottom, width, rowHeight);
    g.strokePath();
    for (std::size_t i = 0; i < figure.cells.size(); ++i) {
        const double x = left + cellWidth * static_cast<double>(i);
        if (i > 0) {
            g.moveTo(x, rowBottom);
            g.lineTo(x, rowBottom + rowHeight);
            g.strokePath();
        }
        g.drawString(PdfFace::regular, cellSize, figure.cells[i], x + cellPadding,
                     rowBottom + rowHeight - cellPadding - ascent * cellSize);
    }

    // The chart in the room between, its proportions kept, centred.
    const double boxBottom = rowBottom + rowHeight + gap;
    // From 54.8 (28 + 18.8 + 8) up to 528.08, which leaves 473.28.
    const double boxHeight = top - boxBottom;
    // An image that does not decode leaves the room blank, and the page is still saved with its
    // texts.
    if (const auto image = PdfImage::decode(figure.png); image && boxHeight > 0 && image->width() > 0) {
        // The smaller ratio keeps both sides inside: for 1520 × 940 the height decides, 473.28 /
        // 940 ≈ 0.503 against 0.517, giving a width of about 765.
        const double scale = std::min(width / image->width(), boxHeight / image->height());
        const double w = image->width() * scale;
        const double h = image->height() * scale;
        g.drawImage(*image, left + (width - w) / 2, boxBottom + (boxHeight - h) / 2, w, h);
    }
    return document.save();
}

} // namespace drelk
