// Every pattern code as a swatch, painted with QPainter into a PNG and drawn through
// the PDF pattern canvas into a PDF, both kept as artefacts for a person to look at.

#include "app/log/pdf/pattern_pdf_canvas.h"
#include "app/log/pdf/pdf_document.h"
#include "app/log/pdf/pdf_graphics.h"
#include "patterns/ground_patterns.h"
#include "patterns/painter_canvas.h"
#include "pdf_reading.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using patterns::GroundPatterns;

namespace {

constexpr int columns = 6;

// The swatch of code i on the PNG, in pattern units.
QRectF pngSwatch(int i)
{
    return QRectF(12 + (i % columns) * 112, 12 + (i / columns) * 84, 100, 60);
}

// The swatch of code i on the PDF page, in sheet points from the top left.
QRectF pdfSwatch(int i)
{
    return QRectF(36 + (i % columns) * 88, 50 + (i / columns) * 62, 80, 48);
}

std::optional<QString> sheetBackground(const QString& code)
{
    if (code == "coal" || code == "asphalt")
        return std::nullopt;
    return QString("#FFFFFF");
}

// Draws the codes as a log sheet does: rectangles doubled, white ground, no border.
QByteArray pdfOf(const QStringList& codes, bool labels)
{
    constexpr double height = 841.89;
    drelk::PdfDocument document;
    drelk::PdfGraphics& page = document.addPage(595.276, height);
    drelk::PatternPdfCanvas canvas(page, height, 0.5);
    for (int i = 0; i < codes.size(); ++i) {
        const QRectF box = pdfSwatch(i);
        GroundPatterns::draw(canvas, QRectF(2 * box.left(), 2 * box.top(), 2 * box.width(), 2 * box.height()), codes[i],
                             sheetBackground(codes[i]), nullptr, false);
        if (!labels)
            continue;
        page.setColor(Qt::black);
        page.setLineWidth(0.3);
        page.drawRect(box.left(), height - box.bottom(), box.width(), box.height());
        page.strokePath();
        page.drawString(drelk::PdfFace::regular, 5, codes[i], box.left(), height - box.bottom() - 6);
    }
    return document.save();
}

} // namespace

TEST(PatternSwatches, EveryCodeAsPngAndPdf)
{
    const QStringList& codes = GroundPatterns::codes();
    constexpr double scale = 3;
    QImage image(int(12 + columns * 112) * int(scale), int(12 + 11 * 84) * int(scale), QImage::Format_RGB32);
    image.fill(QColor(0xE7, 0xE5, 0xE4));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        patterns::PainterCanvas canvas(painter);
        for (int i = 0; i < codes.size(); ++i)
            GroundPatterns::draw(canvas, pngSwatch(i), codes[i]);
    }
    QDir().mkpath(DRELK_ARTEFACTS);
    ASSERT_TRUE(image.save(QString(DRELK_ARTEFACTS) + "/pattern-swatches.png"));

    // Each swatch shows ink inside it (the dark fills are all ink).
    for (int i = 0; i < codes.size(); ++i) {
        const QRect inside = QRectF(pngSwatch(i).topLeft() * scale, pngSwatch(i).size() * scale).toRect().adjusted(4, 4, -4, -4);
        int inked = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                inked += qGray(image.pixel(x, y)) < 200;
        EXPECT_GT(inked, inside.width() * inside.height() / 200) << codes[i].toStdString();
        // Marks stop at the swatch: the gap around it keeps the sheet's colour.
        const QRect around = QRectF(pngSwatch(i).topLeft() * scale, pngSwatch(i).size() * scale).toRect().adjusted(-3, -3, 3, 3);
        for (int x = around.left(); x <= around.right(); ++x) {
            EXPECT_EQ(image.pixel(x, around.top()), QColor(0xE7, 0xE5, 0xE4).rgb()) << codes[i].toStdString();
            EXPECT_EQ(image.pixel(x, around.bottom()), QColor(0xE7, 0xE5, 0xE4).rgb()) << codes[i].toStdString();
        }
    }

    const QByteArray pdf = pdfOf(codes, true);
    keepArtefact("pattern-swatches.pdf", pdf);
    const auto document = popplerOf(pdf);
    ASSERT_TRUE(document);
    const QStringList labels = document->page(0)->text(QRectF()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    EXPECT_EQ(labels.join(' ').toStdString(), codes.join(' ').toStdString());
}

TEST(PatternSwatches, PdfPatternPathsHaveNoCurves)
{
    // These codes draw only lines and paths, the curved ones among them.
    const QStringList codes{"slate_schist", "metamorphic_medium", "metamorphic_fine", "porphyry",
                            "gypsum_rocksalt", "extremely_weathered", "breccia"};
    const QByteArray bytes = pdfOf(codes, false);
    QPDF pdf;
    pdf.processMemoryFile("paths", bytes.constData(), size_t(bytes.size()));
    size_t lines = 0;
    for (const std::string& token : operatorsOf(QPDFPageDocumentHelper(pdf).getAllPages().at(0))) {
        const std::string name = operatorName(token);
        EXPECT_TRUE(name != "c" && name != "v" && name != "y") << token;
        lines += name == "l";
    }
    EXPECT_GT(lines, 1000u);
}
