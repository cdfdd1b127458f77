// Basemap tiles the local server draws: who may have them, which exist, what they show,
// and the reference document that lists the basemap.
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/local_server.h"

#include <QDir>
#include <QImage>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <numbers>

namespace {

using testing_support::clientOf;
using Json = nlohmann::json;

// Asks a local server for tiles over HTTP and judges them by status and by decoded pixels. The
// fixture signs one device in before each test, and a single helper adds the bearer token to the
// requests. The drawing test pushes a hole, works out with its own Mercator arithmetic which tile
// holds it and where, and compares the dot with that; it then moves the hole and asks for the same
// tile again. The reference test edits the server's database file between two requests.
const std::string hole = "5c0e2f1a-7b3d-4c9e-8f21-0a1b2c3d4e5f";

class BasemapTest : public ::testing::Test {
protected:
    void SetUp() override { token = testing_support::signInDevice(server, "a@example.com", "1a2b3c4d-0000-4000-8000-0000000000c1", "Office"); }

    // An empty bearer sends no Authorization header at all, a different case from a header whose
    // token is unknown. The result tests false when no answer came.
    httplib::Result get(const std::string& path, const std::string& bearer) const
    {
        httplib::Headers headers;
        if (!bearer.empty())
            headers.emplace("Authorization", "Bearer " + bearer);
        return clientOf(server)->Get(path.c_str(), headers);
    }

    testing_support::LocalServer server;
    std::string token;
};

TEST_F(BasemapTest, TilesNeedASignedInCallerAndExistOnlyWithinTheWorld)
{
    EXPECT_EQ(get("/api/v1/basemaps/grid/3/1/2", "")->status, 401);
    EXPECT_EQ(get("/api/v1/basemaps/grid/3/1/2", "not-a-token")->status, 401);
    // Zoom z has 2^z tiles a side, numbered from 0: at zoom 3 the last column is 7 and 8 is
    // refused, at zoom 19 the last is 2^19 - 1 = 524287. A negative index and a zoom too large for
    // a 32-bit int must end as a plain 404 too.
    const struct {
        const char* path;
        int status;
    } cases[] {
        {"/api/v1/basemaps/grid/0/0/0", 200},
        {"/api/v1/basemaps/grid/19/524287/524287", 200},
        {"/api/v1/basemaps/aerial/3/1/2", 404},
        {"/api/v1/basemaps/grid/20/0/0", 404},
        {"/api/v1/basemaps/grid/3/8/0", 404},
        {"/api/v1/basemaps/grid/3/0/8", 404},
        {"/api/v1/basemaps/grid/0/1/0", 404},
        {"/api/v1/basemaps/grid/3/-1/0", 404},
        {"/api/v1/basemaps/grid/99999999999/0/0", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto res = get(c.path, token);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
        }
    }
}

// Web Mercator tile coordinates of a point at zoom z.
std::pair<double, double> tileOf(int z, double latitude, double longitude)
{
    const double n = std::ldexp(1.0, z);
    const double phi = latitude * std::numbers::pi / 180;
    // The whole part of each number is the tile's index and the fraction the place inside it; y
    // grows southwards. Latitude 0, longitude 0 at zoom 1 gives (1, 1), the corner where the four
    // tiles meet.
    return {(longitude + 180) / 360 * n, (1 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2 * n};
}

TEST_F(BasemapTest, GridTileShowsItsEdgeLabelsAndADotAtEachPlacedHole)
{
    ASSERT_TRUE(testing_support::pushHole(server, token, hole));
    // The latitude goes as a string here and as a number in the later update; the dot has to land
    // correctly from the string.
    ASSERT_TRUE(testing_support::pushUpdate(server, token, "geo_subsurface_locations", hole,
                                            R"({"latitude": "-33.85681", "longitude": 151.21514})"));
    const int z = 18;
    const auto [tx, ty] = tileOf(z, -33.85681, 151.21514);
    const int x = int(std::floor(tx)), y = int(std::floor(ty));
    const auto res = get("/api/v1/basemaps/grid/" + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y), token);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    // RGB32 makes every pixel opaque, so it can be compared with qRgb as a whole. Bytes that are
    // no image give a null one, which the size check stops.
    const QImage tile = QImage::fromData(QByteArray::fromStdString(res->body)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(tile.size(), QSize(256, 256));
    QDir().mkpath(DRELK_ARTEFACTS "/server");
    tile.save(DRELK_ARTEFACTS "/server/grid_tile.png");

    // The dot: its red pixels centre on the hole.
    double sumX = 0, sumY = 0;
    int red = 0;
    for (int py = 0; py < 256; ++py)
        for (int px = 0; px < 256; ++px)
            if (tile.pixel(px, py) == qRgb(215, 25, 28)) {
                // Half a pixel is added because a pixel's centre lies there; without it the mean
                // would be off by 0.5, the whole tolerance below.
                sumX += px + 0.5;
                sumY += py + 0.5;
                ++red;
            }
    // Must stay fatal and ahead of the means, which divide by this count.
    ASSERT_GT(red, 30);
    // The fraction of tx times 256 is the expected column: tx is about 241183.505, so the dot
    // centres near pixel 129.2.
    EXPECT_NEAR(sumX / red, (tx - x) * 256, 0.5);
    EXPECT_NEAR(sumY / red, (ty - y) * 256, 0.5);

    // The edge is drawn all round; the labels put dark pixels in the top-left corner.
    EXPECT_EQ(tile.pixel(0, 128), tile.pixel(255, 100));
    EXPECT_EQ(tile.pixel(128, 0), tile.pixel(128, 255));
    EXPECT_NE(tile.pixel(0, 128), tile.pixel(128, 128));
    int ink = 0;
    // Starting 4 pixels in keeps the border's outermost pixels out of the count. Each comparison
    // adds 0 or 1.
    for (int py = 4; py < 24; ++py)
        for (int px = 4; px < 130; ++px)
            ink += qGray(tile.pixel(px, py)) < 100;
    EXPECT_GT(ink, 100);

    // A hole elsewhere leaves this tile without a dot.
    ASSERT_TRUE(testing_support::pushUpdate(server, token, "geo_subsurface_locations", hole,
                                            R"({"latitude": -27.47, "longitude": 153.02})"));
    // The same tile is asked for again, so a picture kept from before the move would fail.
    const auto moved = get("/api/v1/basemaps/grid/" + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y), token);
    const QImage empty = QImage::fromData(QByteArray::fromStdString(moved->body)).convertToFormat(QImage::Format_RGB32);
    // The assertion is fatal, so one red pixel ends the test instead of up to 65536 messages.
    for (int py = 0; py < 256; ++py)
        for (int px = 0; px < 256; ++px)
            ASSERT_NE(empty.pixel(px, py), qRgb(215, 25, 28)) << px << ", " << py;
}

TEST_F(BasemapTest, ReferenceListsTheGridBasemapUnlessItHasBasemaps)
{
    const auto bare = get("/api/v1/sync/bootstrap", token);
    ASSERT_TRUE(bare);
    ASSERT_EQ(bare->status, 200);
    EXPECT_EQ(Json::parse(bare->body)["basemaps"],
              Json::parse(R"([{"key": "grid", "name": "Grid", "attribution": "Tiles drawn by the local server",
                               "tile_size": 256, "max_zoom": 19}])"));
    {
        // The server still has this file open, hence the wait of up to 5 s for a lock. The block
        // closes the connection before the next request.
        SQLite::Database db((server.dataFolder() + "/server.sqlite").toStdString(), SQLite::OPEN_READWRITE);
        db.setBusyTimeout(5000);
        // The reference a new server starts with (its material catalogue) gains basemaps.
        db.exec(R"(INSERT INTO settings (key, value) VALUES ('reference', '{"basemaps": [{"key": "aerial"}]}')
                   ON CONFLICT (key) DO UPDATE SET value = json_set(value, '$.basemaps', json('[{"key": "aerial"}]')))");
    }
    // The stored list replaces the grid entry instead of joining it, and the running server shows
    // it without a restart.
    const auto stored = get("/api/v1/sync/bootstrap", token);
    EXPECT_EQ(Json::parse(stored->body)["basemaps"], Json::parse(R"([{"key": "aerial"}])"));
}

} // namespace
