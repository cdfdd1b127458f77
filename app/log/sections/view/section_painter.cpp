/*
 * Draws a geological section with QPainter and answers which part of it lies under a pointer.
 * Document and stick geometry is held as chainage and RL, and the view turns it into pixels just
 * before drawing; the hit tests either project geometry the same way or take the pointer back to
 * section coordinates. Label placement is worked out apart from the drawing, so that the two
 * framing methods can measure the labels a picture would carry and adjust the view to them. The
 * render function at the end paints a whole section into a PNG.
 */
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
#include <limits>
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
constexpr double axisText = 9.5;
// The chainage labels' tops stand this far above the bottom; the axis title under them.
constexpr double chainageLabelsFromBottom = 32;

// Flags joined with |. bottom, centred and right say which part of the text box the anchor marks,
// its top left without them; bold alters the measured width, while halo affects the drawing alone.
enum TextOption : unsigned { bold = 1, bottom = 2, centred = 4, halo = 8, right = 16 };

std::optional<QColor> hexColour(const std::optional<QString>& text)
{
    // Only # with six hex digits passes. A colour name, a short form or no text gives none, and
    // the caller then picks its own fallback.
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
        // Any style other than solid and dotted ends here, so an unknown name still gives a
        // visible line.
        strokeDashed(canvas, points, closed, 7.0, 4.0);
    }
}

void waterMark(QPainter& canvas, QPointF at)
{
    // The triangle's tip stands on the point itself, with a 12 px bar 2 px under it; callers shift
    // the point when the mark must stand clear of something.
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
    // The caller's colour wins over the pattern's own. With neither, the background is passed on
    // unset.
    const std::optional<QString> background = colour ? colour : (pattern ? pattern->defaultColour : std::nullopt);
    const Json* recipe = pattern && pattern->recipe ? &*pattern->recipe : nullptr;
    patterns::GroundPatterns::draw(target, rect, code.value_or(QStringLiteral("none")), background, recipe, false);
    canvas.restore();
}

double number(const Json& map, std::string_view key) { return kit::readNumber(map, key).value_or(0); }

std::vector<QPointF> pointsOf(const Json& annotation)
{
    // Entries that are not arrays of at least two values are skipped, but a coordinate that is not
    // a number counts as 0 and its point stays.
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
    // Gives the smallest of 1, 2 or 5 times a power of ten that is not below x. For 36 the base is
    // 10 and 50 is the first that reaches it; for 0.9 the base is 0.1, even 0.5 falls short, and
    // the last line gives 1. The floor of 1e-9 keeps the logarithm defined for zero and negative
    // x.
    const double base = std::pow(10.0, std::floor(std::log10(std::max(x, 1e-9))));
    for (double m : {1.0, 2.0, 5.0})
        if (m * base >= x)
            return m * base;
    return 10 * base;
}

QString SectionPainter::numberLabel(double value)
{
    // Rounding to three decimals through text drops the noise of multiplied steps, so
    // 0.30000000000000004 reads 0.3. Whole values are printed without a decimal point.
    const double rounded = QString::number(value, 'f', 3).toDouble();
    if (rounded == std::floor(rounded))
        return QString::number(rounded, 'f', 0);
    return QString::number(rounded, 'g', QLocale::FloatingPointShortest);
}

QString SectionPainter::exaggerationLabel(double exaggeration)
{
    // A ratio of 5 reads V:H 5:1 and one of 2.5 reads V:H 2.5:1.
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
    // At least 90 px between lines: at 2.5 px per metre that asks for 36 m, which becomes a step
    // of 50 m or 125 px.
    const double step = gridStep(90 / view_.scale);
    const double origin = document_.chainageOrigin();
    std::vector<GridLine> lines;
    // Each position is a whole number times the step, not a running sum, so rounding does not
    // build up across the picture. The lines stand at round distances from the section's start and
    // only the label adds the origin: with an origin of 1003 the line at 50 reads 1053.
    for (double k = std::ceil(left / step); k * step < right; ++k)
        lines.push_back({k * step, view_.toScreen({k * step, 0}, size).x(), numberLabel(origin + k * step)});
    return lines;
}

std::vector<GridLine> SectionPainter::rlLines(QSizeF size) const
{
    const double top = view_.toSection({0, 0}, size).y(), bottom = view_.toSection({size.width(), size.height()}, size).y();
    // Vertical pixels per metre are scale times exaggeration. At 2.5 px and an exaggeration of 5
    // that is 12.5, so 50 px asks for 4 m and the step becomes 5 m.
    const double step = gridStep(50 / (view_.scale * view_.exaggeration));
    std::vector<GridLine> lines;
    // RL grows upwards while screen y grows downwards, so the picture's bottom edge gives the
    // lower limit and the lines come out from bottom to top.
    for (double k = std::ceil(bottom / step); k * step < top; ++k)
        lines.push_back({k * step, view_.toScreen({0, k * step}, size).y(), numberLabel(k * step)});
    return lines;
}

// --- painting ---

void SectionPainter::paint(QPainter& canvas, QSizeF size) const
{
    // Layers go from back to front, and each can cover those before it: the filled units lie over
    // the grid, the sticks over both, and the editing marks over the annotations. Reordering the
    // calls changes what stays visible.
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
    // Drawn last and after the restore, so no layer covers it and the clip set above no longer
    // applies.
    text(canvas, exaggerationLabel(view_.exaggeration), {size.width() - 8, 8}, colours_.muted, 10, right);
}

QRectF SectionPainter::textBox(const QPainter& canvas, const QString& words, QPointF anchor, double size,
                               unsigned options) const
{
    QFont font = canvas.font();
    // Pixel sizes are whole numbers of at least 1, so 9.5 is measured as 10 and 10.5 as 11. The
    // text method must round and weight the font in the same way, or its words would not fit the
    // box measured here.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(options & bold ? QFont::Bold : QFont::Normal);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(words), height = metrics.height();
    // The anchor starts as the top left corner, and each option moves the box by its own measured
    // width or height. centred acts on the horizontal direction only.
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
    // A caller that already holds a placed box passes its top left corner without centred, right
    // or bottom, since those would shift the text a second time.
    const QRectF box = textBox(canvas, words, anchor, size, options);
    if (options & halo) {
        QColor back = colours_.surface;
        back.setAlphaF(0.85f);
        canvas.fillRect(box.adjusted(-2, -2, 2, 2), back);
    }
    canvas.setFont(font);
    canvas.setPen(colour);
    // drawText takes the baseline, so the font's ascent is added to the top of the box.
    canvas.drawText(QPointF(box.left(), box.top() + QFontMetricsF(font).ascent()), words);
}

std::vector<PlacedLabel> SectionPainter::axisLabels(const QPainter& canvas, QSizeF size) const
{
    const double w = size.width(), h = size.height();
    // The chainage labels go in first and from left to right, because the overlap test compares
    // with the last label entered. RL labels and the title would upset it and are added
    // afterwards.
    std::vector<PlacedLabel> labels;
    // The title stands under the chainage labels, so that every tick keeps its label;
    // the labels at the ends are kept inside the picture.
    const QString title = chainageTitle();
    const QRectF titleBox = textBox(canvas, title, {w / 2, h - 3}, axisText, centred | bottom);
    for (const GridLine& line : chainageLines(size)) {
        QRectF box = textBox(canvas, line.label, {line.screen, h - chainageLabelsFromBottom}, axisText, centred);
        // The inner maximum keeps the upper limit from falling below 2 in a picture narrower than
        // the label, as std::clamp needs ordered limits.
        box.moveLeft(std::clamp(box.left(), 2.0, std::max(2.0, w - 2 - box.width())));
        // A label that would run into the one before it is left out.
        if (!labels.empty() && box.left() < labels.back().box.right() + 4)
            continue;
        labels.push_back({line.label, box});
    }
    for (const GridLine& line : rlLines(size)) {
        // Right-aligned to x 36, which leaves 4 px before the RL grid lines that start at 40.
        QRectF box = textBox(canvas, line.label, {36, line.screen - 6}, axisText, right);
        // The top level's label stands below its line rather than past the picture's top;
        // one that would run into the chainage labels along the bottom is left out.
        box.moveTop(std::max(box.top(), 1.0));
        if (box.bottom() < h - chainageLabelsFromBottom - 1)
            labels.push_back({line.label, box});
    }
    labels.push_back({title, titleBox});
    return labels;
}

void SectionPainter::grid(QPainter& canvas, QSizeF size) const
{
    QColor gridColour = colours_.line;
    gridColour.setAlphaF(0.7f);
    const double w = size.width(), h = size.height();
    canvas.setPen(QPen(gridColour, 0.6));
    // The lines end 35 px above the bottom, 3 px over the tops of their labels.
    for (const GridLine& line : chainageLines(size))
        canvas.drawLine(QPointF(line.screen, 0), QPointF(line.screen, h - chainageLabelsFromBottom - 3));
    for (const GridLine& line : rlLines(size))
        canvas.drawLine(QPointF(40, line.screen), QPointF(w, line.screen));
    // Labels carry their final boxes, so only the corner is passed and no alignment option.
    for (const PlacedLabel& label : axisLabels(canvas, size))
        text(canvas, label.text, label.box.topLeft(), colours_.muted, axisText);
    canvas.save();
    // The origin moves to the middle of the left edge before turning, so the centred title reads
    // upwards and stands halfway up the picture.
    canvas.translate(10, h / 2);
    canvas.rotate(-90);
    text(canvas, QStringLiteral("RL (m)"), {0, 0}, colours_.muted, axisText, centred);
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
    // Keeps the document's order, which is the painting order; the polygon hit test walks the same
    // list backwards. The pointers lead to data held elsewhere and are meant for use within the
    // call.
    std::vector<const Json*> units;
    for (const SectionUnit& unit : document_.units())
        if (!kit::flag(*unit.data, "hidden"))
            units.push_back(unit.data);
    return units;
}

void SectionPainter::fill(QPainter& canvas, const std::vector<QPointF>& path, const std::optional<QString>& legend,
                          const std::optional<QString>& colour, double opacity) const
{
    // Fills a screen polygon by clipping to its outline and then painting its whole bounding box,
    // since a pattern is drawn over a rectangle. Without a legend the box takes the plain colour,
    // or the theme's line colour where that is missing or not a hex value.
    const QPolygonF polygon = polygonOf(path);
    const QRectF box = polygon.boundingRect();
    // A ring that has collapsed to a level or upright line encloses nothing to fill.
    if (box.width() <= 0 || box.height() <= 0)
        return;
    canvas.save();
    QPainterPath clip;
    clip.addPolygon(polygon);
    clip.closeSubpath();
    // Intersecting keeps the picture's own clip in force. The pattern drawing reads the combined
    // bounds to leave out hatch marks that fall outside them.
    canvas.setClipPath(clip, Qt::IntersectClip);
    // Multiplied with the painter's present opacity, so a fill inside an already faded picture
    // fades further.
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
    // Rings and unit ids are fetched once for the whole list and share its index, so polygon i,
    // its ring and its unit must be kept in the same order.
    const std::vector<std::vector<QPointF>> rings = document_.rings(all);
    std::vector<QString> unitOf;
    unitOf.reserve(all.size());
    for (const SectionPolygon& polygon : all)
        unitOf.push_back(polygon.unit());
    // Going unit by unit makes a later unit cover an earlier one, whatever the order of the
    // polygons. A polygon whose unit is hidden or not in the document matches no pass and is not
    // drawn.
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
            // Drawn straight after the polygon's own outline, so the accent lies over it; a
            // polygon painted later may still cover part of it.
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
        // At 45% opacity the units beneath show through. No colour is passed, so a pattern keeps
        // its default one.
        fill(canvas, path, proposal.stratum.graphicPattern, std::nullopt, 0.45);
        stroke(canvas, path, true, QStringLiteral("dashed"), colours_.accent, 1.4);
    }
}

void SectionPainter::ground(QPainter& canvas, QSizeF size) const
{
    const std::vector<QPointF> line = groundLine(sticks_);
    // One levelled hole gives a point and no line.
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
            // Leaving out every third segment makes the dashes: of the six segments between seven
            // points, the third and sixth are missing. Dash length therefore follows the spacing
            // of the samples. The count starts again in each run, and the gap between two runs is
            // not bridged.
            for (std::size_t j = 1; j < points.size(); ++j)
                if (j % 3 != 0)
                    canvas.drawLine(points[j - 1], points[j]);
        }
        // The name ends 4 px left of the last run's last point and starts 14 px above it, so it
        // reaches back over the profile rather than past its end.
        if (!surface.runs.empty() && !surface.runs.back().empty()) {
            const QPointF end = view_.toScreen(surface.runs.back().back(), size);
            text(canvas, surface.name, end + QPointF(-4, -14), surface.colour, 9.5, right | halo);
        }
    }
}

QColor SectionPainter::strataFill(const SectionStratum& stratum) const
{
    // Gives the colour a stratum's marks must stand out against. For a patterned stratum this is
    // the pattern's default colour, or white when it has none that can be read; the pattern itself
    // is drawn elsewhere.
    if (stratum.graphicPattern && *stratum.graphicPattern != QLatin1String("none")) {
        const GroundPattern* pattern = reference_.pattern(stratum.graphicPattern);
        return pattern && pattern->defaultColour ? hexColour(pattern->defaultColour).value_or(Qt::white) : Qt::white;
    }
    // A stratum without a legend takes a shade of the page, so that on a dark page its
    // stick is not a white bar the ticks and labels vanish into.
    const QColor& page = colours_.surface;
    const QColor& ink = colours_.ink;
    // Each channel is 85% page and 15% ink: a page at 1.0 with ink at 0.2 gives 0.88.
    return QColor::fromRgbF(page.redF() * 0.85f + ink.redF() * 0.15f, page.greenF() * 0.85f + ink.greenF() * 0.15f,
                            page.blueF() * 0.85f + ink.blueF() * 0.15f);
}

QColor SectionPainter::contrasting(const QColor& fill) const
{
    // Compares lightness only, on a scale of 0 to 255. On a fill of 200, ink of 30 is 170 away and
    // a page of 250 only 50, so ink is taken; a tie also goes to ink.
    const auto distance = [&](const QColor& c) { return std::abs(c.lightness() - fill.lightness()); };
    return distance(colours_.ink) >= distance(colours_.surface) ? colours_.ink : colours_.surface;
}

void SectionPainter::holeSticks(QPainter& canvas, QSizeF size) const
{
    // For each stick the strata are painted first, then the outline over their edges, then the
    // water marks beside it. Labels wait until the last stick is done, so that no stick covers the
    // label of another.
    const QPen outline(colours_.ink, 1);
    for (const SectionStick& stick : sticks_) {
        const double x0 = view_.toScreen({stick.chainage, 0}, size).x();
        for (const SectionStratum& stratum : stick.strata) {
            const QPointF a = view_.toScreen(stick.at(stratum.topRl), size);
            const QPointF b = view_.toScreen(stick.at(stratum.baseRl), size);
            const double h = b.y() - a.y();
            // Skips a stratum without height on the screen, which also keeps the shear below from
            // dividing by zero.
            if (h <= 0)
                continue;
            canvas.save();
            canvas.translate(a);
            // Leans the rectangle so that its top centre stands at a and its bottom centre at b
            // while its width stays 14 px. From (100, 50) to (110, 90) the height is 40 and the
            // shear 0.25, so the point (0, 40) lands 10 to the right, on b. Passing true combines
            // this with the translation instead of replacing it.
            canvas.setTransform(QTransform(1, 0, (b.x() - a.x()) / h, 1, 0, 0), true);
            const QRectF rect(QPointF(-halfWidth, 0), QPointF(halfWidth, h));
            const QColor under = strataFill(stratum);
            if (stratum.graphicPattern && *stratum.graphicPattern != QLatin1String("none"))
                drawPattern(canvas, reference_, rect, stratum.graphicPattern, std::nullopt);
            else
                canvas.fillRect(rect, under);
            // The base tick in whichever of the ink and the page colour stands out on the fill.
            canvas.setPen(QPen(contrasting(under), 1));
            canvas.drawLine(QPointF(rect.left() - 2, rect.bottom()), QPointF(rect.right() + 2, rect.bottom()));
            // The stratum chosen to fill from is known by both ids, the stick's and its own.
            if (overlay_.fillFrom && overlay_.fillFrom->first == stick.uuid && overlay_.fillFrom->second == stratum.uuid) {
                canvas.setPen(QPen(colours_.accent, 2.5));
                canvas.setBrush(Qt::NoBrush);
                canvas.drawRect(rect.adjusted(-2, -2, 2, 2));
            }
            // Ends the lean, since the outline below is given in plain screen coordinates.
            canvas.restore();
        }
        const QPointF c = view_.toScreen({stick.chainage, stick.collarRl}, size);
        const QPointF b = view_.toScreen(stick.at(stick.baseRl), size);
        canvas.setPen(outline);
        canvas.setBrush(Qt::NoBrush);
        // Goes down the left side along the samples and back up the right side, so drawPolygon can
        // close the band at the collar. A reversed second pass is needed, or the two sides would
        // cross.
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
        // Shifted 14 px from the hole's centre. The bar reaches 6 px back from there, which leaves
        // 1 px clear of the stick's edge at 7.
        for (double w : stick.waterRls)
            waterMark(canvas, view_.toScreen(stick.at(w), size) + QPointF(2 * halfWidth, 0));
    }
    holeLabels(canvas, size);
}

// Gives each stick a name label over its collar and a depth label under its base, then moves those
// that collide by whole levels. The boxes returned are final, and both the painting and the
// framing methods work from them.
std::vector<HoleLabel> SectionPainter::holeLabelPlaces(const QPainter& canvas, QSizeF size) const
{
    constexpr double gap = 3; // pixels kept between neighbouring labels
    const QString noRl = QStringLiteral("no RL");
    // The sticks from left to right: each label gives way to those left of it.
    std::vector<const SectionStick*> order;
    for (const SectionStick& stick : sticks_)
        order.push_back(&stick);
    // A stable sort leaves holes at the same place on the screen in their given order, so their
    // labels do not swap from one call to the next.
    std::stable_sort(order.begin(), order.end(), [&](const SectionStick* a, const SectionStick* b) {
        return view_.toScreen({a->chainage, a->collarRl}, size).x() < view_.toScreen({b->chainage, b->collarRl}, size).x();
    });
    std::vector<HoleLabel> names, depths;
    double topHeight = 0, bottomHeight = 0;
    for (const SectionStick* stick : order) {
        const QPointF collar = view_.toScreen({stick->chainage, stick->collarRl}, size);
        const QPointF base = view_.toScreen(stick->at(stick->baseRl), size);
        QString name = stick->identifier;
        // Offsets that would round to 0.0 are not shown. Positive ones are marked L and negative
        // ones R, so -2.34 adds (2.3 m R).
        if (std::abs(stick->offset) >= 0.05)
            name += QStringLiteral(" (") + QString::number(std::abs(stick->offset), 'f', 1) + QStringLiteral(" m ")
                    + (stick->offset > 0 ? QStringLiteral("L") : QStringLiteral("R")) + QStringLiteral(")");
        // The name stands 16 px over the collar, "no RL" a line above it.
        const QRectF nameBox = textBox(canvas, name, {collar.x(), collar.y() - 16}, 10.5, bold | centred);
        HoleLabel top{.kind = HoleLabel::name, .text = name, .anchor = collar, .box = nameBox, .textAt = nameBox.topLeft()};
        // Tests the hole's own level, so a stick hung from its neighbours still carries this mark.
        // Its box is joined to the name's, and the pair moves as one.
        if (!stick->hasGroundLevel) {
            top.noRl = textBox(canvas, noRl, {collar.x(), collar.y() - 28}, 9, centred);
            top.box = top.box.united(*top.noRl);
        }
        // The vertical drop from collar to base, not the length along an inclined hole: 102.5 down
        // to 87.25 reads 15.25.
        const QString depth = QString::number(stick->collarRl - stick->baseRl, 'f', 2);
        const QRectF depthBox = textBox(canvas, depth, {base.x(), base.y() + 3}, 9, centred);
        HoleLabel under{.kind = HoleLabel::depth, .text = depth, .anchor = base, .box = depthBox,
                        .textAt = depthBox.topLeft()};
        // The tallest label sets the step for its whole row, so that one level is enough to clear
        // any label of that row.
        topHeight = std::max(topHeight, top.box.height());
        bottomHeight = std::max(bottomHeight, under.box.height());
        names.push_back(std::move(top));
        depths.push_back(std::move(under));
    }
    // Names go up a level at a time and depths down, each against every label placed
    // before it, names first, as far as it takes: no label is left out, none drawn over
    // another (each placed box can take at most two levels of the one after it).
    std::vector<QRectF> boxes;
    std::vector<QPointF> steps;
    for (const HoleLabel& label : names) {
        // The widened box serves only the search for a free level; the label keeps its own
        // measured box.
        boxes.push_back(label.box.adjusted(-gap, 0, gap, 0));
        steps.emplace_back(0, -topHeight);
    }
    for (const HoleLabel& label : depths) {
        boxes.push_back(label.box.adjusted(-gap, 0, gap, 0));
        steps.emplace_back(0, bottomHeight);
    }
    // The limit allows two levels for each box and one more, so three sticks with six boxes may
    // use up to 13.
    const std::vector<std::optional<int>> levels = freeLevels(boxes, steps, int(2 * boxes.size()) + 1);
    std::vector<HoleLabel> placed;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!levels[i])
            continue;
        // Names fill the first half of the lists and depths the second, in the same stick order,
        // so the index alone tells which one a level belongs to.
        HoleLabel label = i < names.size() ? names[i] : depths[i - names.size()];
        // Level 0 leaves the label where it was. With names 26 px high, level 2 lifts one by 52
        // px, and the text position and the no RL box must move with it.
        const QPointF move = steps[i] * *levels[i];
        label.box.translate(move);
        label.textAt += move;
        if (label.noRl)
            label.noRl->translate(move);
        // Tells the drawing that a leader is needed from the label back to its hole.
        label.moved = *levels[i] > 0;
        placed.push_back(std::move(label));
    }
    return placed;
}

void SectionPainter::holeLabels(QPainter& canvas, QSizeF size) const
{
    const std::vector<HoleLabel> labels = holeLabelPlaces(canvas, size);
    // The leaders first, so that the labels' halos lie over any that pass behind them.
    QColor leader = colours_.muted;
    leader.setAlphaF(0.8f);
    canvas.setPen(QPen(leader, 0.8));
    for (const HoleLabel& label : labels) {
        if (!label.moved)
            continue;
        // The leader stays upright on the anchor. A name's runs from under its box to 2 px above
        // the collar, a depth's from 1 px below the base to the top of its box.
        const double x = label.anchor.x();
        if (label.kind == HoleLabel::name)
            canvas.drawLine(QPointF(x, label.box.bottom()), QPointF(x, label.anchor.y() - 2));
        else
            canvas.drawLine(QPointF(x, label.anchor.y() + 1), QPointF(x, label.box.top()));
    }
    for (const HoleLabel& label : labels) {
        if (label.kind == HoleLabel::name) {
            // Drawn from the corner already placed, so centred is left out here although the box
            // was measured with it.
            text(canvas, label.text, label.textAt, colours_.ink, 10.5, bold | halo);
            if (label.noRl)
                text(canvas, QStringLiteral("no RL"), label.noRl->topLeft(), noRlColour, 9, halo);
        } else {
            text(canvas, label.text, label.textAt, colours_.muted, 9, halo);
        }
    }
}

void SectionPainter::annotations(QPainter& canvas, QSizeF size) const
{
    for (const Json* annotation : document_.annotations()) {
        // Only text and water are drawn; any other kind is passed over.
        const QString kind = kit::textOr(*annotation, "kind");
        if (kind == QLatin1String("text")) {
            const auto found = annotation->find("text");
            // A missing or null text gives no words, and other JSON values are turned into text.
            const QString words = found == annotation->end() || found->is_null() ? QString() : kit::jsonText(*found);
            const QPointF at = view_.toScreen({number(*annotation, "x"), number(*annotation, "z")}, size);
            text(canvas, words, at, colours_.ink, 11, halo);
        } else if (kind == QLatin1String("water")) {
            const std::vector<QPointF> points = screenRing(pointsOf(*annotation), size);
            if (points.size() < 2)
                continue;
            stroke(canvas, points, false, QStringLiteral("dashed"), waterColour, 1.5);
            // Lifted 2 px so that the bar under the triangle falls on the water line itself. The
            // middle index rounds up: with two points the mark stands on the second, with four on
            // the third.
            waterMark(canvas, points[points.size() / 2] - QPointF(0, 2));
        }
    }
}

void SectionPainter::editing(QPainter& canvas, QSizeF size) const
{
    // A ring id without a vertex in the document is skipped and the other squares still appear.
    // The selected vertex is filled with the accent, the others with the page colour.
    if (overlay_.selectedPolygon)
        if (const auto polygon = document_.polygon(*overlay_.selectedPolygon))
            for (const QString& id : polygon->ring())
                if (const auto vertex = document_.vertex(id)) {
                    const QPointF at = view_.toScreen(vertex->point(), size);
                    canvas.setPen(QPen(colours_.accent, 1.2));
                    canvas.setBrush(overlay_.selectedVertex == id ? colours_.accent : colours_.surface);
                    canvas.drawRect(QRectF(at - QPointF(3.5, 3.5), QSizeF(7, 7)));
                }
    // The last square may have left a filled brush, which would hide the vertex inside each
    // warning ring.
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
    // Paints the pointer marks without the rest of the section. It sets its own clip and
    // smoothing, which otherwise come from the full painting.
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
        // Counted before the cursor is added, so the line runs on to the cursor but only points
        // already placed get a dot. The cursor is in pixels and is added as it is, unlike the
        // drawing's points, which are converted first.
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
    // Returns the first vertex in ring order within 8 px, not the nearest one.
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
    // The modulo joins the last vertex back to the first, so the closing edge can be hit as well.
    for (qsizetype i = 0; i < n; ++i) {
        const auto from = document_.vertex(ring[i]);
        const auto to = document_.vertex(ring[(i + 1) % n]);
        if (!from || !to)
            continue;
        const QPointF a = view_.toScreen(from->point(), size), b = view_.toScreen(to->point(), size);
        const QPointF d = b - a;
        const double lengthSquared = QPointF::dotProduct(d, d);
        // Position of the nearest point along the edge, held between its ends. For an edge from
        // (0, 0) to (100, 0) and a pointer at (30, 4), t is 0.3 and the distance 4, a hit. An edge
        // of no length uses its start.
        const double t = lengthSquared > 0 ? std::clamp(QPointF::dotProduct(point - a, d) / lengthSquared, 0.0, 1.0) : 0;
        const QPointF q = a + d * t;
        // The first edge within 6 px is taken, and the point on it is given back in section
        // coordinates.
        if (QLineF(q, point).length() < 6)
            return EdgeHit{ring[i], ring[(i + 1) % n], view_.toSection(q, size)};
    }
    return std::nullopt;
}

std::optional<StratumHit> SectionPainter::stratumAt(QPointF point, QSizeF size) const
{
    const double r = view_.toSection(point, size).y();
    for (const SectionStick& stick : sticks_) {
        // Measured from the hole's centre at the pointer's RL, so an inclined stick is hit where
        // it is drawn. The 11 px are the half width of 7 and 4 more.
        if (std::abs(view_.toScreen(stick.at(r), size).x() - point.x()) > 11)
            continue;
        // Both ends are included, so on a shared boundary the stratum listed first is taken. If
        // none holds this RL, the search goes on with the next stick.
        for (const SectionStratum& stratum : stick.strata)
            if (stratum.baseRl <= r && r <= stratum.topRl)
                return StratumHit{stick, stratum};
    }
    return std::nullopt;
}

std::optional<int> SectionPainter::proposalAt(QPointF point, QSizeF size) const
{
    const QPointF q = view_.toSection(point, size);
    // Runs backwards because later proposals are painted over earlier ones, so the topmost is
    // found first.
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
    // Units and then polygons are walked in the reverse of the painting order, which gives the
    // polygon seen on top. Hidden units are not in the list and cannot be hit.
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
    // Counts the edges crossed by a ray from the point towards larger x; an odd count means
    // inside. In a square from 0 to 10, the ray from (5, 5) meets only the side at 10. The loop
    // starts with the last point as pj, so the ring needs no repeated end point.
    if (ring.size() < 3)
        return false;
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const QPointF& pi = ring[i];
        const QPointF& pj = ring[j];
        // Taking one end with < and not the other counts a corner on the ray once. It also rejects
        // level edges before the division by their height difference.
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
        // Distance is taken in pixels, so the 10 px reach is the same at any zoom and
        // exaggeration. Among equally near targets the first one stays.
        const double distance = QLineF(view.toScreen(target.at, size), point).length();
        if (distance < best) {
            best = distance;
            found = target;
        }
    }
    return found;
}

// Finds a view in which the sticks and their labels fit the height of the picture. Moving or
// shrinking the view changes where labels collide, so each round places them afresh, measures the
// room they take and corrects the view, for at most eight rounds.
SectionView SectionPainter::withRoomForLabels(QSizeF size) const
{
    // The band the labels may take: clear of the top and of the chainage labels.
    const double top = 4, bottom = size.height() - chainageLabelsFromBottom - 4;
    if (sticks_.empty() || size.isEmpty() || bottom <= top)
        return view_;
    // A single pixel is enough for measuring fonts. The image is declared before its painter so
    // that it outlives it.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&probe);
    // As the fit, holes standing at 0 for want of a level count only when no hole stands on ground.
    const bool anyLevel = std::any_of(sticks_.begin(), sticks_.end(), [](const SectionStick& s) { return s.standsOnGround(); });
    double highest = std::numeric_limits<double>::lowest(), lowest = std::numeric_limits<double>::max();
    std::vector<const SectionStick*> counted;
    for (const SectionStick& stick : sticks_) {
        if (anyLevel && !stick.standsOnGround())
            continue;
        counted.push_back(&stick);
        highest = std::max(highest, stick.collarRl);
        lowest = std::min(lowest, stick.baseRl);
    }
    SectionView view = view_;
    // Zooming out crowds the labels into more levels: a few rounds settle it.
    for (int round = 0; round < 8; ++round) {
        // A painter with the trial view, so that the labels are placed as that view would show
        // them.
        const SectionPainter at(colours_, document_, reference_, sticks_, surfaces_, view);
        const double collars = view.toScreen({0, highest}, size).y(), bases = view.toScreen({0, lowest}, size).y();
        double high = collars, low = bases;
        // A label does not name its stick, so it is matched by its anchor, within half a pixel of
        // a counted collar or base.
        const auto ofCounted = [&](const HoleLabel& label) {
            return std::any_of(counted.begin(), counted.end(), [&](const SectionStick* stick) {
                for (const QPointF& point : {QPointF(stick->chainage, stick->collarRl), stick->at(stick->baseRl)}) {
                    const QPointF end = view.toScreen(point, size);
                    if (std::abs(end.x() - label.anchor.x()) < 0.5 && std::abs(end.y() - label.anchor.y()) < 0.5)
                        return true;
                }
                return false;
            });
        };
        for (const HoleLabel& label : at.holeLabelPlaces(canvas, size)) {
            if (!ofCounted(label))
                continue;
            high = std::min(high, label.box.top());
            low = std::max(low, label.box.bottom());
        }
        // Half a pixel of tolerance ends the rounds once further correction could not be seen.
        if (high >= top - 0.5 && low <= bottom + 0.5)
            break;
        // The sticks shrink so that they and their labels (of their own height) take the
        // band, and stand in its middle.
        const double above = collars - high, below = low - bases;
        const double k = view.scale * view.exaggeration;
        const double span = highest - lowest;
        // Shrinks only when the sticks do not fit. In a height of 600 the band is 4 to 564; with
        // labels of 40 above and 20 below, 500 px remain, so 50 m at an exaggeration of 5 gives a
        // scale of 2. The test on span also avoids a division by zero, and the smallest scale
        // still holds.
        if (span > 0 && span * k > bottom - top - above - below)
            view.scale = std::max(std::max(bottom - top - above - below, 1.0) / span / view.exaggeration,
                                  SectionView::minScale);
        const double fitted = view.scale * view.exaggeration;
        const double slack = std::max(0.0, bottom - top - above - below - span * fitted);
        // Puts the highest collar at top, label room and half the slack. With the numbers above
        // that is pixel 44 at 10 px per metre, so the centre lies 25.6 m below the collar.
        view.centre.ry() = highest + (top + above + slack / 2 - size.height() / 2) / fitted;
    }
    return view;
}

SectionFrame SectionPainter::framedToContent(QSizeF size) const
{
    constexpr double above = 10, below = 10;
    // Returned unchanged wherever there is nothing to crop to or nothing to gain.
    const SectionFrame whole{view_, size};
    if (sticks_.empty() || size.isEmpty())
        return whole;
    // The labels are measured in the font a picture is painted in.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&probe);
    // The limits start crossed; if no point falls across the picture they stay so, and the test
    // below returns the whole frame.
    double top = std::numeric_limits<double>::max(), bottom = std::numeric_limits<double>::lowest();
    // Only what lies across the picture counts.
    const auto take = [&](QPointF at) {
        if (at.x() < 0 || at.x() > size.width())
            return;
        top = std::min(top, at.y());
        bottom = std::max(bottom, at.y());
    };
    const auto takeSection = [&](QPointF point) { take(view_.toScreen(point, size)); };
    for (const SectionStick& stick : sticks_) {
        takeSection({stick.chainage, stick.collarRl});
        takeSection(stick.at(stick.baseRl));
    }
    for (const HoleLabel& label : holeLabelPlaces(canvas, size)) {
        // Uses the anchor's x, so a label counts when its hole lies across the picture, even if
        // its box reaches past the side.
        take({label.anchor.x(), label.box.top()});
        take({label.anchor.x(), label.box.bottom()});
    }
    for (const std::vector<QPointF>& ring : document_.rings(document_.polygons()))
        for (const QPointF& point : ring)
            takeSection(point);
    for (const Json* annotation : document_.annotations()) {
        takeSection({number(*annotation, "x"), number(*annotation, "z")});
        for (const QPointF& point : pointsOf(*annotation))
            takeSection(point);
    }
    if (top > bottom)
        return whole;
    top = std::max(top - above, 0.0);
    bottom = std::min(bottom + below, size.height() - chainageLabelsFromBottom - 3);
    // The strip for chainage labels is added back under the content. In a height of 600 with
    // content from 100 to 400, the band is 90 to 410 and the new height 355.
    const double height = bottom - top + chainageLabelsFromBottom + 3;
    if (height >= size.height() || height <= 0)
        return whole;
    // The band from `top` to `bottom` moved to the top of a canvas only as high as it.
    SectionView framed = view_;
    const double k = view_.scale * view_.exaggeration;
    // Shifts the picture up by top although the canvas centre has moved too. For the same numbers
    // the centre rises by (300 - 90 - 177.5) = 32.5 px in metres, which brings old pixel 90 to 0.
    framed.centre.ry() += (size.height() / 2 - top - height / 2) / k;
    return {framed, QSizeF(size.width(), height)};
}

std::optional<QByteArray> renderSection(const SectionPainter& painter, QSizeF size)
{
    // Two image pixels for each unit of the size; the painter is scaled to match, so the layout is
    // that of the given size.
    QImage image(static_cast<int>(std::lround(size.width() * 2)), static_cast<int>(std::lround(size.height() * 2)),
                 QImage::Format_ARGB32_Premultiplied);
    // A size without area, or one too large to allocate, leaves a null image.
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved, so that the painting is
        // complete by then.
        QPainter canvas(&image);
        canvas.scale(2, 2);
        painter.paint(canvas, size);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Failure to open, to encode or to produce any bytes gives the same empty result.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace drelk
