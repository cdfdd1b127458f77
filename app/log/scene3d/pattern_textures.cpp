/*
 * Draws the tile of a ground pattern code on the first request and answers later ones from the
 * stored image until dispose() empties the store.
 */
#include "app/log/scene3d/pattern_textures.h"

#include "app/log/reference.h"
#include "patterns/ground_patterns.h"
#include "patterns/painter_canvas.h"

#include <QPainter>

namespace drelk {

const QImage& PatternTextures::of(const QString& legend)
{
    if (const auto it = images_.constFind(legend); it != images_.constEnd())
        return *it;
    const GroundPattern* pattern = reference_ ? reference_->pattern(legend) : nullptr;
    QImage image(tile, tile, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is moved into the hash.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        patterns::PainterCanvas canvas(painter);
        patterns::GroundPatterns::draw(canvas, QRectF(0, 0, tile, tile), legend,
                                       pattern ? pattern->defaultColour : std::nullopt,
                                       pattern && pattern->recipe ? &*pattern->recipe : nullptr, false);
    }
    // The returned reference points into the hash, so a later insert or dispose() may invalidate
    // it.
    return *images_.insert(legend, std::move(image));
}

} // namespace drelk
