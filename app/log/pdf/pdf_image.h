#pragma once
// A raster image ready for PDF pages. A JPEG goes into the PDF as its own bytes, as it
// is stored; any other format the toolkit reads is decoded to pixels, turned upright
// by its stored orientation.

#include <QByteArray>
#include <memory>
#include <optional>

typedef struct _cairo_surface cairo_surface_t;

namespace drelk {

class PdfImage {
public:
    // None when the bytes are no image the toolkit can decode.
    static std::optional<PdfImage> decode(const QByteArray& bytes);

    int width() const { return width_; }
    int height() const { return height_; }
    bool isJpeg() const { return jpeg_; }
    cairo_surface_t* surface() const { return surface_.get(); }

private:
    std::shared_ptr<cairo_surface_t> surface_;
    int width_ = 0;
    int height_ = 0;
    bool jpeg_ = false;
};

} // namespace drelk
