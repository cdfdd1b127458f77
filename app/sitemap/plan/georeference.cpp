/*
 * Gets six affine numbers from a GeoTIFF held in memory or from a world file's text, and turns
 * them into two plan anchors. For a GeoTIFF, libtiff works through callbacks that share one
 * MemoryFile, passed as the handle, which holds the bytes and the read position. Both readers
 * answer in the same form, counted from the pixel corner, so anchorsFrom need not know the source.
 */
#include "app/sitemap/plan/georeference.h"

#include "core/src/json_values.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tiffio.h>
#include <xtiffio.h>

namespace drelk {

namespace {

// The TIFF bytes as libtiff's client file.
struct MemoryFile {
    // Only a reference, so the bytes must outlive the open TIFF; geoTiffGeoref closes it before
    // returning.
    const QByteArray& bytes;
    toff_t at = 0;
};

tsize_t readMemory(thandle_t handle, tdata_t into, tsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const toff_t length = toff_t(file->bytes.size());
    // A read is cut at the end of the bytes: 8 asked for at position 96 of 100 gives 4, and at or
    // past the end gives 0.
    const tsize_t n = file->at >= length ? 0 : tsize_t(std::min<toff_t>(toff_t(size), length - file->at));
    if (n > 0)
        std::memcpy(into, file->bytes.constData() + file->at, size_t(n));
    file->at += toff_t(n);
    return n;
}

tsize_t writeNothing(thandle_t, tdata_t, tsize_t)
{
    return 0;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const toff_t length = toff_t(file->bytes.size());
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = file->at;
    else if (whence == SEEK_END)
        base = length;
    // The position may land past the end, which readMemory allows for. The offset is unsigned, so
    // a step back arrives wrapped and the addition wraps it back.
    file->at = base + offset;
    return file->at;
}

int closeNothing(thandle_t)
{
    return 0;
}

toff_t sizeOf(thandle_t handle)
{
    return toff_t(static_cast<MemoryFile*>(handle)->bytes.size());
}

int mapNothing(thandle_t, tdata_t*, toff_t*)
{
    // Zero tells libtiff that there is no mapping, so it reads through readMemory.
    return 0;
}

void unmapNothing(thandle_t, tdata_t, toff_t) {}

// libtiff reports through handlers; a picture that is no TIFF is an expected case here.
void quietHandler(const char*, const char*, va_list) {}

std::vector<double> tagValues(TIFF* tiff, ttag_t tag)
{
    uint16_t count = 0;
    double* values = nullptr;
    // The array belongs to the open TIFF, so the values are copied out before it is closed.
    if (TIFFGetField(tiff, tag, &count, &values) != 1 || !values)
        return {};
    return std::vector<double>(values, values + count);
}

} // namespace

std::optional<Georeference> geoTiffGeoref(const QByteArray& bytes)
{
    MemoryFile file{bytes};
    // The handlers hold for the whole process, so the previous ones are kept and put back on the
    // way out, whether or not the TIFF opened.
    const TIFFErrorHandler oldError = TIFFSetErrorHandler(quietHandler);
    const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(quietHandler);
    TIFF* tiff = XTIFFClientOpen("plan.tif", "rm", &file, readMemory, writeNothing, seekMemory, closeNothing, sizeOf,
                                 mapNothing, unmapNothing);
    std::optional<Georeference> found;
    if (tiff) {
        const std::vector<double> m = tagValues(tiff, TIFFTAG_GEOTRANSMATRIX);
        const std::vector<double> scale = tagValues(tiff, TIFFTAG_GEOPIXELSCALE);
        const std::vector<double> tie = tagValues(tiff, TIFFTAG_GEOTIEPOINTS);
        // The matrix is stored row by row, four to a row; indexes 2 and 6 belong to the height and
        // are skipped. Without it, scale and tie point do: scale 0.5 with pixel (10, 20) on (1000,
        // 2000) gives C = 1000 - 5 = 995 and F = 2000 + 10 = 2010. E is negative because rows run
        // south.
        if (m.size() >= 8)
            found = Georeference{m[0], m[1], m[3], m[4], m[5], m[7]};
        else if (scale.size() >= 2 && tie.size() >= 6)
            found = Georeference{scale[0], 0, tie[3] - tie[0] * scale[0], 0, -scale[1], tie[4] + tie[1] * scale[1]};
        XTIFFClose(tiff);
    }
    TIFFSetErrorHandler(oldError);
    TIFFSetWarningHandler(oldWarning);
    return found;
}

std::optional<Georeference> parseWorldFile(const QString& text)
{
    std::vector<std::optional<double>> lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // An unreadable line is kept as an empty entry, so it takes up one of the six places and
        // fails the whole file instead of shifting the later numbers up.
        if (!trimmed.isEmpty())
            lines.push_back(kit::parseDecimal(trimmed));
        if (lines.size() == 6)
            break;
    }
    if (lines.size() < 6 || std::any_of(lines.begin(), lines.end(), [](const auto& n) { return !n; }))
        return std::nullopt;
    const double l1 = *lines[0], l2 = *lines[1], l3 = *lines[2], l4 = *lines[3], l5 = *lines[4], l6 = *lines[5];
    // With both zero, the easting would be the same for every pixel.
    if (l1 == 0 && l3 == 0)
        return std::nullopt;
    // The file's order is A, D, B, E, C, F, hence the crossed l2 and l3. With l1 = 0.5, l3 = 0 and
    // l5 = 1000.25 the corner lies at C = 1000.25 - 0.25 = 1000.
    return Georeference{l1, l3, l5 - l1 / 2 - l3 / 2, l2, l4, l6 - l2 / 2 - l4 / 2};
}

bool isWorldFile(const QString& extension)
{
    static const QStringList known{"jgw", "jpgw", "pgw", "pngw", "tfw", "tifw", "wld"};
    return known.contains(extension.toLower());
}

std::optional<std::vector<PlanAnchor>> anchorsFrom(const Georeference& g, int originalWidth, int originalHeight,
                                                   QSize frame)
{
    // A rotation with one scale s has A = s·cos, B = s·sin, D = s·sin, E = −s·cos.
    const double scale = std::hypot(g.A, g.D);
    // The tolerance follows the scale: at 0.5 ground units per pixel, A and -E may differ by 5e-7.
    const double tolerance = 1e-6 * scale;
    if (scale == 0 || std::abs(g.A + g.E) > tolerance || std::abs(g.B - g.D) > tolerance)
        return std::nullopt;
    const auto ground = [&g](double col, double row) { return QPointF(g.A * col + g.B * row + g.C, g.D * col + g.E * row + g.F); };
    // The ground uses the source's size and the pixel the frame's, as the picture may have been
    // reduced: the corner of an 8000 x 6000 source pairs with (4096, 3072) in the frame.
    return std::vector<PlanAnchor>{{QPointF(0, 0), ground(0, 0)},
                                   {QPointF(frame.width(), frame.height()), ground(originalWidth, originalHeight)}};
}

} // namespace drelk
