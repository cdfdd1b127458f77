/*
 * Writes a section as DXF text, a flat run of group codes and values on alternating lines.
 * sectionDxf first settles the layers of the units, the surfaces and the fixed kinds, because the
 * layer table and its count come before the entities that name those layers. It then writes
 * header, tables and entities in that order into one DxfWriter, whose buffer is the result.
 * Polygons and annotations come from the document, hole geometry from the sticks in the order the
 * caller gives them.
 */
#include "app/log/sections/section_dxf.h"

#include "app/log/sections/label_stagger.h"
#include "core/src/json_values.h"

#include <QRegularExpression>
#include <array>

namespace drelk {

namespace {

using kit::Json;

struct Aci {
    int index;
    int red;
    int green;
    int blue;
};

// Of two entries equally far from a colour the earlier one wins, so reordering the table can
// change results.
constexpr std::array<Aci, 12> aciTable{{{1, 255, 0, 0},
                                        {2, 255, 255, 0},
                                        {3, 0, 255, 0},
                                        {4, 0, 255, 255},
                                        {5, 0, 0, 255},
                                        {6, 255, 0, 255},
                                        {8, 128, 128, 128},
                                        {30, 255, 127, 0},
                                        {40, 255, 191, 0},
                                        {52, 191, 165, 82},
                                        {34, 153, 102, 51},
                                        {94, 0, 127, 0}}};
// Dealt out by position where no colour can be read. The length is repeated as the modulus in
// dxfColourIndex, so both must change together.
constexpr std::array<int, 8> palette{1, 2, 3, 4, 5, 6, 30, 40};

QString cleaned(const QString& name)
{
    static const QRegularExpression others(QStringLiteral("[^A-Z0-9_-]+"));
    QString text = name.toUpper();
    text.replace(others, QStringLiteral("_"));
    return text.isEmpty() ? QStringLiteral("UNIT") : text;
}

// QString::number uses the C locale, so the text has a decimal point and no exponent whatever the
// user's settings.
QString f(double value) { return QString::number(value, 'f', 4); }

struct Layer {
    QString name;
    int colour;
};

class DxfWriter {
public:
    void pair(int code, const QString& value)
    {
        text_ += QString::number(code);
        text_ += QLatin1Char('\n');
        text_ += value;
        text_ += QLatin1Char('\n');
    }
    void pair(int code, int value) { pair(code, QString::number(value)); }
    void number(int code, double value) { pair(code, f(value)); }

    // Release 12 has no single-entity polyline with inline points: the POLYLINE head is followed
    // by one VERTEX per point and closed by SEQEND. Fewer than two points write nothing, so
    // callers may pass empty or degenerate lists.
    void polyline(const QString& layer, const std::vector<QPointF>& points, bool closed)
    {
        if (points.size() < 2)
            return;
        pair(0, QStringLiteral("POLYLINE"));
        pair(8, layer);
        // Code 66 announces that VERTEX entities follow. Code 70 set to 1 closes the ring, so the
        // first point need not be repeated at the end.
        pair(66, 1);
        pair(70, closed ? 1 : 0);
        for (int code : {10, 20, 30})
            number(code, 0);
        for (const QPointF& p : points) {
            pair(0, QStringLiteral("VERTEX"));
            pair(8, layer);
            number(10, p.x());
            number(20, p.y());
            number(30, 0);
        }
        pair(0, QStringLiteral("SEQEND"));
        pair(8, layer);
    }

    void label(const QString& layer, QPointF at, QString text, double height = 0.5)
    {
        pair(0, QStringLiteral("TEXT"));
        pair(8, layer);
        number(10, at.x());
        number(20, at.y());
        number(30, 0);
        number(40, height);
        // A group value ends at the line break, so a break inside the text would make a reader
        // take the rest as the next group code.
        pair(1, text.replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }

    QString text_;
};

// Adds a layer or, when the name is taken, gives the existing one the new colour.
void addLayer(std::vector<Layer>& layers, const QString& name, int colour)
{
    for (Layer& layer : layers)
        if (layer.name == name) {
            layer.colour = colour;
            return;
        }
    layers.push_back({name, colour});
}

// The limit of 31 characters for release 12 names includes the prefix, leaving 26 for a unit and
// 23 for a surface. Names that agree after cleaning and cutting share one layer.
QString layerName(const QString& prefix, const QString& name) { return (prefix + cleaned(name)).left(31); }

QString hexOf(const QColor& colour) { return colour.name(QColor::HexRgb).mid(1); }

double coordinate(const Json& map, std::string_view key) { return kit::readNumber(map, key).value_or(0); }

} // namespace

// Picks the table entry with the smallest squared distance in RGB. "#FF8000" is (255, 128, 0):
// entry 30 is 1 away and entry 40 is 63 * 63 = 3969 away, so the result is 30.
int dxfColourIndex(const std::optional<QString>& colour, int position)
{
    static const QRegularExpression hex(QStringLiteral("^#?([0-9A-Fa-f]{6})$"));
    const auto match = hex.match(colour.value_or(QString()));
    if (!match.hasMatch())
        return palette[static_cast<std::size_t>(position % 8)];
    const unsigned rgb = match.captured(1).toUInt(nullptr, 16);
    const int red = static_cast<int>((rgb >> 16) & 0xFF);
    const int green = static_cast<int>((rgb >> 8) & 0xFF);
    const int blue = static_cast<int>(rgb & 0xFF);
    int best = aciTable[0].index;
    // A negative value means that nothing has been measured yet, so the first entry is taken
    // whatever its distance.
    long bestDistance = -1;
    for (const Aci& entry : aciTable) {
        const long distance = long(red - entry.red) * (red - entry.red) + long(green - entry.green) * (green - entry.green)
                              + long(blue - entry.blue) * (blue - entry.blue);
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = entry.index;
        }
    }
    return best;
}

QString sectionDxf(const SectionDocument& document, const std::vector<SectionStick>& sticks,
                   const LegendName& legendName, const std::vector<SurfaceLine>& surfaces)
{
    const std::vector<SectionUnit> units = document.units();
    std::vector<Layer> layers;
    std::vector<std::pair<QString, QString>> unitLayers; // unit id → layer
    for (std::size_t i = 0; i < units.size(); ++i) {
        const QString name = layerName(QStringLiteral("UNIT_"), units[i].name());
        // The unit's place in the list picks its palette colour when its own colour is absent or
        // not six hex digits.
        addLayer(layers, name, dxfColourIndex(kit::readString(*units[i].data, "colour"), static_cast<int>(i)));
        unitLayers.emplace_back(units[i].id(), name);
    }
    // Runs parallel to surfaces; the entity loop below looks up the layer by the same index.
    std::vector<QString> surfaceLayers;
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        const QString name = layerName(QStringLiteral("SURFACE_"), surfaces[i].name);
        addLayer(layers, name, dxfColourIndex(hexOf(surfaces[i].colour), static_cast<int>(i)));
        surfaceLayers.push_back(name);
    }
    const QString holes = QStringLiteral("HOLES"), ground = QStringLiteral("GROUND"), water = QStringLiteral("WATER"),
                  text = QStringLiteral("TEXT");
    // These can skip the name check in addLayer: the layers so far start with UNIT_ or SURFACE_,
    // so no fixed name is taken.
    layers.push_back({holes, 7});
    layers.push_back({ground, 3});
    layers.push_back({water, 5});
    layers.push_back({text, 7});

    DxfWriter out;
    out.pair(0, QStringLiteral("SECTION"));
    out.pair(2, QStringLiteral("HEADER"));
    out.pair(9, QStringLiteral("$ACADVER"));
    out.pair(1, QStringLiteral("AC1009"));
    out.pair(9, QStringLiteral("$INSUNITS"));
    // 6 stands for metres, the unit of the coordinates below.
    out.pair(70, 6);
    out.pair(0, QStringLiteral("ENDSEC"));

    out.pair(0, QStringLiteral("SECTION"));
    out.pair(2, QStringLiteral("TABLES"));
    out.pair(0, QStringLiteral("TABLE"));
    out.pair(2, QStringLiteral("LAYER"));
    out.pair(70, static_cast<int>(layers.size()));
    for (const Layer& layer : layers) {
        out.pair(0, QStringLiteral("LAYER"));
        out.pair(2, layer.name);
        out.pair(70, 0);
        // The entities carry no colour of their own and so show in the colour of their layer.
        out.pair(62, layer.colour);
        out.pair(6, QStringLiteral("CONTINUOUS"));
    }
    out.pair(0, QStringLiteral("ENDTAB"));
    out.pair(0, QStringLiteral("ENDSEC"));

    out.pair(0, QStringLiteral("SECTION"));
    out.pair(2, QStringLiteral("ENTITIES"));
    for (const SectionPolygon& polygon : document.polygons()) {
        const QString unit = polygon.unit();
        // A polygon whose unit id is not among the document's units finds no layer and is not
        // drawn.
        for (const auto& [id, layer] : unitLayers)
            if (id == unit) {
                out.polyline(layer, document.ring(polygon), true);
                break;
            }
    }
    out.polyline(ground, groundLine(sticks), false);
    for (std::size_t i = 0; i < surfaces.size(); ++i)
        for (const auto& run : surfaces[i].runs)
            out.polyline(surfaceLayers[i], run, false);
    // Hole names that would run into each other are stacked, each with a leader down to
    // its hole: a name is about 0.3 m wide per letter at the height of 0.5 m.
    constexpr double nameHeight = 0.5, letter = 0.3, nameGap = 0.2;
    std::vector<QRectF> names;
    // One box per stick, so the levels share the index of sticks. A box reaches nameGap beyond the
    // text on both sides: "BH12" at chainage 10 starts at 9.2 and is 4 * 0.3 + 0.4 = 1.6 m wide.
    for (const SectionStick& stick : sticks)
        names.emplace_back(stick.chainage - 0.6 - nameGap, stick.collarRl + 0.5,
                           letter * stick.identifier.size() + 2 * nameGap, nameHeight);
    const std::vector<int> nameLevels = staggerLevels(names, {0, nameHeight + nameGap}, 6);
    for (std::size_t s = 0; s < sticks.size(); ++s) {
        const SectionStick& stick = sticks[s];
        std::vector<QPointF> hole;
        for (const PathSample& sample : stick.path)
            hole.emplace_back(sample.chainage, sample.rl);
        // A stick without a path is a straight vertical hole, drawn from collar to base at one
        // chainage.
        if (stick.path.empty())
            hole = {{stick.chainage, stick.collarRl}, {stick.chainage, stick.baseRl}};
        out.polyline(holes, hole, false);
        for (const SectionStratum& stratum : stick.strata) {
            // Taken at the RL of the base, so the tick sits on the hole even where its path leaves
            // the collar's chainage.
            const double x = stick.xAt(stratum.baseRl);
            out.polyline(holes, {{x - 0.4, stratum.baseRl}, {x + 0.4, stratum.baseRl}}, false);
            if (stratum.graphicPattern) {
                const double middle = (stratum.topRl + stratum.baseRl) / 2;
                out.label(text, {stick.xAt(middle) + 0.6, middle}, legendName(stratum.graphicPattern), 0.3);
            }
        }
        // Must use the same spacing as the offset given to staggerLevels. Level 2 lifts the name
        // by 2 * 0.7 = 1.4 m, and its leader runs from 1.9 m down to 0.1 m above the collar.
        const double lift = nameLevels[s] * (nameHeight + nameGap);
        if (lift > 0)
            out.polyline(text, {{stick.chainage, stick.collarRl + 0.5 + lift}, {stick.chainage, stick.collarRl + 0.1}},
                         false);
        out.label(text, {stick.chainage - 0.6, stick.collarRl + 0.5 + lift}, stick.identifier);
        for (double w : stick.waterRls) {
            const double x = stick.xAt(w);
            out.polyline(water, {{x - 0.8, w}, {x + 0.8, w}}, false);
        }
    }
    // Kinds other than "text" and "water" are passed over.
    for (const Json* annotation : document.annotations()) {
        const QString kind = kit::textOr(*annotation, "kind");
        if (kind == QLatin1String("text")) {
            const auto found = annotation->find("text");
            const QString words = found == annotation->end() || found->is_null() ? QString() : kit::jsonText(*found);
            // The annotation's "z" is its RL and becomes the drawing's y; a missing coordinate
            // counts as 0.
            out.label(text, {coordinate(*annotation, "x"), coordinate(*annotation, "z")}, words);
        } else if (kind == QLatin1String("water")) {
            std::vector<QPointF> points;
            // A point is a list of chainage and RL. Entries that are not lists, or hold fewer than
            // two values, are skipped and the line joins their neighbours.
            for (const Json& point : kit::listAt(*annotation, "points"))
                if (point.is_array() && point.size() >= 2)
                    points.emplace_back(kit::readNumber(point[0]).value_or(0), kit::readNumber(point[1]).value_or(0));
            out.polyline(water, points, false);
        }
    }
    out.pair(0, QStringLiteral("ENDSEC"));
    out.pair(0, QStringLiteral("EOF"));
    return out.text_;
}

} // namespace drelk
