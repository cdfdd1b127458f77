#pragma once
// What the fracture spacing dialog writes: the bands worked out from the hole's defects,
// less those that overlap bands typed by hand, and the sentences that say so.

#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace drelk {

class Reference;

// The defect types offered as chips, in order, and those left out at the start.
const QStringList& fractureChipTypes();
QSet<QString> defaultLeftOut();

// Copies of the discontinuities with "defect_type" read as the standard type a
// workspace type behaves as (unchanged for other types, "" when absent).
std::vector<kit::Json> standardDefects(const std::vector<kit::Json>& discontinuities, const Reference& reference);

// A band worked out before ("source" "defects"), which writing replaces.
bool workedOut(const kit::Json& band);

struct FracturePlan {
    std::vector<kit::Json> bands{};
    // Worked-out bands dropped because they overlap a typed band.
    int leftOut = 0;
};

// The bands of `FractureSpacing.bands` (by `runs` when `byRuns`), keeping only those
// that overlap no typed band of `existing` (touching is no overlap).
FracturePlan fracturePlan(bool byRuns, const std::vector<kit::Json>& runs, const std::vector<kit::Json>& defects,
                          const QSet<QString>& leftOutTypes, double bandLength, const std::vector<kit::Json>& existing);

// "4 bands will be written." then what happens to the bands there are.
QString fractureSummary(const FracturePlan& plan, const std::vector<kit::Json>& existing);
// "Write 4 bands", "Writing…" while busy.
QString fractureButton(const FracturePlan& plan, bool busy);

} // namespace drelk
