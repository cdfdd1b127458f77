#pragma once
// The downhole survey dialog's texts and checks: the plunge, azimuth and survey lines as
// typed, their first problem, the "borehole_data" they make, and the line that tells
// where the bottom of the hole lies.

#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <optional>

namespace drelk {

struct SurveyEntry {
    QString plunge{};
    QString azimuth{};
    QString stations{};

    // The stored "borehole_data" as text: numbers as stored ("-60.0", "95"), the
    // stations one line each, "depth, plunge, azimuth".
    static SurveyEntry of(const kit::Json& boreholeData);
};

// The first of: a bad plunge, a bad azimuth, unreadable lines, a station below the
// hole's final depth.
std::optional<QString> surveyProblem(const SurveyEntry& entry, double finalDepth);

// `stored` with "plunge_deg", "azimuth_deg" (null when blank) and "survey" (null without
// stations) set from the entry; its other keys kept. The entry has no problem.
kit::Json nextBoreholeData(const kit::Json& stored, const SurveyEntry& entry);

// The problem; else "Vertical: the hole goes straight down."; else where the hole ends,
// relative to the collar, with its RL when the ground level is a number and the notes
// of what was assumed.
QString surveySummary(const kit::Json& hole, const SurveyEntry& entry);

} // namespace drelk
