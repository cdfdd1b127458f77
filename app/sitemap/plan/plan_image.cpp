/*
 * Decodes picture bytes and encodes them again, as PNG for keeping or as JPEG for sending. Both
 * public functions read through decoded, so they share its size limit and orientation handling.
 * decodeToPng reports the size before and after reduction, while shrinkForSync hands its input
 * back when it has nothing to do or cannot read it.
 */
#include "app/sitemap/plan/plan_image.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cmath>

namespace drelk {

namespace {

// Scanned plans run to tens of megapixels, past the toolkit's default bound of 128 MB
// per decoded image; pictures up to 1 GB decoded are read.
constexpr int decodeLimitMb = 1024;

std::optional<QImage> decoded(const QByteArray& bytes)
{
    // The limit holds for the whole process; a larger one already set is left alone.
    if (QImageReader::allocationLimit() < decodeLimitMb)
        QImageReader::setAllocationLimit(decodeLimitMb);
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture, so widths and heights from here on are those
    // of the upright image.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return out;
}

} // namespace

std::optional<PlanPng> decodeToPng(const QByteArray& bytes)
{
    const std::optional<QImage> image = decoded(bytes);
    if (!image)
        return std::nullopt;
    QImage result = *image;
    if (std::max(image->width(), image->height()) > planLongestSide) {
        // The longer side becomes exactly 4096 and the other follows in proportion: 8000 x 6000
        // gives 4096 x 3072.
        const QSize size = image->width() >= image->height()
            ? QSize(planLongestSide, int(std::lround(double(image->height()) * planLongestSide / image->width())))
            : QSize(int(std::lround(double(image->width()) * planLongestSide / image->height())), planLongestSide);
        result = image->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return PlanPng{encoded(result, "PNG", -1), result.width(), result.height(), image->width(), image->height()};
}

QByteArray shrinkForSync(const QByteArray& bytes)
{
    if (bytes.size() <= planSyncBytes)
        return bytes;
    std::optional<QImage> image = decoded(bytes);
    if (!image)
        return bytes;
    QByteArray jpeg = encoded(*image, "JPEG", 82);
    // The width bound ends the loop even if the JPEG is still too large, so the result can exceed
    // the limit. Each pass shrinks the pixels of the last one: 1000, 800, 640, 512, 410, 328, then
    // stop.
    while (jpeg.size() > planSyncBytes && image->width() > 400) {
        const int width = int(std::lround(0.8 * image->width()));
        *image = image->scaledToWidth(width, Qt::SmoothTransformation);
        jpeg = encoded(*image, "JPEG", 80);
    }
    return jpeg;
}

} // namespace drelk
