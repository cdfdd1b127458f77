#pragma once
// A boundary of the strip log that can be dragged: the base of an interval record,
// between it and the record, if any, that starts there. The record grid moves it.

#include <QString>
#include <optional>

namespace drelk {

struct StripBoundary {
    QString table;                // table key of both records ("strata", "core_runs" …)
    std::optional<QString> upper; // uuid of the record whose base is the boundary
    std::optional<QString> lower; // uuid of the record that starts there; none for the deepest
    double depth = 0;             // depth of the boundary, metres
    double lowest = 0;            // shallowest drop: the upper record's top + 0.01
    double highest = 0;           // deepest drop: the lower record's base − 0.01, else the
                                  // larger of the depth and the final depth

    // The depth a drag at `depth` drops the boundary at: within lowest … highest, on the
    // nearest 0.05 m. When no depth lies between the limits the boundary stays put.
    double land(double depth) const;

    bool operator==(const StripBoundary&) const = default;
};

// A record under the pointer.
struct StripRecordHit {
    QString table;
    QString uuid;

    bool operator==(const StripRecordHit&) const = default;
};

} // namespace drelk
