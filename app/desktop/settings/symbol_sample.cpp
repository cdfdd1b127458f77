/*
 * Paints a swatch from the symbol JSON it holds: setSymbol replaces the value and schedules a
 * repaint, and each paint derives the drawable recipe anew, so the stored symbol keeps its values
 * as they were given.
 */
#include "app/desktop/settings/symbol_sample.h"

#include "app/desktop/settings/material_symbols_model.h"
#include "core/src/json_values.h"
#include "patterns/ground_patterns.h"
#include "patterns/painter_canvas.h"

#include <QPainter>

namespace drelk {

SymbolSample::SymbolSample(kit::Json symbol, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)) {}

void SymbolSample::setSymbol(kit::Json symbol)
{
    symbol_ = std::move(symbol);
    update();
}

void SymbolSample::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    patterns::PainterCanvas canvas(painter);
    const kit::Json recipe = drawableRecipe(symbol_);
    patterns::GroundPatterns::draw(canvas, QRectF(QPointF(0, 0), QSizeF(size())), kit::textOr(symbol_, "code"),
                                   kit::readString(symbol_, "default_colour"), &recipe);
}

} // namespace drelk
