/*
 * Renders the sheet through its painter into a bitmap and encodes that as PNG; the PDF is built
 * from the same PNG, so both exports show the same picture. The PDF path first checks that the
 * holes fit, which the PNG path does not. Failures are thrown as exceptions.
 */
#include "app/log/sections/quick/quick_section_export.h"

#include "app/log/pdf/pdf_document.h"
#include "app/log/pdf/pdf_graphics.h"
#include "app/log/pdf/pdf_image.h"
#include "app/log/sections/quick/quick_section_layout.h"
#include "app/log/sections/quick/quick_section_painter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <stdexcept>

namespace drelk {

namespace {

// Three pixels to a point of 1/72 inch make 216 pixels per inch.
constexpr double pixelsPerPoint = 3;

} // namespace

QByteArray quickSectionPng(const QuickSectionPainter& painter)
{
    const QSizeF page = painter.sheet().settings.page();
    // The sheet is opaque, so the PNG carries no alpha channel.
    QImage image(static_cast<int>(std::lround(page.width() * pixelsPerPoint)),
                 static_cast<int>(std::lround(page.height() * pixelsPerPoint)), QImage::Format_RGB32);
    // Qt gives a null image when the size is invalid or the memory cannot be had, and painting on
    // it would draw nothing.
    if (image.isNull())
        throw std::runtime_error("The sheet image could not be made.");
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is encoded, so that all drawing has
        // reached the pixels.
        QPainter canvas(&image);
        canvas.scale(pixelsPerPoint, pixelsPerPoint);
        painter.paint(canvas, page);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG", 80))
        throw std::runtime_error("The sheet image could not be encoded.");
    return bytes;
}

QByteArray quickSectionPdf(const QuickSectionPainter& painter)
{
    const QuickSectionSheet& sheet = painter.sheet();
    const QuickSectionLayout layout(sheet.settings, sheet.sticks, static_cast<int>(sheet.surfaceLines.size()));
    if (layout.clips())
        throw std::logic_error("The section exceeds the selected scales. Fit the sheet before exporting.");
    const std::optional<PdfImage> image = PdfImage::decode(quickSectionPng(painter));
    if (!image)
        throw std::runtime_error("The sheet image could not be decoded.");
    const QSizeF page = sheet.settings.page();
    PdfDocument document;
    document.setInfo({.title = QStringLiteral("Quick section ") + sheet.title, .creator = QStringLiteral("Kelvorand"),
                      .subject = {}, .keywords = {}});
    PdfGraphics& graphics = document.addPage(page.width(), page.height());
    // The image covers the page from edge to edge at the page's size in points, which keeps the
    // drawing scales true in print.
    graphics.drawImage(*image, 0, 0, page.width(), page.height());
    return document.save();
}

} // namespace drelk
