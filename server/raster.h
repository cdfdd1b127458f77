#pragma once
// A small RGB picture the server draws itself (basemap tiles), with the few marks it
// needs, written out as PNG.
#include <cstdint>
#include <string>
#include <vector>

namespace server {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

class Raster {
public:
    Raster(int width, int height, Rgb background);

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    // Marks outside the picture are cut off.
    void set(int x, int y, Rgb colour);
    void horizontalLine(int y, Rgb colour);
    void verticalLine(int x, Rgb colour);
    // A filled disc of pixels whose centres lie within `radius` of (cx, cy).
    void disc(double cx, double cy, double radius, Rgb colour);

    // The picture as a PNG file (8-bit RGB).
    std::string png() const;

private:
    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

} // namespace server
