#pragma once
// A hole standing on a section line: its chainage and offset, collar and bottom RLs,
// strata as RL intervals, groundwater RLs and, for an inclined or surveyed hole, a path
// of samples giving its chainage and plan displacement at every RL.

#include "core/src/json_fwd.h"

#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace drelk {

class SectionDocument;

struct PathSample {
    double chainage = 0;
    QPointF plan; // east and north of the collar, metres
    double rl = 0;
};

struct SectionStratum {
    QString uuid;
    double topRl = 0;
    double baseRl = 0;
    std::optional<QString> graphicPattern{};
    std::optional<QString> geologyUnit{};
};

struct SectionStick {
    QString uuid;
    QString identifier;
    double chainage = 0;
    double offset = 0;
    std::vector<PathSample> path; // by depth from the collar; empty for a vertical hole
    double collarRl = 0;
    double baseRl = 0;
    std::vector<SectionStratum> strata; // by top depth
    std::vector<double> waterRls;
    bool hasGroundLevel = false;
    bool hung = false; // without a ground level, raised to the ground its levelled neighbours give

    // Whether the stick stands at a ground level, its own or the one it hangs from.
    bool standsOnGround() const { return hasGroundLevel || hung; }

    // Chainage of the hole at an RL (the first sample above the path, the last below).
    double xAt(double rl) const;
    QPointF at(double rl) const { return {xAt(rl), rl}; }
    // Plan displacement from the collar at an RL; (0, 0) without a path.
    QPointF planAt(double rl) const;
    // The RL a snap reference names on this stick; none for another hole, a stratum it
    // does not have or an unknown edge.
    std::optional<double> elevationOf(const kit::Json& snap) const;
};

// The stick of a hole at its plan place. `data` is the hole's document; `strata` and
// `groundwater` are lists of its record maps (anything but a list counts as empty); an
// empty line gives chainage, offset and sample chainages 0.
SectionStick stickOf(const QString& uuid, const kit::Json& data, const std::vector<QPointF>& line, QPointF place,
                     const kit::Json& strata, const kit::Json& groundwater);

// The sticks without a ground level hung from the ground that the levelled ones give
// near them (as the site model hangs its holes; `places` holds the sticks' plan places):
// each is raised to that level and marked hung. One with no levelled stick near is taken
// away and returned. Where no stick has a level they all stay at 0.
std::vector<SectionStick> hangSticks(std::vector<SectionStick>& sticks, const std::vector<QPointF>& places);

// The sticks of a section, by chainage: included ones wherever they are, others within
// the corridor; excluded ones never.
std::vector<SectionStick> sticksOn(const SectionDocument& document, const std::vector<SectionStick>& sticks);

// (chainage, collar RL) of the sticks that have a ground level, in the order given. A
// stick without one would stand at RL 0 and drag the line down, so it is left out.
std::vector<QPointF> groundLine(const std::vector<SectionStick>& sticks);

} // namespace drelk
