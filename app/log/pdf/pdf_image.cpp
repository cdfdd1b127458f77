/*
 * Decodes image bytes with Qt and copies the pixels into a cairo surface that PDF pages can paint.
 * For a JPEG the original bytes are attached too, so cairo can embed them without recompressing.
 */
#include "app/log/pdf/pdf_image.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cairo.h>
#include <cstring>

namespace drelk {

namespace {

bool isJpegData(const QByteArray& bytes)
{
    return bytes.size() > 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

} // namespace

// Gives nothing when Qt cannot read the bytes or cairo cannot make a surface of that size.
std::optional<PdfImage> PdfImage::decode(const QByteArray& bytes)
{
    const bool jpeg = isJpegData(bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The JPEG's own bytes are shown as stored, so its pixels must be too.
    reader.setAutoTransform(!jpeg);
    QImage decoded = reader.read();
    if (decoded.isNull())
        return std::nullopt;

    const bool alpha = decoded.hasAlphaChannel();
    // Cairo expects colour already multiplied by alpha; opaque images take the format without
    // alpha.
    decoded = decoded.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    cairo_surface_t* surface
        = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, decoded.width(), decoded.height());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    // Both layouts are 32-bit native words of (alpha,) red, green, blue.
    cairo_surface_flush(surface);
    unsigned char* target = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const size_t row = size_t(decoded.width()) * 4;
    // Copied row by row because the two libraries may pad rows differently; a row 5 pixels wide
    // holds 20 bytes of pixels.
    for (int y = 0; y < decoded.height(); ++y)
        std::memcpy(target + size_t(y) * size_t(stride), decoded.constScanLine(y), row);
    cairo_surface_mark_dirty(surface);

    if (jpeg) {
        // The surface owns this copy and deletes it through the callback when it no longer needs
        // the data.
        auto* kept = new QByteArray(bytes);
        cairo_surface_set_mime_data(
            surface, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(kept->constData()),
            static_cast<unsigned long>(kept->size()), [](void* data) { delete static_cast<QByteArray*>(data); }, kept);
    }

    PdfImage image;
    // The shared pointer takes over the surface, which is destroyed with its last holder.
    image.surface_ = std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
    image.width_ = decoded.width();
    image.height_ = decoded.height();
    image.jpeg_ = jpeg;
    return image;
}

} // namespace drelk
