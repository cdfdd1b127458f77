/*
 * Builds the JSON documents and strata that ModelHole::from reads, so that tests can describe a
 * hole in one line. Holes are made through the same parsing call as in the tests that use raw
 * documents, which keeps missing values truly missing. The key and unit helpers wrap plain codes
 * for lookups and for the column order.
 */
#pragma once
// Small holes for the ground model tests.

#include "app/log/geology_unit.h"
#include "app/log/stratigraphy/model_hole.h"

#include <nlohmann/json.hpp>
#include <QPointF>
#include <optional>
#include <string>
#include <vector>

namespace drelk::test {

// One stratum: a unit code ("" for none), a pattern ("" for none), top and bottom.
inline kit::Json stratum(const std::string& unit, const std::string& pattern, double top, double bottom)
{
    // An empty unit or pattern leaves its key out of the object instead of storing empty text.
    kit::Json s = {{"top_depth", top}, {"bottom_depth", bottom}};
    if (!unit.empty())
        s["geology_unit"] = unit;
    if (!pattern.empty())
        s["graphic_pattern"] = pattern;
    return s;
}

// Unit-keyed strata (code, top, bottom).
struct Band {
    std::string unit;
    double top;
    double bottom;
};

// Designated initialisers must follow the order of these members, so moving one breaks the tests
// that name them.
struct HoleSpec {
    std::string identifier;
    QPointF plan;
    // At this default a depth d in a vertical hole lies at level 10 - d. Passing nullopt leaves
    // the level out of the document.
    std::optional<double> groundLevel = 10.0;
    double finalDepth = 0;
    std::vector<Band> bands = {};
    std::optional<double> plunge = std::nullopt; // degrees below horizontal; none: vertical
    double azimuth = 0;
};

inline ModelHole modelHole(const HoleSpec& spec)
{
    kit::Json doc = {{"identifier", spec.identifier}, {"final_depth", spec.finalDepth}};
    if (spec.groundLevel)
        doc["ground_level"] = *spec.groundLevel;
    // The azimuth is written only together with a plunge, so on its own it has no effect.
    if (spec.plunge)
        doc["borehole_data"] = {{"plunge_deg", *spec.plunge}, {"azimuth_deg", spec.azimuth}};
    std::vector<kit::Json> strata;
    for (const Band& b : spec.bands)
        strata.push_back(stratum(b.unit, "", b.top, b.bottom));
    // The prefix shows up in the expected findings, which name holes by this uuid and not by the
    // identifier.
    return ModelHole::from(doc, spec.plan, strata, QString::fromStdString("uuid-" + spec.identifier));
}

inline StrataKey unitKey(const char* code)
{
    return {.kind = StrataKeyKind::unit, .value = QString::fromUtf8(code)};
}

inline StrataKey legendKey(const char* pattern)
{
    return {.kind = StrataKeyKind::legend, .value = QString::fromUtf8(pattern)};
}

// Keeps the order of the codes, which the tests give from the top of the column down.
inline std::vector<GeologyUnit> unitList(std::initializer_list<const char*> codes)
{
    std::vector<GeologyUnit> units;
    for (const char* code : codes)
        units.push_back(GeologyUnit::fromJson({{"code", code}}));
    return units;
}

} // namespace drelk::test
