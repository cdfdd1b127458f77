/*
 * Draws simple marks into an RGB pixel buffer and encodes the result as a PNG file held in a
 * string. Lines and discs go through set, which does the clipping, so they may reach over the
 * edges. png packs the rows with zlib and wraps them in the chunks the format asks for.
 */
#include "server/raster.h"

#include <zlib.h>

#include <cmath>
#include <stdexcept>

namespace server {
namespace {

void putBigEndian(std::string& out, std::uint32_t value)
{
    // PNG numbers have their highest byte first: 300 is written as 0, 0, 1, 44.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void putChunk(std::string& out, const char* type, const std::string& data)
{
    // The length counts the data alone, while the checksum below covers the type and the data
    // together.
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    putBigEndian(out, static_cast<std::uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

} // namespace

Raster::Raster(int width, int height, Rgb background)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, background)
{
}

void Raster::set(int x, int y, Rgb colour)
{
    // The bounds are tested before the index is formed; a negative x would otherwise land in the
    // row above. at() has no such test, so its callers must stay inside.
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
        pixels_[static_cast<size_t>(y) * width_ + x] = colour;
}

void Raster::horizontalLine(int y, Rgb colour)
{
    for (int x = 0; x < width_; ++x)
        set(x, y, colour);
}

void Raster::verticalLine(int x, Rgb colour)
{
    for (int y = 0; y < height_; ++y)
        set(x, y, colour);
}

void Raster::disc(double cx, double cy, double radius, Rgb colour)
{
    // The loops cover the box around the disc, and the distance from each pixel's centre decides.
    // A disc at (2, 2) with radius 1 fills the four pixels from (1, 1) to (2, 2).
    for (int y = static_cast<int>(std::floor(cy - radius)); y <= static_cast<int>(std::ceil(cy + radius)); ++y)
        for (int x = static_cast<int>(std::floor(cx - radius)); x <= static_cast<int>(std::ceil(cx + radius)); ++x)
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius)
                set(x, y, colour);
}

std::string Raster::png() const
{
    // Each row starts with filter type 0 (none).
    std::string raw;
    raw.reserve(static_cast<size_t>(height_) * (1 + 3 * width_));
    for (int y = 0; y < height_; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width_; ++x) {
            const Rgb p = at(x, y);
            raw.push_back(static_cast<char>(p.r));
            raw.push_back(static_cast<char>(p.g));
            raw.push_back(static_cast<char>(p.b));
        }
    }
    // compressBound gives the largest size the result can have; compress2 then puts the real size
    // in packedSize, and the string is cut to it.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_BEST_SPEED)
        != Z_OK)
        throw std::runtime_error("The tile could not be compressed.");
    packed.resize(packedSize);

    std::string header;
    putBigEndian(header, static_cast<std::uint32_t>(width_));
    putBigEndian(header, static_cast<std::uint32_t>(height_));
    header += std::string {8, 2, 0, 0, 0}; // 8 bits, RGB, deflate, adaptive filters, no interlace
    std::string out = "\x89PNG\r\n\x1a\n";
    putChunk(out, "IHDR", header);
    putChunk(out, "IDAT", packed);
    putChunk(out, "IEND", "");
    return out;
}

} // namespace server
