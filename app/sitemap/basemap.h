#pragma once
// A background map that the server offers, read from the workspace reference data, and
// the address of one of its tiles.

#include "core/src/json_fwd.h"

#include <QString>
#include <vector>

namespace drelk {

struct Basemap {
    QString key{};         // the basemap's identifier in tile addresses
    QString name{};        // shown to the user
    QString attribution{}; // drawn at the bottom right while chosen; may be empty
    QString origin{};      // the server origin tile paths are resolved against
    int tileSize = 256;
    int maxZoom = 19;

    // The entries of the reference data's "basemaps" list that are maps with a text
    // "key", in order; anything else gives none. A tile size (1 to 4096) or top zoom (1 to
    // 30, so tile indices fit an int) that is not a number or out of range takes the
    // default.
    static std::vector<Basemap> fromReference(const kit::Json& value, const QString& origin);

    // The origin with "/api/v1/basemaps/<key>/<z>/<x>/<y>", the key percent-encoded as
    // one path segment.
    QString tileUrl(int z, int x, int y) const;

    bool operator==(const Basemap&) const = default;
};

} // namespace drelk
