/*
 * Holds drawing lines and texts on layers, turns them to and from JSON, and shrinks a drawing that
 * is too large to store. Lines and texts refer to a layer by its position in the layer list, so
 * reading checks that number and removing a layer renumbers the items above it. The editing
 * methods return a changed copy and leave the object as it is. Fitting measures the written
 * document, thins the lines with a growing tolerance, and gives up texts only when that is not
 * enough.
 */
#include "app/log/geometry/site_overlay.h"

#include "app/log/geometry/geometry_io.h"
#include "app/log/geometry/triangulation.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace drelk {

namespace {

using kit::Json;

// A value that must be a number; anything else fails the whole read.
double numberIn(const Json& value, const char* key)
{
    // The key is the name of the list being read, not of the single value, and goes into the
    // error.
    if (!value.is_number())
        throw kit::JsonFormatError(key, "a number");
    return value.get<double>();
}

// The layer position of a stored line or text; none when it names no layer.
std::optional<int> layerIn(const Json& value, const char* key, size_t layerCount)
{
    const double position = std::trunc(numberIn(value, key));
    // The range is tested before the conversion to int. Fractions are cut off, so 1.9 names layer
    // 1.
    if (position < 0 || position >= double(layerCount))
        return std::nullopt;
    return int(position);
}

// The larger of width and height, or 0 without points; fitted drops lines for which this is below
// the tolerance.
double extent(const std::vector<QPointF>& points)
{
    if (points.empty())
        return 0;
    double minX = points.front().x(), maxX = minX, minY = points.front().y(), maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return std::max(maxX - minX, maxY - minY);
}

} // namespace

SiteOverlay SiteOverlay::fromDocument(const QString& uuid, const QString& name, const Json& document)
{
    SiteOverlay overlay{.uuid = uuid, .name = name};
    overlay.simplified = kit::strictNumber(document, "simplified").value_or(0);

    // Layers are read first because the lines and texts are checked against their count.
    for (const Json* layer : kit::objectsIn(kit::listAt(document, "layers"))) {
        const auto nameIt = layer->find("name");
        const auto colourIt = layer->find("colour");
        const auto visibleIt = layer->find("visible");
        // Only the boolean false hides a layer; a missing value or one of another type shows it.
        overlay.layers.push_back(OverlayLayer{
            .name = nameIt == layer->end() ? QStringLiteral("null") : kit::jsonText(*nameIt),
            .colour = colourIt == layer->end() || colourIt->is_null() ? QStringLiteral("#808080")
                                                                      : kit::jsonText(*colourIt),
            .visible = !(visibleIt != layer->end() && visibleIt->is_boolean() && !visibleIt->get<bool>()),
        });
    }

    for (const Json& entry : kit::listAt(document, "lines")) {
        // Six values are the least for a line: its layer, its closed flag and two points.
        if (!entry.is_array() || entry.size() < 6)
            continue;
        OverlayLine line;
        const std::optional<int> layer = layerIn(entry[0], "lines", overlay.layers.size());
        line.closed = entry[1].is_number() && entry[1].get<double>() == 1;
        // Coordinates are read before the layer is judged, so one that is not a number fails the
        // read even on a line that would be skipped. A last x without its y is ignored.
        for (size_t i = 2; i + 1 < entry.size(); i += 2)
            line.points.emplace_back(numberIn(entry[i], "lines"), numberIn(entry[i + 1], "lines"));
        if (!layer)
            continue;
        line.layer = *layer;
        overlay.lines.push_back(std::move(line));
    }

    for (const Json& entry : kit::listAt(document, "texts")) {
        if (!entry.is_array() || entry.size() < 5)
            continue;
        const std::optional<int> layer = layerIn(entry[0], "texts", overlay.layers.size());
        OverlayText text{
            .at = QPointF(numberIn(entry[1], "texts"), numberIn(entry[2], "texts")),
            .height = numberIn(entry[3], "texts"),
            .text = kit::jsonText(entry[4]),
        };
        if (!layer)
            continue;
        text.layer = *layer;
        overlay.texts.push_back(std::move(text));
    }
    return overlay;
}

Json SiteOverlay::toDocument() const
{
    Json layerList = Json::array();
    for (const OverlayLayer& layer : layers)
        layerList.push_back(Json{{"name", layer.name.toStdString()},
                                 {"colour", layer.colour.toStdString()},
                                 {"visible", layer.visible}});

    Json lineList = Json::array();
    for (const OverlayLine& line : lines) {
        // One flat list holds the layer, 1 or 0 for closed, then x and y in turn: [0, 1, 0, 0, 4,
        // 0, 4, 3] is a closed triangle on layer 0.
        Json entry = Json::array({line.layer, line.closed ? 1 : 0});
        for (const QPointF& p : line.points) {
            entry.push_back(roundMm(p.x()));
            entry.push_back(roundMm(p.y()));
        }
        lineList.push_back(std::move(entry));
    }

    Json textList = Json::array();
    for (const OverlayText& text : texts)
        textList.push_back(Json::array(
            {text.layer, roundMm(text.at.x()), roundMm(text.at.y()), roundMm(text.height), text.text.toStdString()}));

    Json document = Json::object();
    document["schema"] = "corvek.site-overlay.v1";
    document["simplified"] = simplified;
    document["layers"] = std::move(layerList);
    document["lines"] = std::move(lineList);
    document["texts"] = std::move(textList);
    return document;
}

// Builds and writes out the whole document just to measure it, so calls are costly on a large
// drawing.
long long SiteOverlay::documentBytes() const { return (long long)kit::dumpJson(toDocument()).size(); }

std::optional<QRectF> SiteOverlay::bounds() const
{
    // The infinities give way to the first point taken; if minX is still infinite at the end,
    // there was no point.
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    auto take = [&](QPointF p) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    };
    for (const OverlayLine& line : lines)
        for (const QPointF& p : line.points)
            take(p);
    for (const OverlayText& text : texts)
        take(text.at);
    if (!std::isfinite(minX))
        return std::nullopt;
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

std::vector<std::pair<int, int>> SiteOverlay::countByLayer() const
{
    // Pairs of layer and item count in order of first use, lines before texts, with the index
    // giving a layer's place in the list. Lines on layers 2, 0, 2 and a text on 0 give (2, 2), (0,
    // 2); unused layers do not appear.
    std::vector<std::pair<int, int>> counts;
    std::unordered_map<int, size_t> index;
    auto count = [&](int layer) {
        auto [it, added] = index.try_emplace(layer, counts.size());
        if (added)
            counts.emplace_back(layer, 0);
        ++counts[it->second].second;
    };
    for (const OverlayLine& line : lines)
        count(line.layer);
    for (const OverlayText& text : texts)
        count(text.layer);
    return counts;
}

SiteOverlay SiteOverlay::withoutLayer(int layer) const
{
    SiteOverlay copy{.uuid = uuid, .name = name, .simplified = simplified};
    for (int i = 0; i < int(layers.size()); ++i)
        if (i != layer)
            copy.layers.push_back(layers[size_t(i)]);
    // Drops the items on the layer and moves those above it down by one.
    auto renumber = [layer](auto& kept, const auto& items) {
        // Removing layer 1 of 0 to 3 moves items from 2 to 1 and from 3 to 2, which matches the
        // shortened layer list.
        for (const auto& item : items) {
            if (item.layer == layer)
                continue;
            kept.push_back(item);
            if (item.layer > layer)
                --kept.back().layer;
        }
    };
    renumber(copy.lines, lines);
    renumber(copy.texts, texts);
    return copy;
}

SiteOverlay SiteOverlay::withLayerVisible(int layer, bool visible) const
{
    SiteOverlay copy = *this;
    // A position outside the list gives an unchanged copy.
    if (layer >= 0 && layer < int(copy.layers.size()))
        copy.layers[size_t(layer)].visible = visible;
    return copy;
}

SiteOverlay SiteOverlay::copyWith(std::optional<std::vector<OverlayLayer>> newLayers,
                                  std::optional<std::vector<OverlayLine>> newLines,
                                  std::optional<std::vector<OverlayText>> newTexts,
                                  std::optional<double> newSimplified) const
{
    // An absent argument keeps the present value, while an empty list clears it; fitted relies on
    // this to remove all texts.
    SiteOverlay copy = *this;
    if (newLayers)
        copy.layers = std::move(*newLayers);
    if (newLines)
        copy.lines = std::move(*newLines);
    if (newTexts)
        copy.texts = std::move(*newTexts);
    if (newSimplified)
        copy.simplified = *newSimplified;
    return copy;
}

SiteOverlay SiteOverlay::fitted(const SiteOverlay& overlay)
{
    if (overlay.documentBytes() <= sizeLimit)
        return overlay;

    const std::optional<QRectF> box = overlay.bounds();
    // Starts at a 20,000th of the longer side, but not below 0.005: a drawing 2,000 wide starts at
    // 0.1, one 50 wide at 0.005 instead of 0.0025.
    double tolerance = std::max(box ? std::max(box->width(), box->height()) / 20000.0 : 100.0, 0.005);

    SiteOverlay pass;
    // Each pass starts from the full lines, not from the last result, so errors do not add up and
    // the stored tolerance describes the whole change. Twelve passes double it eleven times, to
    // 2,048 times the first value.
    for (int passes = 1;; ++passes) {
        std::vector<OverlayLine> lines;
        for (const OverlayLine& line : overlay.lines) {
            if (extent(line.points) < tolerance)
                continue;
            lines.push_back(OverlayLine{.closed = line.closed,
                                        .layer = line.layer,
                                        .points = simplifyLine(line.points, tolerance)});
        }
        pass = overlay.copyWith(std::nullopt, std::move(lines), std::nullopt, tolerance);
        if (pass.documentBytes() <= sizeLimit)
            return pass;
        // The overlay of the last pass is kept, and the text cutting below builds on it.
        if (passes == 12)
            break;
        tolerance *= 2;
    }

    // The stable sort keeps texts of equal height in their document order. A cut list stays sorted
    // by height.
    std::vector<OverlayText> tallestFirst = overlay.texts;
    std::stable_sort(tallestFirst.begin(), tallestFirst.end(),
                     [](const OverlayText& a, const OverlayText& b) { return a.height > b.height; });
    size_t n = tallestFirst.size();
    while (n > 0) {
        SiteOverlay cut = pass.copyWith(std::nullopt, std::nullopt,
                                        std::vector<OverlayText>(tallestFirst.begin(), tallestFirst.begin() + long(n)));
        if (cut.documentBytes() <= sizeLimit)
            return cut;
        // Halving tries five texts, then two, then one, so few documents are built, though a count
        // in between might also have fitted.
        n /= 2;
    }
    // Reached when not even the tallest text fits or there are no texts.
    return pass.copyWith(std::nullopt, std::nullopt, std::vector<OverlayText>{});
}

std::vector<QPointF> simplifyLine(const std::vector<QPointF>& points, double tolerance)
{
    if (points.size() < 3)
        return points;
    std::vector<bool> kept(points.size(), false);
    kept.front() = kept.back() = true;
    // Each pair is a stretch whose two ends are kept and whose inner points are undecided. The
    // explicit stack spares the call stack on long lines.
    std::vector<std::pair<size_t, size_t>> stack{{0, points.size() - 1}};
    while (!stack.empty()) {
        const auto [i, j] = stack.back();
        stack.pop_back();
        // Zero stands for no inner point, as k starts at 1 or later.
        size_t farthest = 0;
        double farthestDistance = -1;
        for (size_t k = i + 1; k < j; ++k) {
            const double d = distanceToSegment(points[k], points[i], points[j]);
            if (d > farthestDistance) {
                farthestDistance = d;
                farthest = k;
            }
        }
        // For (0, 0), (5, 1), (10, 0) the middle point is 1 away: a tolerance of 0.5 keeps it and
        // splits the stretch there, while 1 or more drops it.
        if (farthest != 0 && farthestDistance > tolerance) {
            kept[farthest] = true;
            stack.emplace_back(i, farthest);
            stack.emplace_back(farthest, j);
        }
    }
    std::vector<QPointF> out;
    // Reading the flags in index order restores the order of the line, since the stack handles the
    // later stretch first.
    for (size_t k = 0; k < points.size(); ++k)
        if (kept[k])
            out.push_back(points[k]);
    return out;
}

} // namespace drelk
