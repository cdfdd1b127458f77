#pragma once
// Pages of a user's file: a PDF gives one PNG per page rendered 2000 pixels wide (the
// height in proportion, on white, annotations and form fields drawn); an image file
// gives itself, unchanged, with its decoded size. Only one page's pixels are held at a
// time. Runs where it is called: callers put it on a worker.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <stdexcept>
#include <vector>

namespace Poppler {
class Page;
}

namespace drelk {

struct PageImage {
    QByteArray bytes;
    int height = 0;
    int width = 0;
};

// The decoder's or rasteriser's refusal, with its message.
class SheetPagesError : public std::runtime_error {
public:
    explicit SheetPagesError(const QString& message);
    QString message() const;
};

// Renders the whole page scaled to exactly width × height pixels; a null image when it
// cannot. Tests replace it.
using PageRasteriser = std::function<QImage(const Poppler::Page& page, int width, int height)>;
QImage renderSheetPage(const Poppler::Page& page, int width, int height);

// True when the bytes are more than four long and begin with "%PDF".
bool startsWithPdf(const QByteArray& bytes);

// A PDF when the name ends with ".pdf" (any case) or the bytes start like one. Pages the
// rasteriser cannot render, or whose PNG comes out empty, are left out. Throws
// `SheetPagesError` for an image that does not decode or a PDF that does not open.
std::vector<PageImage> sheetPagesFrom(const QByteArray& bytes, const QString& fileName,
                                      const PageRasteriser& rasterise = renderSheetPage);

} // namespace drelk
