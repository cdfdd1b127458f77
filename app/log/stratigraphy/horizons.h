#pragma once
// The control points of the ground model: for every key of the column where its top
// is met in each hole (or where it pinches out at the next key down), the bottoms of
// holes that stopped above it, the ground and base of every hole; and the findings of
// checking the holes against the column.

#include "app/log/stratigraphy/strat_column.h"

#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace drelk {

struct HorizonPoint {
    QPointF plan;
    double level = 0; // RL, metres
};

enum class ModelCheckKind { noLevel, repeat, inverted, fallback, unkeyed };

struct ModelCheck {
    ModelCheckKind kind = ModelCheckKind::noLevel;
    QString message;
    std::optional<QString> hole; // uuid; none for findings about the whole site
};

struct KeyedPoints {
    StrataKey key;
    std::vector<HorizonPoint> points;
};

struct Horizons {
    std::vector<KeyedPoints> tops;  // one entry per column key, in column order
    std::vector<KeyedPoints> below; // likewise
    std::vector<HorizonPoint> ground; // per hole, but those hanging from the ground: collar at collarRl
    std::vector<HorizonPoint> base;   // one per hole: the point at its full depth
    // Site findings (unkeyed, fallback) first, then per hole: noLevel, repeats, inverted.
    std::vector<ModelCheck> checks;
    // The holes' strata with neither a unit nor a legend.
    int unkeyed = 0;

    static Horizons of(const StratColumn& column, const std::vector<ModelHole>& holes);

    // The points of a key; an empty list for a key outside the column.
    const std::vector<HorizonPoint>& topsOf(const StrataKey& key) const;
    const std::vector<HorizonPoint>& belowOf(const StrataKey& key) const;
};

// The finding that `count` strata have neither a unit nor a legend.
ModelCheck unkeyedCheck(int count);

} // namespace drelk
