/*
 * Turns a PDF held in memory into decoded page images, rendering the pages in parallel. `opened`
 * checks the document and settles its paper colour and hints, `rendered` draws one page and gives
 * an empty `PreviewPage` when it cannot, and `previewPagesOf` collects the results and drops the
 * empty ones.
 */
#include "app/desktop/settings/template_preview.h"

#include "app/sheet_pages/sheet_pages.h"

#include <QtConcurrentMap>
#include <QtConcurrentRun>
#include <cmath>
#include <memory>
#include <poppler-qt6.h>

namespace drelk {

namespace {

constexpr int pageWidth = 2000;

std::unique_ptr<Poppler::Document> opened(const QByteArray& bytes)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document)
        throw SheetPagesError(QStringLiteral("The PDF could not be opened."));
    if (document->isLocked())
        throw SheetPagesError(QStringLiteral("The PDF is protected by a password."));
    document->setPaperColor(Qt::white);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return document;
}

PreviewPage rendered(const QByteArray& bytes, int index)
{
    // A document is not shared between threads: each page reads its own.
    const std::unique_ptr<Poppler::Document> document = opened(bytes);
    const std::unique_ptr<Poppler::Page> page = document->page(index);
    if (!page)
        return {};
    const QSizeF size = page->pageSizeF();
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    // The height follows the page's proportions: 595 by 842 points gives 842 * 2000 / 595, rounded
    // to 2830 pixels.
    const int height = int(std::lround(size.height() * pageWidth / size.width()));
    QImage image = renderSheetPage(*page, pageWidth, height);
    if (image.isNull())
        return {};
    if (image.hasAlphaChannel())
        image = std::move(image).convertToFormat(QImage::Format_RGB32);
    return {std::move(image), height, pageWidth};
}

} // namespace

std::vector<PreviewPage> previewPagesOf(const QByteArray& bytes)
{
    QList<int> indices;
    // A PDF that does not open throws here, before a page goes to a worker.
    for (int i = 0; i < opened(bytes)->numPages(); ++i)
        indices << i;
    // The call waits for the workers, so `bytes` may be captured by reference; the results keep
    // the page order.
    const QList<PreviewPage> pages = QtConcurrent::blockingMapped(indices, [&bytes](int index) { return rendered(bytes, index); });
    std::vector<PreviewPage> kept;
    for (const PreviewPage& page : pages)
        if (!page.image.isNull())
            kept.push_back(page);
    return kept;
}

} // namespace drelk
