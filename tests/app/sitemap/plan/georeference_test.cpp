// Georeferences from GeoTIFF tags and world files, checked against what gdalinfo reads
// from the same files (tests/data/sitemap/make_fixtures.sh), and the anchors they give.

#include "app/sitemap/plan/georeference.h"
#include "core/src/json_values.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tiffio.h>
#include <xtiffio.h>

using namespace drelk;
using kit::Json;

namespace {

// A file that does not open is recorded as a failure but does not stop the test: the read then
// gives empty bytes, and the caller goes on with those.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(DRELK_TEST_DATA "/sitemap/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// gdalinfo's geotransform is (C, A, B, F, D, E).
Georeference gdalGeoref(const QString& name)
{
    // The braces fill A, B, C, D, E, F in that order, so the indices run 1, 2, 0, 4, 5, 3. A point
    // is then x = A·column + B·row + C and y = D·column + E·row + F.
    const Json t = kit::parseJson(fixture(name + ".geotransform.json").toStdString());
    return {t[1].get<double>(), t[2].get<double>(), t[0].get<double>(), t[4].get<double>(), t[5].get<double>(),
            t[3].get<double>()};
}

void expectSame(const std::optional<Georeference>& actual, const Georeference& expected)
{
    // Guards the dereferences below. It leaves only this helper, so the calling test carries on
    // with its next check.
    ASSERT_TRUE(actual);
    const double a[] = {actual->A, actual->B, actual->C, actual->D, actual->E, actual->F};
    const double e[] = {expected.A, expected.B, expected.C, expected.D, expected.E, expected.F};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(a[i], e[i], 1e-9) << "value " << i;
}

// A one-pixel TIFF with the given pixel scale and tie point.
QByteArray tiffWithTiepoint(const std::vector<double>& scale, const std::vector<double>& tie)
{
    // The folder and its file go when this function returns, so the bytes are read into memory
    // first.
    QTemporaryDir folder;
    const QByteArray path = folder.filePath("tie.tif").toLocal8Bit();
    TIFF* tiff = XTIFFOpen(path.constData(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 1);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // Variadic arguments are not converted to the type the tag expects, hence the cast of the
    // count. Scale 0.1 with tie (10, 20, 0, 300, 800, 0) puts pixel (10, 20) at (300, 800), so
    // pixel (0, 0) lies at 300 − 10 × 0.1 = 299 and 800 + 20 × 0.1 = 802.
    TIFFSetField(tiff, TIFFTAG_GEOPIXELSCALE, uint16_t(scale.size()), scale.data());
    TIFFSetField(tiff, TIFFTAG_GEOTIEPOINTS, uint16_t(tie.size()), tie.data());
    unsigned char pixel = 0;
    TIFFWriteScanline(tiff, &pixel, 0, 0);
    // Closing writes the TIFF directory, so it has to come before the file is read back.
    XTIFFClose(tiff);
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

TEST(Georeference, GeoTiffTagsAgreeWithGdal)
{
    // From gdal_translate -a_ullr (pixel scale and tie point) and from a rotated VRT
    // (ModelTransformation).
    for (const char* name : {"scale_tie.tif", "rotated.tif"})
        expectSame(geoTiffGeoref(fixture(name)), gdalGeoref(name));
    // Written-out numbers, so this check does not depend on the stored gdalinfo output.
    expectSame(geoTiffGeoref(fixture("scale_tie.tif")), {0.1, 0, 1000, 0, -0.1, 2000.5});

    // A tie point away from pixel (0, 0).
    expectSame(geoTiffGeoref(tiffWithTiepoint({0.1, 0.1, 0}, {10, 20, 0, 300, 800, 0})), {0.1, 0, 299, 0, -0.1, 802});
    // A single scale value leaves the row scale unknown, so there is no georeference.
    EXPECT_FALSE(geoTiffGeoref(tiffWithTiepoint({0.1}, {10, 20, 0, 300, 800, 0})));

    EXPECT_FALSE(geoTiffGeoref(QByteArray()));
    // The length is given because the text holds a NUL: without it the array would end after
    // "II*". The bytes start like a little-endian TIFF and then break off.
    EXPECT_FALSE(geoTiffGeoref(QByteArray("II*\0garbage", 11)));
    EXPECT_FALSE(geoTiffGeoref(fixture("plan.wld")));
}

TEST(Georeference, WorldFilesAgreeWithGdal)
{
    expectSame(parseWorldFile(QString::fromUtf8(fixture("plan.wld"))), gdalGeoref("plan.wld"));

    // A world file names the centre of the first pixel, while C and F are its outer corner:
    // 1000.25 − 0.5 / 2 = 1000 and 2000.25 + 0.5 / 2 = 2000.5.
    const Georeference example{0.5, 0, 1000, 0, -0.5, 2000.5};
    struct Case {
        const char* text;
        std::optional<Georeference> expected;
    };
    // The six lines of a world file come in the order A, D, B, E, C, F. Text after the sixth value
    // is ignored, but a word among the six or a missing sixth value gives nothing.
    const Case cases[] = {
        {"0.5\n0\n0\n-0.5\n1000.25\n2000.25\n", example},
        {"0.5\r\n\r\n0\n  \n0\n-0.5\n\n1000.25\r\n2000.25", example}, // blank lines and CR LF
        {"0.5\n0\n0\n-0.5\n1000.25\n2000.25\nextra text\n", example},
        {"0.5\n0\nzero\n-0.5\n1000.25\n2000.25\n", std::nullopt},
        {"0.5\n0\n0\n-0.5\n1000.25\n", std::nullopt},
        {"0\n0.5\n0\n-0.5\n1000.25\n2000.25\n", std::nullopt}, // A and B both 0
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // Failures inside expectSame point at the helper's lines, so the trace tells which text
        // was being read.
        SCOPED_TRACE(c.text);
        const std::optional<Georeference> read = parseWorldFile(QString::fromUtf8(c.text));
        if (c.expected)
            expectSame(read, *c.expected);
        else
            EXPECT_FALSE(read);
    }
}

TEST(Georeference, WorldFileExtensions)
{
    // Case does not matter, but the extension must match as a whole: "jgw " with its trailing
    // space is refused below.
    for (const char* yes : {"jgw", "JPGW", "pgw", "pngw", "tfw", "TifW", "wld"})
        EXPECT_TRUE(isWorldFile(yes)) << yes;
    for (const char* no : {"", "png", "tif", "wl", "jgw "})
        EXPECT_FALSE(isWorldFile(no)) << no;
}

TEST(Georeference, AnchorsPutTheFrameCornersOnTheSourceCorners)
{
    // A 10000 × 5000 source resampled to a 4096 × 2048 frame.
    const Georeference g{0.1, 0, 299, 0, -0.1, 802};
    // The far corner comes from the source size, not the frame: 299 + 10000 × 0.1 = 1299 and 802 −
    // 5000 × 0.1 = 302. Frame pixel (4096, 2048) is tied to that point.
    const auto anchors = anchorsFrom(g, 10000, 5000, QSize(4096, 2048));
    ASSERT_TRUE(anchors);
    ASSERT_EQ(anchors->size(), 2u);
    EXPECT_EQ((*anchors)[0], (PlanAnchor{QPointF(0, 0), QPointF(299, 802)}));
    EXPECT_EQ((*anchors)[1].pixel, QPointF(4096, 2048));
    EXPECT_NEAR((*anchors)[1].grid.x(), 1299, 1e-9);
    EXPECT_NEAR((*anchors)[1].grid.y(), 302, 1e-9);

    // The rotated fixture places a plan whose every pixel lands where gdal puts it.
    const Georeference rotated = gdalGeoref("rotated.tif");
    // Frame and source have the same size here, so a frame pixel can go straight into gdal's
    // formula below.
    const auto turned = anchorsFrom(rotated, 20, 10, QSize(20, 10));
    ASSERT_TRUE(turned);
    const SitePlan plan{.uuid = "u", .width = 20, .height = 10, .anchors = *turned};
    // A pixel that is no anchor: it agrees only if the rotation and scale worked out from the two
    // corners hold inside the picture too.
    const QPointF mid = *plan.toGrid(QPointF(7, 3));
    EXPECT_NEAR(mid.x(), rotated.A * 7 + rotated.B * 3 + rotated.C, 1e-6);
    EXPECT_NEAR(mid.y(), rotated.D * 7 + rotated.E * 3 + rotated.F, 1e-6);
}

TEST(Georeference, ShearOrUnequalScalesGiveNoAnchors)
{
    // Two anchors can carry one rotation and one scale, which needs E = −A and D = B. The cases
    // break this by unequal scales, by shear, by having no scale at all and by a positive E, which
    // mirrors the picture.
    for (const Georeference& g : {Georeference{0.1, 0, 0, 0, -0.2, 0}, Georeference{0.1, 0.02, 0, 0, -0.1, 0},
                                  Georeference{0, 0, 0, 0, 0, 0}, Georeference{0.1, 0, 0, 0, 0.1, 0}})
        EXPECT_FALSE(anchorsFrom(g, 100, 100, QSize(100, 100)));
    EXPECT_TRUE(anchorsFrom({0.1, 1e-9, 0, 0, -0.1, 0}, 100, 100, QSize(100, 100))); // within 1e-6 of the scale
}
