#pragma once
// A read-only view over a section's "quick_section" map: paper, scales, start and top,
// grid, water, notes and which holes are plotted. Every missing, mistyped or out-of-range
// value reads as its default.

#include "core/src/json_fwd.h"

#include <QSizeF>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace drelk {

class QuickSectionSettings {
public:
    explicit QuickSectionSettings(kit::Json map);

    const kit::Json& map() const { return map_; }
    QString paper() const;
    QSizeF page() const; // landscape, points
    double horizontal() const;
    double vertical() const;
    std::optional<double> start() const;
    std::optional<double> top() const;
    bool grid() const;
    bool water() const;
    QString notes() const;
    bool selectedOnly() const;

    // A finite number (integer or real); texts and the rest give none.
    static std::optional<double> finite(const kit::Json& value);
    // A finite number from 1 to 1,000,000, else the fallback.
    static double positive(const kit::Json& value, double fallback);

private:
    const kit::Json& at(const char* key) const;
    kit::Json map_;
};

} // namespace drelk
