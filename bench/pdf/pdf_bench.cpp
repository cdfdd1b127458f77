// A log-sheet-like PDF: 100 A4 pages, each with 200 lines of text and 50 hatched
// rectangles drawn through the PDF pattern canvas.

#include "app/log/pdf/pattern_pdf_canvas.h"
#include "app/log/pdf/pdf_document.h"
#include "app/log/pdf/pdf_graphics.h"
#include "patterns/ground_patterns.h"

#include <QColor>
#include <benchmark/benchmark.h>

namespace {

constexpr int pages = 100;
// A4 is 210 by 297 mm, here in points: 210 / 25.4 * 72 = 595.276.
constexpr double width = 595.276, height = 841.89;

QByteArray document()
{
    const QStringList& codes = patterns::GroundPatterns::codes();
    drelk::PdfDocument pdf;
    pdf.setInfo({.title = "Benchmark log", .creator = "Kelvorand", .subject = "Log sheet", .keywords = ""});
    for (int p = 0; p < pages; ++p) {
        drelk::PdfGraphics& page = pdf.addPage(width, height);
        page.setColor(Qt::black);
        for (int line = 0; line < 200; ++line) {
            // The first hundred lines form the left column and the rest the right one.
            const double x = line < 100 ? 36 : 320;
            // PDF heights count up from the foot of the page, so lines are placed by subtracting:
            // the first of a column is at 801.89 and the last at 29.69, still on the page.
            const double y = height - 40 - (line % 100) * 7.8;
            page.drawString(line % 3 == 0 ? drelk::PdfFace::bold : drelk::PdfFace::regular, 6,
                            QString("%1.%2 m  SANDY CLAY, medium dense, moist; 45° joints, 2.5 m³")
                                .arg(p)
                                .arg(line),
                            x, y);
        }
        // The 0.5 goes with the factor of 2 on each coordinate in the draw call below, so a
        // rectangle passed as 120 by 56 covers 60 by 28 points. Change both together.
        drelk::PatternPdfCanvas canvas(page, height, 0.5);
        for (int r = 0; r < 50; ++r) {
            // The numbering runs on from page to page and wraps at the end of the list, so
            // successive pages carry on through the patterns instead of repeating the first fifty.
            const QString& code = codes[(p * 50 + r) % codes.size()];
            // Two columns of 25 rectangles: a 30 point step with a height of 28 leaves gaps of 2,
            // and the right column ends at 590, inside the page width.
            const double top = 40 + (r % 25) * 30, left = r < 25 ? 250 : 530;
            const std::optional<QString> background
                = code == "coal" || code == "asphalt" ? std::nullopt : std::optional<QString>("#FFFFFF");
            patterns::GroundPatterns::draw(canvas, QRectF(2 * left, 2 * top, 2 * 60, 2 * 28), code, background,
                                           nullptr, false);
        }
    }
    pdf.addBookmark("Benchmark", 0);
    return pdf.save();
}

// Building and saving the document are both inside the timed loop, so the figure covers the whole
// way from nothing to finished bytes.
void PdfHundredPages(benchmark::State& state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = document();
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    // Seconds per page (printed with an SI prefix) and kilobytes per page.
    state.counters["time_per_page"]
        = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The size is that of the last iteration, which stands for all of them because each builds the
    // same content.
    state.counters["kB_per_page"] = double(bytes) / pages / 1024;
}

BENCHMARK(PdfHundredPages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
