// A test pit's page of its excavation photo and field sketch, one above the other.
#include "app/log/document/sheet/render_log_pdf.h"

#include "app/log/pdf/pdf_document.h"
#include "app/log/pdf/pdf_graphics.h"
#include "app/log/value_text.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>
#include <QTransform>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// The stored orientation of a JPEG, whose bytes go into the PDF as stored; other
// formats are decoded upright already.
QImageIOHandler::Transformations storedOrientation(const PdfImage& image, const QByteArray& bytes)
{
    if (!image.isJpeg())
        return QImageIOHandler::TransformationNone;
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    return reader.transformation();
}

// Draws the image upright over the rectangle (lower left corner x, y in PDF points):
// mirrored and flipped first, then turned a quarter clockwise, as the orientation says.
void drawUpright(PdfGraphics& graphics, const PdfImage& image, QImageIOHandler::Transformations turn, double x,
                 double y, double width, double height)
{
    const double w = image.width();
    const double h = image.height();
    // Qt makes the other turns out of the same three flags: 180 degrees is mirror and flip, 270
    // degrees is all three. Testing each flag alone therefore covers all eight orientations.
    const bool quarter = turn.testFlag(QImageIOHandler::TransformationRotate90);
    // The image's own space (y down from its top) from where drawImage puts it.
    const QTransform drawn(1, 0, 0, -1, 0, h);
    QTransform orient;
    if (turn.testFlag(QImageIOHandler::TransformationMirror))
        orient *= QTransform(-1, 0, 0, 1, w, 0);
    if (turn.testFlag(QImageIOHandler::TransformationFlip))
        orient *= QTransform(1, 0, 0, -1, 0, h);
    if (quarter)
        orient *= QTransform(0, 1, -1, 0, h, 0);
    const double shownWidth = quarter ? h : w;
    const double shownHeight = quarter ? w : h;
    // This scales to the wanted size and turns y up again: the picture's top lands at y + height
    // and its bottom at y.
    const QTransform place(width / shownWidth, 0, 0, -height / shownHeight, x, y + height);
    graphics.saveContext();
    // Qt applies the left factor first, so the order of the product is the order of the steps. The
    // saved context keeps this transform from affecting what is drawn on the page afterwards.
    graphics.transform(drawn * orient * place);
    graphics.drawImage(image, 0, 0, w, h);
    graphics.restoreContext();
}

} // namespace

// The page and its two header lines are added even when the snapshot has neither picture. The
// snapshot must hold a template, as its page sizes are read at once.
void paintImages(PdfDocument& document, const LogSnapshot& snapshot, QStringList& issues)
{
    const LogPage& page = snapshot.logTemplate->page;
    PdfGraphics& graphics = document.addPage(page.width, page.height);
    auto write = [&](PdfFace face, double size, const QString& text, double y) {
        // Callers give y as the top of the text measured down from the page top, while the PDF
        // measures up from the bottom; adding the size brings the baseline below that top.
        graphics.drawString(face, size, text, page.left, page.height - (y + size));
    };
    write(PdfFace::bold, 13, QStringLiteral("TEST PIT %1 · PHOTO AND SKETCH").arg(snapshot.identifier()), 40);
    write(PdfFace::regular, 9,
          valueText(snapshot.project.value("name", Json())) + QStringLiteral("  ")
              + valueText(snapshot.project.value("number", Json())),
          60);

    std::vector<const LogImage*> shown;
    // This list fixes the order on the page, photo before sketch, whatever the order in the
    // snapshot. The first image of each type is taken, and a lone sketch moves up into the first
    // slot.
    for (const char* type : {"excavation", "sketch"}) {
        auto found = std::find_if(snapshot.images.begin(), snapshot.images.end(),
                                  [type](const LogImage& image) { return image.photoType == QLatin1String(type); });
        if (found != snapshot.images.end())
            shown.push_back(&*found);
    }
    // Two equal slots share the height from 90 down to the body bottom with 18 between them. A
    // body bottom of 808 gives slots of 350 that start at 90 and 458.
    const double slot = (page.body_bottom - 90 - 18) / 2;
    for (size_t i = 0; i < shown.size(); ++i) {
        const LogImage& picture = *shown[i];
        const double top = 90 + double(i) * (18 + slot);
        QString label = picture.photoType == QLatin1String("sketch") ? QStringLiteral("Field sketch")
                                                                      : QStringLiteral("Excavation photo");
        if (picture.caption && !picture.caption->trimmed().isEmpty())
            label += QStringLiteral(" · ") + *picture.caption;
        write(PdfFace::bold, 9, label, top);

        const std::optional<PdfImage> image = PdfImage::decode(picture.bytes);
        if (!image) {
            issues << QStringLiteral("The %1 could not be read.").arg(label.toLower());
            // The label is already drawn, so the slot shows it without a picture and the other
            // image is still tried.
            continue;
        }
        const QImageIOHandler::Transformations turn = storedOrientation(*image, picture.bytes);
        const bool quarter = turn.testFlag(QImageIOHandler::TransformationRotate90);
        // A quarter turn swaps the sides, so the fit is worked out on the picture as it will be
        // seen.
        const double w = quarter ? image->height() : image->width();
        const double h = quarter ? image->width() : image->height();
        // The smaller ratio keeps the proportions and fits both ways. Of the 16 held back, 14 lie
        // above the picture for its label and 2 below it.
        const double scale = std::min((page.right - page.left) / w, (slot - 16) / h);
        const double shownWidth = w * scale;
        const double shownHeight = h * scale;
        const double x = (page.left + page.right) / 2 - shownWidth / 2;
        drawUpright(graphics, *image, turn, x, page.height - (top + 14 + shownHeight), shownWidth, shownHeight);
    }
}

} // namespace drelk
