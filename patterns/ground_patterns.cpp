/*
 * Draws the pattern of a ground code into a rectangle of a canvas: a ground fill, then ink marks
 * clipped to the rectangle, then a border if asked for. GroundPatterns::draw settles the code, the
 * recipe and the colours, and hands a short-lived Drawing either the recipe or the code's standard
 * drawing. A standard drawing is found by trying interbedded pairs first, then the codes with
 * loops of their own, then the table of soils and the table of tiles; a code that none of them
 * knows leaves the plain ground.
 */
#include "patterns/ground_patterns.h"

#include "core/src/json_values.h"
#include "patterns/pattern_canvas.h"
#include "patterns/pattern_path.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <nlohmann/json.hpp>

namespace patterns {

namespace {

const QColor white(0xFF, 0xFF, 0xFF);
const QColor defaultInk(0x44, 0x40, 0x3C);
const QColor borderInk(0x57, 0x53, 0x4E);
const QColor darkFill(0x29, 0x25, 0x24);

// "#RRGGBB", blanks around it ignored; anything else gives the fallback.
QColor hex(const std::optional<QString>& text, const QColor& fallback)
{
    // Six digits exactly: "#FFF" and a form with an alpha pair both give the fallback.
    static const QRegularExpression form(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!text)
        return fallback;
    const QString trimmed = text->trimmed();
    if (!form.match(trimmed).hasMatch())
        return fallback;
    // The "#" is skipped and the rest read as base 16; fromRgb ignores the top byte, so the colour
    // is opaque.
    return QColor::fromRgb(QStringView(trimmed).mid(1).toUInt(nullptr, 16));
}

// The recipe style that equals each code's standard drawing.
std::optional<QString> standardStyle(const QString& code)
{
    // draw compares a recipe's style with this entry to tell whether the recipe only repeats the
    // standard drawing.
    static const QHash<QString, QString> styles{
        {"made_ground", "crosshatch"}, {"clay", "diagonal"}, {"silt", "vertical"}, {"sand", "dots"},
        {"gravel", "circles"},         {"peat", "organic"},  {"topsoil", "organic"},
    };
    const auto found = styles.constFind(code);
    if (found == styles.constEnd())
        return std::nullopt;
    return *found;
}

enum class Motif { hatch, cross, dashes, dots, lattice, rings, tufts };

// With no secondary motifs the primary ones are laid over each other across the whole rectangle;
// otherwise the two lists share it side by side (Drawing::soil).
struct Soil {
    std::vector<Motif> primary;
    std::vector<Motif> secondary;
};

// The pointer leads into a static table that is never changed, so it stays valid for callers to
// keep. Null means "not a soil", which standard also uses to place the beds of an interbedded
// code.
const Soil* soilOf(const QString& code)
{
    using M = Motif;
    static const QHash<QString, Soil> soils{
        {"topsoil", {{M::cross}, {}}},
        {"clay", {{M::hatch}, {}}},
        {"silty_clay", {{M::hatch}, {M::dashes}}},
        {"clayey_silt", {{M::hatch}, {M::dashes}}},
        {"sandy_clay", {{M::hatch}, {M::dots}}},
        {"gravelly_clay", {{M::hatch}, {M::rings}}},
        {"sandy_silty_clay", {{M::hatch}, {M::dashes, M::dots}}},
        {"gravelly_sandy_clay", {{M::hatch}, {M::rings, M::dots}}},
        {"peaty_clay", {{M::hatch}, {M::tufts}}},
        {"clayey_sand", {{M::dots, M::hatch}, {}}},
        {"silt", {{M::dashes}, {}}},
        {"sandy_silt", {{M::dashes}, {M::dots}}},
        {"clayey_sandy_silt", {{M::dashes}, {M::hatch, M::dots}}},
        {"gravelly_silt", {{M::dashes}, {M::rings}}},
        {"peaty_silt", {{M::dashes}, {M::tufts}}},
        {"sand", {{M::dots}, {}}},
        {"silty_sand", {{M::dots}, {M::dashes}}},
        {"gravel", {{M::rings}, {}}},
        {"sandy_gravel", {{M::rings, M::dots}, {}}},
        {"silty_sandy_gravel", {{M::rings, M::dots}, {M::dashes}}},
        {"sandstone", {{M::lattice}, {}}},
    };
    const auto found = soils.constFind(code);
    return found == soils.constEnd() ? nullptr : &*found;
}

// The tile drawings; several codes share one.
enum class Tile {
    ovals, triangles, peat, shalyClay, quartzite, siltstone, conglomerate, boulderConglomerate,
    bouldersCobbles, laminite, mudstone, duricrust, limestone, chalk, shale, pyroclastic, gypsum,
    metamorphicMedium, metamorphicCoarse, metamorphicFine, igneousCoarse, igneousMedium, igneousFine,
    slateSchist, basalt, dacite, porphyry,
};

// Codes may share a drawing, as granite and gneiss do; a code without one gives none, and nothing
// is drawn for it.
std::optional<Tile> tileOf(const QString& code)
{
    using T = Tile;
    static const QHash<QString, Tile> tiles{
        {"road_base", T::ovals},
        {"conglomeratic_sandstone", T::ovals},
        {"concrete", T::triangles},
        {"talus", T::triangles},
        {"breccia", T::triangles},
        {"tuff_breccia", T::triangles},
        {"peat", T::peat},
        {"shaly_clay", T::shalyClay},
        {"quartzite", T::quartzite},
        {"siltstone", T::siltstone},
        {"conglomerate", T::conglomerate},
        {"boulder_conglomerate", T::boulderConglomerate},
        {"boulders_cobbles", T::bouldersCobbles},
        {"laminite", T::laminite},
        {"mudstone", T::mudstone},
        {"duricrust", T::duricrust},
        {"limestone", T::limestone},
        {"chalk", T::chalk},
        {"shale", T::shale},
        {"pyroclastic", T::pyroclastic},
        {"gypsum_rocksalt", T::gypsum},
        {"metamorphic_medium", T::metamorphicMedium},
        {"metamorphic_coarse", T::metamorphicCoarse},
        {"metamorphic_fine", T::metamorphicFine},
        {"igneous_coarse", T::igneousCoarse},
        {"igneous_medium", T::igneousMedium},
        {"gneiss", T::igneousMedium},
        {"granite", T::igneousMedium},
        {"igneous_fine", T::igneousFine},
        {"slate_schist", T::slateSchist},
        {"basalt_dolerite", T::basalt},
        {"dacite_epidote", T::dacite},
        {"porphyry", T::porphyry},
    };
    const auto found = tiles.constFind(code);
    if (found == tiles.constEnd())
        return std::nullopt;
    return *found;
}

// "interbedded_a_b" gives a and b: the rest split at its first "_", which may be
// neither its first nor its last character.
std::optional<std::pair<QString, QString>> interbeds(const QString& code)
{
    static const QString prefix = QStringLiteral("interbedded_");
    if (!code.startsWith(prefix))
        return std::nullopt;
    const QString rest = code.mid(prefix.size());
    // The first bed's code therefore cannot hold a "_", while the second may:
    // "interbedded_sand_silty_clay" gives "sand" and "silty_clay".
    const qsizetype split = rest.indexOf(u'_');
    if (split <= 0 || split >= rest.size() - 1)
        return std::nullopt;
    return std::pair{rest.left(split), rest.mid(split + 1)};
}

// Takes the four edges, where QRectF's own four-number constructor takes a width and a height.
QRectF between(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// One pattern being drawn: the canvas and the two paints of its ink.
struct Drawing {
    // Held by reference, so a Drawing must not outlive its canvas. draw fills these three members
    // by position, so their order matters.
    PatternCanvas& canvas;
    Paint stroke;
    Paint fill;

    void line(double x1, double y1, double x2, double y2) { canvas.drawLine({x1, y1}, {x2, y2}, stroke); }
    void dot(double x, double y, double radius = 0.45) { canvas.drawCircle({x, y}, radius, fill); }
    void circle(double x, double y, double radius) { canvas.drawCircle({x, y}, radius, stroke); }
    void ellipse(double left, double top, double right, double bottom)
    {
        canvas.drawOval(between(left, top, right, bottom), stroke);
    }
    // Needs at least one point, as the first is read unchecked. Without `closed` the outline stays
    // an open zigzag.
    void polygon(std::initializer_list<QPointF> points, bool closed, const Paint& paint)
    {
        PatternPath path;
        path.moveTo(*points.begin());
        for (auto p = points.begin() + 1; p != points.end(); ++p)
            path.lineTo(*p);
        if (closed)
            path.close();
        canvas.drawPath(path, paint);
    }
    void triangle(QPointF a, QPointF b, QPointF c) { polygon({a, b, c}, true, stroke); }
    // The corners lie at 30, 90, ... 330 degrees, so one points straight up and one straight down.
    // The vertical radius is 0.8 of the horizontal one: the first corner is about (x + 1.47, y +
    // 0.68), the second (x, y + 1.36).
    void hexagon(double x, double y, const Paint& paint)
    {
        PatternPath path;
        for (int i = 0; i < 6; ++i) {
            const double angle = (30 + 60 * i) * std::numbers::pi / 180;
            const QPointF corner(x + 1.7 * std::cos(angle), y + 1.36 * std::sin(angle));
            if (i == 0)
                path.moveTo(corner);
            else
                path.lineTo(corner);
        }
        path.close();
        canvas.drawPath(path, paint);
    }
    // A wave of two cubics from (x, y) to (x + 18, y), swinging `amplitude` below and above.
    void wave(double x, double y, double amplitude)
    {
        // The amplitude moves the control points; the curve itself strays only about 0.29 of it,
        // so 4 gives a swing of about 1.15 units.
        PatternPath path;
        path.moveTo({x, y});
        path.cubicTo({x + 3, y + amplitude}, {x + 6, y - amplitude}, {x + 9, y});
        path.cubicTo({x + 12, y + amplitude}, {x + 15, y - amplitude}, {x + 18, y});
        canvas.drawPath(path, stroke);
    }

    void standard(const QRectF& rect, const QString& code);
    void soil(const QRectF& rect, const Soil& soil);
    void motif(Motif motif, const QRectF& rect, bool sparse);
    void tile(Tile tile, double x, double y);
    void recipe(const QRectF& rect, const kit::Json& recipe);
};

void Drawing::standard(const QRectF& rect, const QString& code)
{
    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    const double h = rect.height();
    // Beds alternate in bands 14 units high, and each is drawn by calling standard again. A bed
    // may be interbedded itself; the recursion ends because a bed's code is shorter than the code
    // it was cut from.
    if (const auto beds = interbeds(code)) {
        int k = 0;
        // Each top is worked out from t instead of being added up, so it equals the bottom of the
        // band before. A height of 40 gives bands 0 to 14, 14 to 28 and 28 to 40, the last one cut
        // short.
        for (double top = t; top < b; top = t + 14 * ++k) {
            const QRectF band = between(l, top, r, std::min(t + 14 * (k + 1), b));
            const QString& bed = k % 2 == 0 ? beds->first : beds->second;
            // Each band has its own save and restore, so that its clip does not carry over to the
            // next band.
            canvas.save();
            canvas.clipRect(band);
            // Soils fill the band as they are; other codes are laid as if the band
            // began 12 units lower.
            standard(soilOf(bed) ? band : band.translated(0, 12), bed);
            canvas.restore();
        }
        return;
    }
    if (code == QLatin1String("extremely_weathered")) {
        // Lines rise to the right at 45 degrees, each as wide as the rectangle is high. Starting h
        // to the left lets the first one end at the top left corner, so no part of the left side
        // stays bare.
        for (double a = l - h; a < r + 9; a += 9)
            line(a, b, a + h, t);
        // Standard drawings come with a stroke of 0.6, so the hexagons are drawn thinner, at 0.45.
        const Paint thin{stroke.colour, PaintStyle::stroke, std::min(stroke.strokeWidth, 0.45)};
        for (double x = l; x < r; x += 24) {
            for (double y = t; y < b; y += 24) {
                hexagon(x + 4, y + 4.5, thin);
                hexagon(x + 8, y + 2, thin);
                hexagon(x + 6.5, y + 8, thin);
            }
        }
        return;
    }
    // There is no return here: made_ground is in neither table below, so the lookups add nothing
    // to its two sets of crossing lines.
    if (code == QLatin1String("made_ground")) {
        for (double o = -h; o < rect.width() + h; o += 8) {
            line(l + o, t, l + o + h, b);
            line(l + o, b, l + o + h, t);
        }
    }
    if (const Soil* entry = soilOf(code)) {
        soil(rect, *entry);
        return;
    }
    if (const auto kind = tileOf(code)) {
        // Marks reach past the 12-unit step: limestone goes down to y + 16 and shale back to x -
        // 12. One extra row and column on each side lets those parts show at the edges. A bed's
        // rectangle arrives 12 units lower, so its tiles begin at the band's top and nothing
        // spills in from a row above.
        for (double x = l - 12; x < r + 12; x += 12)
            for (double y = t - 12; y < b + 12; y += 12)
                tile(*kind, x, y);
    }
}

void Drawing::soil(const QRectF& rect, const Soil& entry)
{
    if (entry.secondary.empty()) {
        for (Motif m : entry.primary)
            motif(m, rect, false);
        return;
    }
    // The primary motifs get slightly more than half: a rectangle 100 wide is split into 0 to 52
    // and 52 to 100.
    const double split = rect.left() + 0.52 * rect.width();
    const QRectF primary = between(rect.left(), rect.top(), split, rect.bottom());
    const QRectF secondary = between(split, rect.top(), rect.right(), rect.bottom());
    for (Motif m : entry.primary)
        motif(m, primary, false);
    // Drawn between the motif calls, when neither half's clip is in force, so the divider keeps
    // its full stroke width.
    line(split, rect.top(), split, rect.bottom());
    for (Motif m : entry.secondary)
        motif(m, secondary, true);
}

// `sparse` reduces dashes, dots and rings to one column about the middle, for the narrower
// secondary side. Hatch and cross ignore it, and tufts are a single column either way.
void Drawing::motif(Motif motif, const QRectF& rect, bool sparse)
{
    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    const double w = rect.width(), h = rect.height();
    const double middle = l + w / 2;
    canvas.save();
    // Needed even inside draw's own clip: hatch lines start a full height to the left and would
    // run into the other half of a split soil.
    canvas.clipRect(rect);
    switch (motif) {
    case Motif::hatch:
    case Motif::cross:
        // The lines are 12 apart along the x axis, which at 45 degrees is about 8.5 between them.
        // The second set of a cross mirrors the first from top to bottom.
        for (double a = l - h; a < r + 12; a += 12) {
            line(a, b, a + h, t);
            if (motif == Motif::cross)
                line(a, t, a + h, b);
        }
        break;
    case Motif::dashes: {
        // Dashes of 5 with gaps of 4. In a height of 20 they run from 1 to 6, 10 to 15 and 19 to
        // 20, the last cut at the bottom edge.
        const auto column = [&](double x) {
            for (double y = t + 1; y < b; y += 9)
                line(x, y, x, std::min(y + 5, b));
        };
        if (sparse) {
            column(middle);
        } else {
            for (double x = l + 4; x < r; x += 8)
                column(x);
        }
        break;
    }
    case Motif::dots:
    case Motif::lattice: {
        const bool lattice = motif == Motif::lattice;
        // Dense dots are 7 apart; sparse dots and the lattice are 9 apart.
        const double s = lattice ? 9 : sparse ? 9 : 7;
        const double radius = lattice ? 0.9 : 0.55;
        int k = 0;
        for (double y = t + s / 2; y < b + s; y += s, ++k) {
            const bool even = k % 2 == 0;
            // Odd rows of dots move half a step: with l = 0 and s = 7, even rows start at 3.5 and
            // odd ones at 7. The lattice starts each row alike, which makes it a square grid.
            const double start = lattice || even ? l + s / 2 : l + s;
            if (sparse) {
                // The start serves only as a width test here: with s = 9, even rows need more than
                // 4.5 units of width and odd rows more than 9. The dots then zigzag 2 units either
                // side of the middle.
                if (start < r)
                    dot(middle + (even ? 2 : -2), y, radius);
            } else {
                for (double x = start; x < r; x += s)
                    dot(x, y, radius);
            }
        }
        break;
    }
    case Motif::rings: {
        int k = 0;
        for (double y = t + 5; y < b + 10; y += 10, ++k) {
            // Odd rows are shifted by 4.5 so that the rings are staggered. When sparse, this start
            // is again only a width test, and the ring sits on the middle.
            const double start = k % 2 == 0 ? l + 4.5 : l + 9;
            if (sparse) {
                if (start < r)
                    circle(middle, y, 2.4);
            } else {
                for (double x = start; x < r; x += 10)
                    circle(x, y, 2.4);
            }
        }
        break;
    }
    case Motif::tufts:
        // Each tuft is a tick: down 6 units to the middle, then up 4 on a shorter right arm.
        for (double y = t + 2; y < b; y += 12) {
            line(middle - 2, y, middle, y + 6);
            line(middle, y + 6, middle + 2, y + 2);
        }
        break;
    }
    // Pairs with the save above; a case must leave by break, since a return would keep the clip in
    // force for what follows.
    canvas.restore();
}

// Draws one tile whose origin is (x, y). Neighbours are 12 apart, and marks beyond that land in
// the next tile, so a changed mark has to be judged together with its neighbours.
void Drawing::tile(Tile kind, double x, double y)
{
    // L and P add the tile's origin themselves; dot, circle, ellipse and wave take canvas
    // coordinates, so their callers must add x and y.
    const auto L = [&](double x1, double y1, double x2, double y2) { line(x + x1, y + y1, x + x2, y + y2); };
    const auto P = [&](double px, double py) { return QPointF(x + px, y + py); };
    // Courses at 4 and 10 repeat every 12 units, which spaces them evenly by 6: 4, 10, 16, 22. The
    // upright from 10 to 16 thus ends on the next tile's first course.
    const auto limestone = [&] {
        L(0, 4, 12, 4);
        L(0, 10, 12, 10);
        L(4, 4, 4, 10);
        L(9, 0, 9, 4);
        L(9, 10, 9, 16);
    };
    // Lines at 3, 8 and 13 are followed by the next tile's at 15, so the gaps run 5, 5, 2.
    const auto beds = [&] {
        L(0, 3, 12, 3);
        L(0, 8, 12, 8);
        L(0, 13, 12, 13);
    };
    switch (kind) {
    case Tile::ovals:
        ellipse(x + 1, y + 2, x + 7, y + 7);
        ellipse(x + 8, y + 7, x + 14, y + 11);
        dot(x + 10, y + 3);
        dot(x + 3, y + 10);
        break;
    case Tile::triangles:
        triangle(P(1, 2), P(4, 8), P(7, 2));
        triangle(P(8, 8), P(11, 13), P(14, 8));
        break;
    case Tile::peat:
        L(2, 1, 6, 10);
        L(6, 10, 4, 7);
        L(6, 10, 8, 6);
        L(8, 1, 12, 10);
        L(12, 10, 10, 7);
        L(12, 10, 14, 6);
        break;
    case Tile::shalyClay:
        L(1, 3, 7, 3);
        L(8, 7, 14, 7);
        L(2, 11, 9, 11);
        L(10, 14, 15, 14);
        L(1, 4, 5, 4);
        L(8, 10, 13, 10);
        break;
    case Tile::quartzite:
        dot(x + 3, y + 3);
        dot(x + 10, y + 10);
        break;
    case Tile::siltstone:
        L(2, 2, 6, 6);
        L(6, 2, 2, 6);
        L(9, 9, 13, 13);
        L(13, 9, 9, 13);
        break;
    case Tile::conglomerate:
        circle(x + 4, y + 4, 2.6);
        circle(x + 11, y + 10, 3.0);
        break;
    case Tile::boulderConglomerate:
    case Tile::bouldersCobbles:
        circle(x + 4, y + 4, 3.8);
        circle(x + 11, y + 10, 4.2);
        if (kind == Tile::bouldersCobbles)
            ellipse(x + 7, y + 1, x + 12, y + 5);
        break;
    case Tile::laminite:
        beds();
        // The dots lie midway between the bed lines: 5.5 between 3 and 8, 10.5 between 8 and 13.
        dot(x + 4, y + 5.5, 0.4);
        dot(x + 10, y + 10.5, 0.4);
        break;
    case Tile::mudstone:
        beds();
        break;
    case Tile::duricrust:
        // P has already added the origin, so the centres are used as they are.
        for (const QPointF c : {P(2, 3), P(7, 2), P(11, 6), P(4, 8), P(9, 11), P(14, 9), P(1, 13), P(6, 14)}) {
            circle(c.x(), c.y(), 1.1);
            dot(c.x(), c.y(), 0.35);
        }
        break;
    case Tile::limestone:
        limestone();
        break;
    case Tile::chalk:
        limestone();
        L(1, 7, 3, 7);
        L(2, 6, 2, 9);
        break;
    case Tile::shale:
        L(0, 2, 7, 2);
        // This is the dash above moved one tile to the left, so it falls on the left neighbour's
        // own dash; the two rows below repeat the idea.
        L(-12, 2, -5, 2);
        L(4, 6, 11, 6);
        L(-8, 6, -1, 6);
        L(8, 10, 15, 10);
        L(-4, 10, 3, 10);
        break;
    case Tile::pyroclastic:
        dot(x + 2, y + 3);
        dot(x + 10, y + 11);
        ellipse(x + 4, y + 5, x + 9, y + 8);
        break;
    case Tile::gypsum:
        polygon({P(2, 4), P(5, 1), P(8, 4), P(5, 7)}, true, stroke);
        L(10, 10, 13, 13);
        L(13, 13, 16, 10);
        break;
    case Tile::metamorphicMedium:
    case Tile::metamorphicCoarse:
        for (double y0 : {3.0, 8.0, 13.0})
            wave(x, y + y0, 3);
        if (kind == Tile::metamorphicCoarse)
            dot(x + 5, y + 6);
        break;
    case Tile::metamorphicFine:
        // Open zigzags 15 units long, which run 3 units into the tile on the right.
        for (double y0 : {3.0, 8.0, 13.0})
            polygon({P(0, y0), P(3, y0 + 2), P(6, y0 - 2), P(9, y0 + 2), P(12, y0 - 2), P(15, y0 + 2)}, false,
                    stroke);
        break;
    case Tile::igneousCoarse:
        L(3, 1, 3, 7);
        L(1, 4, 5, 4);
        L(10, 8, 10, 14);
        L(8, 11, 12, 11);
        L(14, 2, 14, 7);
        break;
    case Tile::igneousMedium:
        L(4, 1, 4, 7);
        L(1, 4, 7, 4);
        L(11, 7, 11, 13);
        L(8, 10, 14, 10);
        break;
    case Tile::igneousFine:
        L(1, 2, 5, 6);
        L(5, 6, 9, 2);
        L(8, 10, 12, 14);
        L(12, 14, 16, 10);
        break;
    case Tile::slateSchist:
        wave(x, y + 4, 4);
        wave(x, y + 11, 4);
        break;
    case Tile::basalt:
        L(1, 11, 5, 7);
        L(5, 7, 9, 11);
        L(8, 4, 12, 0);
        L(12, 0, 16, 4);
        break;
    case Tile::dacite:
        L(1, 1, 7, 7);
        L(7, 1, 1, 7);
        L(8, 8, 14, 14);
        L(14, 8, 8, 14);
        break;
    case Tile::porphyry: {
        PatternPath path;
        path.moveTo(P(2, 2));
        path.lineTo(P(2, 8));
        // The curve returns to the starting point, so the outline is closed without close(). It
        // bulges to x + 8, three quarters of the way to its control points.
        path.cubicTo(P(10, 8), P(10, 2), P(2, 2));
        canvas.drawPath(path, stroke);
        break;
    }
    }
}

// Draws the recipe's own style with its spacing, dot size and angle; its colours and stroke width
// are already in the two paints. An unknown or absent style draws nothing and leaves the ground.
void Drawing::recipe(const QRectF& rect, const kit::Json& recipe)
{
    // The lower bound also keeps the loops below finite, since a step of zero or less would never
    // reach the far edge.
    const double s = std::clamp(kit::readNumber(recipe, "spacing").value_or(10), 4.0, 24.0);
    const double d = std::clamp(kit::readNumber(recipe, "dot_size").value_or(1), 0.2, 3.0);
    const double angle = kit::readNumber(recipe, "angle").value_or(45);
    const QString style = kit::readString(recipe, "style").value_or(QStringLiteral("none"));
    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();

    // Parallel lines at `degrees` from the x axis toward y, every s across the rectangle.
    const auto lines = [&](double degrees) {
        const double theta = degrees * std::numbers::pi / 180;
        const double c = std::cos(theta), sn = std::sin(theta);
        // One and a half diagonals from the centre is more than any corner needs, so the line ends
        // stay outside at every angle. For 30 by 40 the reach is 75, and a spacing of 10 gives 16
        // lines.
        const double reach = 1.5 * std::hypot(rect.width(), rect.height());
        const QPointF centre = rect.center();
        for (double k = -reach; k <= reach; k += s) {
            // Steps k along the normal of the lines: at 0 degrees p moves straight down and the
            // lines are horizontal.
            const QPointF p(centre.x() - sn * k, centre.y() + c * k);
            const QPointF along(c * reach, sn * reach);
            canvas.drawLine(p - along, p + along, stroke);
        }
    };
    // Anchored at the top left corner and carried up to one step past the right and bottom edges,
    // so that marks centred just outside still show their inner part.
    const auto grid = [&](const auto& mark) {
        for (double x = l; x <= r + s; x += s)
            for (double y = t; y <= b + s; y += s)
                mark(x, y);
    };

    if (style == QLatin1String("diagonal")) {
        lines(angle);
    } else if (style == QLatin1String("crosshatch")) {
        lines(angle);
        lines(angle + 90);
    } else if (style == QLatin1String("vertical")) {
        for (double x = l; x <= r; x += s)
            line(x, t, x, b);
    } else if (style == QLatin1String("horizontal")) {
        for (double y = t; y <= b; y += s)
            line(l, y, r, y);
    } else if (style == QLatin1String("dots")) {
        grid([&](double x, double y) { dot(x, y, d); });
    } else if (style == QLatin1String("circles")) {
        // A dot size of 1 gives a radius of 2.5; 0.5 would give 1.25 and is raised to 2.
        grid([&](double x, double y) { circle(x, y, std::max(2.5 * d, 2.0)); });
    } else if (style == QLatin1String("organic")) {
        grid([&](double x, double y) {
            line(x - 2 * d, y, x + 2 * d, y + 3 * d);
            line(x, y + 3 * d, x - d, y + 1.5 * d);
        });
    } else if (style == QLatin1String("plus")) {
        // The arms follow the spacing, not the dot size: 4 gives 1.12, while 10 would give 2.8 and
        // is held at 1.6.
        const double m = std::min(0.28 * s, 1.6);
        grid([&](double x, double y) {
            line(x - m, y, x + m, y);
            line(x, y - m, x, y + m);
        });
    }
}

// Tests the edges, not the size, so a right or bottom edge that overflows to infinity is caught as
// well as NaN.
bool finite(const QRectF& rect)
{
    return std::isfinite(rect.left()) && std::isfinite(rect.top()) && std::isfinite(rect.right())
        && std::isfinite(rect.bottom());
}

} // namespace

void GroundPatterns::draw(PatternCanvas& canvas, const QRectF& rect, const QString& requested,
                          const std::optional<QString>& background, const kit::Json* recipe, bool border)
{
    // Mark loops step across the rectangle; an unbounded one would never end.
    if (!finite(rect))
        return;
    QString code = requested;
    // A recipe that is not a JSON object counts as none. From here on, `kept` is null whenever the
    // standard drawing is to be used.
    const kit::Json* kept = recipe && recipe->is_object() ? recipe : nullptr;
    if (kept) {
        const QString standard = kit::readString(*kept, "standard_symbol").value_or(QString());
        if (!standard.isEmpty()) {
            // The named symbol replaces the requested code, and the rest of the recipe, colours
            // and stroke width included, is dropped.
            code = standard;
            kept = nullptr;
        } else if (!kit::flag(*kept, "customised_from_standard")
                   && kit::readString(*kept, "style") == standardStyle(code)) {
            // An uncustomised recipe that repeats the standard style gives way to the fuller
            // drawing: "diagonal" on clay is drawn as plain clay, in the default ink. Two absent
            // styles are equal too, so a recipe without a style on a code outside standardStyle's
            // table ends here as well.
            kept = nullptr;
        }
    }

    // A given background turns the dark fill off, and these two codes then show that colour alone
    // unless a recipe is kept.
    const bool dark = !background && (code == QLatin1String("asphalt") || code == QLatin1String("coal"));
    // The caller's background comes before the recipe's; if it is malformed the ground is white,
    // and the recipe's colour is not tried.
    const QColor ground = dark        ? darkFill
                          : background ? hex(background, white)
                          : kept       ? hex(kit::readString(*kept, "background_colour"), white)
                                       : white;
    canvas.drawRect(rect, Paint{.colour = ground, .style = PaintStyle::fill});

    canvas.save();
    canvas.clipRect(rect);
    const QColor ink = kept ? hex(kit::readString(*kept, "stroke_colour"), defaultInk) : defaultInk;
    // Without a kept recipe the width is 0.6; a recipe's 5 becomes 3 and its 0.1 becomes 0.3.
    const double width = std::clamp(kept ? kit::readNumber(*kept, "stroke_width").value_or(0.6) : 0.6, 0.3, 3.0);
    Drawing drawing{canvas, Paint{ink, PaintStyle::stroke, width}, Paint{ink, PaintStyle::fill, width}};
    if (kept)
        drawing.recipe(rect, *kept);
    else if (!dark)
        drawing.standard(rect, code);
    // Lifts the clip before the border, which would otherwise lose the part of its stroke that
    // lies outside the rectangle.
    canvas.restore();

    if (border)
        canvas.drawRect(rect, Paint{borderInk, PaintStyle::stroke, 0.6});
}

// draw does not check codes against this list: it accepts other interbedded pairs too. The
// reference is to a static list and stays valid.
const QStringList& GroundPatterns::codes()
{
    static const QStringList all{
        "topsoil", "made_ground", "asphalt", "concrete", "road_base", "clay", "silty_clay", "sandy_clay",
        "gravelly_clay", "gravelly_sandy_clay", "sandy_silty_clay", "shaly_clay", "peaty_clay", "silt",
        "clayey_silt", "sandy_silt", "gravelly_silt", "clayey_sandy_silt", "peaty_silt", "sand", "clayey_sand",
        "silty_sand", "gravel", "sandy_gravel", "silty_sandy_gravel", "boulders_cobbles", "peat", "talus",
        "duricrust", "sandstone", "siltstone", "mudstone", "shale", "laminite", "limestone", "chalk", "coal",
        "conglomerate", "conglomeratic_sandstone", "boulder_conglomerate", "breccia", "quartzite", "granite",
        "basalt_dolerite", "dacite_epidote", "porphyry", "pyroclastic", "tuff_breccia", "igneous_fine",
        "igneous_medium", "igneous_coarse", "metamorphic_fine", "metamorphic_medium", "metamorphic_coarse",
        "slate_schist", "gneiss", "gypsum_rocksalt", "extremely_weathered", "interbedded_sandstone_siltstone",
        "interbedded_sandstone_shale", "interbedded_siltstone_mudstone",
    };
    return all;
}

} // namespace patterns
