/*
 * Turns one file's bytes into page images by one of two routes. Bytes taken for a PDF are opened
 * through Poppler, and each page is measured, rasterised, stripped of alpha and encoded; other
 * bytes go through an image decoder that serves to prove them readable and give their size. A file
 * that cannot be opened or decoded throws, while a single bad page is skipped, so the result can
 * be shorter than the document, or empty.
 */
#include "app/sheet_pages/sheet_pages.h"

#include <poppler-qt6.h>

#include <QBuffer>
#include <QImageReader>
#include <cmath>
#include <memory>

namespace drelk {

namespace {

constexpr int pageWidth = 2000;

PageImage imagePage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // The reader opens the buffer itself, and with no format given it judges the kind of image by
    // the content.
    QImageReader reader(&buffer);
    // The first frame only, decoded to prove the file reads; its pixels go at once.
    const QImage frame = reader.read();
    if (frame.isNull())
        throw SheetPagesError(reader.errorString());
    return PageImage { .bytes = bytes, .height = frame.height(), .width = frame.width() };
}

QByteArray png(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // A light zlib level: scans compress little further at the default level and take
    // twice as long.
    if (!image.save(&buffer, "PNG", 70))
        return {};
    return out;
}

} // namespace

SheetPagesError::SheetPagesError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QString SheetPagesError::message() const { return QString::fromStdString(what()); }

bool startsWithPdf(const QByteArray& bytes) { return bytes.size() > 4 && bytes.startsWith("%PDF"); }

QImage renderSheetPage(const Poppler::Page& page, int width, int height)
{
    const QSizeF size = page.pageSizeF();
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    // Page sizes are in points, 72 to the inch, so this is the resolution that fills the target:
    // 2000 pixels across 600 points is 240 dpi.
    return page.renderToImage(72.0 * width / size.width(), 72.0 * height / size.height(), 0, 0, width, height);
}

std::vector<PageImage> sheetPagesFrom(const QByteArray& bytes, const QString& fileName, const PageRasteriser& rasterise)
{
    // Either sign is enough, so a PDF with another extension is still found, and a file named
    // ".pdf" goes to Poppler without being tried as an image.
    if (!fileName.toLower().endsWith(QLatin1String(".pdf")) && !startsWithPdf(bytes))
        return { imagePage(bytes) };

    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document)
        throw SheetPagesError(QStringLiteral("The PDF could not be opened."));
    if (document->isLocked())
        throw SheetPagesError(QStringLiteral("The PDF is protected by a password."));
    document->setPaperColor(Qt::white);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);

    std::vector<PageImage> pages;
    for (int i = 0; i < document->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        if (!page)
            continue;
        const QSizeF size = page->pageSizeF();
        if (size.width() <= 0 || size.height() <= 0)
            continue;
        // A page of 600 by 800 points gives 800 * 2000 / 600 = 2666.67, rounded to 2667 pixels.
        const int height = int(std::lround(size.height() * pageWidth / size.width()));
        QImage image = rasterise(*page, pageWidth, height);
        if (image.isNull())
            continue;
        // Opaque pixels: the paper is white, so an alpha channel carries nothing.
        if (image.hasAlphaChannel())
            image = std::move(image).convertToFormat(QImage::Format_RGB32);
        QByteArray encoded = png(image);
        image = QImage();
        if (!encoded.isEmpty())
            pages.push_back(PageImage { .bytes = std::move(encoded), .height = height, .width = pageWidth });
    }
    return pages;
}

} // namespace drelk
