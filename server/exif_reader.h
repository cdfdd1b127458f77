#pragma once
// The GPS position in a JPEG's EXIF block: latitude and longitude in decimal degrees
// (south and west negative) and the elevation in metres (below sea level negative).
// Reads at most the APP segments before the image data, checks every offset against
// the EXIF block it lies in, and follows no more than the GPS directory, so any bytes
// give an answer or none, never a crash.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace server {

struct GpsPosition {
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> elevation;
    bool empty() const { return !latitude && !longitude && !elevation; }
};

bool isJpeg(std::string_view bytes);

// None when the bytes are no JPEG or hold no GPS tags.
std::optional<GpsPosition> readJpegGps(std::string_view bytes);

} // namespace server
