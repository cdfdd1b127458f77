/*
 * Builds the input the fence scene tests share: bore holes, and sections that carry the sticks of
 * those same holes. One unit table drives both halves: section polygons and stick strata are
 * generated from it by index, so they agree on geology and legend. Each builder returns fresh
 * values, so a test can alter its copy without affecting another test.
 */
#pragma once
// A small fence: two sections of three units over five holes, the first line bent.

#include "app/log/scene3d/fence_scene_builder.h"

#include <nlohmann/json.hpp>

namespace drelk::test {

// The id only ties a polygon to its unit within one section's JSON; the scene tests list and hide
// units by geology.
struct UnitSpec {
    const char* id;
    const char* geology;
    const char* legend;
    const char* colour;
};

inline const std::vector<UnitSpec> fenceUnits{
    {"u1", "FILL", "made_ground", "#8C6D46"}, {"u2", "CLAY", "clay", "#C8A060"}, {"u3", "SAND", "sand", "#E8D38A"}};

// Three stacked rectangular polygons from chainage 0 to `length`, tops 100, 98, 94, base 88.
inline kit::Json sectionJson(std::vector<std::array<double, 2>> line, double length)
{
    kit::Json units = kit::Json::array(), polygons = kit::Json::array(), vertices = kit::Json::object();
    // One level more than there are units: unit i runs from levels[i] down to levels[i + 1], so u2
    // lies between 98 and 94. A fourth unit needs a fifth value here and in stickAt's tops.
    const double levels[] = {100, 98, 94, 88};
    for (std::size_t i = 0; i < fenceUnits.size(); ++i) {
        const UnitSpec& u = fenceUnits[i];
        units.push_back({{"id", u.id}, {"name", u.id}, {"geology", u.geology}, {"legend", u.legend},
                         {"colour", u.colour}, {"hidden", false}});
        kit::Json ring = kit::Json::array();
        // Counter-clockwise from the bottom left, with z up. Touching polygons share no vertices:
        // u1 owns va0 to va3, u2 owns vb0 to vb3.
        const double corners[4][2] = {{0, levels[i + 1]}, {length, levels[i + 1]}, {length, levels[i]}, {0, levels[i]}};
        for (int k = 0; k < 4; ++k) {
            const std::string id = std::string("v") + char('a' + i) + char('0' + k);
            vertices[id] = {{"x", corners[k][0]}, {"z", corners[k][1]}};
            ring.push_back(id);
        }
        polygons.push_back({{"id", std::string("p") + u.id}, {"unit", u.id}, {"ring", ring}});
    }
    kit::Json jsonLine = kit::Json::array();
    for (const auto& [e, n] : line)
        jsonLine.push_back({e, n});
    return {{"line", jsonLine}, {"units", units}, {"polygons", polygons}, {"vertices", vertices}};
}

inline SectionStick stickAt(const QString& uuid, double collar, std::vector<double> water = {})
{
    SectionStick stick;
    stick.uuid = uuid;
    stick.identifier = uuid.toUpper();
    stick.collarRl = collar;
    stick.hasGroundLevel = true;
    // A collar of 100 gives 100, 98, 94, 88, the section's own levels. Other collars shift the
    // whole stick, so bh2's clay starts at 99.
    const double tops[] = {collar, collar - 2, collar - 6, collar - 12};
    for (std::size_t i = 0; i < fenceUnits.size(); ++i)
        stick.strata.push_back({.uuid = uuid + QString::number(i), .topRl = tops[i], .baseRl = tops[i + 1],
                                .graphicPattern = QString(fenceUnits[i].legend),
                                .geologyUnit = QString(fenceUnits[i].geology)});
    stick.waterRls = std::move(water);
    return stick;
}

inline FenceHole holeAt(const char* uuid, QPointF at, double collar, std::vector<double> water = {})
{
    return {.identifier = QString(uuid).toUpper(), .position = at, .stick = stickAt(uuid, collar, std::move(water)),
            .uuid = uuid};
}

inline std::vector<FenceHole> fenceHoles()
{
    return {holeAt("bh1", {0, 0}, 100, {97}), holeAt("bh2", {50, 0}, 101, {97.5}),
            holeAt("bh3", {80, 30}, 99.5, {96}), holeAt("bh4", {20, 40}, 100.5, {96.5}),
            holeAt("bh5", {60, -30}, 100.2)};
}

inline std::vector<FenceSection> fenceSections()
{
    const auto holes = fenceHoles();
    // The length has to match the line: 50 + √(30² + 30²) = 92.4264 here, √(40² + 70²) = 80.6226
    // below. The line's points are the positions of the holes whose sticks follow, in the same
    // order.
    return {{.document = SectionDocument(sectionJson({{{0, 0}}, {{50, 0}}, {{80, 30}}}, 92.4264)),
             .sticks = {holes[0].stick, holes[1].stick, holes[2].stick},
             .uuid = "s1"},
            {.document = SectionDocument(sectionJson({{{20, 40}}, {{60, -30}}}, 80.6226)),
             .sticks = {holes[3].stick, holes[4].stick},
             .uuid = "s2"}};
}

} // namespace drelk::test
