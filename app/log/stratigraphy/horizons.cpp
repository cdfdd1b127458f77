/*
 * Reduces the holes to control points for each surface by setting their first tops against the
 * column order, and gathers findings on the way. Horizons::of walks the holes once: each adds its
 * base, its ground unless it is hung from its surroundings, and one point for every column key,
 * either in tops or in below. Site totals are complete only after that walk, so their findings are
 * put in front at the end.
 */
#include "app/log/stratigraphy/horizons.h"

#include <QLocale>
#include <unordered_set>

namespace drelk {

namespace {

HorizonPoint horizonPoint(const std::pair<QPointF, double>& point)
{
    return {.plan = point.first, .level = point.second};
}

const std::vector<HorizonPoint>& pointsOf(const std::vector<KeyedPoints>& lists, const StrataKey& key)
{
    // Static, so that the reference returned for an unknown key stays valid after the call.
    static const std::vector<HorizonPoint> none;
    for (const KeyedPoints& list : lists)
        if (list.key == key)
            return list.points;
    return none;
}

QString strataCount(int count)
{
    return QLocale().toString(count) + (count == 1 ? QStringLiteral(" stratum has") : QStringLiteral(" strata have"));
}

// Repeats of a key lower in the hole after another key; counts the legend-keyed layers.
void checkLayers(const ModelHole& hole, std::vector<ModelCheck>& checks, int& legend)
{
    std::unordered_set<StrataKey> seen;
    std::optional<StrataKey> last;
    for (const ModelLayer& layer : hole.layers) {
        if (!layer.key)
            continue;
        const StrataKey& key = *layer.key;
        // For layers A, B, A the second A is reported; for A, A it is not, as the key simply
        // continues. Layers without a key are skipped and leave `last` alone, so they do not turn
        // a continuing key into a repeat.
        if (key != last && seen.contains(key))
            checks.push_back({.kind = ModelCheckKind::repeat,
                              .message = hole.identifier + QStringLiteral(": ") + key.value
                                         + QStringLiteral(" again at ") + QString::number(layer.top, 'f', 2)
                                         + QStringLiteral(" m; shown on the hole only."),
                              .hole = hole.uuid});
        seen.insert(key);
        if (key.kind == StrataKeyKind::legend)
            ++legend;
        last = key;
    }
}

// The first pair of the hole's keys, in column order, whose first tops are reversed.
std::optional<ModelCheck> inversion(const ModelHole& hole, const StratColumn& column)
{
    std::optional<std::pair<const StrataKey*, double>> upper;
    for (const StrataKey& key : column.keys) {
        const std::optional<double> top = hole.firstTop(key);
        if (!top)
            continue;
        // Each key is compared with the nearest one before it in the column that the hole has.
        // With A over B in the column, a first top of 4 m for A and 1 m for B is reversed; equal
        // tops pass.
        if (upper && upper->second > *top)
            return ModelCheck{.kind = ModelCheckKind::inverted,
                              .message = hole.identifier + QStringLiteral(": ") + key.value
                                         + QStringLiteral(" is above ") + upper->first->value
                                         + QStringLiteral(", against the column."),
                              .hole = hole.uuid};
        upper = std::pair(&key, *top);
    }
    return std::nullopt;
}

} // namespace

Horizons Horizons::of(const StratColumn& column, const std::vector<ModelHole>& holes)
{
    Horizons result;
    // Every key gets an entry even if no hole gives it a point, so one index means the same key in
    // the column, `tops` and `below`. The loop over the holes and SiteModel::build both rely on
    // this.
    for (const StrataKey& key : column.keys) {
        result.tops.push_back({.key = key, .points = {}});
        result.below.push_back({.key = key, .points = {}});
    }
    int legend = 0;
    for (const ModelHole& hole : holes) {
        // A hole hanging from the ground around it says nothing of the ground.
        if (!hole.hungLevel)
            result.ground.push_back({.plan = hole.plan, .level = hole.collarRl()});
        const HorizonPoint base = horizonPoint(hole.pointAt(hole.depth));
        result.base.push_back(base);
        if (!hole.groundLevel)
            result.checks.push_back({.kind = ModelCheckKind::noLevel,
                                     .message = hole.identifier
                                                + (hole.hungLevel ? QStringLiteral(" has no RL; it hangs from the ground around it.")
                                                                  : QStringLiteral(" has no RL; it is hung at 0.")),
                                     .hole = hole.uuid});

        // A key the hole lacks takes the first top of the next key down that it has.
        std::optional<double> top;
        // Going from the lowest key upwards lets `top` carry the level of the next key down. With
        // column A, B, C, D and a hole having A at 0 m and C at 5 m, D goes to `below` with the
        // hole's base, C takes 5, B also takes 5 and so has no thickness there, and A takes 0.
        for (std::size_t i = column.keys.size(); i-- > 0;) {
            if (std::optional<double> own = hole.firstTop(column.keys[i]))
                top = own;
            if (top)
                result.tops[i].points.push_back(horizonPoint(hole.pointAt(*top)));
            else
                result.below[i].points.push_back(base);
        }

        result.unkeyed += hole.unkeyed;
        checkLayers(hole, result.checks, legend);
        if (std::optional<ModelCheck> inverted = inversion(hole, column))
            result.checks.push_back(*inverted);
    }

    if (legend > 0)
        result.checks.insert(result.checks.begin(),
                             {.kind = ModelCheckKind::fallback,
                              .message = strataCount(legend)
                                         + QStringLiteral(" no geology unit and join on their legend (Assign units)."),
                              .hole = std::nullopt});
    // Inserted after the legend finding and also at the front, so it ends up first of all.
    if (result.unkeyed > 0)
        result.checks.insert(result.checks.begin(), unkeyedCheck(result.unkeyed));
    return result;
}

ModelCheck unkeyedCheck(int count)
{
    return {.kind = ModelCheckKind::unkeyed,
            .message = strataCount(count) + QStringLiteral(" neither a unit nor a legend and are left out of the surfaces."),
            .hole = std::nullopt};
}

const std::vector<HorizonPoint>& Horizons::topsOf(const StrataKey& key) const
{
    return pointsOf(tops, key);
}

const std::vector<HorizonPoint>& Horizons::belowOf(const StrataKey& key) const
{
    return pointsOf(below, key);
}

} // namespace drelk
