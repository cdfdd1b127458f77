#include "app/sitemap/painter/site_map_painter.h"

#include "app/sitemap/basemap_layer.h"
#include "app/sitemap/draw_image_on.h"
#include "app/sitemap/painter/sprite_cache.h"
#include "core/src/json_values.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QHash>
#include <QGlyphRun>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace drelk {

namespace {

enum class Align { topLeft, centre, bottomRight, bottomCentre };
enum class Shape { borehole, trialPit, cpt, monitoringWell };

const QColor ground(0xFF8B5E34);
const QColor design(0xFFD9480F);
const QColor violet(0xFF7C3AED);
const QColor teal(0xFF0F766E);
const QColor amber(0xFFD97706);
const QColor rose(0xFFE11D48);

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

QPen pen(const QColor& colour, double width)
{
    QPen p(colour, width);
    p.setCapStyle(Qt::FlatCap);
    p.setJoinStyle(Qt::MiterJoin);
    return p;
}

// The outlines of a font's glyphs and of their halos (the band a 3 pixel pen strokes
// along the outline), flattened once: labels are laid out again in every frame, and
// stroking text outlines or drawing turned glyphs is the costly part of a frame.
class GlyphOutlines {
public:
    GlyphOutlines(const QFont& font, double pixelSize)
        : raw_(QRawFont::fromFont(font))
    {
        raw_.setPixelSize(pixelSize);
    }

    // The outlines of a line of text with its baseline starting at the origin.
    QPainterPath text(const QString& line) { return assemble(line, false); }
    QPainterPath halo(const QString& line) { return assemble(line, true); }

private:
    struct Glyph {
        QPainterPath outline;
        QPainterPath halo;
    };

    const Glyph& glyph(quint32 index)
    {
        if (const auto it = glyphs_.constFind(index); it != glyphs_.constEnd())
            return *it;
        Glyph g;
        const QPainterPath outline = raw_.pathForGlyph(index);
        QPainterPathStroker stroker;
        stroker.setWidth(3.0);
        stroker.setCapStyle(Qt::FlatCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        g.outline = outline.simplified();
        g.halo = stroker.createStroke(outline).simplified();
        return *glyphs_.insert(index, std::move(g));
    }

    QPainterPath assemble(const QString& line, bool halo)
    {
        const QList<quint32> indexes = raw_.glyphIndexesForString(line);
        const QList<QPointF> advances = raw_.advancesForGlyphIndexes(indexes, QRawFont::KernedAdvances);
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        QPointF at(0, 0);
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            const Glyph& g = glyph(indexes[i]);
            path.addPath((halo ? g.halo : g.outline).translated(at));
            at += advances.value(i);
        }
        // A halo is merged into one outline without the edges where neighbouring glyphs'
        // halos overlap, which are most of its edges; glyphs themselves do not overlap.
        return halo ? path.simplified() : path;
    }

    QRawFont raw_;
    QHash<quint32, Glyph> glyphs_;
};

// One line of text in a font, shaped once: its width, its glyph runs (the text as the
// toolkit shapes it for drawing, the baseline at the origin), and its glyph and halo
// outlines, built when first filled. Kept paths also keep their converted form.
struct ShapedLine {
    QString text;
    double width = 0;
    QList<QGlyphRun> runs;
    std::optional<QPainterPath> outline{};
    std::optional<QPainterPath> halo{};
};

// A font of a size in logical pixels on a device of `dpi`, with its metrics, glyph
// outlines and shaped lines; kept per thread, since every frame lays out the same
// hundreds of labels in a few sizes.
struct CachedFont {
    double size;
    bool bold;
    int dpi;
    QFont font;
    QFontMetricsF metrics;
    GlyphOutlines outlines;
    std::unordered_map<QString, ShapedLine> lines{};

    ShapedLine& line(const QString& text, const QPaintDevice* device)
    {
        if (const auto it = lines.find(text); it != lines.end())
            return it->second;
        ShapedLine shaped{.text = text, .width = metrics.horizontalAdvance(text), .runs = {}};
        QTextLayout layout(text, font, device);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        shaped.runs = layout.glyphRuns();
        for (QGlyphRun& run : shaped.runs) {
            QList<QPointF> positions = run.positions();
            for (QPointF& at : positions)
                at.ry() -= line.ascent();
            run.setPositions(positions);
        }
        return lines.emplace(text, std::move(shaped)).first->second;
    }
    const QPainterPath& outline(ShapedLine& line)
    {
        if (!line.outline)
            line.outline = outlines.text(line.text);
        return *line.outline;
    }
    const QPainterPath& halo(ShapedLine& line)
    {
        if (!line.halo)
            line.halo = outlines.halo(line.text);
        return *line.halo;
    }
};

// Overlay texts bring a new size at every zoom, so a frame starts by forgetting the fonts
// once there are many; within a frame the layouts point into this cache.
std::vector<std::unique_ptr<CachedFont>>& fontCache()
{
    thread_local std::vector<std::unique_ptr<CachedFont>> fonts;
    return fonts;
}

// Forgets the fonts once they are many or hold many lines (contour levels and overlay
// texts change with the data and the zoom).
void trimFontCache()
{
    std::vector<std::unique_ptr<CachedFont>>& fonts = fontCache();
    std::size_t lines = 0;
    for (const auto& f : fonts)
        lines += f->lines.size();
    if (fonts.size() > 64 || lines > 20000)
        fonts.clear();
}

CachedFont& fontFor(double size, bool bold, int dpi)
{
    std::vector<std::unique_ptr<CachedFont>>& fonts = fontCache();
    for (const auto& f : fonts)
        if (f->size == size && f->bold == bold && f->dpi == dpi)
            return *f;
    QFont font;
    font.setPointSizeF(size * 72.0 / dpi);
    font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    QFontMetricsF metrics(font);
    fonts.push_back(std::make_unique<CachedFont>(CachedFont{size, bold, dpi, font, metrics, GlyphOutlines(font, size)}));
    return *fonts.back();
}

// A text in one style, its lines stacked from the top.
struct TextLayout {
    CachedFont* cached = nullptr;
    std::vector<ShapedLine*> lines;
    QColor colour;
    double width = 0;
    double height = 0;
    double ascent = 0;
    double lineSpacing = 0;

    QPointF baseline(QPointF topLeft, std::size_t line) const
    {
        return {topLeft.x(), topLeft.y() + ascent + double(line) * lineSpacing};
    }

    void drawAt(QPainter& painter, QPointF topLeft) const
    {
        painter.setPen(colour);
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (const QGlyphRun& run : lines[i]->runs)
                painter.drawGlyphRun(baseline(topLeft, i), run);
    }
    // The glyphs filled as outlines: for text turned with the painter, which would have
    // its glyphs rasterised anew at every angle.
    void fillAt(QPainter& painter, QPointF topLeft) const
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            fillShifted(painter, cached->outline(*lines[i]), baseline(topLeft, i), colour);
    }
    // The band a 3 pixel pen strokes along the glyphs' outlines.
    void haloAt(QPainter& painter, QPointF topLeft, const QColor& halo) const
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            fillShifted(painter, cached->halo(*lines[i]), baseline(topLeft, i), halo);
    }

private:
    static void fillShifted(QPainter& painter, const QPainterPath& path, QPointF by, const QColor& colour)
    {
        painter.translate(by);
        painter.fillPath(path, colour);
        painter.translate(-by);
    }
};

TextLayout layout(const QPainter& painter, const QString& text, const QColor& colour, double size, bool bold = false)
{
    TextLayout t;
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    CachedFont& cached = fontFor(size, bold, dpi);
    t.cached = &cached;
    t.colour = colour;
    const auto addLine = [&](const QString& line) {
        ShapedLine& shaped = cached.line(line, painter.device());
        t.lines.push_back(&shaped);
        t.width = std::max(t.width, shaped.width);
    };
    // Most labels are one line, which needs no copy.
    if (!text.contains(QLatin1Char('\n')))
        addLine(text);
    else
        for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
            addLine(line.toString());
    t.ascent = cached.metrics.ascent();
    t.lineSpacing = cached.metrics.lineSpacing();
    t.height = cached.metrics.height() + double(t.lines.size() - 1) * t.lineSpacing;
    return t;
}

// What a kept picture of a laid-out text shows: its lines, font and colour, and its halo.
SpriteKey textKey(const char* kind, const TextLayout& t, const QColor& halo)
{
    SpriteKey key(kind);
    key.number(t.cached->size).number(t.cached->bold ? 1 : 0).number(t.cached->dpi).colour(t.colour).colour(halo);
    for (const ShapedLine* line : t.lines)
        key.text(line->text);
    return key;
}

void text(QPainter& painter, const QString& value, QPointF at, const QColor& colour, double size,
          Align align = Align::topLeft, std::optional<QColor> halo = std::nullopt)
{
    const TextLayout t = layout(painter, value, colour, size);
    QPointF topLeft = at;
    if (align == Align::centre)
        topLeft -= QPointF(t.width / 2, t.height / 2);
    else if (align == Align::bottomRight)
        topLeft -= QPointF(t.width, t.height);
    else if (align == Align::bottomCentre)
        topLeft -= QPointF(t.width / 2, t.height);
    if (halo)
        painter.fillRect(QRectF(topLeft, QSizeF(t.width, t.height)).adjusted(-1.5, -1.5, 1.5, 1.5), *halo);
    t.drawAt(painter, topLeft);
}

QPainterPath pathOf(const std::vector<QPointF>& points, bool closed)
{
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points[0]);
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    if (closed)
        path.closeSubpath();
    return path;
}

// The polyline moved `offset` pixels to its left (right for a negative offset), each
// corner along the bisector of its two segments.
std::vector<QPointF> offsetLine(const std::vector<QPointF>& points, double offset)
{
    const std::size_t n = points.size();
    const auto normal = [&points](std::size_t i) {
        const QPointF d = points[i + 1] - points[i];
        const double length = std::hypot(d.x(), d.y());
        return length > 0 ? QPointF(d.y() / length, -d.x() / length) : QPointF(0, 0);
    };
    std::vector<QPointF> out(points);
    for (std::size_t i = 0; n >= 2 && i < n; ++i) {
        const QPointF a = normal(i > 0 ? i - 1 : 0), b = normal(i + 1 < n ? i : n - 2);
        const double turn = 1 + QPointF::dotProduct(a, b);
        // A corner turned almost back on itself keeps the segment's own normal.
        out[i] += turn > 0.5 ? (a + b) * (offset / turn) : a * offset;
    }
    return out;
}

// A polyline stroked `width` pixels wide. Between one and two device pixels it is drawn
// as two one-pixel strokes either side of the line: the toolkit's one-pixel strokes are
// drawn directly, while a wider antialiased stroke is filled through span batches
// that cost about a millisecond per long contour line.
void strokeLine(QPainter& painter, const std::vector<QPointF>& points, const QColor& colour, double width)
{
    const double scale = std::hypot(painter.deviceTransform().m11(), painter.deviceTransform().m12());
    const double device = width * scale;
    if (device <= 1 || device > 2 || scale <= 0) {
        painter.setPen(pen(colour, width));
        painter.drawPolyline(points.data(), int(points.size()));
        return;
    }
    const double offset = (device - 1) / 2 / scale;
    painter.setPen(pen(colour, 1 / scale));
    for (const double side : {-offset, offset}) {
        const std::vector<QPointF> line = offsetLine(points, side);
        painter.drawPolyline(line.data(), int(line.size()));
    }
}

// The top-most point (smallest y; the later among equals).
QPointF topMost(const std::vector<QPointF>& points)
{
    QPointF top = points[0];
    for (const QPointF& p : points)
        if (p.y() <= top.y())
            top = p;
    return top;
}

double tickEvery(double metresPerPixel)
{
    for (double step : {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 5000})
        if (step / metresPerPixel >= 70)
            return step;
    return 10000;
}

QString shortest(double value, bool keepDecimal)
{
    QString s = kit::formatDouble(value);
    if (!keepDecimal && s.endsWith(QLatin1String(".0")))
        s.chop(2);
    return s;
}

// Two decimals with trailing zeros and point removed.
QString keyNumber(double value)
{
    QString s = QString::number(std::abs(value), 'f', 2);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

// The bounds of points, an empty-sized rectangle for one point.
QRectF boundsOf(const std::vector<QPointF>& points)
{
    double left = points[0].x(), right = left, bottom = points[0].y(), top = bottom;
    for (const QPointF& point : points) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        bottom = std::min(bottom, point.y());
        top = std::max(top, point.y());
    }
    // Touching counts: a horizontal or vertical line has no area.
    return QRectF(QPointF(left, bottom), QPointF(right, top)).adjusted(-1e-3, -1e-3, 1e-3, 1e-3);
}

struct BandPolygon {
    std::vector<QPointF> points; // grid
    QRectF bounds;
};

// The polygons of one colour band, lowest band first.
struct BandShape {
    std::vector<BandPolygon> polygons;
};

template <class T> void appendBytes(QByteArray& bytes, const std::vector<T>& values)
{
    bytes.append(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(T)));
}

// The band polygons of a value surface at its levels, made once for the surface and kept
// while the frames show the same one (on this thread): clipping every triangle at every
// level is the same for every pan and zoom.
const std::vector<BandShape>& bandShapesOf(const Surface& surface, const std::vector<double>& levels)
{
    struct Kept {
        QByteArray key;
        std::vector<BandShape> shapes;
    };
    thread_local Kept kept;
    QByteArray key;
    key.reserve(qsizetype(surface.points.size() * 24 + surface.triangles.size() * 12 + levels.size() * 8 + 16));
    appendBytes(key, surface.points);
    appendBytes(key, surface.values);
    appendBytes(key, surface.triangles);
    appendBytes(key, levels);
    if (key == kept.key)
        return kept.shapes;
    const auto [lowest, highest] = surface.range();
    std::vector<double> breaks{std::min(lowest, levels.front())};
    breaks.insert(breaks.end(), levels.begin(), levels.end());
    breaks.push_back(std::max(highest, levels.back()));
    kept.shapes.clear();
    for (size_t i = 0; i + 1 < breaks.size(); ++i) {
        BandShape& shape = kept.shapes.emplace_back();
        for (std::vector<QPointF>& polygon : bandPolygons(surface, breaks[i], breaks[i + 1])) {
            const QRectF bounds = boundsOf(polygon);
            shape.polygons.push_back({std::move(polygon), bounds});
        }
    }
    kept.key = std::move(key);
    return kept.shapes;
}

// The label places of the last frame's holes (on this thread), given again while the
// holes, their labels and the scale stay: placing thousands of crowded labels is the
// costly part of a pan.
const std::vector<QRectF>& keptLabelPlaces(const std::vector<QPointF>& points, const std::vector<QSizeF>& sizes,
                                           const std::vector<QRectF>& blocked)
{
    struct Kept {
        QByteArray key;
        std::vector<QRectF> places;
    };
    thread_local Kept kept;
    QByteArray key;
    key.reserve(qsizetype(points.size() * 32));
    appendBytes(key, points);
    appendBytes(key, sizes);
    appendBytes(key, blocked);
    if (key != kept.key) {
        kept.places = holeLabelPlaces(points, sizes, blocked);
        kept.key = std::move(key);
    }
    return kept.places;
}

class Frame {
public:
    Frame(const SiteMapFrame& f, QPainter& painter, QSizeF size)
        : f(f)
        , p(painter)
        , size(size)
        , c(f.colours)
        , centre(f.view.centre)
        , metresPerPixel(f.view.metresPerPixel)
        , halfWidth(size.width() / 2)
        , halfHeight(size.height() / 2)
    {
    }

    // The view's transform (as MapView::toScreen), inlined: it runs for every point of
    // every line.
    QPointF screen(QPointF grid) const
    {
        return {(grid.x() - centre.x()) / metresPerPixel + halfWidth, (centre.y() - grid.y()) / metresPerPixel + halfHeight};
    }
    std::vector<QPointF> screen(const std::vector<QPointF>& grid) const
    {
        std::vector<QPointF> out;
        out.reserve(grid.size());
        for (const QPointF& g : grid)
            out.push_back(screen(g));
        return out;
    }

    void paint()
    {
        paintMap();
        paintFurniture();
    }

    void paintMap()
    {
        trimFontCache();
        trimSprites();
        const QRectF area(QPointF(0, 0), size);
        p.fillRect(area, c.background);
        p.save();
        p.setClipRect(area);
        p.setRenderHint(QPainter::Antialiasing, true);
        const int tilesDrawn = f.tiles ? drawBasemapLayer(p, f.view, size, f.basemap ? &*f.basemap : nullptr, f.grid, *f.tiles) : 0;
        sitePlan();
        const bool planPlaced = f.plan && f.plan->placed();
        if (tilesDrawn == 0 && !planPlaced && f.overlays.empty())
            gridLines();
        overlays();
        surfaces();
        cutFill();
        boundaries();
        bands();
        valueContours();
        alignments();
        holes();
        gridLabelTexts();
        workingLine();
        p.restore();
    }

    void paintFurniture()
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        scaleBar();
        northArrow();
        cutFillKey();
        if (f.basemap)
            text(p, f.basemap->attribution, QPointF(size.width() - 6, size.height() - 26), c.muted, 9, Align::bottomRight);
        p.restore();
    }

private:
    void sitePlan()
    {
        if (!f.plan || !f.planImage || !f.plan->placed())
            return;
        const SitePlan& plan = *f.plan;
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setOpacity(plan.opacity);
        drawImageOn(p, *f.planImage, screen(*plan.toGrid(QPointF(0, 0))), screen(*plan.toGrid(QPointF(plan.width, 0))),
                    screen(*plan.toGrid(QPointF(0, plan.height))));
        p.restore();
    }

    void gridLines()
    {
        const double step = niceStep(120 * f.view.metresPerPixel);
        const QPointF topLeft = f.view.toGrid(QPointF(0, 0), size);
        const QPointF bottomRight = f.view.toGrid(QPointF(size.width(), size.height()), size);
        const QPen linePen = pen(withAlpha(c.line, 0.6), 0.6);
        // The labels are drawn over the holes, after them; a label that would stand under
        // the scale bar, the north arrow, the key, the attribution or another label is
        // left out, and hole labels keep clear of those drawn.
        const std::vector<QRectF> furniture = furnitureBoxes();
        const auto keep = [&](const QString& label, QPointF at) {
            const TextLayout t = layout(p, label, c.muted, 9);
            const QRectF box(at, QSizeF(t.width, t.height));
            const auto over = [&](const QRectF& other) { return box.adjusted(-2, -2, 2, 2).intersects(other); };
            if (std::any_of(furniture.begin(), furniture.end(), over)
                || std::any_of(gridLabels.begin(), gridLabels.end(), [&](const GridLabel& g) { return over(g.box); }))
                return;
            gridLabels.push_back({label, box});
        };
        p.setPen(linePen);
        for (double e = std::ceil(topLeft.x() / step) * step; e < bottomRight.x(); e += step) {
            const double x = screen(QPointF(e, 0)).x();
            p.drawLine(QPointF(x, 0), QPointF(x, size.height()));
            keep(QString::number(std::lround(e)), QPointF(x + 3, 3));
        }
        for (double n = std::ceil(bottomRight.y() / step) * step; n < topLeft.y(); n += step) {
            const double y = screen(QPointF(0, n)).y();
            p.drawLine(QPointF(0, y), QPointF(size.width(), y));
            keep(QString::number(std::lround(n)), QPointF(3, y - 12));
        }
    }

    void gridLabelTexts()
    {
        for (const GridLabel& label : gridLabels)
            text(p, label.text, label.box.topLeft(), c.muted, 9, Align::topLeft, c.background);
    }

    // Where the scale bar, the north arrow, the cut/fill key and the attribution stand.
    std::vector<QRectF> furnitureBoxes() const
    {
        const double w = size.width(), h = size.height();
        const double bar = niceStep(120 * f.view.metresPerPixel) / f.view.metresPerPixel;
        std::vector<QRectF> boxes{QRectF(QPointF(10, h - 56), QPointF(bar + 70, h - 30)), QRectF(w - 40, 0, 40, 46)};
        if (f.cutFill) {
            const int n = f.cutFill->classes.empty() ? 1 : int(f.cutFill->classes.size());
            const double width = std::max(f.cutFill->title.size() * 5.8 + 16, 200.0);
            boxes.emplace_back(QPointF(w - 10 - width, 62), QPointF(w - 10, 62 + 26 + 4 + n * 15));
        }
        if (f.basemap) {
            const TextLayout t = layout(p, f.basemap->attribution, c.muted, 9);
            boxes.emplace_back(QPointF(w - 6 - t.width, h - 26 - t.height), QPointF(w - 6, h - 26));
        }
        return boxes;
    }

    void overlays()
    {
        const QRectF grown = QRectF(QPointF(0, 0), size).adjusted(-20, -20, 20, 20);
        for (const SiteOverlay& overlay : f.overlays) {
            std::vector<QColor> colours;
            std::vector<QPen> pens;
            for (const OverlayLayer& layer : overlay.layers) {
                colours.push_back(overlayLayerColour(layer.colour));
                pens.push_back(pen(colours.back(), 1.0));
            }
            const auto shown = [&overlay](int layer) {
                return layer >= 0 && layer < int(overlay.layers.size()) && overlay.layers[size_t(layer)].visible;
            };
            std::vector<QPointF> points;
            p.setBrush(Qt::NoBrush);
            for (const OverlayLine& line : overlay.lines) {
                if (!shown(line.layer) || line.points.empty())
                    continue;
                // Most lines of a large drawing lie off screen: test before drawing.
                points.clear();
                double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
                for (const QPointF& g : line.points) {
                    const QPointF s = points.emplace_back(screen(g));
                    left = std::min(left, s.x());
                    right = std::max(right, s.x());
                    top = std::min(top, s.y());
                    bottom = std::max(bottom, s.y());
                }
                if (right <= grown.left() || left >= grown.right() || bottom <= grown.top() || top >= grown.bottom())
                    continue;
                p.setPen(pens[size_t(line.layer)]);
                if (line.closed)
                    p.drawPolygon(points.data(), int(points.size()));
                else
                    p.drawPolyline(points.data(), int(points.size()));
            }
            for (const OverlayText& t : overlay.texts) {
                if (!shown(t.layer))
                    continue;
                const double height = t.height / f.view.metresPerPixel;
                const std::optional<double> fontSize = overlayTextSize(height);
                const QPointF s = screen(t.at);
                if (!fontSize || s.x() < grown.left() || s.x() >= grown.right() || s.y() < grown.top() || s.y() >= grown.bottom())
                    continue;
                text(p, t.text, QPointF(s.x(), s.y() - 1.2 * height), colours[size_t(t.layer)], *fontSize);
            }
        }
    }

    void dashedOutline(const std::vector<QPointF>& outline, const QColor& colour)
    {
        QPainterPath dashes;
        for (size_t i = 0; i < outline.size(); ++i) {
            const QPointF a = outline[i];
            const QPointF b = outline[(i + 1) % outline.size()];
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            for (double d = 0; d < length; d += 9) {
                dashes.moveTo(a + (b - a) * (d / length));
                dashes.lineTo(a + (b - a) * (std::min(d + 5, length) / length));
            }
        }
        p.strokePath(dashes, pen(colour, 1.2));
    }

    void surfaces()
    {
        for (const TerrainSurface& surface : f.surfaces) {
            const QColor colour = surface.role == SurfaceRole::ground ? ground
                : surface.role == SurfaceRole::design                 ? design
                                                                      : violet;
            const std::vector<QPointF> outline = screen(surface.outline());
            if (outline.size() < 3)
                continue;
            dashedOutline(outline, colour);
            text(p, surface.name, topMost(outline) + QPointF(4, -16), colour, 10, Align::topLeft, c.background);
        }
        if (f.terrainLines.empty())
            return;
        const double interval = f.terrainLevels.size() >= 2 ? f.terrainLevels[1] - f.terrainLevels[0] : 1;
        const QPen linePen = pen(withAlpha(ground, 0.7), 0.9);
        for (const ContourLine& line : f.terrainLines) {
            const std::vector<QPointF> points = screen(line.points);
            p.strokePath(pathOf(points, false), linePen);
            contourLabel(points, line.level, interval);
        }
    }

    void cutFill()
    {
        if (!f.cutFill)
            return;
        const QRectF& b = f.cutFill->grid.bounds; // y grows north
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.setOpacity(0.72);
        drawImageOn(p, f.cutFill->image, screen(QPointF(b.left(), b.bottom())), screen(QPointF(b.right(), b.bottom())),
                    screen(QPointF(b.left(), b.top())));
        p.restore();
        if (f.cutFill->boundary && f.cutFill->boundary->size() >= 3)
            p.strokePath(pathOf(screen(*f.cutFill->boundary), true), pen(teal, 1.2));
    }

    void boundaries()
    {
        for (const SiteBoundary& boundary : f.boundaries) {
            if (boundary.points.size() < 3)
                continue;
            const std::vector<QPointF> points = screen(boundary.points);
            p.strokePath(pathOf(points, true), pen(teal, 1.6));
            text(p, boundary.name, topMost(points) + QPointF(4, -16), teal, 10, Align::topLeft, c.background);
        }
    }

    void bands()
    {
        if (!f.bandsShown || !f.surface || f.surface->triangles.empty() || f.levels.empty())
            return;
        const std::vector<BandShape>& shapes = bandShapesOf(*f.surface, f.levels);
        const QRectF shown = groundShown(4);
        const int count = int(shapes.size());
        p.setPen(Qt::NoPen);
        // Filled without antialiasing: the bands tile the ground, so their shared edges meet
        // without the faint seams that antialiased edges leave, and the many small polygons
        // of a large site fill in a fraction of the time.
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int i = 0; i < count; ++i) {
            QPainterPath shape;
            for (const BandPolygon& polygon : shapes[size_t(i)].polygons)
                if (polygon.bounds.intersects(shown))
                    shape.addPath(pathOf(screen(polygon.points), true));
            p.fillPath(shape, withAlpha(bandColour(i, count), 0.38));
        }
        p.restore();
    }

    // The ground under the frame with `room` pixels about it, in grid units (y grows north).
    QRectF groundShown(double room) const
    {
        const QPointF a = f.view.toGrid(QPointF(-room, -room), size);
        const QPointF b = f.view.toGrid(QPointF(size.width() + room, size.height() + room), size);
        return QRectF(QPointF(a.x(), b.y()), QPointF(b.x(), a.y()));
    }

    void valueContours()
    {
        if (f.contourLines.empty())
            return;
        const double interval = f.levels.size() >= 2 ? f.levels[1] - f.levels[0] : 1;
        // A line's turned label reaches some way from it.
        const QRectF shown = groundShown(40);
        for (const ContourLine& line : f.contourLines) {
            if (line.points.empty() || !boundsOf(line.points).intersects(shown))
                continue;
            const std::vector<QPointF> points = screen(line.points);
            if (isMajorContour(line.level, interval))
                strokeLine(p, points, withAlpha(c.ink, 0.85), 1.4);
            else
                strokeLine(p, points, withAlpha(c.ink, 0.55), 0.8);
            contourLabel(points, line.level, interval);
        }
    }

    void contourLabel(const std::vector<QPointF>& points, double level, double interval)
    {
        double length = 0;
        for (size_t i = 1; i < points.size(); ++i)
            length += std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
        if (length < 80)
            return;
        double before = 0;
        for (size_t i = 1; i < points.size(); ++i) {
            const QPointF a = points[i - 1], b = points[i];
            const double segment = std::hypot(b.x() - a.x(), b.y() - a.y());
            if (before + segment < length / 2 && i + 1 < points.size()) {
                before += segment;
                continue;
            }
            const QPointF at = a + (b - a) * ((length / 2 - before) / std::max(segment, 1e-9));
            double angle = std::atan2(b.y() - a.y(), b.x() - a.x()) * 180 / M_PI;
            if (angle > 90)
                angle -= 180;
            else if (angle < -90)
                angle += 180;
            const int decimals = interval >= 1 ? 0 : interval >= 0.1 ? 1 : 2;
            const TextLayout t = layout(p, QString::number(level, 'f', decimals), c.ink, 9.5);
            const QRectF box(-t.width / 2, -t.height / 2, t.width, t.height);
            // The glyphs are filled as outlines: drawn turned, they would be rasterised
            // anew at every angle.
            drawSprite(p, at, angle, textKey("contour", t, c.background), box.adjusted(-3, -3, 3, 3), [&](QPainter& q) {
                q.fillRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), c.background);
                t.fillAt(q, box.topLeft());
            });
            return;
        }
    }

    void alignments()
    {
        const double interval = tickEvery(f.view.metresPerPixel);
        for (const SiteAlignment& alignment : f.alignments) {
            if (alignment.points.size() < 2)
                continue;
            const std::vector<QPointF> points = screen(alignment.points);
            p.strokePath(pathOf(points, false), pen(violet, 2.0));
            for (const AlignmentTick& tick : alignment.ticks(interval)) {
                const QPointF at = screen(tick.at);
                const QPointF n(tick.normal.x(), -tick.normal.y());
                p.setPen(pen(violet, 1.2));
                p.drawLine(at - 5 * n, at + 5 * n);
                const bool whole = tick.chainage == std::floor(tick.chainage);
                text(p, QString::number(tick.chainage, 'f', whole ? 0 : 1), at + 8 * n - QPointF(0, 6), violet, 9,
                     Align::topLeft, c.background);
            }
            text(p, alignment.name, points[0] + QPointF(6, -18), violet, 10.5, Align::topLeft, c.background);
        }
    }

    void holes()
    {
        std::vector<const SiteHole*> placed;
        for (const SiteHole& hole : f.holes)
            if (hole.position)
                placed.push_back(&hole);
        if (placed.empty())
            return;
        // Labels are placed about the first hole rather than the view's centre, so that a
        // pan keeps every place and the places of the last frame serve again.
        const QPointF anchor = *placed.front()->position;
        const QPointF shift = screen(anchor);
        std::vector<QPointF> points;
        points.reserve(placed.size());
        for (const SiteHole* hole : placed)
            points.emplace_back((hole->position->x() - anchor.x()) / metresPerPixel,
                                (anchor.y() - hole->position->y()) / metresPerPixel);
        std::vector<TextLayout> labels;
        std::vector<QSizeF> sizes;
        for (const SiteHole* hole : placed) {
            QString label = hole->identifier;
            if (f.holeLabel)
                if (const std::optional<QString> second = f.holeLabel(*hole))
                    label += QLatin1Char('\n') + *second;
            labels.push_back(layout(p, label, c.ink, 10.5, true));
            sizes.emplace_back(labels.back().width, labels.back().height);
        }
        // Labels are placed in list order, whichever hole is selected, so that choosing a
        // hole moves no label.
        // The grid's labels and the scale bar, north arrow, key and attribution drawn over
        // the map are kept clear, in the labels' frame about the first hole.
        std::vector<QRectF> blocked;
        for (const GridLabel& label : gridLabels)
            blocked.push_back(label.box.translated(-shift));
        for (const QRectF& box : furnitureBoxes())
            blocked.push_back(box.translated(-shift));
        const std::vector<QRectF>& kept = keptLabelPlaces(points, sizes, blocked);
        const std::vector<QRectF> edged = clearOfTheEdges(kept, points, sizes, blocked, shift);
        const std::vector<QRectF>& places = edged.empty() ? kept : edged;
        // Holes and labels off the frame are not drawn, though they took their places.
        const QRectF area = QRectF(QPointF(0, 0), size).adjusted(-14, -14, 14, 14);
        for (size_t i = 0; i < placed.size(); ++i) {
            const QPointF at = points[i] + shift;
            if (area.contains(at))
                symbol(*placed[i], at);
            const QRectF box = places[i].translated(shift);
            if (!area.intersects(box.united(QRectF(at - QPointF(1, 1), QSizeF(2, 2)))))
                continue;
            const TextLayout& label = labels[i];
            drawSprite(p, box.topLeft(), 0, textKey("hole", label, c.background),
                       QRectF(0, 0, label.width, label.height).adjusted(-3, -3, 3, 3), [&](QPainter& q) {
                           label.haloAt(q, QPointF(0, 0), c.background);
                           label.drawAt(q, QPointF(0, 0));
                       });
        }
    }

    // The places again with the label of a hole on the map that runs off its edge (and
    // would be cut there) moved to the first of its other places inside the map, free of
    // other labels, holes and what is drawn over the map, or else clear of the last;
    // empty when no label runs off. Only these few are placed each frame: the rest keep
    // the places kept while panning.
    std::vector<QRectF> clearOfTheEdges(const std::vector<QRectF>& places, const std::vector<QPointF>& points,
                                        const std::vector<QSizeF>& sizes, const std::vector<QRectF>& blocked,
                                        QPointF shift) const
    {
        const QRectF frame = QRectF(QPointF(0, 0), size).translated(-shift);
        std::vector<QRectF> moved;
        for (size_t i = 0; i < places.size(); ++i) {
            if (!frame.contains(points[i]) || frame.contains(places[i]))
                continue;
            if (moved.empty())
                moved = places;
            const double x = points[i].x(), y = points[i].y(), w = sizes[i].width(), h = sizes[i].height();
            const QRectF others[] = {QRectF(x + 8, y - h / 2, w, h), QRectF(x - 8 - w, y - h / 2, w, h),
                                     QRectF(x - w / 2, y - 8 - h, w, h), QRectF(x - w / 2, y + 8, w, h)};
            const auto clear = [&](const QRectF& place) {
                return std::none_of(blocked.begin(), blocked.end(), [&](const QRectF& b) { return b.intersects(place); });
            };
            const auto free = [&](const QRectF& place) {
                for (size_t k = 0; k < moved.size(); ++k)
                    if (k != i && (moved[k].intersects(place) || place.contains(points[k])))
                        return false;
                return true;
            };
            const QRectF* pick = nullptr;
            for (const QRectF& place : others)
                if (frame.contains(place) && clear(place) && free(place)) {
                    pick = &place;
                    break;
                }
            if (!pick)
                for (const QRectF& place : others)
                    if (frame.contains(place) && clear(place)) {
                        pick = &place;
                        break;
                    }
            if (pick)
                moved[i] = *pick;
        }
        return moved;
    }

    void symbol(const SiteHole& hole, QPointF at)
    {
        const QColor status = hole.status == QLatin1String("complete") ? c.accent
            : hole.status == QLatin1String("in_progress")              ? amber
                                                                       : c.muted;
        const bool planned = hole.status == QLatin1String("planned");
        const QColor fill = planned ? c.background : status;
        const QColor outline = planned ? c.ink : status;
        const QColor dot = planned ? c.ink : c.background;
        const bool selected = f.selectedUuid && hole.uuid == *f.selectedUuid;
        const Shape shape = hole.locationType == QLatin1String("trial_pit") ? Shape::trialPit
            : hole.locationType == QLatin1String("cpt")                     ? Shape::cpt
            : hole.locationType == QLatin1String("monitoring_well")         ? Shape::monitoringWell
                                                                            : Shape::borehole;
        SpriteKey key("symbol");
        key.number(double(shape)).colour(fill).colour(outline).colour(dot).number(selected ? 1 : 0).colour(c.accent);
        drawSprite(p, at, 0, key, QRectF(-12, -12, 24, 24), [&](QPainter& q) {
            if (selected) {
                q.setPen(Qt::NoPen);
                q.setBrush(withAlpha(c.accent, 0.25));
                q.drawEllipse(QPointF(0, 0), 11, 11);
            }
            q.setPen(pen(outline, 1.4));
            q.setBrush(fill);
            if (shape == Shape::trialPit) {
                q.drawRect(QRectF(-5, -5, 10, 10));
            } else if (shape == Shape::cpt) {
                const QPointF corners[] = {{0, -6}, {6, 5}, {-6, 5}};
                q.drawPolygon(corners, 3);
            } else {
                q.drawEllipse(QPointF(0, 0), 5.5, 5.5);
                if (shape == Shape::monitoringWell) {
                    q.drawLine(QPointF(-4, -4), QPointF(4, 4));
                    q.drawLine(QPointF(-4, 4), QPointF(4, -4));
                } else {
                    q.setPen(Qt::NoPen);
                    q.setBrush(dot);
                    q.drawEllipse(QPointF(0, 0), 1.6, 1.6);
                }
            }
            q.setBrush(Qt::NoBrush);
        });
    }

    void workingLine()
    {
        if (f.points.empty())
            return;
        const std::vector<QPointF> points = screen(f.points);
        p.strokePath(pathOf(points, false), pen(rose, 1.6));
        p.setPen(Qt::NoPen);
        p.setBrush(rose);
        for (const QPointF& point : points)
            p.drawEllipse(point, 3, 3);
        p.setBrush(Qt::NoBrush);
    }

    void scaleBar()
    {
        const double step = niceStep(120 * f.view.metresPerPixel);
        const double bar = step / f.view.metresPerPixel;
        const double y0 = size.height() - 40;
        p.fillRect(QRectF(QPointF(10, y0 - 16), QPointF(bar + 70, y0 + 10)), withAlpha(c.background, 0.85));
        p.fillRect(QRectF(14, y0, bar / 2, 4), c.ink);
        p.setPen(pen(c.ink, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(14 + bar / 2, y0, bar / 2, 4));
        text(p, QStringLiteral("0"), QPointF(14, y0 - 13), c.ink, 9);
        text(p, scaleBarText(step), QPointF(14 + bar + 4, y0 - 5), c.ink, 9.5);
    }

    void northArrow()
    {
        const double x0 = size.width() - 26;
        const QPointF filled[] = {{x0, 18}, {x0 + 7, 42}, {x0, 37}};
        const QPointF open[] = {{x0, 18}, {x0 - 7, 42}, {x0, 37}};
        p.setPen(pen(c.ink, 1));
        p.setBrush(c.ink);
        p.drawPolygon(filled, 3);
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(open, 3);
        text(p, QStringLiteral("N"), QPointF(x0, 14), c.ink, 11, Align::bottomCentre);
    }

    void cutFillKey()
    {
        if (!f.cutFill)
            return;
        const std::vector<CutFillClass>& classes = f.cutFill->classes;
        const int n = classes.empty() ? 1 : int(classes.size());
        const double width = std::max(f.cutFill->title.size() * 5.8 + 16, 200.0);
        const double left = size.width() - 10 - width;
        const QRectF box(QPointF(left, 62), QPointF(size.width() - 10, 62 + 26 + 4 + n * 15));
        p.fillRect(box, withAlpha(c.background, 0.92));
        p.setPen(pen(c.muted, 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
        text(p, f.cutFill->title, QPointF(left + 8, 68), c.ink, 10);
        if (classes.empty()) {
            text(p, QStringLiteral("Within 50 mm everywhere"), QPointF(left + 8, 88), c.muted, 9.5);
            return;
        }
        for (int r = 0; r < n; ++r) {
            const CutFillClass& k = classes[classes.size() - 1 - size_t(r)];
            p.fillRect(QRectF(QPointF(left + 8, 88 + 15 * r), QPointF(left + 20, 98 + 15 * r)), k.colour);
            const QString label = (k.from > 0 ? QStringLiteral("Cut ") : QStringLiteral("Fill ")) + keyNumber(k.from)
                + QChar(0x2013) + keyNumber(k.to) + QStringLiteral(" m");
            text(p, label, QPointF(left + 26, 87 + 15 * r), c.ink, 9.5);
        }
    }

    struct GridLabel {
        QString text;
        QRectF box;
    };

    const SiteMapFrame& f;
    QPainter& p;
    QSizeF size;
    std::vector<GridLabel> gridLabels; // the grid's labels this frame draws
    const SiteMapColours& c;
    const QPointF centre;
    const double metresPerPixel;
    const double halfWidth;
    const double halfHeight;
};

} // namespace

SiteMapPainter::SiteMapPainter(const SiteMapFrame& frame)
    : frame_(frame)
{
}

void SiteMapPainter::paint(QPainter& painter, QSizeF size) const
{
    Frame(frame_, painter, size).paint();
}

void SiteMapPainter::paintMap(QPainter& painter, QSizeF size) const
{
    Frame(frame_, painter, size).paintMap();
}

void SiteMapPainter::paintFurniture(QPainter& painter, QSizeF size) const
{
    Frame(frame_, painter, size).paintFurniture();
}

void drawRubberBand(QPainter& painter, QPointF from, QPointF to)
{
    QPen dashed = pen(rose, 1.6);
    dashed.setDashPattern({4, 3});
    painter.setPen(dashed);
    painter.drawLine(from, to);
}

double niceStep(double x)
{
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= x)
            return m * power;
    return 10 * power;
}

QString scaleBarText(double metres)
{
    if (metres >= 1000)
        return shortest(metres / 1000, true) + QStringLiteral(" km");
    return shortest(metres, false) + QStringLiteral(" m");
}

bool isMajorContour(double level, double interval)
{
    return std::llround(level / interval) % 5 == 0;
}

QColor overlayLayerColour(const QString& text)
{
    QString hex = text;
    const qsizetype hash = hex.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        hex.remove(hash, 1);
    bool ok = false;
    const qulonglong value = hex.toULongLong(&ok, 16);
    if (!ok || hex.isEmpty())
        return QColor(0xFF808080);
    return QColor(QRgb(0xFF000000u | (value & 0xFFFFFFu)));
}

std::optional<double> overlayTextSize(double screenHeight)
{
    if (screenHeight < 5)
        return std::nullopt;
    return std::min(screenHeight, 40.0);
}

namespace {

// The boxes taken so far, filed by the cells of a square grid they cover, so that a
// frame of thousands of labels tests each place against its neighbours only.
class OccupiedBoxes {
public:
    explicit OccupiedBoxes(size_t expected) { cells_.reserve(expected * 2); }

    void add(const QRectF& box)
    {
        const size_t index = boxes_.size();
        boxes_.push_back(box);
        forCells(box, [&](qint64 cell) { cells_[cell].push_back(index); });
    }
    // Boxes that only touch share no area.
    bool overlaps(const QRectF& box) const
    {
        bool hit = false;
        forCells(box, [&](qint64 cell) {
            if (hit)
                return;
            const auto found = cells_.find(cell);
            if (found == cells_.end())
                return;
            for (const size_t index : found->second) {
                const QRectF& o = boxes_[index];
                if (box.left() < o.right() && o.left() < box.right() && box.top() < o.bottom() && o.top() < box.bottom()) {
                    hit = true;
                    return;
                }
            }
        });
        return hit;
    }

private:
    static constexpr double cellSize = 64;

    template <class F> static void forCells(const QRectF& box, F&& each)
    {
        const auto cellOf = [](double v) { return qint64(std::floor(v / cellSize)); };
        for (qint64 x = cellOf(box.left()); x <= cellOf(box.right()); ++x)
            for (qint64 y = cellOf(box.top()); y <= cellOf(box.bottom()); ++y)
                each((x << 32) ^ (y & 0xFFFFFFFF));
    }

    std::vector<QRectF> boxes_;
    std::unordered_map<qint64, std::vector<size_t>> cells_;
};

} // namespace

std::vector<QRectF> holeLabelPlaces(const std::vector<QPointF>& points, const std::vector<QSizeF>& sizes,
                                    const std::vector<QRectF>& blocked)
{
    OccupiedBoxes occupied(points.size() * 2);
    for (const QPointF& point : points)
        occupied.add(QRectF(point - QPointF(6, 6), QSizeF(12, 12)));
    OccupiedBoxes kept(blocked.size());
    for (const QRectF& box : blocked)
        kept.add(box);
    std::vector<QRectF> chosen;
    chosen.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const double x = points[i].x(), y = points[i].y(), w = sizes[i].width(), h = sizes[i].height();
        const QRectF places[] = {QRectF(x + 8, y - h / 2, w, h), QRectF(x - 8 - w, y - h / 2, w, h),
                                 QRectF(x - w / 2, y - 8 - h, w, h), QRectF(x - w / 2, y + 8, w, h)};
        // The first free place; with none, the first clear of what is drawn over the map
        // (a label under the scale bar cannot be read), though it overlaps other labels;
        // with none of that either, the right place.
        const QRectF* pick = nullptr;
        for (const QRectF& place : places)
            if (!occupied.overlaps(place) && !kept.overlaps(place)) {
                pick = &place;
                break;
            }
        if (!pick)
            for (const QRectF& place : places)
                if (!kept.overlaps(place)) {
                    pick = &place;
                    break;
                }
        chosen.push_back(pick ? *pick : places[0]);
        occupied.add(chosen.back());
    }
    return chosen;
}

} // namespace drelk
