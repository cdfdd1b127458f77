#pragma once
// A CAD overlay: a plan drawing of the site (layers, polylines, texts) in project grid
// metres, stored as the document "corvek.site-overlay.v1".

#include "core/src/json_fwd.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

struct OverlayLayer {
    QString name;
    QString colour; // "#RRGGBB"
    bool visible = true;
};

struct OverlayLine {
    bool closed = false;
    int layer = 0; // position in SiteOverlay::layers
    std::vector<QPointF> points{};
};

struct OverlayText {
    QPointF at;
    double height = 1;
    int layer = 0;
    QString text;
};

struct SiteOverlay {
    QString uuid;
    QString name;
    std::vector<OverlayLayer> layers{};
    std::vector<OverlayLine> lines{};
    std::vector<OverlayText> texts{};
    double simplified = 0; // tolerance of the last simplification, 0 when never simplified

    // Size limit of the stored document, in bytes of compact JSON.
    static constexpr long long sizeLimit = 1'800'000;

    // Reads a stored document. Throws kit::JsonFormatError when a value that must be a
    // number is not one. Lines and texts whose layer position is out of range are dropped.
    static SiteOverlay fromDocument(const QString& uuid, const QString& name, const kit::Json& document);
    kit::Json toDocument() const;
    long long documentBytes() const;

    // Smallest and largest x and y over every point and text position; none when empty.
    std::optional<QRectF> bounds() const;
    // Layer position to the number of lines and texts on it, in order of first use.
    std::vector<std::pair<int, int>> countByLayer() const;

    SiteOverlay withoutLayer(int layer) const;
    SiteOverlay withLayerVisible(int layer, bool visible) const;
    SiteOverlay copyWith(std::optional<std::vector<OverlayLayer>> layers = std::nullopt,
                         std::optional<std::vector<OverlayLine>> lines = std::nullopt,
                         std::optional<std::vector<OverlayText>> texts = std::nullopt,
                         std::optional<double> simplified = std::nullopt) const;

    // The overlay, or a simplified copy, whose document fits `sizeLimit` as far as
    // simplification and dropping the smallest texts reach.
    static SiteOverlay fitted(const SiteOverlay& overlay);
};

// Douglas-Peucker simplification: the points kept with the given tolerance (metres).
std::vector<QPointF> simplifyLine(const std::vector<QPointF>& points, double tolerance);

} // namespace drelk
