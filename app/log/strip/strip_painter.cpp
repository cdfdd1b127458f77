/*
 * Paints the strip log of a hole: surface, columns and ruler first, then strata, bands, methods,
 * water, samples, tests and rock records, and last the review marks, the selection and the marker,
 * so that later steps lie over earlier ones. paint makes one StripGeometry from the width and
 * hands it to the steps, which therefore agree on column edges and on how a depth becomes a y.
 * Data, colours, scale, selection and marker are set in the constructor and only read while
 * painting. The steps leave their pen and brush behind, so each sets what it needs.
 */
#include "app/log/strip/strip_painter.h"

#include "app/log/log_json.h"
#include "app/log/reference.h"
#include "app/log/strip/strip_drawing.h"
#include "app/log/strip/strip_geometry.h"
#include "app/log/strip/strip_labels.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"
#include "patterns/ground_patterns.h"
#include "patterns/painter_canvas.h"

#include <QHash>
#include <QPainter>
#include <QPolygonF>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace drelk {

namespace {

using kit::Json;

// The ground patterns draw grey marks on white paper, which on a dark strip stand out as
// a white column. There their greys are turned round into the strip's own colours: the
// paper takes the surface, the marks the ink, the greys between a mix; coloured fills
// (a stratum's display colour, a symbol's colours) stay as chosen.
class DarkStripCanvas : public patterns::PatternCanvas {
public:
    // Keeps references to the canvas and the colours, so both must outlive this object. In
    // paintStrata they are a local made just before it and a member of the painter.
    DarkStripCanvas(patterns::PatternCanvas& canvas, const StripColours& colours)
        : canvas_(canvas)
        , colours_(colours)
    {
    }

    // Saving, clipping and moving go straight through; only calls that carry a paint have their
    // colour changed.
    void save() override { canvas_.save(); }
    void restore() override { canvas_.restore(); }
    void clipRect(const QRectF& rect) override { canvas_.clipRect(rect); }
    void drawRect(const QRectF& rect, const patterns::Paint& paint) override { canvas_.drawRect(rect, themed(paint)); }
    void drawLine(QPointF from, QPointF to, const patterns::Paint& paint) override
    {
        canvas_.drawLine(from, to, themed(paint));
    }
    void drawPath(const patterns::PatternPath& path, const patterns::Paint& paint) override
    {
        canvas_.drawPath(path, themed(paint));
    }
    void drawCircle(QPointF centre, double radius, const patterns::Paint& paint) override
    {
        canvas_.drawCircle(centre, radius, themed(paint));
    }
    void drawOval(const QRectF& rect, const patterns::Paint& paint) override { canvas_.drawOval(rect, themed(paint)); }
    void translate(double dx, double dy) override { canvas_.translate(dx, dy); }
    void scale(double sx, double sy) override { canvas_.scale(sx, sy); }
    // An image carries no paint to recolour, so it looks the same on a dark strip as on a light
    // one.
    void drawImageRect(const QImage& image, const QRectF& source, const QRectF& target) override
    {
        canvas_.drawImageRect(image, source, target);
    }

private:
    patterns::Paint themed(patterns::Paint paint) const
    {
        const QColor& c = paint.colour;
        // Above this saturation a colour counts as chosen and passes unchanged. Faint tints below
        // it are treated as greys.
        if (c.hslSaturationF() > 0.2)
            return paint;
        // Lightness places the grey between ink and surface: black gives the ink, white the
        // surface. With a red of 0.9 in the ink and 0.1 in the surface, a lightness of 0.75 gives
        // 0.9 - 0.8 * 0.75 = 0.3.
        const double t = c.lightnessF();
        const QColor& ink = colours_.ink;
        const QColor& surface = colours_.surface;
        // c refers to the very colour being replaced. The new one is complete before it is
        // assigned, so the old alpha is still read here.
        paint.colour = QColor::fromRgbF(float(ink.redF() + (surface.redF() - ink.redF()) * t),
                                        float(ink.greenF() + (surface.greenF() - ink.greenF()) * t),
                                        float(ink.blueF() + (surface.blueF() - ink.blueF()) * t), c.alphaF());
        return paint;
    }

    patterns::PatternCanvas& canvas_;
    const StripColours& colours_;
};

// Flat caps end a line exactly at its end points. Qt's default square cap would add half the pen's
// width at either end and lengthen the ticks and dashes.
QPen pen(const QColor& colour, double width)
{
    QPen p(colour, width);
    p.setCapStyle(Qt::FlatCap);
    return p;
}

// An integer id; a whole real is taken as that integer.
std::optional<long long> materialId(const Json& stratum)
{
    const Json& id = valueAt(stratum, "ground_material_type_id");
    if (id.is_number_integer())
        return id.get<long long>();
    if (id.is_number_float()) {
        const double v = id.get<double>();
        // 12.0 gives 12 and 12.5 gives none. The bound lies just under 2^53, up to which a double
        // holds every whole number exactly, and it keeps the cast within range.
        if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 9e15)
            return static_cast<long long>(v);
    }
    return std::nullopt;
}

// Empty text counts as missing, so the chains of fallbacks in paintStrata go on to the next source
// instead of stopping at a blank code or colour.
std::optional<QString> textOrNone(const Json& record, std::string_view key)
{
    auto value = textAt(record, key);
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

// The change of the record waits in the sync review (the repository marks it so).
bool inReview(const Json& record)
{
    // The type is checked first because get<bool> throws on anything but a boolean. A 1 or the
    // text "true" is not taken as a mark.
    const Json& mark = valueAt(record, "_review");
    return mark.is_boolean() && mark.get<bool>();
}

// The room a stratum's review mark takes at the right of its description.
constexpr double reviewBadge = 16;

// The column a table's records are drawn in, for the outlines of the selection and the
// review.
const QHash<QString, QString>& columnOf()
{
    // Strata have no entry, so eachInColumn passes them over: paintStrata outlines a selected one
    // and paintReview gives one in review a badge.
    static const QHash<QString, QString> columns{
        {"boring_methods", "method"},     {"groundwater", "water"},         {"samples", "samples"},
        {"tests", "samples"},             {"core_runs", "core"},            {"discontinuities", "defects"},
        {"strength_bands", "strength"},   {"weathering_bands", "weathering"}, {"moisture_bands", "moisture"},
        {"consistency_bands", "consistency"}, {"defect_spacings", "spacing"},
    };
    return columns;
}

} // namespace

// layout_ is chosen by asking data_, so data_ must be declared before layout_ in the class:
// members are initialised in the order of declaration, not in that of this list.
StripPainter::StripPainter(StripData data, StripColours colours, double scale, std::optional<QString> selected,
                           std::optional<double> marker)
    : data_(std::move(data)),
      colours_(colours),
      scale_(scale),
      selected_(std::move(selected)),
      marker_(marker),
      layout_(data_.hasRock() ? &StripLayout::rock() : &StripLayout::soil())
{
    // Written as "not above 0" so that NaN is caught too, since every comparison with NaN is
    // false. The ruler and the hit tests divide by the scale.
    if (!(scale > 0) || !std::isfinite(scale))
        throw std::invalid_argument("The strip scale must be a number above 0.");
}

bool StripPainter::shouldRepaint(const StripPainter& previous) const
{
    // The layout is not compared, as it follows from the data. Scale and marker are compared
    // exactly, so the smallest change asks for a repaint.
    return !data_.sameAs(previous.data_) || colours_ != previous.colours_ || scale_ != previous.scale_ ||
           selected_ != previous.selected_ || marker_ != previous.marker_;
}

// Static, so a view can be sized before a painter exists. It must agree with geometry: 12 m at 40
// pixels a metre gives 480 + 34 + 20 = 534.
double StripPainter::heightFor(const StripData& data, double scale)
{
    return data.depth() * scale + StripGeometry::header + StripGeometry::foot;
}

StripGeometry StripPainter::geometry(double width) const
{
    // The geometry refers to one of the lasting layout tables, not to a member of this painter, so
    // it can be returned by value.
    return StripGeometry(*layout_, data_.depth(), scale_, width);
}

// Compares the uuid alone, whatever the table. A record without one is never selected.
bool StripPainter::isSelected(const Json& record) const
{
    if (!selected_)
        return false;
    const auto uuid = textAt(record, "uuid");
    return uuid && *uuid == *selected_;
}

void StripPainter::outline(QPainter& p, double left, double top, double right, double bottom) const
{
    // Without this the rectangle would be filled with whatever brush the last step left behind.
    p.setBrush(Qt::NoBrush);
    QPen accent = pen(colours_.accent, 2);
    accent.setJoinStyle(Qt::MiterJoin);
    p.setPen(accent);
    p.drawRect(ltrb(left, top, right, bottom));
}

void StripPainter::paint(QPainter& p, QSizeF size) const
{
    const StripGeometry g = geometry(size.width());
    const double w = size.width();
    // Paired with the restore at the end, so the hints, pens and brushes set on the way do not
    // reach the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    StripDrawing draw(p);

    p.fillRect(QRectF(QPointF(0, 0), size), colours_.surface);
    paintColumns(p, draw, g);
    paintRuler(p, draw, g, size);
    // The ground level stands in the lower part of the header, within the depth column. A narrow
    // strip goes without it.
    if (!g.narrow() && data_.groundLevel)
        draw.text(QStringLiteral("RL ") + QString::number(*data_.groundLevel, 'f', 2),
                  ltrb(g.x(u"depth") + 2, 21, g.x(u"graphic") - 2, 33), colours_.muted, 7);
    paintStrata(p, draw, g);
    paintSoilBands(p, draw, g);
    paintMethodsAndWater(p, draw, g);
    paintSamplesAndTests(p, draw, g);

    // Comments are dots in the margin just left of the samples column. paintReview draws its ring
    // round the same centre, so the two positions must change together.
    p.setPen(Qt::NoPen);
    p.setBrush(colours_.accent);
    for (const Json& comment : StripData::list(data_.comments))
        p.drawEllipse(QPointF(g.x(u"samples") - 8, g.y(StripData::number(comment, "top_depth"))), 2.2, 2.2);

    // The same test chose the rock layout in the constructor. On the soil layout the rock columns
    // do not exist and would fall on the right edge.
    if (data_.hasRock())
        paintRock(p, draw, g, pen(colours_.ink, 1));

    // Comes after the records so that they do not cover the dashes, and before the selection,
    // whose solid outline takes the same box and lies on top.
    paintReview(p, draw, g);

    // A hole not yet drilled to a final depth (none, or 0) has not been terminated.
    if (data_.finalDepth > 0) {
        const double yb = g.bottom();
        draw.text(QStringLiteral("Hole terminated at ") + QString::number(data_.finalDepth, 'f', 2) +
                      QStringLiteral(" m"),
                  ltrb(g.x(u"description") + 4, yb + 3, w - 4, yb + 20), colours_.muted, 8);
    }
    paintSelection(p, g);
    paintMarker(p, draw, g);
    p.restore();
}

void StripPainter::paintColumns(QPainter& p, StripDrawing& draw, const StripGeometry& g) const
{
    const double w = g.width();
    const double yb = g.bottom();
    const QPen grid = pen(colours_.line, 0.8);
    const auto& columns = g.layout().columns();
    const auto titleBox = [&](const QString& key) { return ltrb(g.x(key) + 2, 4, g.right(key) - 2, 30); };
    // In a narrow pane the titles take one smaller size, down to that of the smallest
    // labels, so that each stands whole; one that does not fit across even so reads
    // upwards in its column, and only one that fits neither way is cut short.
    constexpr double smallest = 6.5;
    // The size settled in the first pass holds for all titles. Each search starts from the size
    // reached so far, and a title that fits at no size changes nothing, so one long title does not
    // shrink the others.
    double size = g.narrow() ? 8.5 : 9.5;
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
        const QString title = StripLayout::title(columns[i].key, g.narrow());
        if (const auto fits = draw.fittingSize(title, titleBox(columns[i].key).width(), size, smallest))
            size = *fits;
    }
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
        const QString& key = columns[i].key;
        p.setPen(grid);
        p.drawLine(QPointF(g.x(key), 0), QPointF(g.x(key), yb));
        const QString title = StripLayout::title(key, g.narrow());
        const QRectF box = titleBox(key);
        // With the same size as upper and lower limit, this only asks whether the title fits at
        // the size chosen.
        if (!draw.fittingSize(title, box.width(), size, size)) {
            // First the column's whole width (a lone letter), then upwards, in the header's
            // height less a pixel and a half at either end.
            const QRectF column = ltrb(g.x(key) + 0.5, 4, g.right(key) - 0.5, 30);
            if (draw.fittingSize(title, column.width(), size, size)) {
                draw.text(title, column, colours_.muted, size, {.align = Qt::AlignHCenter, .maxLines = 2});
                continue;
            }
            // 34 - 3 = 31 pixels, which from a start at 1.5 end at 32.5, clear of the line under
            // the header.
            const double upright = StripGeometry::header - 3;
            if (draw.fitsUpright(title, column.width() - 1, upright, smallest)) {
                draw.upward(title, QPointF((g.x(key) + g.right(key)) / 2, 1.5), upright, colours_.muted, smallest);
                continue;
            }
        }
        draw.text(title, box, colours_.muted, size, {.align = Qt::AlignHCenter, .maxLines = 2});
    }
    // The loop draws left edges only, so the right edge of the last column is added here. The ink
    // lines follow so that they lie over the ends of the grid lines.
    p.setPen(grid);
    p.drawLine(QPointF(w, 0), QPointF(w, yb));
    p.setPen(pen(colours_.ink, 1));
    p.drawLine(QPointF(0, StripGeometry::header), QPointF(w, StripGeometry::header));
    p.drawLine(QPointF(0, yb), QPointF(w, yb));
}

void StripPainter::paintRuler(QPainter& p, StripDrawing& draw, const StripGeometry& g, QSizeF size) const
{
    const double D = g.depth();
    const double tickEnd = g.x(u"graphic");
    // Only the half metres inside the painted rectangle and the clip: a wild depth
    // cannot stall a paint.
    QRectF area(QPointF(), size);
    // Without a clip there is no bounding rectangle to narrow the area with, so the whole size
    // stands.
    if (p.hasClipping())
        area &= p.clipBoundingRect();
    // Counts in half metres, hence the times 2. The extra 14 pixels take in a tick just above the
    // area, whose number hangs up to 13 pixels below it. With the area from y 534 at 50 pixels a
    // metre, (534 - 34 - 14) / 50 * 2 = 19.44, so the count starts at 19, or 9.5 m.
    const double first = std::max(0.0, std::floor((area.top() - StripGeometry::header - 14) / g.scale() * 2));
    // The millionth saves the last tick when a depth is stored a hair below a half metre. A depth
    // of 7.3 m gives 14, so the last tick stands at 7 m.
    const double last = std::min(std::floor((D + 0.000001) * 2),
                                 std::ceil((area.bottom() - StripGeometry::header + 2) / g.scale() * 2));
    const QPen ink = pen(colours_.ink, 1);
    // The counter holds whole numbers, which a double adds exactly, so no error builds up down the
    // log. If the area misses the log, first exceeds last and nothing is drawn.
    for (double half = first; half <= last; ++half) {
        const double d = half / 2;
        const double y = g.y(d);
        // Whole metres get the long tick and a number, half metres a short tick alone.
        const bool whole = std::abs(d - std::round(d)) < 0.000001;
        p.setPen(ink);
        p.drawLine(QPointF(tickEnd - (whole ? 8 : 4), y), QPointF(tickEnd, y));
        if (whole)
            draw.text(QString::number(std::round(d), 'f', 0), ltrb(g.x(u"depth") + 2, y + 1, tickEnd - 10, y + 13),
                      colours_.ink, 9, {.align = Qt::AlignRight});
    }
}

void StripPainter::paintStrata(QPainter& p, StripDrawing& draw, const StripGeometry& g) const
{
    const Reference& reference = data_.referenceOrDefault();
    const double w = g.width();
    const bool hasMoisture = g.layout().has(u"moisture");
    // One record is enough to hand the whole column to the bands. The strata then leave their own
    // text out of it, for paintSoilBands to fill.
    const bool moistureBands = !StripData::list(data_.moistureRecords).empty();
    const bool consistencyBands = !StripData::list(data_.consistencyRecords).empty();
    const QPen ink = pen(colours_.ink, 1);
    patterns::PainterCanvas painterCanvas(p);
    DarkStripCanvas darkCanvas(painterCanvas, colours_);
    // A surface in the darker half of the lightness range sends the patterns through the
    // recolouring canvas. The cast gives both branches one type; both canvases must live as long
    // as the loop that draws on them.
    patterns::PatternCanvas& canvas = colours_.surface.lightnessF() < 0.5
        ? static_cast<patterns::PatternCanvas&>(darkCanvas)
        : painterCanvas;

    for (const Json& stratum : StripData::list(data_.strata)) {
        const double t = g.y(StripData::number(stratum, "top_depth"));
        const double b = g.y(StripData::number(stratum, "bottom_depth"));
        // Depths are clamped to the log, so a stratum wholly below it ends with t equal to b and
        // is skipped, as is an empty or upside-down one.
        if (t >= b)
            continue;

        const GroundMaterial* material = reference.material(materialId(stratum));
        const Json& snapshotPattern = valueAt(valueAt(stratum, "material_snapshot"), "pattern");
        // The code comes from the first source that has one: the material's pattern in the
        // reference, the snapshot kept in the stratum, the stratum's graphic_pattern, then
        // "other".
        QString code;
        if (material && material->pattern)
            code = material->pattern->code;
        else if (auto snap = textOrNone(snapshotPattern, "code"))
            code = *snap;
        else if (auto graphic = textOrNone(stratum, "graphic_pattern"))
            code = *graphic;
        else
            code = QStringLiteral("other");
        // The recipe is sought separately from the code and may come from another source: a
        // material pattern without a recipe still lets the snapshot's be used, then that of the
        // pattern known by the code. The pointer leads into the stratum or the reference and owns
        // nothing.
        const Json* recipe = nullptr;
        if (material && material->pattern && material->pattern->recipe)
            recipe = &*material->pattern->recipe;
        else if (valueAt(snapshotPattern, "recipe").is_object())
            recipe = &valueAt(snapshotPattern, "recipe");
        else if (const GroundPattern* known = reference.pattern(code); known && known->recipe)
            recipe = &*known->recipe;
        // The stratum's own colour goes before the material's default; with neither, none is
        // handed on.
        std::optional<QString> colour = textOrNone(stratum, "display_colour");
        if (!colour && material)
            colour = material->defaultColour;
        patterns::GroundPatterns::draw(canvas, ltrb(g.x(u"graphic"), t, g.x(u"class"), b), code, colour, recipe,
                                       false);

        // Runs from the graphic column to the right edge, a pixel inside the stratum. It is drawn
        // before the texts, which therefore lie over it.
        if (isSelected(stratum))
            outline(p, g.x(u"graphic") + 1, t + 1, w - 1, b - 1);

        const QString boundaryType = textOrNone(stratum, "boundary_type").value_or(QStringLiteral("solid"));
        // Bands have bases of their own, which a stratum's line would cut across. As soon as
        // either column has bands the line stops at moisture, and the code below carries it on
        // through the column that still shows the stratum's text.
        const double baseEnd = hasMoisture && (moistureBands || consistencyBands) ? g.x(u"moisture") : w;
        draw.boundary(boundaryType, QPointF(g.x(u"graphic"), b), QPointF(baseEnd, b), ink);

        // In a narrow strip a code such as FILL takes a smaller size before it is cut short.
        const QString classification = StripData::text(stratum, "classification_code");
        const QRectF classBox = ltrb(g.x(u"class") + 3, t + 2, g.x(u"description") - 3, b - 2);
        // Tries sizes from 9 down to 6.5 and stays at 6.5 when none fits.
        draw.text(classification, classBox, colours_.ink,
                  draw.fittingSize(classification, classBox.width(), 9, 6.5, true).value_or(6.5),
                  {.bold = true, .maxLines = 3});
        // A description that is empty or only spaces gives way to the material's name.
        QString description = StripData::text(stratum, "description").trimmed();
        if (description.isEmpty() && material)
            description = material->name;
        // A stratum in review keeps the top right of its description for the mark.
        const double descriptionEnd = g.x(u"samples") - 4 - (inReview(stratum) ? reviewBadge : 0);
        // Allows 11 pixels a line after the margins of 2 above and below: 40 pixels give 36 / 11,
        // so 3 lines. A thin stratum still gets one.
        draw.text(description, ltrb(g.x(u"description") + 4, t + 2, descriptionEnd, b - 2), colours_.ink, 8.5,
                  {.maxLines = std::max(1, static_cast<int>(std::floor((b - t - 4) / 11)))});

        if (hasMoisture && !moistureBands) {
            draw.text(StripData::text(stratum, "moisture_condition"),
                      ltrb(g.x(u"moisture") + 2, t + 2, g.x(u"consistency") - 2, b - 2), colours_.ink, 8,
                      {.align = Qt::AlignHCenter, .maxLines = 2});
            // Here only consistency has bands, so the stratum's base is still missing under its
            // moisture text.
            if (consistencyBands)
                draw.boundary(boundaryType, QPointF(g.x(u"moisture"), b), QPointF(g.x(u"consistency"), b), ink);
        }
        if (g.layout().has(u"consistency") && !consistencyBands) {
            draw.text(StripData::text(stratum, "consistency_density"), ltrb(g.x(u"consistency") + 2, t + 2, w - 2, b - 2),
                      colours_.ink, 8, {.align = Qt::AlignHCenter, .maxLines = 2});
            // The mirror case: moisture has bands, so the base is carried on under the consistency
            // text alone.
            if (moistureBands)
                draw.boundary(boundaryType, QPointF(g.x(u"consistency"), b), QPointF(w, b), ink);
        }
    }
}

void StripPainter::paintSoilBands(QPainter& p, StripDrawing& draw, const StripGeometry& g) const
{
    // The rock layout has neither of the two columns, and both would fall on the right edge.
    if (!g.layout().has(u"moisture"))
        return;
    const QPen ink = pen(colours_.ink, 1);
    // Serves both columns. The flag picks the field to read, and only consistency can name a
    // range.
    const auto bands = [&](const Json* records, double left, double right, bool moisture) {
        for (const Json& band : StripData::list(records)) {
            const double t = g.y(StripData::number(band, "top_depth"));
            const double b = g.y(StripData::number(band, "bottom_depth"));
            if (t >= b)
                continue;
            QString label = StripData::text(band, moisture ? "moisture" : "consistency");
            if (!moisture) {
                // With a consistency_to the label shows both ends of the range, as in "St – VSt";
                // otherwise the first value stands alone.
                const QString to = StripData::text(band, "consistency_to").trimmed();
                if (!to.isEmpty())
                    label += QStringLiteral(" \u2013 ") + to;
            }
            draw.text(label, ltrb(left + 2, t + 2, right - 2, b - 2), colours_.ink, 8,
                      {.align = Qt::AlignHCenter, .maxLines = 3});
            p.setPen(ink);
            // Only the base is ruled; where bands follow on without a gap, that line is also the
            // top of the next.
            p.drawLine(QPointF(left, b), QPointF(right, b));
            if (isSelected(band))
                outline(p, left + 1, t + 1, right - 1, b - 1);
        }
    };
    bands(data_.moistureRecords, g.x(u"moisture"), g.x(u"consistency"), true);
    bands(data_.consistencyRecords, g.x(u"consistency"), g.width(), false);
}

void StripPainter::paintMethodsAndWater(QPainter& p, StripDrawing& draw, const StripGeometry& g) const
{
    const QPen ink = pen(colours_.ink, 1);
    const double m0 = g.x(u"method");
    const double m1 = g.x(u"water");
    for (const Json& method : StripData::list(data_.methodRecords)) {
        const double t = g.y(StripData::number(method, "top_depth"));
        const double b = g.y(StripData::number(method, "bottom_depth"));
        if (t >= b)
            continue;
        p.setPen(ink);
        p.drawLine(QPointF(m0 + 2, t), QPointF(m1 - 2, t));
        p.drawLine(QPointF(m0 + 2, b), QPointF(m1 - 2, b));
        // The code is turned on its side and centred on the middle of the span, as the column is
        // only 4 to 4.5 percent of the width.
        draw.rotated(StripData::text(method, "method_code"), QPointF((m0 + m1) / 2, (t + b) / 2), colours_.ink, 8);
    }

    const double cx = (g.x(u"water") + g.x(u"depth")) / 2;
    for (const Json& water : StripData::list(data_.groundwater)) {
        const double y = g.y(StripData::number(water, "depth"));
        // The triangle stands on its tip, which touches the water level; the line drawn through
        // the tip marks the level itself.
        const QPolygonF triangle({QPointF(cx - 5, y - 6), QPointF(cx + 5, y - 6), QPointF(cx, y)});
        // Only a standing level is filled. Any other type of observation, or none, is an outline.
        if (StripData::text(water, "observation_type") == QStringLiteral("standing")) {
            p.setPen(Qt::NoPen);
            p.setBrush(colours_.ink);
        } else {
            p.setPen(ink);
            p.setBrush(Qt::NoBrush);
        }
        p.drawPolygon(triangle);
        p.setPen(ink);
        p.drawLine(QPointF(cx - 6, y), QPointF(cx + 6, y));
    }

    for (const Json& reading : StripData::list(data_.progress)) {
        // A reading without a number for its water depth is left out; taken as 0 it would show
        // water at the surface.
        const auto depth = kit::parseDecimal(StripData::text(reading, "water_depth"));
        if (!depth)
            continue;
        const double y = g.y(*depth);
        p.setPen(ink);
        // A level line with a short stem upwards, which tells a progress reading from the
        // triangles of the groundwater records.
        p.drawLine(QPointF(cx - 5, y), QPointF(cx + 5, y));
        p.drawLine(QPointF(cx, y), QPointF(cx, y - 4));
        // The water column is too narrow for the date, so it may run on across the depth column to
        // just before the graphic.
        draw.text(StripLabels::readingDay(reading), ltrb(g.x(u"water") + 1, y + 1, g.x(u"graphic") - 2, y + 11),
                  colours_.muted, 6.5);
    }
}

void StripPainter::paintSamplesAndTests(QPainter& p, StripDrawing& draw, const StripGeometry& g) const
{
    const double s = g.x(u"samples");
    const double r = g.right(u"samples");
    // Samples take the left 48 percent of the column, tests the rest. On the soil layout at width
    // 1000 the column runs from 720 to 840 and the split lies at 720 + 0.48 * 120 = 777.6.
    const double split = s + 0.48 * (r - s);
    for (const Json& sample : StripData::list(data_.samples)) {
        const double t = g.y(StripData::number(sample, "top_depth"));
        // At least 3 pixels high, so that a short sample or one without a base can still be seen.
        // Tests below get at least 4 in the same way.
        const double end = hasValue(sample, "bottom_depth") ? std::max(t + 3, g.y(StripData::number(sample, "bottom_depth"))) : t + 3;
        p.fillRect(ltrb(s + 3, t, s + 9, end), colours_.ink);
        // A narrow column gives the number the room up to the test line and a smaller
        // size before it is cut short.
        const QString number = StripData::text(sample, "sample_number");
        const QRectF box = ltrb(s + 11, t - 1, g.narrow() ? split + 3 : split, t + 11);
        const double size = g.narrow() ? draw.fittingSize(number, box.width(), 8, 6.5, true).value_or(6.5) : 8;
        draw.text(number, box, colours_.ink, size, {.bold = true});
    }
    const QPen thick = pen(colours_.ink, 2);
    const Json& tests = StripData::list(data_.tests);
    for (const Json& test : tests) {
        const double t = g.y(StripData::number(test, "depth"));
        const double end = hasValue(test, "end_depth") ? std::max(t + 4, g.y(StripData::number(test, "end_depth"))) : t + 4;
        p.setPen(thick);
        p.drawLine(QPointF(split + 4, t), QPointF(split + 4, end));
        if (!g.narrow()) {
            draw.text(StripLabels::test(test), ltrb(split + 8, t - 1, r - 2, t + 22), colours_.ink, 7.5, {.maxLines = 2});
            continue;
        }
        // A narrow column has no room across for "N=12": the label runs down beside its
        // line instead, as far as the next test below.
        double below = g.bottom() + StripGeometry::foot;
        // Looks through all tests again because their order in the list is not relied on. Tests at
        // the same depth do not count, or the room would come out as nothing.
        for (const Json& other : tests)
            if (const double y = g.y(StripData::number(other, "depth")); y > t)
                below = std::min(below, y);
        // Leaves a gap of 3 pixels: with tests at y 100 and 160 the label gets 57.
        draw.upward(StripLabels::test(test), QPointF((split + 5 + r) / 2, t), below - t - 3, colours_.ink, 7.5);
    }
}

// Hands the box of each chosen record to mark. The selection and the review both go through here,
// so their outlines fall on the same place.
void StripPainter::eachInColumn(const StripGeometry& g, const std::function<bool(const Json&)>& chosen,
                                const std::function<void(const QRectF&)>& mark) const
{
    for (const QString& table : StripData::tables()) {
        const QString column = columnOf().value(table);
        // Skips tables that are marked elsewhere and those whose column the current layout lacks.
        if (column.isEmpty() || !g.layout().has(column))
            continue;
        for (const Json& record : data_.records(table)) {
            if (!chosen(record))
                continue;
            // Picks the depth field in the same way as hitRecord, so the outline lies where the
            // record was clicked.
            const double t = g.y(StripData::number(record, hasValue(record, "top_depth") ? "top_depth" : "depth"));
            // At least 6 pixels, and one more at either end, so that a record at a single depth
            // gets a box that can be seen. The maximum also holds when a base lies above the top.
            double e = t + 6;
            if (hasValue(record, "bottom_depth"))
                e = std::max(e, g.y(StripData::number(record, "bottom_depth")));
            else if (hasValue(record, "end_depth"))
                e = std::max(e, g.y(StripData::number(record, "end_depth")));
            mark(ltrb(g.x(column) + 1, t - 1, g.right(column) - 1, e + 1));
        }
    }
}

void StripPainter::paintSelection(QPainter& p, const StripGeometry& g) const
{
    if (!selected_)
        return;
    // Strata are not in the column map, so this covers the records in columns of their own;
    // paintStrata has already outlined a selected stratum.
    eachInColumn(g, [this](const Json& record) { return isSelected(record); },
                 [&](const QRectF& box) { outline(p, box.left(), box.top(), box.right(), box.bottom()); });
}

void StripPainter::paintReview(QPainter& p, StripDrawing& draw, const StripGeometry& g) const
{
    QPen dashed = pen(colours_.review, 1.5);
    // Qt counts dashes in pen widths, so at 1.5 wide they are 4.5 pixels long with gaps of 3.
    dashed.setDashPattern({3, 2});
    // Cleared once for all the boxes, since the marking below sets only the pen and drawRect would
    // otherwise fill them.
    p.setBrush(Qt::NoBrush);
    // Each record is outlined in dashes in its own column, where the selection would be.
    eachInColumn(g, inReview, [&](const QRectF& box) {
        p.setPen(dashed);
        p.drawRect(box);
    });
    // A stratum carries the grid's "!" at the top right of its description, in a badge
    // whose glyph takes the darker of ink and surface, readable on either theme.
    const QColor glyph = colours_.ink.lightnessF() < colours_.surface.lightnessF() ? colours_.ink : colours_.surface;
    for (const Json& stratum : StripData::list(data_.strata)) {
        const double t = g.y(StripData::number(stratum, "top_depth"));
        // Skips the same strata as paintStrata, so no badge appears for one that is not drawn.
        if (!inReview(stratum) || t >= g.y(StripData::number(stratum, "bottom_depth")))
            continue;
        // The middle of the 16 pixels that paintStrata keeps free at the end of the description.
        // The badge is 13 wide, which leaves 1.5 on either side, and its top lines up with the
        // text at t + 2.
        const QPointF centre(g.x(u"samples") - 4 - reviewBadge / 2, t + 2 + 6.5);
        p.setPen(Qt::NoPen);
        p.setBrush(colours_.review);
        p.drawEllipse(centre, 6.5, 6.5);
        draw.text(QStringLiteral("!"), ltrb(centre.x() - 6.5, centre.y() - 6, centre.x() + 6.5, centre.y() + 6.5),
                  glyph, 10, {.align = Qt::AlignHCenter, .bold = true});
    }
    for (const Json& comment : StripData::list(data_.comments))
        if (inReview(comment)) {
            p.setPen(dashed);
            // The badges above leave their fill behind, which would cover the comment's dot.
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(g.x(u"samples") - 8, g.y(StripData::number(comment, "top_depth"))), 5, 5);
        }
}

void StripPainter::paintMarker(QPainter& p, StripDrawing& draw, const StripGeometry& g) const
{
    if (!marker_)
        return;
    // The line is clamped to the log like any other depth, while the label prints the marker's
    // value as given.
    const double y = g.y(*marker_);
    const double w = g.width();
    p.setPen(pen(colours_.accent, 1.5));
    // Dashes of 5 pixels every 8, the last one cut at the right edge: at width 500 it runs from
    // 496 to 500.
    for (double x = 0; x < w; x += 8)
        p.drawLine(QPointF(x, y), QPointF(std::min(x + 5, w), y));
    draw.text(QString::number(*marker_, 'f', 2) + QStringLiteral(" m"),
              ltrb(g.x(u"depth"), y - 13, g.x(u"description"), y - 1), colours_.accent, 9, {.bold = true});
}

} // namespace drelk
