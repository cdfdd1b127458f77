#pragma once
// How the 3D site view of one project looks: exaggeration, colouring, interpolation and
// detail of the model, hidden and see-through strata, explode, cut, slice and what is
// drawn. An immutable value; every change makes a new one.

#include "app/log/stratigraphy/site_model.h"
#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace drelk {

// How model units and hole sticks are coloured (the interpolation is the model's own).
enum class ColourBy { unit, legend, symbol };

struct Site3dSettingsChanges {
    std::optional<double> exaggeration{};
    std::optional<ColourBy> colourBy{};
    std::optional<Interpolation> interpolation{};
    std::optional<int> detail{};
    std::optional<QStringList> hidden{};
    std::optional<QStringList> faded{};
    std::optional<double> explode{};
    std::optional<std::optional<double>> cutAbove{}; // a value, or none to take the cut away
    std::optional<std::optional<QString>> slice{};
    std::optional<double> corridor{};
    std::optional<bool> ground{};
    std::optional<bool> water{};
    std::optional<bool> holes{};
};

struct Site3dSettings {
    double exaggeration = 2.0;
    ColourBy colourBy = ColourBy::unit;
    Interpolation interpolation = Interpolation::linear;
    int detail = 1; // 0 coarse, 1 normal, 2 fine; kept as read
    QStringList hidden{}; // strata key ids and "surface:" + uuid, each once, in insertion order
    QStringList faded{};
    double explode = 0.0;
    std::optional<double> cutAbove{};
    std::optional<QString> slice{}; // uuid of a section
    double corridor = 25.0;
    bool ground = true;
    bool water = true;
    bool holes = true;

    bool operator==(const Site3dSettings&) const = default;

    Site3dSettings copyWith(const Site3dSettingsChanges& changes) const;
    // The triangle budget of the model: 10000, 30000 or 80000, the detail clamped to 0..2.
    int budget() const;
    // Keys in a fixed order, "cut_above" and "slice" null when absent.
    kit::Json toJson() const;
    // Anything but a map gives the defaults; unusable entries take their defaults. A
    // "slice" that is neither text nor null throws kit::JsonFormatError.
    static Site3dSettings fromJson(const kit::Json& value);
};

QString colourByName(ColourBy value);
QString interpolationName(Interpolation value);

} // namespace drelk
