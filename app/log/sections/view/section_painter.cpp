#include "app/log/sections/view/section_painter.h"

#include "app/log/reference.h"
#include "app/log/sections/dashed_line.h"
#include "app/log/sections/label_stagger.h"
#include "app/log/sections/view/clipped_pattern_canvas.h"
#include "core/src/json_values.h"
#include "patterns/ground_patterns.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::Json;

const QColor groundColour(0x6B, 0x4F, 0x2A);
const QColor waterColour(0x1D, 0x4E, 0xD8);
const QColor noRlColour(0xB9, 0x1C, 0x1C);
const QColor staleColour(0xDC, 0x26, 0x26);
const QColor snapColour(0x16, 0xA3, 0x4A);
const QColor snapLabelColour(0x15, 0x80, 0x3D);

constexpr double halfWidth = 7; // half the width of a stick, pixels

enum TextOption : unsigned { bold = 1, bottom = 2, centred = 4, halo = 8, right = 16 };

std::optional<QColor> hexColour(const std::optional<QString>& text)
{
    static const QRegularExpression hex(QStringLiteral("^#([0-9A-Fa-f]{6})$"));
    if (!text || !hex.match(*text).hasMatch())
        return std::nullopt;
    return QColor(*text);
}

QPolygonF polygonOf(const std::vector<QPointF>& points) { return QPolygonF(QList<QPointF>(points.begin(), points.end())); }

void stroke(QPainter& canvas, const std::vector<QPointF>& points, bool closed, const QString& style,
            const QColor& colour, double width)
{
    canvas.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    canvas.setBrush(Qt::NoBrush);
    if (style == QLatin1String("solid")) {
        const QPolygonF polygon = polygonOf(points);
        closed ? canvas.drawPolygon(polygon) : canvas.drawPolyline(polygon);
    } else if (style == QLatin1String("dotted")) {
        strokeDashed(canvas, points, closed, 1.5, 3.0);
    } else {
        strokeDashed(canvas, points, closed, 7.0, 4.0);
    }
}

void waterMark(QPainter& canvas, QPointF at)
{
    const double x = at.x(), y = at.y();
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(waterColour);
    canvas.drawPolygon(QPolygonF({QPointF(x - 5, y - 7), QPointF(x + 5, y - 7), QPointF(x, y)}));
    canvas.setPen(QPen(waterColour, 1));
    canvas.drawLine(QPointF(x - 6, y + 2), QPointF(x + 6, y + 2));
}

void drawPattern(QPainter& canvas, const Reference& reference, const QRectF& rect, const std::optional<QString>& code,
                 const std::optional<QString>& colour)
{
    const GroundPattern* pattern = reference.pattern(code);
    // Hatch marks are drawn without edge smoothing, a sixth of a full frame's cost;
    // outlines over them stay smooth.
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    // Only marks inside the clip can show; the hatch loops run on past it.
    ClippedPatternCanvas target(canvas, canvas.hasClipping() ? canvas.clipBoundingRect() : rect);
    const std::optional<QString> background = colour ? colour : (pattern ? pattern->defaultColour : std::nullopt);
    const Json* recipe = pattern && pattern->recipe ? &*pattern->recipe : nullptr;
    patterns::GroundPatterns::draw(target, rect, code.value_or(QStringLiteral("none")), background, recipe, false);
    canvas.restore();
}

double number(const Json& map, std::string_view key) { return kit::readNumber(map, key).value_or(0); }

std::vector<QPointF> pointsOf(const Json& annotation)
{
    std::vector<QPointF> points;
    for (const Json& point : kit::listAt(annotation, "points"))
        if (point.is_array() && point.size() >= 2)
            points.emplace_back(kit::readNumber(point[0]).value_or(0), kit::readNumber(point[1]).value_or(0));
    return points;
}

} // namespace

SectionPainter::SectionPainter(SectionColours colours, const SectionDocument& document, const Reference& reference,
                               const std::vector<SectionStick>& sticks, const std::vector<SurfaceLine>& surfaces,
                               SectionView view, SectionOverlay overlay)
    : colours_(std::move(colours))
    , document_(document)
    , reference_(reference)
    , sticks_(sticks)
    , surfaces_(surfaces)
    , view_(view)
    , overlay_(std::move(overlay))
{
}

// --- numbers and grid ---

double SectionPainter::gridStep(double x)
{
    const double base = std::pow(10.0, std::floor(std::log10(std::max(x, 1e-9))));
    for (double m : {1.0, 2.0, 5.0})
        if (m * base >= x)
            return m * base;
    return 10 * base;
}

QString SectionPainter::numberLabel(double value)
{
    const double rounded = QString::number(value, 'f', 3).toDouble();
    if (rounded == std::floor(rounded))
        return QString::number(rounded, 'f', 0);
    return QString::number(rounded, 'g', QLocale::FloatingPointShortest);
}

QString SectionPainter::exaggerationLabel(double exaggeration)
{
    const bool whole = exaggeration == std::floor(exaggeration);
    return QStringLiteral("V:H ") + QString::number(exaggeration, 'f', whole ? 0 : 1) + QStringLiteral(":1");
}

QString SectionPainter::chainageTitle() const
{
    const std::optional<QString> alignment = document_.alignmentName();
    return alignment ? QStringLiteral("Chainage along ") + *alignment + QStringLiteral(" (m)") : QStringLiteral("Chainage (m)");
}

std::vector<GridLine> SectionPainter::chainageLines(QSizeF size) const
{
    const double left = view_.toSection({0, 0}, size).x(), right = view_.toSection({size.width(), size.height()}, size).x();
    const double step = gridStep(90 / view_.scale);
    const double origin = document_.chainageOrigin();
    const double keepClear = 2.9 * chainageTitle().size() + 14;
    std::vector<GridLine> lines;
    for (double k = std::ceil(left / step); k * step < right; ++k) {
        const double x = view_.toScreen({k * step, 0}, size).x();
        const bool underTitle = std::abs(x - size.width() / 2) <= keepClear;
        lines.push_back({k * step, x, underTitle ? QString() : numberLabel(origin + k * step)});
    }
    return lines;
}

std::vector<GridLine> SectionPainter::rlLines(QSizeF size) const
{
    const double top = view_.toSection({0, 0}, size).y(), bottom = view_.toSection({size.width(), size.height()}, size).y();
    const double step = gridStep(50 / (view_.scale * view_.exaggeration));
    std::vector<GridLine> lines;
    for (double k = std::ceil(bottom / step); k * step < top; ++k)
        lines.push_back({k * step, view_.toScreen({0, k * step}, size).y(), numberLabel(k * step)});
    return lines;
}

// --- painting ---

void SectionPainter::paint(QPainter& canvas, QSizeF size) const
{
    const QRectF all(QPointF(0, 0), size);
    canvas.fillRect(all, colours_.surface);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setClipRect(all);
    grid(canvas, size);
    polygons(canvas, size);
    proposals(canvas, size);
    ground(canvas, size);
    surfaceProfiles(canvas, size);
    holeSticks(canvas, size);
    annotations(canvas, size);
    editing(canvas, size);
    canvas.restore();
    text(canvas, exaggerationLabel(view_.exaggeration), {size.width() - 8, 8}, colours_.muted, 10, right);
}

QRectF SectionPainter::textBox(const QPainter& canvas, const QString& words, QPointF anchor, double size,
                               unsigned options) const
{
    QFont font = canvas.font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(options & bold ? QFont::Bold : QFont::Normal);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(words), height = metrics.height();
    QPointF topLeft = anchor;
    if (options & centred)
        topLeft.rx() -= width / 2;
    if (options & right)
        topLeft.rx() -= width;
    if (options & bottom)
        topLeft.ry() -= height;
    return {topLeft, QSizeF(width, height)};
}

void SectionPainter::text(QPainter& canvas, const QString& words, QPointF anchor, const QColor& colour, double size,
                          unsigned options) const
{
    QFont font = canvas.font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(options & bold ? QFont::Bold : QFont::Normal);
    const QRectF box = textBox(canvas, words, anchor, size, options);
    if (options & halo) {
        QColor back = colours_.surface;
        back.setAlphaF(0.85f);
        canvas.fillRect(box.adjusted(-2, -2, 2, 2), back);
    }
    canvas.setFont(font);
    canvas.setPen(colour);
    canvas.drawText(QPointF(box.left(), box.top() + QFontMetricsF(font).ascent()), words);
}

void SectionPainter::grid(QPainter& canvas, QSizeF size) const
{
    QColor gridColour = colours_.line;
    gridColour.setAlphaF(0.7f);
    const double w = size.width(), h = size.height();
    const QString title = chainageTitle();
    // The axis title keeps its place; a tick label it would cover is left out, and the
    // labels at the ends are kept inside the picture.
    const QRectF titleBox = textBox(canvas, title, {w / 2, h - 3}, 9.5, centred | bottom).adjusted(-6, 0, 6, 0);
    for (const GridLine& line : chainageLines(size)) {
        canvas.setPen(QPen(gridColour, 0.6));
        canvas.drawLine(QPointF(line.screen, 0), QPointF(line.screen, h - 18));
        if (line.label.isEmpty())
            continue;
        QRectF box = textBox(canvas, line.label, {line.screen, h - 15}, 9.5, centred);
        box.moveLeft(std::clamp(box.left(), 2.0, std::max(2.0, w - 2 - box.width())));
        if (!box.intersects(titleBox))
            text(canvas, line.label, box.topLeft(), colours_.muted, 9.5);
    }
    for (const GridLine& line : rlLines(size)) {
        canvas.setPen(QPen(gridColour, 0.6));
        canvas.drawLine(QPointF(40, line.screen), QPointF(w, line.screen));
        // A level label that would run into the chainage labels along the bottom is left out.
        const QRectF box = textBox(canvas, line.label, {36, line.screen - 6}, 9.5, right);
        if (box.bottom() < h - 16)
            text(canvas, line.label, box.topLeft(), colours_.muted, 9.5);
    }
    text(canvas, title, {w / 2, h - 3}, colours_.muted, 9.5, centred | bottom);
    canvas.save();
    canvas.translate(10, h / 2);
    canvas.rotate(-90);
    text(canvas, QStringLiteral("RL (m)"), {0, 0}, colours_.muted, 9.5, centred);
    canvas.restore();
}

std::vector<QPointF> SectionPainter::screenRing(const std::vector<QPointF>& ring, QSizeF size) const
{
    std::vector<QPointF> points;
    points.reserve(ring.size());
    for (const QPointF& p : ring)
        points.push_back(view_.toScreen(p, size));
    return points;
}

std::vector<const Json*> SectionPainter::visibleUnits() const
{
    std::vector<const Json*> units;
    for (const SectionUnit& unit : document_.units())
        if (!kit::flag(*unit.data, "hidden"))
            units.push_back(unit.data);
    return units;
}

void SectionPainter::fill(QPainter& canvas, const std::vector<QPointF>& path, const std::optional<QString>& legend,
                          const std::optional<QString>& colour, double opacity) const
{
    const QPolygonF polygon = polygonOf(path);
    const QRectF box = polygon.boundingRect();
    if (box.width() <= 0 || box.height() <= 0)
        return;
    canvas.save();
    QPainterPath clip;
    clip.addPolygon(polygon);
    clip.closeSubpath();
    canvas.setClipPath(clip, Qt::IntersectClip);
    canvas.setOpacity(canvas.opacity() * opacity);
    if (!legend)
        canvas.fillRect(box, hexColour(colour).value_or(colours_.line));
    else
        drawPattern(canvas, reference_, box, legend, colour);
    canvas.restore();
}

void SectionPainter::polygons(QPainter& canvas, QSizeF size) const
{
    const std::vector<SectionPolygon> all = document_.polygons();
    const std::vector<std::vector<QPointF>> rings = document_.rings(all);
    std::vector<QString> unitOf;
    unitOf.reserve(all.size());
    for (const SectionPolygon& polygon : all)
        unitOf.push_back(polygon.unit());
    for (const Json* unit : visibleUnits()) {
        const QString id = kit::textOr(*unit, "id");
        for (std::size_t i = 0; i < all.size(); ++i) {
            const SectionPolygon& polygon = all[i];
            if (unitOf[i] != id || rings[i].size() < 3)
                continue;
            const std::vector<QPointF> path = screenRing(rings[i], size);
            fill(canvas, path, kit::readString(*unit, "legend"), kit::readString(*unit, "colour"));
            stroke(canvas, path, true, kit::textOr(*unit, "line", QStringLiteral("solid")), colours_.ink,
                   kit::readNumber(*unit, "weight").value_or(1.0));
            if (overlay_.selectedPolygon == polygon.id())
                stroke(canvas, path, true, QStringLiteral("solid"), colours_.accent, 2.5);
        }
    }
}

void SectionPainter::proposals(QPainter& canvas, QSizeF size) const
{
    for (const CorrelationProposal& proposal : overlay_.proposals) {
        std::vector<QPointF> path;
        for (const SnappedPoint& point : proposal.ring)
            path.push_back(view_.toScreen(point.at, size));
        fill(canvas, path, proposal.stratum.graphicPattern, std::nullopt, 0.45);
        stroke(canvas, path, true, QStringLiteral("dashed"), colours_.accent, 1.4);
    }
}

void SectionPainter::ground(QPainter& canvas, QSizeF size) const
{
    const std::vector<QPointF> line = groundLine(sticks_);
    if (line.size() < 2)
        return;
    canvas.setPen(QPen(groundColour, 2));
    canvas.drawPolyline(polygonOf(screenRing(line, size)));
}

void SectionPainter::surfaceProfiles(QPainter& canvas, QSizeF size) const
{
    for (const SurfaceLine& surface : surfaces_) {
        canvas.setPen(QPen(surface.colour, 1.6));
        for (const auto& run : surface.runs) {
            const std::vector<QPointF> points = screenRing(run, size);
            for (std::size_t j = 1; j < points.size(); ++j)
                if (j % 3 != 0)
                    canvas.drawLine(points[j - 1], points[j]);
        }
        if (!surface.runs.empty() && !surface.runs.back().empty()) {
            const QPointF end = view_.toScreen(surface.runs.back().back(), size);
            text(canvas, surface.name, end + QPointF(-4, -14), surface.colour, 9.5, right | halo);
        }
    }
}

void SectionPainter::holeSticks(QPainter& canvas, QSizeF size) const
{
    const QPen outline(colours_.ink, 1);
    for (const SectionStick& stick : sticks_) {
        const double x0 = view_.toScreen({stick.chainage, 0}, size).x();
        for (const SectionStratum& stratum : stick.strata) {
            const QPointF a = view_.toScreen(stick.at(stratum.topRl), size);
            const QPointF b = view_.toScreen(stick.at(stratum.baseRl), size);
            const double h = b.y() - a.y();
            if (h <= 0)
                continue;
            canvas.save();
            canvas.translate(a);
            canvas.setTransform(QTransform(1, 0, (b.x() - a.x()) / h, 1, 0, 0), true);
            const QRectF rect(QPointF(-halfWidth, 0), QPointF(halfWidth, h));
            drawPattern(canvas, reference_, rect, stratum.graphicPattern.value_or(QStringLiteral("none")), std::nullopt);
            canvas.setPen(outline);
            canvas.drawLine(QPointF(rect.left() - 2, rect.bottom()), QPointF(rect.right() + 2, rect.bottom()));
            if (overlay_.fillFrom && overlay_.fillFrom->first == stick.uuid && overlay_.fillFrom->second == stratum.uuid) {
                canvas.setPen(QPen(colours_.accent, 2.5));
                canvas.setBrush(Qt::NoBrush);
                canvas.drawRect(rect.adjusted(-2, -2, 2, 2));
            }
            canvas.restore();
        }
        const QPointF c = view_.toScreen({stick.chainage, stick.collarRl}, size);
        const QPointF b = view_.toScreen(stick.at(stick.baseRl), size);
        canvas.setPen(outline);
        canvas.setBrush(Qt::NoBrush);
        if (!stick.path.empty()) {
            QPolygonF shape;
            for (const PathSample& sample : stick.path)
                shape << view_.toScreen({sample.chainage, sample.rl}, size) - QPointF(halfWidth, 0);
            for (auto sample = stick.path.rbegin(); sample != stick.path.rend(); ++sample)
                shape << view_.toScreen({sample->chainage, sample->rl}, size) + QPointF(halfWidth, 0);
            canvas.drawPolygon(shape);
        } else {
            canvas.drawRect(QRectF(QPointF(x0 - halfWidth, c.y()), QPointF(x0 + halfWidth, b.y())));
        }
        for (double w : stick.waterRls)
            waterMark(canvas, view_.toScreen(stick.at(w), size) + QPointF(2 * halfWidth, 0));
    }
    holeLabels(canvas, size);
}

void SectionPainter::holeLabels(QPainter& canvas, QSizeF size) const
{
    constexpr double gap = 3; // pixels kept between neighbouring labels
    constexpr int levels = 6;
    const QString noRl = QStringLiteral("no RL");
    // The sticks from left to right: each label gives way to those left of it.
    std::vector<const SectionStick*> order;
    for (const SectionStick& stick : sticks_)
        order.push_back(&stick);
    std::stable_sort(order.begin(), order.end(), [&](const SectionStick* a, const SectionStick* b) {
        return view_.toScreen({a->chainage, a->collarRl}, size).x() < view_.toScreen({b->chainage, b->collarRl}, size).x();
    });
    struct Label {
        QPointF collar;
        QPointF base;
        QString name;
        bool noRl;
        QString depth;
    };
    std::vector<Label> labels;
    std::vector<QRectF> tops, bottoms;
    double topHeight = 0, bottomHeight = 0;
    for (const SectionStick* stick : order) {
        Label label{.collar = view_.toScreen({stick->chainage, stick->collarRl}, size),
                    .base = view_.toScreen(stick->at(stick->baseRl), size),
                    .name = stick->identifier,
                    .noRl = !stick->hasGroundLevel,
                    .depth = QString::number(stick->collarRl - stick->baseRl, 'f', 2)};
        if (std::abs(stick->offset) >= 0.05)
            label.name += QStringLiteral(" (") + QString::number(std::abs(stick->offset), 'f', 1) + QStringLiteral(" m ")
                          + (stick->offset > 0 ? QStringLiteral("L") : QStringLiteral("R")) + QStringLiteral(")");
        // The name stands 16 px over the collar, "no RL" a line above it.
        QRectF top = textBox(canvas, label.name, {label.collar.x(), label.collar.y() - 16}, 10.5, bold | centred);
        if (label.noRl)
            top = top.united(textBox(canvas, noRl, {label.collar.x(), label.collar.y() - 28}, 9, centred));
        const QRectF under = textBox(canvas, label.depth, {label.base.x(), label.base.y() + 3}, 9, centred);
        tops.push_back(top.adjusted(-gap, 0, gap, 0));
        bottoms.push_back(under.adjusted(-gap, 0, gap, 0));
        topHeight = std::max(topHeight, top.height());
        bottomHeight = std::max(bottomHeight, under.height());
        labels.push_back(std::move(label));
    }
    const std::vector<int> up = staggerLevels(tops, {0, -topHeight}, levels);
    const std::vector<int> down = staggerLevels(bottoms, {0, bottomHeight}, levels);
    QColor leader = colours_.muted;
    leader.setAlphaF(0.8f);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const Label& label = labels[i];
        const double lift = up[i] * topHeight;
        if (up[i] > 0) {
            canvas.setPen(QPen(leader, 0.8));
            canvas.drawLine(QPointF(label.collar.x(), tops[i].bottom() - lift), QPointF(label.collar.x(), label.collar.y() - 2));
        }
        text(canvas, label.name, {label.collar.x(), label.collar.y() - 16 - lift}, colours_.ink, 10.5,
             bold | centred | (up[i] > 0 ? halo : 0u));
        if (label.noRl)
            text(canvas, noRl, {label.collar.x(), label.collar.y() - 28 - lift}, noRlColour, 9, centred);
        const double drop = down[i] * bottomHeight;
        if (down[i] > 0) {
            canvas.setPen(QPen(leader, 0.8));
            canvas.drawLine(QPointF(label.base.x(), label.base.y() + 1), QPointF(label.base.x(), bottoms[i].top() + drop));
        }
        text(canvas, label.depth, {label.base.x(), label.base.y() + 3 + drop}, colours_.muted, 9, centred);
    }
}

void SectionPainter::annotations(QPainter& canvas, QSizeF size) const
{
    for (const Json* annotation : document_.annotations()) {
        const QString kind = kit::textOr(*annotation, "kind");
        if (kind == QLatin1String("text")) {
            const auto found = annotation->find("text");
            const QString words = found == annotation->end() || found->is_null() ? QString() : kit::jsonText(*found);
            const QPointF at = view_.toScreen({number(*annotation, "x"), number(*annotation, "z")}, size);
            text(canvas, words, at, colours_.ink, 11, halo);
        } else if (kind == QLatin1String("water")) {
            const std::vector<QPointF> points = screenRing(pointsOf(*annotation), size);
            if (points.size() < 2)
                continue;
            stroke(canvas, points, false, QStringLiteral("dashed"), waterColour, 1.5);
            waterMark(canvas, points[points.size() / 2] - QPointF(0, 2));
        }
    }
}

void SectionPainter::editing(QPainter& canvas, QSizeF size) const
{
    if (overlay_.selectedPolygon)
        if (const auto polygon = document_.polygon(*overlay_.selectedPolygon))
            for (const QString& id : polygon->ring())
                if (const auto vertex = document_.vertex(id)) {
                    const QPointF at = view_.toScreen(vertex->point(), size);
                    canvas.setPen(QPen(colours_.accent, 1.2));
                    canvas.setBrush(overlay_.selectedVertex == id ? colours_.accent : colours_.surface);
                    canvas.drawRect(QRectF(at - QPointF(3.5, 3.5), QSizeF(7, 7)));
                }
    canvas.setBrush(Qt::NoBrush);
    for (const QString& id : overlay_.stale)
        if (const auto vertex = document_.vertex(id)) {
            canvas.setPen(QPen(staleColour, 1.8));
            canvas.drawEllipse(view_.toScreen(vertex->point(), size), 6, 6);
        }
    pointerMarks(canvas, size);
}

void SectionPainter::paintPointer(QPainter& canvas, QSizeF size) const
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setClipRect(QRectF(QPointF(0, 0), size));
    pointerMarks(canvas, size);
    canvas.restore();
}

void SectionPainter::pointerMarks(QPainter& canvas, QSizeF size) const
{
    if (!overlay_.drawing.empty()) {
        std::vector<QPointF> points = screenRing(overlay_.drawing, size);
        const std::size_t placed = points.size();
        if (overlay_.cursor)
            points.push_back(*overlay_.cursor);
        canvas.setPen(QPen(colours_.accent, 1.6));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPolyline(polygonOf(points));
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(colours_.accent);
        for (std::size_t i = 0; i < placed; ++i)
            canvas.drawEllipse(points[i], 3, 3);
    }
    if (overlay_.snap) {
        const QPointF at = view_.toScreen(overlay_.snap->at, size);
        canvas.setPen(QPen(snapColour, 2));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawEllipse(at, 6, 6);
        text(canvas, overlay_.snap->label, at + QPointF(9, -16), snapLabelColour, 9.5, halo);
    }
}

// --- hit tests ---

std::optional<QString> SectionPainter::vertexAt(QPointF point, QSizeF size, const QString& polygonId) const
{
    const auto polygon = document_.polygon(polygonId);
    if (!polygon)
        return std::nullopt;
    for (const QString& id : polygon->ring())
        if (const auto vertex = document_.vertex(id))
            if (QLineF(view_.toScreen(vertex->point(), size), point).length() < 8)
                return id;
    return std::nullopt;
}

std::optional<EdgeHit> SectionPainter::edgeAt(QPointF point, QSizeF size, const QString& polygonId) const
{
    const auto polygon = document_.polygon(polygonId);
    if (!polygon)
        return std::nullopt;
    const QStringList ring = polygon->ring();
    const auto n = ring.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto from = document_.vertex(ring[i]);
        const auto to = document_.vertex(ring[(i + 1) % n]);
        if (!from || !to)
            continue;
        const QPointF a = view_.toScreen(from->point(), size), b = view_.toScreen(to->point(), size);
        const QPointF d = b - a;
        const double lengthSquared = QPointF::dotProduct(d, d);
        const double t = lengthSquared > 0 ? std::clamp(QPointF::dotProduct(point - a, d) / lengthSquared, 0.0, 1.0) : 0;
        const QPointF q = a + d * t;
        if (QLineF(q, point).length() < 6)
            return EdgeHit{ring[i], ring[(i + 1) % n], view_.toSection(q, size)};
    }
    return std::nullopt;
}

std::optional<StratumHit> SectionPainter::stratumAt(QPointF point, QSizeF size) const
{
    const double r = view_.toSection(point, size).y();
    for (const SectionStick& stick : sticks_) {
        if (std::abs(view_.toScreen(stick.at(r), size).x() - point.x()) > 11)
            continue;
        for (const SectionStratum& stratum : stick.strata)
            if (stratum.baseRl <= r && r <= stratum.topRl)
                return StratumHit{stick, stratum};
    }
    return std::nullopt;
}

std::optional<int> SectionPainter::proposalAt(QPointF point, QSizeF size) const
{
    const QPointF q = view_.toSection(point, size);
    for (int i = static_cast<int>(overlay_.proposals.size()) - 1; i >= 0; --i) {
        std::vector<QPointF> ring;
        for (const SnappedPoint& p : overlay_.proposals[static_cast<std::size_t>(i)].ring)
            ring.push_back(p.at);
        if (inside(q, ring))
            return i;
    }
    return std::nullopt;
}

std::optional<QString> SectionPainter::polygonAt(QPointF point, QSizeF size) const
{
    const QPointF q = view_.toSection(point, size);
    const std::vector<SectionPolygon> all = document_.polygons();
    const std::vector<const Json*> units = visibleUnits();
    for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
        const QString id = kit::textOr(**unit, "id");
        for (auto polygon = all.rbegin(); polygon != all.rend(); ++polygon)
            if (polygon->unit() == id && inside(q, document_.ring(*polygon)))
                return polygon->id();
    }
    return std::nullopt;
}

bool SectionPainter::inside(QPointF point, const std::vector<QPointF>& ring)
{
    if (ring.size() < 3)
        return false;
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const QPointF& pi = ring[i];
        const QPointF& pj = ring[j];
        if ((point.y() < pi.y()) != (point.y() < pj.y())
            && point.x() < pi.x() + (pj.x() - pi.x()) * (point.y() - pi.y()) / (pj.y() - pi.y()))
            in = !in;
    }
    return in;
}

std::optional<SnapPoint> nearestSnap(const std::vector<SnapPoint>& targets, QPointF point, const SectionView& view,
                                     QSizeF size)
{
    double best = 10;
    std::optional<SnapPoint> found;
    for (const SnapPoint& target : targets) {
        const double distance = QLineF(view.toScreen(target.at, size), point).length();
        if (distance < best) {
            best = distance;
            found = target;
        }
    }
    return found;
}

std::optional<QByteArray> renderSection(const SectionPainter& painter, QSizeF size)
{
    QImage image(static_cast<int>(std::lround(size.width() * 2)), static_cast<int>(std::lround(size.height() * 2)),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    {
        QPainter canvas(&image);
        canvas.scale(2, 2);
        painter.paint(canvas, size);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace drelk
