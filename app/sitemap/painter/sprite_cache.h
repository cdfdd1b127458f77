#pragma once
// Small antialiased pictures of the site map (turned contour labels with their halo box,
// hole labels with their halos, hole symbols) drawn once and then copied into every
// frame that shows them again: filling glyph outlines and stroking circles cost far more
// than copying their pixels, and panning or zooming keeps their look. A copied picture
// stands on the device pixel nearest its anchor, up to half a pixel from where drawing
// it directly would put it.

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QStringView>
#include <functional>

class QPainter;

namespace drelk {

// Everything a kept picture shows, as bytes.
class SpriteKey {
public:
    explicit SpriteKey(const char* kind)
    {
        bytes_.reserve(128);
        bytes_.append(kind);
    }

    SpriteKey& number(double value) { return raw(&value, sizeof value); }
    SpriteKey& colour(const QColor& value)
    {
        const quint64 rgba = value.rgba64();
        return raw(&rgba, sizeof rgba);
    }
    SpriteKey& text(QStringView value)
    {
        const qsizetype size = value.size();
        raw(&size, sizeof size);
        return raw(value.utf16(), std::size_t(size) * sizeof(char16_t));
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    SpriteKey& raw(const void* data, std::size_t size)
    {
        bytes_.append(static_cast<const char*>(data), qsizetype(size));
        return *this;
    }

    QByteArray bytes_;
};

// Draws `draw`, which paints in logical pixels about its anchor at the origin inside
// `bounds`, turned by `angle` degrees with its anchor at `at`. On a raster device under
// a translation and uniform scale the picture is kept under `key` (which names all it
// shows but the angle and the scale) and copied; on other devices it is drawn directly.
void drawSprite(QPainter& painter, QPointF at, double angle, SpriteKey key, const QRectF& bounds,
                const std::function<void(QPainter&)>& draw);

// Forgets the kept pictures once they are many (labels change with the data).
void trimSprites();

} // namespace drelk
