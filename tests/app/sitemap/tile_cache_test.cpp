// The tile cache and the basemap layer against the real local server, counting the
// requests the server logs: tiles per frame, failures never asked again, eviction, one
// request per tile in flight, fresh headers per request, and the refusals of requests
// that leave the server's origin, take too long or bring too much.
#include "app/sitemap/basemap_layer.h"
#include "app/sitemap/site_hole.h"
#include "app/sitemap/tile_cache.h"
#include "app/sitemap/tile_math.h"

#include "app/data/rows_on_device.h"
#include "tests/server/fixture/api_client.h"
#include "tests/support/settle.h"
#include "tests/server/fixture/local_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace drelk {
namespace {

using testing_support::LocalServer;

const GridSystem zone56 = *GridSystem::parse(QStringLiteral("MGA2020 Zone 56"));

bool waitUntil(const std::function<bool()>& done, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Lets the fetches under way end (answered, failed or timed out) and their results arrive.
bool settle(const TileCache& tiles)
{
    const bool ended = waitUntil([&] { return tiles.fetching() == 0; });
    testing_support::runQueued();
    return ended;
}

class TileCacheTest : public ::testing::Test {
protected:
    TileCacheTest() : ca(server.caFile()), token(server.signIn(QStringLiteral("maps@example.com"))) {}

    // Tile requests the server has answered (its log names every one).
    int requests(const QString& part = QStringLiteral("GET /api/v1/basemaps/")) const
    {
        return int(server.log().count(part));
    }

    std::unique_ptr<TileCache> cache()
    {
        return std::make_unique<TileCache>(server.origin(), [this] {
            ++headerCalls;
            return TileCache::Headers {{"Authorization", "Bearer " + bearer.value_or(token).toUtf8()}};
        });
    }

    QString tile(int z, int x, int y, const QString& key = QStringLiteral("grid")) const
    {
        return Basemap {.key = key, .origin = server.origin()}.tileUrl(z, x, y);
    }

    LocalServer server;
    testing_support::TrustedCa ca;
    QString token;
    std::optional<QString> bearer; // replaces the token when set
    int headerCalls = 0;
};

// A view over Sydney at about one metre a pixel, where tiles of zoom 17 are drawn.
MapView sydneyView()
{
    const GridPosition centre = zone56.toGrid(-33.8568, 151.2153);
    return {.centre = QPointF(centre.easting, centre.northing), .metresPerPixel = 1.0};
}

// A drawing area whose view covers `columns` × `rows` tiles: the height is found for the
// rows, then the width for the columns, until the two agree (the grid is turned a little
// against the tiles, so each side moves the other's count).
QSize sizeFor(const MapView& view, const Basemap& basemap, int columns, int rows)
{
    auto range = [&](int w, int h) { return *basemapTiles(view, QSizeF(w, h), basemap, zone56); };
    auto fits = [&](int w, int h) {
        const TileRange r = range(w, h);
        return QSize(r.right - r.left + 1, r.bottom - r.top + 1);
    };
    int w = 256 * columns, h = 256 * rows;
    for (int round = 0; round < 5; ++round) {
        if (fits(w, h) == QSize(columns, rows))
            return {w, h};
        for (int candidate = 200; candidate < 4000; candidate += 2)
            if (fits(w, candidate).height() == rows) {
                h = candidate;
                break;
            }
        for (int candidate = 200; candidate < 4000; candidate += 2)
            if (fits(candidate, h).width() == columns) {
                w = candidate;
                break;
            }
    }
    return {};
}

int paint(const MapView& view, QSize size, const Basemap& basemap, TileCache& cache, QImage* into = nullptr)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    const int drawn = drawBasemapLayer(painter, view, QSizeF(size), &basemap, zone56, cache);
    painter.end();
    if (into)
        *into = image;
    return drawn;
}

TEST_F(TileCacheTest, AViewDrawsUpTo120TilesAndAViewOfMoreAsksForNone)
{
    const Basemap grid {.key = "grid", .origin = server.origin()};
    const MapView view = sydneyView();
    const QSize tenByTwelve = sizeFor(view, grid, 10, 12);
    const QSize elevenByEleven = sizeFor(view, grid, 11, 11);
    ASSERT_FALSE(tenByTwelve.isEmpty());
    ASSERT_FALSE(elevenByEleven.isEmpty());
    ASSERT_EQ(basemapTiles(view, QSizeF(tenByTwelve), grid, zone56)->z, 17);

    auto tiles = cache();
    EXPECT_EQ(paint(view, elevenByEleven, grid, *tiles), 0);
    EXPECT_TRUE(settle(*tiles));
    EXPECT_EQ(requests(), 0);
    EXPECT_EQ(headerCalls, 0);

    int arrivals = 0;
    QObject::connect(tiles.get(), &TileCache::changed, [&arrivals] { ++arrivals; });
    EXPECT_EQ(paint(view, tenByTwelve, grid, *tiles), 0); // nothing has come yet
    ASSERT_TRUE(waitUntil([&] { return tiles->imageCount() == 120; }));
    EXPECT_EQ(arrivals, 120);
    EXPECT_EQ(paint(view, tenByTwelve, grid, *tiles), 120);
    EXPECT_TRUE(settle(*tiles));
    EXPECT_TRUE(waitUntil([&] { return requests() == 120; })) << requests();

    // No basemap, or no grid: nothing.
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    EXPECT_EQ(drawBasemapLayer(painter, view, QSizeF(100, 100), nullptr, zone56, *tiles), 0);
    EXPECT_EQ(drawBasemapLayer(painter, view, QSizeF(100, 100), &grid, std::nullopt, *tiles), 0);
}

TEST_F(TileCacheTest, AFailedTileIsNeverAskedForAgainWhileTheCacheLives)
{
    auto tiles = cache();
    const QString missing = tile(3, 1, 2, QStringLiteral("nothing"));
    EXPECT_FALSE(tiles->get(missing));
    EXPECT_FALSE(tiles->get(missing)); // in flight: not asked twice
    ASSERT_TRUE(settle(*tiles));
    EXPECT_FALSE(tiles->get(missing));
    EXPECT_FALSE(tiles->get(tile(20, 0, 0)));
    ASSERT_TRUE(settle(*tiles));
    EXPECT_TRUE(waitUntil([&] { return requests() == 2; })) << requests();
    EXPECT_EQ(requests(QStringLiteral("/nothing/3/1/2 404")), 1);
    EXPECT_EQ(requests(QStringLiteral("/grid/20/0/0 404")), 1);
    EXPECT_FALSE(tiles->get(tile(20, 0, 0)));

    // A new cache, as when the site map opens again, asks once more.
    auto reopened = cache();
    EXPECT_FALSE(reopened->get(missing));
    ASSERT_TRUE(waitUntil([&] { return requests() == 3; }));
}

TEST_F(TileCacheTest, OneRequestPerTileInFlight)
{
    auto tiles = cache();
    const QString url = tile(12, 3783, 2456);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(tiles->get(url));
    ASSERT_TRUE(waitUntil([&] { return tiles->get(url).has_value(); }));
    EXPECT_EQ(tiles->get(url)->size(), QSize(256, 256));
    EXPECT_TRUE(settle(*tiles));
    EXPECT_TRUE(waitUntil([&] { return requests() == 1; }));
    EXPECT_EQ(headerCalls, 1);
}

TEST_F(TileCacheTest, TheHeadersAreAskedForAtEveryRequest)
{
    auto tiles = cache();
    bearer = QStringLiteral("stale-token");
    const QString first = tile(5, 29, 19), second = tile(5, 29, 18);
    EXPECT_FALSE(tiles->get(first));
    ASSERT_TRUE(waitUntil([&] { return requests(QStringLiteral("/grid/5/29/19 401")) == 1; }));
    bearer.reset();
    EXPECT_FALSE(tiles->get(second));
    ASSERT_TRUE(waitUntil([&] { return tiles->get(second).has_value(); }));
    EXPECT_EQ(headerCalls, 2);
    EXPECT_TRUE(settle(*tiles));
    EXPECT_FALSE(tiles->get(first)); // a 401 fails like any other answer
    EXPECT_TRUE(waitUntil([&] { return requests() == 2; }));
}

TEST_F(TileCacheTest, PastFourHundredImagesTheLeastRecentlyDrawnGoes)
{
    auto tiles = cache();
    std::vector<QString> urls;
    for (int i = 0; i <= TileCache::capacity; ++i)
        urls.push_back(tile(19, 482000 + i % 20, 315000 + i / 20));
    for (int i = 0; i < TileCache::capacity; ++i)
        tiles->get(urls[i]);
    ASSERT_TRUE(waitUntil([&] { return tiles->imageCount() == TileCache::capacity; }, 60000));
    for (int i = 0; i < TileCache::capacity; ++i) // drawn in order, whatever order they came in
        ASSERT_TRUE(tiles->get(urls[i]));
    ASSERT_TRUE(tiles->get(urls[0])); // drawn again: now the most recent
    tiles->get(urls.back());
    ASSERT_TRUE(waitUntil([&] { return requests() == TileCache::capacity + 1; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return tiles->get(urls.back()).has_value(); }));
    EXPECT_EQ(tiles->imageCount(), TileCache::capacity);
    EXPECT_TRUE(tiles->get(urls[0]));
    EXPECT_TRUE(tiles->get(urls[2]));
    EXPECT_FALSE(tiles->get(urls[1])); // released, so asked for again
    ASSERT_TRUE(waitUntil([&] { return requests() == TileCache::capacity + 2; }));

    tiles->dispose();
    EXPECT_EQ(tiles->imageCount(), 0);
    EXPECT_FALSE(tiles->get(urls[0]));
}

TEST_F(TileCacheTest, RefusesOtherOriginsSlowAnswersAndLargeBodies)
{
    auto tiles = cache();
    QString plain = tile(3, 1, 2);
    plain.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    EXPECT_FALSE(tiles->get(plain));
    EXPECT_FALSE(tiles->get(QStringLiteral("https://tiles.example/api/v1/basemaps/grid/3/1/2")));
    EXPECT_FALSE(tiles->get(QStringLiteral("https://user@127.0.0.1:%1/api/v1/basemaps/grid/3/1/2").arg(server.port())));
    EXPECT_EQ(tiles->fetching(), 0);
    EXPECT_EQ(headerCalls, 0); // no request was made

    tiles->maxBody = 100;
    const QString large = tile(3, 1, 2);
    EXPECT_FALSE(tiles->get(large));
    ASSERT_TRUE(settle(*tiles));
    EXPECT_FALSE(tiles->get(large));
    EXPECT_EQ(tiles->imageCount(), 0);

    tiles->maxBody = 8 * 1024 * 1024;
    tiles->transferTimeout = std::chrono::milliseconds(300);
    const QString slow = tile(3, 2, 2);
    server.pause();
    EXPECT_FALSE(tiles->get(slow));
    ASSERT_TRUE(settle(*tiles)) << "the paused server's answer is given up after its time";
    server.resume();
    EXPECT_FALSE(tiles->get(slow));
    EXPECT_EQ(tiles->fetching(), 0) << "a tile given up on is not asked for again";
    EXPECT_EQ(tiles->imageCount(), 0);
    EXPECT_EQ(headerCalls, 2);
}

// Red pixels of the server's hole dot, as drawn into the layer.
QPointF dotCentre(const QImage& image, int* count)
{
    double sumX = 0, sumY = 0, weight = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const double redness = std::max(0, (qRed(p) - qGreen(p)) - 60); // the paper and ink are grey
            sumX += redness * (x + 0.5);
            sumY += redness * (y + 0.5);
            weight += redness;
            *count += redness > 0;
        }
    return weight > 0 ? QPointF(sumX / weight, sumY / weight) : QPointF(-1, -1);
}

Investigation investigation(const char* uuid, const char* number, const char* coordinateSystem)
{
    return Investigation {.uuid = uuid,
                          .data = QString::fromStdString(kit::Json {{"number", number}, {"coordinate_system", coordinateSystem}}.dump())};
}

TEST_F(TileCacheTest, TheServersHoleDotLiesUnderTheHoleOnTheMap)
{
    const std::string uuid = "3d1c0b9a-8e7f-4a6b-9c5d-4e3f2a1b0c9d";
    const kit::Json document {{"identifier", "BH1"}, {"latitude", -33.857123}, {"longitude", 151.215642}};
    ASSERT_TRUE(testing_support::pushHole(server, token.toStdString(), uuid));
    ASSERT_TRUE(testing_support::pushUpdate(server, token.toStdString(), "geo_subsurface_locations", uuid, document.dump()));

    const ProjectOnDevice project(Project {.uuid = "p"}, {investigation("i1", "1", "MGA2020 Zone 56")});
    const std::optional<GridSystem> grid = gridOf(&project);
    const SiteHole hole = SiteHole::from(document, grid, kit::Json::object(), QString::fromStdString(uuid));
    ASSERT_TRUE(hole.position);

    // Off-centre, at a scale between two zooms, so the tiles are scaled on the way.
    const QSize size(640, 420);
    const MapView view {.centre = *hole.position + QPointF(-37.3, 21.9), .metresPerPixel = 0.3};
    const Basemap basemap {.key = "grid", .origin = server.origin()};
    auto tiles = cache();
    paint(view, size, basemap, *tiles);
    const int expected = int(basemapTiles(view, QSizeF(size), basemap, *grid)->count());
    ASSERT_TRUE(waitUntil([&] { return tiles->imageCount() == expected; }));
    QImage painted;
    ASSERT_EQ(paint(view, size, basemap, *tiles, &painted), expected);
    QDir().mkpath(DRELK_ARTEFACTS "/sitemap");
    painted.save(DRELK_ARTEFACTS "/sitemap/basemap_layer.png");

    int count = 0;
    const QPointF dot = dotCentre(painted, &count);
    const QPointF onScreen = view.toScreen(*hole.position, QSizeF(size));
    EXPECT_GT(count, 20);
    EXPECT_LE(std::hypot(dot.x() - onScreen.x(), dot.y() - onScreen.y()), 1.0) << dot.x() << ", " << dot.y() << " vs "
                                                                               << onScreen.x() << ", " << onScreen.y();
}

} // namespace
} // namespace drelk
