/*
 * Draws short labels into a raster from a fixed table of small glyphs. drawText walks the string
 * byte by byte, asks glyphOf for the rows of each character and paints each set bit as a square
 * block through Raster::set. Unset bits are skipped, so what lay under the text shows through.
 */
#include "server/bitmap_font.h"

#include <array>
#include <cstdint>

namespace server {
namespace {

// Rows from the top; bit 4 is the leftmost pixel.
using Glyph = std::array<std::uint8_t, glyphHeight>;

const Glyph* glyphOf(char c)
{
    static const Glyph digits[10] = {
        {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, // 0
        {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, // 1
        {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, // 2
        {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}, // 3
        {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, // 4
        {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, // 5
        {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, // 6
        {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, // 7
        {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, // 8
        {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, // 9
    };
    static const Glyph minus = {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00};
    static const Glyph point = {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C};
    static const Glyph comma = {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08};
    static const Glyph slash = {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10};
    if (c >= '0' && c <= '9')
        return &digits[c - '0'];
    switch (c) {
    case '-': return &minus;
    case '.': return &point;
    case ',': return &comma;
    case '/': return &slash;
    default: return nullptr;
    }
}

} // namespace

void drawText(Raster& raster, int x, int y, const std::string& text, Rgb colour, int scale)
{
    for (const char c : text) {
        // Bit 0x10 moves right with the column, so a row of 0x0E lights columns 1 to 3; at scale 2
        // and x = 10, column 3 fills x = 16 and 17.
        if (const Glyph* glyph = glyphOf(c))
            for (int row = 0; row < glyphHeight; ++row)
                for (int column = 0; column < glyphWidth; ++column)
                    if ((*glyph)[row] & (0x10 >> column))
                        for (int dy = 0; dy < scale; ++dy)
                            for (int dx = 0; dx < scale; ++dx)
                                raster.set(x + column * scale + dx, y + row * scale + dy, colour);
        // Runs for a null glyph too, which is what makes a blank. At scale 2 the next character
        // starts 12 pixels on.
        x += glyphAdvance * scale;
    }
}

} // namespace server
