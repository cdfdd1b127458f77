/*
 * Paints each small picture once into its own image and copies that image on later calls.
 * drawSprite first asks uniformScale whether the device suits copying; if not, it draws straight
 * through the caller's painter. Otherwise it looks the picture up by key, calls render on a miss
 * and places the image on whole device pixels. The thread's store grows with every miss and
 * shrinks only when trimSprites is called on that same thread.
 */
#include "app/sitemap/painter/sprite_cache.h"

#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTransform>
#include <cmath>

namespace drelk {

namespace {

struct Sprite {
    QImage image;
    QPoint offset; // of the image's top-left from the anchor's device pixel
};

struct Sprites {
    QHash<QByteArray, Sprite> byKey;
    qsizetype bytes = 0;
};

// Kept per thread, like the painter's fonts: every frame shows the same labels again.
Sprites& sprites()
{
    thread_local Sprites kept;
    return kept;
}

// The device's scale when the painter only moves and uniformly scales, else none.
std::optional<double> uniformScale(const QPainter& painter)
{
    if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster)
        return std::nullopt;
    const QTransform& t = painter.deviceTransform();
    // Transform types are ordered by generality, so this refuses rotation, shear and projection; a
    // mirrored or zero scale is refused too.
    if (t.type() > QTransform::TxScale || t.m11() != t.m22() || t.m11() <= 0)
        return std::nullopt;
    return t.m11();
}

Sprite render(double scale, double angle, const QRectF& bounds, const std::function<void(QPainter&)>& draw)
{
    QTransform shape;
    shape.scale(scale, scale);
    shape.rotate(angle);
    // One spare pixel per side leaves room for antialiased edges. Bounds (-10, -5) sized 20 x 10
    // at scale 1.5 and angle 0 give (-15, -8) sized 30 x 16, then (-16, -9) sized 32 x 18.
    const QRect area = shape.mapRect(bounds).toAlignedRect().adjusted(-1, -1, 1, 1);
    Sprite sprite{.image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied), .offset = area.topLeft()};
    sprite.image.fill(Qt::transparent);
    QPainter painter(&sprite.image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The shape is combined in front of this shift, so points are turned and scaled first and then
    // moved into the image.
    painter.translate(-area.topLeft());
    painter.setTransform(shape, true);
    draw(painter);
    return sprite;
}

} // namespace

void drawSprite(QPainter& painter, QPointF at, double angle, SpriteKey key, const QRectF& bounds,
                const std::function<void(QPainter&)>& draw)
{
    const std::optional<double> scale = uniformScale(painter);
    if (!scale) {
        const QTransform saved = painter.transform();
        painter.translate(at);
        painter.rotate(angle);
        draw(painter);
        painter.setTransform(saved);
        return;
    }
    Sprites& kept = sprites();
    // Angle and scale are part of the picture, so a new zoom level makes a new entry.
    key.number(angle).number(*scale);
    auto it = kept.byKey.constFind(key.bytes());
    if (it == kept.byKey.constEnd()) {
        it = kept.byKey.insert(key.bytes(), render(*scale, angle, bounds, draw));
        // Counted only on a miss, so each kept image counts once.
        kept.bytes += it->image.sizeInBytes();
    }
    const QTransform device = painter.deviceTransform();
    const QPointF anchor = device.map(at);
    // The anchor is rounded before the whole offset is added: (100.4, 50.6) becomes (100, 51), and
    // offset (-16, -9) gives (84, 42).
    const QPoint topLeft = QPoint(int(std::lround(anchor.x())), int(std::lround(anchor.y()))) + it->offset;
    if (device.isIdentity()) {
        painter.drawImage(topLeft, it->image);
        return;
    }
    // Drawn with the device transform undone, so that its pixels land on whole pixels.
    const QTransform saved = painter.worldTransform();
    // The device transform is the world transform followed by the window mapping; putting the
    // inverse in front makes the whole the identity.
    painter.setWorldTransform(device.inverted() * saved);
    painter.drawImage(topLeft, it->image);
    painter.setWorldTransform(saved);
}

void trimSprites()
{
    Sprites& kept = sprites();
    // Passing either bound, 8000 pictures or 64 MiB of pixels, empties the store; the next frame
    // renders again what it shows.
    if (kept.byKey.size() > 8000 || kept.bytes > (qsizetype(64) << 20)) {
        kept.byKey.clear();
        kept.bytes = 0;
    }
}

} // namespace drelk
