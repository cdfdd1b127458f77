/*
 * Tests how GridSystem reads a coordinate system text and converts between latitude and longitude
 * and grid metres. The first test covers parsing, and the second checks conversions against fixed
 * numbers to the millimetre. The remaining tests compare toGrid and toGeographic with PROJ, zone
 * by zone, through compareWithProj. A PROJ context is made once per test and must outlive the
 * transforms made from it, which compareWithProj creates and drops on each call.
 */
#include "app/log/grid_system.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <memory>
#include <string>

using drelk::GridSystem;

TEST(GridSystem, ReadsCoordinateSystemTexts)
{
    struct Case {
        const char* text;
        int zone; // 0: absent
        bool south;
    };
    // Letter case and spacing don't matter, and a hemisphere may be a letter or a word. A UTM text
    // without one reads as south ("UTM 33"). Zones outside 46 to 59 for MGA or 1 to 60 for UTM
    // give no grid.
    const Case cases[] = {
        {"GDA2020 / MGA zone 56", 56, true},
        {"MGA94 Zone 55", 55, true},
        {"mga56", 56, true},
        {"MGA2020 54", 54, true},
        {"GDA94 / MGA zone 46", 46, true},
        {"MGA zone 59", 59, true},
        {"MGA zone 60", 0, false},
        {"MGA zone 45", 0, false},
        {"MGA zone 45 UTM 33N", 0, false}, // an MGA match is never read as UTM
        {"WGS 84 / UTM zone 33N", 33, false},
        {"utm 33n", 33, false},
        {"UTM 33S", 33, true},
        {"UTM Zone 33 S", 33, true},
        {"UTM 33", 33, true},
        {"UTM zone 61", 0, false},
        {"UTM zone 0", 0, false},
        {"UTM 333", 0, false},
        {"UTM 33 North", 33, false},
        {"utm zone 33 north", 33, false},
        {"UTM 33 NORTH", 33, false},
        {"UTM 33north", 33, false},
        {"UTM 33 South", 33, true},
        {"UTM zone 33 Northern Hemisphere", 33, false},
        {"UTM 33 southern", 33, true},
        {"utm 1 s", 1, true},
        {"WGS 84 / UTM zone 60N", 60, false},
        {"NZGD2000 / NZTM", 0, false},
        {"", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto grid = GridSystem::parse(QString::fromLatin1(c.text));
        // Zone 0 in the table means that parse must return nothing. The assertion ends the test on
        // a mismatch, so the dereferences below never meet an empty result.
        ASSERT_EQ(grid.has_value(), c.zone != 0);
        if (!grid)
            continue;
        EXPECT_EQ(grid->zone, c.zone);
        EXPECT_EQ(grid->south, c.south);
        // The text is kept as it was given: "mga56" is not rewritten to a standard form.
        EXPECT_EQ(grid->coordinateSystem, QString::fromLatin1(c.text));
    }
    EXPECT_FALSE(GridSystem::parse(std::nullopt));
}

TEST(GridSystem, WorkedExamples)
{
    struct Case {
        const char* system;
        double latitude, longitude, easting, northing;
    };
    // Longitude 153 is the central meridian of zone 56 (6 * 56 - 183), so the first easting is
    // exactly the false easting of 500000.
    const Case cases[] = {
        {"MGA zone 56", -34, 153, 500000.000, 6237844.023},
        {"MGA zone 56", -33.8688, 151.2093, 334368.634, 6250948.345},
        {"UTM zone 33N", 52.52, 13.405, 391779.259, 5820072.159},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latitude);
        const GridSystem grid = *GridSystem::parse(QString::fromLatin1(c.system));
        const auto g = grid.toGrid(c.latitude, c.longitude);
        // Rounding to whole millimetres and dividing by 1000 gives the double nearest to the
        // three-decimal number, which is also what the literal holds, so exact equality works
        // here.
        EXPECT_EQ(std::round(g.easting * 1000) / 1000, c.easting);
        EXPECT_EQ(std::round(g.northing * 1000) / 1000, c.northing);
        const auto back = grid.toGeographic(g.easting, g.northing);
        EXPECT_NEAR(back.latitude, c.latitude, 1e-9);
        EXPECT_NEAR(back.longitude, c.longitude, 1e-9);
    }
}

namespace {

struct ContextDeleter {
    void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
struct TransformDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using Context = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using Transform = std::unique_ptr<PJ, TransformDeleter>;

// Geographic (longitude, latitude) to grid (easting, northing), by PROJ.
Transform projTransform(PJ_CONTEXT* ctx, const std::string& geographic, const std::string& projected)
{
    Transform raw(proj_create_crs_to_crs(ctx, geographic.c_str(), projected.c_str(), nullptr));
    if (!raw)
        return nullptr;
    // Without this step the axis order follows each CRS definition, and EPSG:4326 puts latitude
    // first. The call returns a new object, so raw is freed on return.
    return Transform(proj_normalize_for_visualization(ctx, raw.get()));
}

// Compares both directions with PROJ at a spread of points across the zone: the grid
// positions, and the geographic positions of one grid position, to within 1 mm.
void compareWithProj(PJ_CONTEXT* ctx, const std::string& geographic, const std::string& projected,
                     const QString& system, std::initializer_list<double> latitudes)
{
    SCOPED_TRACE(projected);
    const Transform proj = projTransform(ctx, geographic, projected);
    ASSERT_TRUE(proj) << proj_context_errno_string(ctx, proj_context_errno(ctx));
    const GridSystem grid = *GridSystem::parse(system);
    const double meridian = 6.0 * grid.zone - 183;
    for (double latitude : latitudes) {
        // A zone reaches 3 degrees either side of its meridian, so 3.2 also tests points just past
        // both edges.
        for (double offset : {-3.2, -2.0, -0.7, 0.0, 0.4, 1.9, 3.2}) {
            const double longitude = meridian + offset;
            SCOPED_TRACE(std::to_string(latitude) + " " + std::to_string(longitude));
            const PJ_COORD expected = proj_trans(proj.get(), PJ_FWD, proj_coord(longitude, latitude, 0, 0));
            const auto ours = grid.toGrid(latitude, longitude);
            EXPECT_LT(std::hypot(ours.easting - expected.xy.x, ours.northing - expected.xy.y), 0.001);

            // Both inverses start from PROJ's grid position, so an error in toGrid can't hide or
            // add to one in toGeographic.
            const PJ_COORD geo = proj_trans(proj.get(), PJ_INV, expected);
            const auto back = grid.toGeographic(expected.xy.x, expected.xy.y);
            const double metresPerDegree = 111320;
            const double north = (back.latitude - geo.lp.phi) * metresPerDegree;
            // In zone 1 the meridian is -177, and the offset -3.2 gives -180.2. One side may
            // report that as 179.8, and the remainder removes the 360 degree difference. The
            // cosine shrinks a degree of longitude to its length at this latitude.
            const double east = std::remainder(back.longitude - geo.lp.lam, 360.0) * metresPerDegree * std::cos(latitude * M_PI / 180);
            EXPECT_LT(std::hypot(north, east), 0.001);
        }
    }
}

Context offlineContext()
{
    Context ctx(proj_context_create());
    // With the network off PROJ can't fetch grid files, so the results don't depend on a
    // connection.
    proj_context_set_enable_network(ctx.get(), 0);
    return ctx;
}

} // namespace

TEST(GridSystem, AgreesWithProjInEveryMgaZone)
{
    const Context ctx = offlineContext();
    for (int zone = 46; zone <= 59; ++zone) {
        const QString system = QStringLiteral("MGA zone %1").arg(zone);
        // GDA94 has EPSG grid codes for zones 48 to 58 only; the others are the same
        // projection on GRS80.
        const std::string gda94 = zone >= 48 && zone <= 58
            ? "EPSG:283" + std::to_string(zone)
            : "+proj=utm +zone=" + std::to_string(zone) + " +south +ellps=GRS80 +units=m +no_defs +type=crs";
        compareWithProj(ctx.get(), "EPSG:4283", gda94, system, {-9.5, -22.0, -35.5, -44.0, -54.5});
        compareWithProj(ctx.get(), "EPSG:7844", "EPSG:78" + std::to_string(zone), system, {-9.5, -28.0, -43.0});
    }
}

TEST(GridSystem, AgreesWithProjInUtmZonesOfBothHemispheres)
{
    const Context ctx = offlineContext();
    for (int zone = 1; zone <= 60; ++zone) {
        // The EPSG codes need two digits for the zone: zone 7 north is EPSG:32607.
        const std::string code = zone < 10 ? "0" + std::to_string(zone) : std::to_string(zone);
        compareWithProj(ctx.get(), "EPSG:4326", "EPSG:326" + code, QStringLiteral("UTM %1N").arg(zone),
                        {0.5, 23.0, 47.5, 66.0, 83.5});
        compareWithProj(ctx.get(), "EPSG:4326", "EPSG:327" + code, QStringLiteral("UTM %1 South").arg(zone),
                        {-0.5, -33.0, -61.0, -79.5});
    }
}
