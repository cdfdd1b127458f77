// The basemaps of the reference data and the address of a tile.
#include "app/sitemap/basemap.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace drelk {
namespace {

using kit::Json;

TEST(Basemap, ReadsTheReferenceList)
{
    const Json list = Json::parse(R"([
        {"key": "aerial", "name": "Aerial", "attribution": "Imagery", "tile_size": 512.9, "max_zoom": 21},
        {"key": "grid", "name": null, "attribution": null},
        {"key": 7, "name": "Numbered"},
        {"name": "No key"},
        "street",
        {"key": "odd", "name": 12, "attribution": true, "tile_size": "256", "max_zoom": 0},
        {"key": "big", "tile_size": -3, "max_zoom": 99}
    ])");
    const QString origin = QStringLiteral("https://tiles.example:8443");
    const auto basemaps = Basemap::fromReference(list, origin);
    // Four of the seven entries survive, in list order: the numeric key 7, the entry without a key
    // and the bare string are dropped, not reported.
    ASSERT_EQ(basemaps.size(), 4u);
    // The fraction of 512.9 is cut off, not rounded up to 513.
    EXPECT_EQ(basemaps[0], (Basemap {"aerial", "Aerial", "Imagery", origin, 512, 21}));
    // A null name falls back to the key, a null attribution to an empty text.
    EXPECT_EQ(basemaps[1], (Basemap {"grid", "grid", "", origin, 256, 19}));
    // Texts in their text form; a size or zoom that is not a usable number takes the default.
    EXPECT_EQ(basemaps[2], (Basemap {"odd", "12", "true", origin, 256, 19}));
    // Numbers out of range are replaced, not clamped: -3 becomes 256 and 99 becomes 19.
    EXPECT_EQ(basemaps[3], (Basemap {"big", "big", "", origin, 256, 19}));

    // A lone object is not taken for a list of one.
    EXPECT_TRUE(Basemap::fromReference(Json {{"key", "aerial"}}, origin).empty());
    EXPECT_TRUE(Basemap::fromReference(Json(), origin).empty());
}

TEST(Basemap, TileAddressEncodesTheKeyAsOneSegment)
{
    const Basemap plain {.key = "aerial", .origin = "https://api.example"};
    EXPECT_EQ(plain.tileUrl(17, 120530, 78901), "https://api.example/api/v1/basemaps/aerial/17/120530/78901");
    // Slashes inside the key become %2F, so its dots cannot climb the path, and the origin's
    // trailing slash is not doubled.
    const Basemap hostile {.key = "../../auth?x=1#y z", .origin = "https://api.example/"};
    EXPECT_EQ(hostile.tileUrl(1, 0, 1), "https://api.example/api/v1/basemaps/..%2F..%2Fauth%3Fx%3D1%23y%20z/1/0/1");
}

} // namespace
} // namespace drelk
