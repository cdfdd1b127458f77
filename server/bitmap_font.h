#pragma once
// A tiny built-in 5 × 7 pixel font for the labels of drawn tiles: digits, "-", ".", ",",
// "/" and the blank. Other characters are drawn as blanks.
#include "server/raster.h"

#include <string>

namespace server {

constexpr int glyphWidth = 5;
constexpr int glyphHeight = 7;
constexpr int glyphAdvance = glyphWidth + 1;

// Draws `text` with its top-left corner at (x, y), `scale` pixels to a font pixel.
void drawText(Raster& raster, int x, int y, const std::string& text, Rgb colour, int scale = 1);

} // namespace server
