#pragma once
// Auto-correlation between neighbouring sticks: their strata matched in order by unit
// key, a filled polygon for each matched pair and a wedge pinching out halfway for each
// stratum left over; and the fill ring between two chosen strata.

#include "app/log/sections/section_document.h"
#include "app/log/sections/section_stick.h"

#include <QString>
#include <QStringList>
#include <array>
#include <utility>
#include <vector>

namespace drelk {

struct CorrelationProposal {
    SectionStratum stratum; // whose unit the polygon takes
    std::vector<SnappedPoint> ring;
};

// "unit:" and the geology unit, else "legend:" and the pattern, else "" (matches nothing).
QString unitKey(const SectionStratum& stratum);
// Whether some stratum of the sticks has a unit key: without one, neither auto-correlation
// nor units from strata can do anything.
bool anyKeyedStratum(const std::vector<SectionStick>& sticks);
// A longest common ordered subsequence of two key lists as index pairs; empty keys never
// pair, and of equal choices the walk advances in the first list.
std::vector<std::pair<int, int>> commonOrder(const QStringList& a, const QStringList& b);
// Top of the first, top of the second, base of the second, base of the first, snapped.
std::array<SnappedPoint, 4> fillBetween(const SectionStick& stick1, const SectionStratum& stratum1,
                                        const SectionStick& stick2, const SectionStratum& stratum2);
// For each neighbouring pair in the given order: its filled pairs by depth, then the
// first stick's wedges, then the second's.
std::vector<CorrelationProposal> autoCorrelate(const std::vector<SectionStick>& sticks);

} // namespace drelk
