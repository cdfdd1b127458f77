/*
 * Turns holes into sticks along a section line, and divides such sticks into the two lists of the
 * hole panel. placedSticks joins each hole's plan place with its strata and groundwater, lets
 * hangSticks settle the levels, and sorts what remains. listedHoles returns pointers into the
 * vector it is given, so that vector must outlive the lists and not be changed while they are
 * used.
 */
#include "app/sections/placed_sticks.h"

#include "app/data/rows_on_device.h"
#include "app/log/sections/section_document.h"
#include "app/sitemap/site_hole.h"
#include "core/src/json_values.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

std::vector<SectionStick> placedSticks(const std::vector<QPointF>& line, const ProjectOnDevice* project,
                                       const std::vector<LocationOnDevice>& holes, const kit::Json& records,
                                       std::vector<SectionStick>& leftOut)
{
    // The records map has one key per hole: index it once instead of scanning per hole.
    QHash<QString, const kit::Json*> recordsOf;
    // The index keeps pointers into `records` rather than copies. If `records` is not an object
    // the index stays empty, and each hole falls back to `none` below, which gives it no strata
    // and no groundwater.
    if (records.is_object())
        for (const auto& [uuid, types] : records.items())
            recordsOf.insert(kit::toQString(uuid), &types);
    static const kit::Json none = kit::Json::object();
    const std::optional<GridSystem> grid = gridOf(project);
    std::vector<SectionStick> sticks;
    std::vector<QPointF> places;
    sticks.reserve(holes.size());
    for (const LocationOnDevice& hole : holes) {
        const kit::Json document = hole.data();
        const std::optional<QPointF> place = SiteHole::place(document, grid);
        // A hole without a plan place is skipped outright and is not reported in leftOut, which
        // holds only what hangSticks returns.
        if (!place)
            continue;
        const kit::Json& types = *recordsOf.value(hole.location.uuid, &none);
        sticks.push_back(stickOf(hole.location.uuid, document, line, *place, kit::listAt(types, "strata"),
                                 kit::listAt(types, "groundwater")));
        // Filled in step with the sticks: places[i] belongs to sticks[i]. The sort by chainage
        // must therefore wait until hangSticks has used both.
        places.push_back(*place);
    }
    leftOut = hangSticks(sticks, places);
    std::stable_sort(sticks.begin(), sticks.end(),
                     [](const SectionStick& a, const SectionStick& b) { return a.chainage < b.chainage; });
    return sticks;
}


ListedHoles listedHoles(const SectionDocument& document, const std::vector<SectionStick>& sticks,
                        const QString& search)
{
    const QString wanted = search.trimmed();
    const QStringList includedList = document.included();
    const QSet<QString> included(includedList.begin(), includedList.end());
    const double corridor = document.corridor();
    ListedHoles listed;
    for (const SectionStick& stick : sticks) {
        if (!wanted.isEmpty() && !stick.identifier.contains(wanted, Qt::CaseInsensitive))
            continue;
        // The offset is signed, so both sides of the line count. With a corridor of 20, offsets of
        // -15 and 20 are near and 20.5 is not, unless the document includes that hole.
        const bool near = included.contains(stick.uuid) || std::abs(stick.offset) <= corridor;
        (near ? listed.corridor : listed.others).push_back(&stick);
    }
    std::stable_sort(listed.corridor.begin(), listed.corridor.end(),
                     [](const SectionStick* a, const SectionStick* b) { return a->chainage < b->chainage; });
    std::stable_sort(listed.others.begin(), listed.others.end(), [](const SectionStick* a, const SectionStick* b) {
        return naturalCompare(a->identifier, b->identifier) < 0;
    });
    return listed;
}

} // namespace drelk
