#pragma once
// The view settings of a fence diagram, stored under "settings" of the fence document.

#include "core/src/json_fwd.h"

#include <QStringList>
#include <optional>

namespace drelk {

struct FenceSettingsChanges {
    std::optional<double> exaggeration{};
    std::optional<QStringList> hidden{};
    std::optional<QStringList> faded{};
    std::optional<double> explode{};
    std::optional<double> cutAbove{};
    bool clearCut = false; // wins over a given cutAbove
    std::optional<bool> ground{};
    std::optional<bool> water{};
    std::optional<bool> allHoles{};
};

struct FenceSettings {
    double exaggeration = 5.0;
    QStringList hidden{}; // unit keys, each once, in insertion order
    QStringList faded{};
    double explode = 0.0;
    std::optional<double> cutAbove{};
    bool ground = true;
    bool water = false;
    bool allHoles = false;

    bool operator==(const FenceSettings&) const = default;

    FenceSettings copyWith(const FenceSettingsChanges& changes) const;
    kit::Json toJson() const;
    // Anything but a map gives the defaults; a present value of the wrong type throws
    // kit::JsonFormatError. Values are not clamped.
    static FenceSettings fromJson(const kit::Json& value);
};

} // namespace drelk
