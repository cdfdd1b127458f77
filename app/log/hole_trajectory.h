#pragma once
// The path of an inclined hole from its plunge and azimuth ("borehole_data"
// "plunge_deg", "azimuth_deg") and an optional downhole survey ("survey"), and the
// offsets from the collar at any depth along the hole by the minimum curvature method.
// Plunge is degrees below the horizontal, either sign (90 is vertical); azimuth is
// degrees clockwise from grid north. Below the last station the hole goes on straight.

#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace drelk {

struct SurveyStation {
    double depth = 0;   // metres along the hole
    double plunge = 0;  // 0 (horizontal) to 90 (vertical)
    double azimuth = 0; // at least 0, below 360

    // "depth_m", "plunge_deg", "azimuth_deg", as stored in the hole's survey list.
    kit::Json toJson() const;
};

struct TrajectoryOffset {
    double down = 0;  // vertical depth below the collar, metres
    double east = 0;  // metres east of the collar
    double north = 0; // metres north of the collar
};

struct HoleTrajectory {
    std::vector<SurveyStation> stations; // in depth order, from the collar
    QStringList notes;                   // what was assumed

    // The trajectory of a hole (or test pit) document; nothing for a vertical hole.
    static std::optional<HoleTrajectory> of(const kit::Json& hole);
    // The stored survey list read leniently: unreadable stations are skipped.
    static std::vector<SurveyStation> surveyOf(const kit::Json& stored);
    // Typed survey lines "depth plunge [azimuth]" separated by commas, semicolons, tabs
    // or blanks; nothing when any line is not a valid station. No lines: no stations.
    static std::optional<std::vector<SurveyStation>> parseSurvey(const QString& text);

    TrajectoryOffset at(double depth) const;
    double verticalDepth(double depth) const;
};

} // namespace drelk
