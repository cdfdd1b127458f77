/*
 * Reads basemap descriptions from loosely typed JSON and builds tile addresses from them. An entry
 * without a usable key is dropped, while its other fields fall back to defaults, so one bad entry
 * does not cost the rest. The origin is stored in each basemap, which leaves only the tile indices
 * for the address.
 */
#include "app/sitemap/basemap.h"

#include "app/sitemap/text_form.h"
#include "core/src/json_values.h"

#include <QUrl>
#include <nlohmann/json.hpp>

#include <cmath>

namespace drelk {
namespace {

// A whole number cut toward zero from 1 to `largest`, or the fallback.
int countOr(const kit::Json& entry, const char* key, int fallback, int largest)
{
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number())
        return fallback;
    // Cutting comes before the range test: 512.9 counts as 512, and 0.5 becomes 0 and takes the
    // fallback. The test is made on the double, so the cast cannot overflow.
    const double value = std::trunc(it->get<double>());
    return value >= 1 && value <= largest ? int(value) : fallback;
}

} // namespace

std::vector<Basemap> Basemap::fromReference(const kit::Json& value, const QString& origin)
{
    std::vector<Basemap> basemaps;
    if (!value.is_array())
        return basemaps;
    for (const kit::Json& entry : value) {
        if (!entry.is_object())
            continue;
        const auto key = kit::readString(entry, "key");
        if (!key)
            continue;
        basemaps.push_back({.key = *key,
                            .name = textFormOr(entry, "name", *key),
                            .attribution = textFormOr(entry, "attribution", QString()),
                            .origin = origin,
                            .tileSize = countOr(entry, "tile_size", 256, 4096),
                            .maxZoom = countOr(entry, "max_zoom", 19, 30)});
    }
    return basemaps;
}

QString Basemap::tileUrl(int z, int x, int y) const
{
    QString base = origin;
    while (base.endsWith(u'/'))
        base.chop(1);
    // A slash in the key is encoded too, so "a/b" becomes "a%2Fb" and adds no path level.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(key));
    return base + QStringLiteral("/api/v1/basemaps/") + segment + u'/' + QString::number(z) + u'/' + QString::number(x)
         + u'/' + QString::number(y);
}

} // namespace drelk
