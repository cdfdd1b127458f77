#pragma once
// The ground hatch patterns: each fills a rectangle of a canvas with the marks that
// stand for a ground material, chosen by a standard pattern code or by a recipe (the
// drawing settings of a workspace's ground pattern or material symbol).

#include "core/src/json_fwd.h"

#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

namespace patterns {

class PatternCanvas;

struct GroundPatterns {
    // Fills `rect` with the pattern of `code`, or of the recipe when it is kept, over
    // the background (a "#RRGGBB" text; none takes the recipe's or white), then strokes
    // the outline when `border` is set. The canvas's state is unchanged afterwards.
    static void draw(PatternCanvas& canvas, const QRectF& rect, const QString& code,
                     const std::optional<QString>& background = std::nullopt,
                     const kit::Json* recipe = nullptr, bool border = true);

    // The standard pattern codes in the vocabulary's order.
    static const QStringList& codes();
};

} // namespace patterns
