/*
 * Sets the project summary as an A4 PDF: figure tiles, blocks of counts, then the table of holes.
 * Each helper wraps its texts and fixes a box's height first, and returns it with a closure that
 * draws the same lines later, so measuring and drawing must agree. The flow places the boxes on
 * pages, and only then is the document drawn, with title, facts and page number on every page.
 */
#include "app/log/summary/project_summary_pdf.h"

#include "app/log/pdf/pdf_document.h"
#include "app/log/pdf/pdf_graphics.h"
#include "app/log/summary/pdf_flow.h"
#include "app/log/summary/summary_content.h"

#include <QColor>
#include <algorithm>
#include <array>
#include <numeric>

namespace drelk {

namespace {

constexpr double pageWidth = 595.28;
constexpr double pageHeight = 841.89;
constexpr double margin = 32;
constexpr double contentWidth = pageWidth - 2 * margin;
// Liberation Sans: the ascent and the line height as fractions of the size.
constexpr double ascent = 0.905;
constexpr double leading = 1.2;

constexpr double tileWidth = 120;
constexpr double tilePadding = 6;
constexpr double blockWidth = 160;
constexpr double cellPaddingX = 3;
constexpr double cellPaddingY = 2;
constexpr double tableSize = 8;
// Hole, Type, Depth, Cored, Samples, Tests, Started, Logged by; Status takes the rest.
constexpr std::array<double, 8> fixedColumns{62, 68, 48, 48, 44, 36, 62, 88};

double lineHeight(double size)
{
    return size * leading;
}

// The text in lines no wider than `width`, broken at blanks, and inside words too long
// for a line.
QStringList lines(PdfFace face, double size, const QString& text, double width)
{
    // Words gather in `line` while they fit; one that does not fit closes the line and starts the
    // next.
    QStringList out;
    QString line;
    auto fits = [&](const QString& t) { return pdfTextWidth(face, t, size) <= width; };
    for (const QString& word : text.split(u' ')) {
        const QString joined = line.isEmpty() ? word : line + u' ' + word;
        if (fits(joined)) {
            line = joined;
            continue;
        }
        if (!line.isEmpty())
            out << line;
        line.clear();
        // Reached by each word that did not fit, even one that fits a line of its own. A character
        // is always taken into an empty line, so the loop advances even when the width is less
        // than one character. The rest of a split word stays in `line`, where the next word can
        // join it.
        for (const QChar c : word) {
            if (!line.isEmpty() && !fits(line + c)) {
                out << line;
                line.clear();
            }
            line += c;
        }
    }
    // Empty text still gives one empty line, so its box keeps the height of a line.
    if (!line.isEmpty() || out.isEmpty())
        out << line;
    return out;
}

// Lines drawn from the top `y` down, at the left of x, centred in or right-aligned to
// `width` from x.
enum class Align { left, centre, right };
void drawLines(PdfGraphics& g, PdfFace face, double size, const QStringList& text, double x, double y, double width,
    Align align = Align::left)
{
    for (int i = 0; i < text.size(); ++i) {
        const double w = pdfTextWidth(face, text[i], size);
        const double at = align == Align::left ? x : align == Align::centre ? x + (width - w) / 2 : x + width - w;
        // The string is placed by its baseline, hence the ascent below the top. At size 10 from y
        // = 100 the baselines are 90.95 and 78.95.
        g.drawString(face, size, text[i], at, y - i * lineHeight(size) - ascent * size);
    }
}

std::vector<double> columnWidths()
{
    std::vector<double> widths(fixedColumns.begin(), fixedColumns.end());
    // Status gets 531.28 - 456 = 75.28. The fixed widths must add up to less than the content
    // width, or this column has no room.
    widths.push_back(contentWidth - std::accumulate(widths.begin(), widths.end(), 0.0));
    return widths;
}

PdfFlow::Box tile(const SummaryFigure& figure)
{
    const double inner = tileWidth - 2 * tilePadding;
    const QStringList value = lines(PdfFace::bold, 13, figure.value, inner);
    const QStringList label = lines(PdfFace::regular, 8, figure.label, inner);
    // With one line each for value and label this is 12 + 15.6 + 9.6 = 37.2.
    const double height = 2 * tilePadding + value.size() * lineHeight(13) + label.size() * lineHeight(8);
    // Captured by value, because the closure runs when the flow is drawn, long after this function
    // has returned. Here y is the top edge, so the rectangle starts at y - height.
    return {tileWidth, height, [=](PdfGraphics& g, double x, double y) {
                g.setLineWidth(0.5);
                g.drawRect(x, y - height, tileWidth, height);
                g.strokePath();
                drawLines(g, PdfFace::bold, 13, value, x + tilePadding, y - tilePadding, inner);
                drawLines(g, PdfFace::regular, 8, label, x + tilePadding, y - tilePadding - value.size() * lineHeight(13),
                    inner);
            }};
}

PdfFlow::Box countBlock(const SummaryBlock& block)
{
    struct Row {
        QStringList label;
        QString count;
    };
    std::vector<Row> rows;
    double height = lineHeight(10) + 2;
    for (const auto& [label, count] : block.rows) {
        const QString number = QString::number(count);
        // The label wraps short of its number with 6 points between them, as both start on the
        // same line.
        const double room = blockWidth - pdfTextWidth(PdfFace::regular, number, 9) - 6;
        rows.push_back({lines(PdfFace::regular, 9, label, room), number});
        height += rows.back().label.size() * lineHeight(9);
    }
    // Room for the "None" that the closure draws in place of rows.
    if (rows.empty())
        height += lineHeight(9);
    // Follows the sums above step by step: title line, 2 points, then each row by the lines of its
    // label. A change to one needs the same change in the other.
    return {blockWidth, height, [=, title = block.title](PdfGraphics& g, double x, double y) {
                drawLines(g, PdfFace::bold, 10, {title}, x, y, blockWidth);
                double at = y - lineHeight(10) - 2;
                if (rows.empty())
                    drawLines(g, PdfFace::regular, 9, {QStringLiteral("None")}, x, at, blockWidth);
                for (const Row& row : rows) {
                    drawLines(g, PdfFace::regular, 9, row.label, x, at, blockWidth);
                    drawLines(g, PdfFace::regular, 9, {row.count}, x, at, blockWidth, Align::right);
                    at -= row.label.size() * lineHeight(9);
                }
            }};
}

// One row of the table with its ruled cells; header cells bold and centred.
PdfFlow::Box tableRow(const QStringList& cells, bool header)
{
    const std::vector<double> widths = columnWidths();
    const PdfFace face = header ? PdfFace::bold : PdfFace::regular;
    std::vector<QStringList> text;
    qsizetype most = 1;
    for (size_t i = 0; i < widths.size(); ++i) {
        // The widths set the number of cells: a short row is filled up with empty cells, and cells
        // beyond the last column are left out.
        text.push_back(lines(face, tableSize, i < size_t(cells.size()) ? cells[qsizetype(i)] : QString(),
            widths[i] - 2 * cellPaddingX));
        most = std::max(most, text.back().size());
    }
    // The cell with the most lines sets the height for the whole row, so the ruled cells line up:
    // two lines give 4 + 2 × 9.6 = 23.2.
    const double height = 2 * cellPaddingY + most * lineHeight(tableSize);
    return {contentWidth, height, [=](PdfGraphics& g, double x, double y) {
                g.setLineWidth(1);
                double left = x;
                for (size_t i = 0; i < widths.size(); ++i) {
                    g.drawRect(left, y - height, widths[i], height);
                    g.strokePath();
                    drawLines(g, face, tableSize, text[i], left + cellPaddingX, y - cellPaddingY,
                        widths[i] - 2 * cellPaddingX, header ? Align::centre : Align::left);
                    left += widths[i];
                }
            }};
}

} // namespace

QByteArray projectSummaryPdf(const SummaryContent& content)
{
    const QString facts = content.facts.join(QStringLiteral("  ·  "));
    // Room for the three header lines drawn below, 40.8 points, and 10 of space under them. The
    // flow starts beneath this and ends above the footer, so the furniture and these heights must
    // change together.
    const double headerHeight = lineHeight(14) + lineHeight(11) + lineHeight(9) + 10;
    const double footerHeight = lineHeight(8) + 6;
    PdfFlow flow(pageWidth, pageHeight, margin, margin + headerHeight, contentWidth, pageHeight - margin - footerHeight);

    std::vector<PdfFlow::Box> tiles;
    for (const SummaryFigure& figure : content.figures)
        tiles.push_back(tile(figure));
    // Four tiles fit a row, 4 × 120 + 3 × 8 = 504 of 531.28 points; of the blocks below, three do,
    // at 3 × 160 + 2 × 24 = 528.
    flow.wrap(tiles, 8, 8);
    flow.space(12);
    std::vector<PdfFlow::Box> blocks;
    for (const SummaryBlock& block : content.blocks)
        blocks.push_back(countBlock(block));
    flow.wrap(blocks, 24, 10);
    flow.space(12);
    std::vector<PdfFlow::Box> rows;
    for (const QStringList& row : content.table)
        rows.push_back(tableRow(row, false));
    flow.table(tableRow(SummaryContent::columns(), true), rows);

    PdfDocument document;
    document.setInfo({.title = QStringLiteral("Project summary ") + content.title, .creator = QStringLiteral("Kelvorand"),
        .subject = {}, .keywords = {}});
    // Runs once for each page, inside this call, so the locals captured by reference are still
    // alive.
    flow.draw(document, [&](PdfGraphics& g, int page, int count) {
        const double top = pageHeight - margin;
        drawLines(g, PdfFace::bold, 14, {QStringLiteral("PROJECT SUMMARY")}, margin, top, contentWidth);
        // Only the first wrapped line of the title is kept, and likewise of the facts, since the
        // header has room for one line of each.
        drawLines(g, PdfFace::regular, 11, lines(PdfFace::regular, 11, content.title, contentWidth).mid(0, 1), margin,
            top - lineHeight(14), contentWidth);
        drawLines(g, PdfFace::regular, 9, lines(PdfFace::regular, 9, facts, contentWidth).mid(0, 1), margin,
            top - lineHeight(14) - lineHeight(11), contentWidth);
        // Starting one line height above the margin puts the bottom of this line on the margin
        // itself.
        drawLines(g, PdfFace::regular, 8, {QStringLiteral("Page %1 of %2").arg(page).arg(count)}, margin,
            margin + lineHeight(8), contentWidth, Align::right);
    });
    return document.save();
}

} // namespace drelk
