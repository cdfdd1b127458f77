/*
 * Lays out an A3 landscape page, a framed picture above a two-row title block, and writes it as a
 * PDF on a worker thread. drawingSheetPdf checks its input and settles the scale, date and cell
 * texts first, then hands its own copies to writeSheet, which decodes the picture, places it and
 * calls drawCell for each cell. Layout is reckoned downward from the page's top and flipped to the
 * PDF's upward y when drawn. writeSheet and drawingSheetPictureWidthMm size the picture by the
 * same formula, and the printed scale is true only while they agree.
 */
#include "app/sitemap/sheet/drawing_sheet_pdf.h"

#include "app/log/pdf/pdf_document.h"
#include "app/log/pdf/pdf_graphics.h"
#include "app/log/pdf/pdf_image.h"

#include <QColor>
#include <QCoro/QCoroFuture>
#include <QStringList>
#include <QtConcurrentRun>
#include <array>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace drelk {

namespace {

// Sizes in points.
constexpr double mm = 72 / 25.4;
constexpr double pageWidth = 420 * mm;
constexpr double pageHeight = 297 * mm;
constexpr double margin = 12 * mm;
constexpr double gap = 4 * mm;
constexpr double blockHeight = 26 * mm;
constexpr double contentWidth = pageWidth - 2 * margin;
// What the other parts leave over: 297 - 2 × 12 - 26 - 4 = 243 mm, beside a content width of 396
// mm. Changing the margin, gap or block height also changes the aspect that fills the frame.
constexpr double pictureHeight = pageHeight - 2 * margin - blockHeight - gap;
constexpr double padding = 4;
constexpr double labelSize = 6.5;
constexpr double labelGap = 2;
constexpr double valueSize = 9.5;
// Two lines must fit a 13 mm row, about 36.9 points: 4 + 6.5 + 2 above them and 2 × 10.45 for the
// lines make 33.4. A third would need 43.85 and cross the rule below.
constexpr double valueLineHeight = 1.1 * valueSize;
constexpr double ruleWidth = 0.5;
// The height of the default face's ascender, in em, to place a line by its top.
constexpr double ascent = 0.905;

struct Cell {
    QString label; // drawn in upper case
    // Width relative to the other cells of the row. A row's shares must not add up to zero, since
    // writeSheet divides by the sum.
    int share;
    QString value;
};

using TitleBlock = std::array<std::array<Cell, 4>, 2>;

// Cuts a text that is wider than `width` at the last character that fits (at least one),
// never inside a surrogate pair.
qsizetype fittingLength(const QString& text, double width)
{
    qsizetype n = text.size();
    while (n > 1 && pdfTextWidth(PdfFace::regular, text.left(n), valueSize) > width)
        --n;
    // A high surrogate at the cut would be parted from its low half, so it moves to the next
    // piece.
    if (n > 1 && n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    return n;
}

// A value's lines within `width`: broken at spaces, a word wider than the cell at a
// character, at most two; a second line that cannot hold the rest ends in "…".
QStringList valueLines(const QString& value, double width)
{
    const auto fits = [width](const QString& text) { return pdfTextWidth(PdfFace::regular, text, valueSize) <= width; };
    QStringList lines;
    QString line;
    for (QString word : value.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && fits(line + QLatin1Char(' ') + word)) {
            line += QLatin1Char(' ') + word;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        // Each pass takes at least one character off the word, so the loop ends even in a very
        // narrow cell. The last piece stays open as the current line, and the next word may still
        // join it.
        while (!fits(word)) {
            const qsizetype n = fittingLength(word, width);
            lines << word.left(n);
            word = word.mid(n);
        }
        line = word;
    }
    if (!line.isEmpty())
        lines << line;
    // An empty or blank value, such as the name when there is no project, prints as a dash.
    if (lines.isEmpty())
        return {QStringLiteral("-")};
    // The second line gives up characters until the ellipsis fits behind it; the lines after it
    // are dropped.
    if (lines.size() > 2) {
        QString last = lines[1];
        const QString ellipsis(QChar(0x2026));
        while (!last.isEmpty() && !fits(last + ellipsis))
            last.chop(1);
        lines = QStringList{lines[0], last.trimmed() + ellipsis};
    }
    return lines;
}

void drawCell(PdfGraphics& g, const Cell& cell, double left, double top, double width, double height)
{
    // Top-down positions turned into the page's upward ones.
    const auto y = [](double fromTop) { return pageHeight - fromTop; };
    g.setColor(QColor(97, 97, 97));
    g.drawString(PdfFace::regular, labelSize, cell.label.toUpper(), left + padding,
                 y(top + padding + ascent * labelSize));
    g.setColor(Qt::black);
    const double valueTop = top + padding + labelSize + labelGap;
    const QStringList lines = valueLines(cell.value, width - 2 * padding);
    for (qsizetype i = 0; i < lines.size(); ++i)
        g.drawString(PdfFace::regular, valueSize, lines[i], left + padding,
                     y(valueTop + ascent * valueSize + double(i) * valueLineHeight));
    // Its own bottom and right edges.
    g.setLineWidth(ruleWidth);
    // Top and left edges are left to the neighbouring cells and to the block's outline in
    // writeSheet, so no rule is drawn twice.
    g.moveTo(left, y(top + height));
    g.lineTo(left + width, y(top + height));
    g.lineTo(left + width, y(top));
    g.strokePath();
}

QByteArray writeSheet(const QByteArray& png, const QString& title, const TitleBlock& block, double aspect)
{
    const std::optional<PdfImage> image = PdfImage::decode(png);
    if (!image)
        throw std::runtime_error("The drawing's picture could not be read as an image");
    PdfDocument document;
    document.setInfo({.title = title, .creator = QStringLiteral("Kelvorand logging"), .subject = {}, .keywords = {}});
    PdfGraphics& g = document.addPage(pageWidth, pageHeight);

    // The largest size of the given aspect that fits both ways. Aspect 1 is held by the height:
    // 243 by 243 mm, left edge at 12 + (396 - 243) / 2 = 88.5 mm. Aspect 2 is held by the width:
    // 396 by 198 mm, with 22.5 mm free above and below.
    const double w = std::min(contentWidth, pictureHeight * aspect);
    const double h = w / aspect;
    const double left = margin + (contentWidth - w) / 2;
    const double bottom = pageHeight - margin - (pictureHeight + h) / 2;
    g.drawImage(*image, left, bottom, w, h);
    g.setColor(Qt::black);
    g.setLineWidth(ruleWidth);
    g.drawRect(left, bottom, w, h);
    g.strokePath();

    const double blockTop = margin + pictureHeight + gap;
    const double rowHeight = blockHeight / 2;
    // The block's left and top edges, which the cells do not draw themselves.
    g.moveTo(margin, pageHeight - blockTop - blockHeight);
    g.lineTo(margin, pageHeight - blockTop);
    g.lineTo(margin + contentWidth, pageHeight - blockTop);
    g.strokePath();
    for (std::size_t row = 0; row < block.size(); ++row) {
        int shares = 0;
        for (const Cell& cell : block[row])
            shares += cell.share;
        double x = margin;
        for (const Cell& cell : block[row]) {
            const double width = contentWidth * cell.share / shares;
            drawCell(g, cell, x, blockTop + double(row) * rowHeight, width, rowHeight);
            x += width;
        }
    }
    return document.save();
}

// Reads "pending" until the project has a server id, even if the project exists on the device.
QString projectNumber(const std::optional<ProjectOnDevice>& project)
{
    if (!project || !project->project || !project->project->serverId)
        return QStringLiteral("pending");
    return project->number();
}

} // namespace

double drawingSheetAspect() { return contentWidth / pictureHeight; }

// In millimetres, aspect 1 gives 243 and aspect 2 gives 396, the full content width.
double drawingSheetPictureWidthMm(double aspect) { return std::min(contentWidth, pictureHeight * aspect) / mm; }

long long printedScale(double groundWidth, double paperWidthMm)
{
    // Metres become millimetres before the division: 198 m across 396 mm of paper gives 500,
    // printed as 1:500.
    return std::llround(groundWidth * 1000 / paperWidthMm);
}

QCoro::Task<QByteArray> drawingSheetPdf(QByteArray png, QString title, QString grid,
                                        std::optional<ProjectOnDevice> project, QString shows, double aspect,
                                        DrawingSheetScale scale, const kit::Clock& clock)
{
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with zero and negative values.
    if (!(aspect > 0) || !std::isfinite(aspect))
        throw std::invalid_argument("The drawing's aspect must be a positive number");
    QString scaleText;
    // A finished text wins when both are given. A ground width that is infinite or NaN counts as
    // not given and ends in the exception.
    if (scale.scale)
        scaleText = *scale.scale;
    else if (scale.groundWidth && std::isfinite(*scale.groundWidth))
        scaleText = QStringLiteral("1:%1 at A3").arg(printedScale(*scale.groundWidth, drawingSheetPictureWidthMm(aspect)));
    else
        throw std::invalid_argument("The drawing sheet needs a ground width or a scale text");
    // The clock is held by reference and read before the first suspension, so it need not outlive
    // the wait for the worker.
    const QDate today = clock.now().toLocalTime().date();
    const QString date = QStringLiteral("%1-%2-%3")
                             .arg(today.year())
                             .arg(today.month(), 2, 10, QLatin1Char('0'))
                             .arg(today.day(), 2, 10, QLatin1Char('0'));
    // Both rows use the shares 3, 2, 1, 1, which keeps their column edges in line; one share is
    // 396 / 7, about 56.6 mm.
    const TitleBlock block{{
        {Cell{"Project", 3, project ? project->name() : QString()},
         Cell{"Client", 2, project ? project->clientName() : QString()}, Cell{"Project no.", 1, projectNumber(project)},
         Cell{"Drawing", 1, title}},
        {Cell{"Shows", 3, shows}, Cell{"Grid", 2, grid}, Cell{"Scale", 1, scaleText}, Cell{"Date", 1, date}},
    }};

    // The writer's failures come back as a pointer to the exception, thrown again here.
    struct Written {
        QByteArray bytes;
        std::exception_ptr error;
    };
    QFuture<Written> writing = QtConcurrent::run([png = std::move(png), title, block, aspect]() -> Written {
        // QFuture would deliver a standard exception wrapped in Qt's own type. Carrying the
        // pointer lets the caller catch the std::runtime_error that writeSheet threw.
        try {
            return {writeSheet(png, title, block, aspect), nullptr};
        } catch (...) {
            return {{}, std::current_exception()};
        }
    });
    Written written = co_await writing;
    if (written.error)
        std::rethrow_exception(written.error);
    co_return written.bytes;
}

} // namespace drelk
