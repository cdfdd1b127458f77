/*
 * Walks the segments of a JPEG until it finds the EXIF block, then reads the GPS directory of the
 * TIFF structure inside it. readJpegGps hands that block to gpsOf, which goes from the header to
 * the first directory and from there to the GPS directory, where angle and rational turn entries
 * into numbers. Reads inside the block go through Tiff, which returns nothing when out of bounds,
 * so a bad offset ends as a missing value. Offsets count from the start of the TIFF header, not of
 * the JPEG.
 */
#include "server/exif_reader.h"

#include <cmath>

namespace server {

namespace {

// A bounds-checked view of the TIFF structure inside an EXIF block.
class Tiff {
public:
    explicit Tiff(std::string_view data)
        : data_(data)
    {
    }
    bool ok() const { return data_.size() >= 8 && (littleEndian() || bigEndian()) && u16(2).value_or(0) == 42; }

    std::optional<std::uint16_t> u16(std::size_t at) const
    {
        // Comparing the bytes that remain, not at + 2, keeps an offset near the top of the range
        // from wrapping round.
        if (at > data_.size() || data_.size() - at < 2)
            return std::nullopt;
        const auto a = byte(at), b = byte(at + 1);
        // The bytes 2A 00 give 42 under II; under MM the same value is stored as 00 2A.
        return static_cast<std::uint16_t>(littleEndian() ? (a | (b << 8)) : ((a << 8) | b));
    }
    std::optional<std::uint32_t> u32(std::size_t at) const
    {
        const auto high = u16(littleEndian() ? at + 2 : at);
        const auto low = u16(littleEndian() ? at : at + 2);
        if (!high || !low)
            return std::nullopt;
        return (std::uint32_t(*high) << 16) | *low;
    }
    std::optional<std::uint8_t> u8(std::size_t at) const
    {
        if (at >= data_.size())
            return std::nullopt;
        return byte(at);
    }

private:
    bool littleEndian() const { return data_.substr(0, 2) == "II"; }
    bool bigEndian() const { return data_.substr(0, 2) == "MM"; }
    // Does no bounds check: u16 and u8 test the offset before they call it.
    std::uint32_t byte(std::size_t at) const { return static_cast<unsigned char>(data_[at]); }
    std::string_view data_;
};

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::size_t valueAt = 0; // where the value lies: inline in the entry or at its offset
};

constexpr int maxEntries = 512;

// The entries of the directory at `offset`; empty when it does not lie inside the block.
std::optional<Entry> findEntry(const Tiff& tiff, std::size_t offset, std::uint16_t tag)
{
    const auto count = tiff.u16(offset);
    if (!count)
        return std::nullopt;
    for (int i = 0; i < *count && i < maxEntries; ++i) {
        // A count of two bytes comes first, then entries of 12 bytes: with the directory at 8,
        // entry 1 starts at 22.
        const std::size_t at = offset + 2 + std::size_t(i) * 12;
        const auto entryTag = tiff.u16(at);
        const auto type = tiff.u16(at + 2);
        const auto n = tiff.u32(at + 4);
        if (!entryTag || !type || !n)
            return std::nullopt;
        if (*entryTag != tag)
            continue;
        // Bytes per value by TIFF type: rationals 8, longs 4, shorts 2. The rest count as 1, which
        // still finds a single type 13 pointer inline.
        const std::size_t unit = *type == 5 || *type == 10 ? 8 : *type == 4 || *type == 9 ? 4 : *type == 3 ? 2 : 1;
        // Worked out in 64 bits, since 8 times a 32-bit count can overflow. Three rationals take
        // 24 bytes, so the entry holds their offset; a reference letter with its closing null
        // takes 2 and lies in the entry itself.
        const std::uint64_t size = std::uint64_t(unit) * *n;
        std::size_t valueAt = at + 8;
        if (size > 4) {
            const auto pointed = tiff.u32(at + 8);
            if (!pointed)
                return std::nullopt;
            valueAt = *pointed;
        }
        return Entry { *entryTag, *type, *n, valueAt };
    }
    return std::nullopt;
}

std::optional<double> rational(const Tiff& tiff, std::size_t at)
{
    const auto numerator = tiff.u32(at);
    const auto denominator = tiff.u32(at + 4);
    if (!numerator || !denominator || *denominator == 0)
        return std::nullopt;
    return double(*numerator) / double(*denominator);
}

// Degrees, minutes and seconds as three rationals, signed by the reference letter.
std::optional<double> angle(const Tiff& tiff, std::size_t gps, std::uint16_t refTag, std::uint16_t valueTag,
                            char negative, double limit)
{
    const auto value = findEntry(tiff, gps, valueTag);
    if (!value || value->type != 5 || value->count < 3)
        return std::nullopt;
    const auto d = rational(tiff, value->valueAt);
    const auto m = rational(tiff, value->valueAt + 8);
    const auto s = rational(tiff, value->valueAt + 16);
    if (!d || !m || !s)
        return std::nullopt;
    // 33, 51 and 36 give 33 + 0.85 + 0.01 = 33.86. The limit is tested on this unsigned sum,
    // before the letter can turn it into -33.86.
    double degrees = *d + *m / 60.0 + *s / 3600.0;
    if (!std::isfinite(degrees) || degrees > limit)
        return std::nullopt;
    if (const auto ref = findEntry(tiff, gps, refTag); ref && ref->type == 2) {
        const auto letter = tiff.u8(ref->valueAt);
        if (letter && *letter == std::uint8_t(negative))
            degrees = -degrees;
    }
    return degrees;
}

std::optional<GpsPosition> gpsOf(std::string_view exif)
{
    const Tiff tiff(exif);
    if (!tiff.ok())
        return std::nullopt;
    const auto ifd0 = tiff.u32(4);
    if (!ifd0)
        return std::nullopt;
    // The value of this entry is the offset of a second directory, which holds the GPS tags.
    const auto pointer = findEntry(tiff, *ifd0, 0x8825);
    if (!pointer || (pointer->type != 4 && pointer->type != 13))
        return std::nullopt;
    const auto gps = tiff.u32(pointer->valueAt);
    if (!gps)
        return std::nullopt;
    GpsPosition position;
    // Each part is read on its own, so a bad latitude does not lose the longitude or the
    // elevation.
    position.latitude = angle(tiff, *gps, 1, 2, 'S', 90);
    position.longitude = angle(tiff, *gps, 3, 4, 'W', 180);
    if (const auto altitude = findEntry(tiff, *gps, 6); altitude && altitude->type == 5) {
        position.elevation = rational(tiff, altitude->valueAt);
        if (const auto ref = findEntry(tiff, *gps, 5); position.elevation && ref && ref->type == 1)
            if (const auto below = tiff.u8(ref->valueAt); below && *below == 1)
                position.elevation = -*position.elevation;
    }
    if (position.empty())
        return std::nullopt;
    return position;
}

} // namespace

bool isJpeg(std::string_view bytes) { return bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF"; }

std::optional<GpsPosition> readJpegGps(std::string_view bytes)
{
    if (!isJpeg(bytes))
        return std::nullopt;
    std::size_t at = 2;
    // Segments up to the start of the image data; each names its own length.
    for (int segments = 0; segments < 64 && at + 4 <= bytes.size(); ++segments) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF)
            return std::nullopt;
        const unsigned marker = static_cast<unsigned char>(bytes[at + 1]);
        if (marker == 0xFF) { // fill byte before a marker
            at += 1;
            continue;
        }
        // These markers stand alone, with no length after them.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return std::nullopt;
        const std::size_t length = (std::size_t(static_cast<unsigned char>(bytes[at + 2])) << 8)
            | static_cast<unsigned char>(bytes[at + 3]);
        // The length counts its own two bytes but not the marker: 16 means 14 bytes of body and
        // the next marker at `at` + 18. Below 2, the subtraction for the body would wrap.
        if (length < 2 || at + 2 + length > bytes.size())
            return std::nullopt;
        const std::string_view body = bytes.substr(at + 4, length - 2);
        // The explicit 6 keeps the two null bytes, at which a plain literal would end. The first
        // EXIF block decides: when it holds no position, later segments are not tried.
        if (marker == 0xE1 && body.size() > 6 && body.substr(0, 6) == std::string_view("Exif\0\0", 6))
            return gpsOf(body.substr(6));
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace server
