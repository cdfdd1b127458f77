/*
 * Turns a hole's document and records into plain values, and picks from them the number that a map
 * subject asks for. SiteHole::from reads the fields once and keeps its own copies of the records;
 * value then computes depths, levels and thicknesses from those copies on each call. A missing
 * number travels through as none and is not taken for zero, except for a stratum's missing top
 * depth in a thickness. The functions at the end look across holes or investigations for the
 * legends in use and the project's grid.
 */
#include "app/sitemap/site_hole.h"

#include "app/data/rows_on_device.h"
#include "core/src/db/document_codec.h"
#include "app/sitemap/text_form.h"
#include "core/src/json_values.h"

#include <QHash>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace drelk {
namespace {

// Records that are not an object give an empty list, so a hole without records can still be built.
std::vector<kit::Json> recordsOf(const kit::Json& records, const char* table)
{
    std::vector<kit::Json> list;
    if (!records.is_object())
        return list;
    for (const kit::Json& record : kit::listAt(records, table))
        list.push_back(record);
    return list;
}

// The strata whose legend is exactly `legend`, in record order.
std::vector<const kit::Json*> strataOf(const std::vector<kit::Json>& strata, const QString& legend)
{
    // Pointers into the caller's vector, valid only while it is neither changed nor destroyed;
    // value uses them within a single call. A stratum without a pattern matches no legend, not
    // even an empty one.
    std::vector<const kit::Json*> found;
    for (const kit::Json& stratum : strata)
        if (kit::readString(stratum, "graphic_pattern") == legend)
            found.push_back(&stratum);
    return found;
}

// The smallest top depth of the strata, none when no stratum has one.
std::optional<double> unitTop(const std::vector<const kit::Json*>& strata)
{
    std::optional<double> top;
    // Tests whether a depth is present, not whether it is non-zero, so a stratum starting at 0
    // counts as the top.
    for (const kit::Json* stratum : strata)
        if (const auto depth = kit::readNumber(*stratum, "top_depth"); depth && (!top || *depth < *top))
            top = depth;
    return top;
}

// The largest bottom depth of the strata, none when no stratum has one.
std::optional<double> unitBase(const std::vector<const kit::Json*>& strata)
{
    std::optional<double> base;
    for (const kit::Json* stratum : strata)
        if (const auto depth = kit::readNumber(*stratum, "bottom_depth"); depth && (!base || *depth > *base))
            base = depth;
    return base;
}

// A stratum without a bottom depth adds nothing, and none adds less than zero.
double unitThickness(const std::vector<const kit::Json*>& strata)
{
    // Strata of one legend are summed and the ground between them is left out: 1.0 to 2.5 and 4.0
    // to 4.5 give 2.0. A missing top counts as 0, so a bottom of 1.2 alone adds 1.2. A bottom
    // above its top adds 0 and takes nothing from the others.
    double sum = 0;
    for (const kit::Json* stratum : strata)
        if (const auto bottom = kit::readNumber(*stratum, "bottom_depth"))
            sum += std::max(*bottom - kit::readNumber(*stratum, "top_depth").value_or(0.0), 0.0);
    return sum;
}

std::optional<double> minus(const std::optional<double>& a, const std::optional<double>& b)
{
    if (!a || !b)
        return std::nullopt;
    return *a - *b;
}

} // namespace

const std::vector<ContourSubject>& contourSubjects()
{
    // Kept by hand beside the enum: a new subject must be added here as well as to the label, the
    // unit-subject test and value.
    static const std::vector<ContourSubject> all {
        ContourSubject::none,         ContourSubject::groundLevel,      ContourSubject::finalDepth,
        ContourSubject::groundwaterDepth, ContourSubject::groundwaterLevel, ContourSubject::unitDepth,
        ContourSubject::unitLevel,    ContourSubject::unitBaseLevel,    ContourSubject::unitThickness,
    };
    return all;
}

QString contourSubjectLabel(ContourSubject subject)
{
    switch (subject) {
    case ContourSubject::none: return QStringLiteral("No contours");
    case ContourSubject::groundLevel: return QStringLiteral("Ground level (RL)");
    case ContourSubject::finalDepth: return QStringLiteral("Final depth");
    case ContourSubject::groundwaterDepth: return QStringLiteral("Depth to groundwater");
    case ContourSubject::groundwaterLevel: return QStringLiteral("Groundwater level (RL)");
    case ContourSubject::unitDepth: return QStringLiteral("Depth to top of a legend");
    case ContourSubject::unitLevel: return QStringLiteral("Top of a legend (RL)");
    case ContourSubject::unitBaseLevel: return QStringLiteral("Base of a legend (RL)");
    case ContourSubject::unitThickness: return QStringLiteral("Thickness of a legend");
    }
    return {};
}

QString contourSubjectUnit(ContourSubject subject)
{
    return subject == ContourSubject::none ? QString() : QStringLiteral("m");
}

// Must name the same subjects that value handles after its legend check.
bool needsLegend(ContourSubject subject)
{
    return subject == ContourSubject::unitDepth || subject == ContourSubject::unitLevel
        || subject == ContourSubject::unitBaseLevel || subject == ContourSubject::unitThickness;
}

SiteHole SiteHole::from(const kit::Json& document, const std::optional<GridSystem>& grid, const kit::Json& records,
                        const QString& uuid)
{
    return SiteHole {
        .uuid = uuid,
        .identifier = textFormOr(document, "identifier", QString()),
        .locationType = textFormOr(document, "location_type", QStringLiteral("borehole")),
        .status = textFormOr(document, "status", QStringLiteral("planned")),
        .position = place(document, grid),
        .groundLevel = kit::readNumber(document, "ground_level"),
        .finalDepth = kit::readNumber(document, "final_depth"),
        .strata = recordsOf(records, "strata"),
        .groundwater = recordsOf(records, "groundwater"),
    };
}

std::optional<QPointF> SiteHole::place(const kit::Json& document, const std::optional<GridSystem>& grid)
{
    const auto easting = kit::readNumber(document, "easting");
    const auto northing = kit::readNumber(document, "northing");
    // Grid coordinates are taken as they stand and need no grid. One of the pair alone is not
    // enough, and the position then falls back to latitude and longitude.
    if (easting && northing)
        return QPointF(*easting, *northing);
    // Latitude and longitude can only be placed through a grid, so without one the hole has no
    // position.
    if (!grid)
        return std::nullopt;
    const auto latitude = kit::readNumber(document, "latitude");
    const auto longitude = kit::readNumber(document, "longitude");
    if (!latitude || !longitude)
        return std::nullopt;
    const GridPosition onGrid = grid->toGrid(*latitude, *longitude);
    return QPointF(onGrid.easting, onGrid.northing);
}

std::optional<double> SiteHole::waterDepth() const
{
    std::optional<double> shallowest;
    for (const kit::Json& record : groundwater)
        if (const auto depth = kit::readNumber(record, "depth"); depth && (!shallowest || *depth < *shallowest))
            shallowest = depth;
    return shallowest;
}

std::optional<double> SiteHole::value(ContourSubject subject, const std::optional<QString>& legend) const
{
    // The subjects that ignore the legend are answered first; the default lets the unit subjects
    // go on to the check below.
    switch (subject) {
    case ContourSubject::none: return std::nullopt;
    case ContourSubject::groundLevel: return groundLevel;
    case ContourSubject::finalDepth: return finalDepth;
    case ContourSubject::groundwaterDepth: return waterDepth();
    case ContourSubject::groundwaterLevel: return minus(groundLevel, waterDepth());
    default: break;
    }
    if (!legend)
        return std::nullopt;
    const auto unit = strataOf(strata, *legend);
    switch (subject) {
    case ContourSubject::unitDepth: return unitTop(unit);
    case ContourSubject::unitLevel: return minus(groundLevel, unitTop(unit));
    case ContourSubject::unitBaseLevel: return minus(groundLevel, unitBase(unit));
    // A hole with no strata at all says nothing about thickness and gives none. One with strata
    // but not this legend gives 0, so the unit can thin out to nothing there. The test is on the
    // hole's full list, not on the matches.
    case ContourSubject::unitThickness:
        if (strata.empty())
            return std::nullopt;
        return unitThickness(unit);
    default: return std::nullopt;
    }
}

QStringList legendsIn(const std::vector<SiteHole>& holes)
{
    std::vector<std::pair<QString, int>> counts; // in first-seen order
    // Maps a legend to its position in counts. Positions stay right when the vector grows, where
    // pointers or iterators would not, but they no longer hold after the sort.
    QHash<QString, qsizetype> index;
    for (const SiteHole& hole : holes)
        for (const kit::Json& stratum : hole.strata) {
            const auto legend = kit::readString(stratum, "graphic_pattern");
            if (!legend || legend->isEmpty())
                continue;
            const auto it = index.constFind(*legend);
            if (it == index.constEnd()) {
                index.insert(*legend, qsizetype(counts.size()));
                counts.emplace_back(*legend, 1);
            } else {
                ++counts[*it].second;
            }
        }
    // Stability keeps ties in first-seen order: clay 2, sand 5, gravel 2 becomes sand, clay,
    // gravel.
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList legends;
    for (const auto& entry : counts)
        legends.append(entry.first);
    return legends;
}

std::optional<GridSystem> gridOf(const ProjectOnDevice* project)
{
    if (!project)
        return std::nullopt;
    // Documents that do not decode to an object, and systems that do not parse, are passed over,
    // so one bad investigation does not hide a later good one.
    for (const Investigation& investigation : project->investigations) {
        const kit::Json document = kit::decodeDocument(investigation.data);
        if (!document.is_object())
            continue;
        if (auto grid = GridSystem::parse(kit::readString(document, "coordinate_system")))
            return grid;
    }
    return std::nullopt;
}

std::optional<QString> coordinateSystemOf(const ProjectOnDevice* project)
{
    // A system that parses wins over an earlier one that does not: if the first investigation
    // names an unknown system and the second a known one, the second is returned. The loop below
    // runs only when none parses.
    if (const std::optional<GridSystem> grid = gridOf(project))
        return grid->coordinateSystem;
    if (!project)
        return std::nullopt;
    for (const Investigation& investigation : project->investigations) {
        const kit::Json document = kit::decodeDocument(investigation.data);
        const std::optional<QString> named = document.is_object() ? kit::readString(document, "coordinate_system")
                                                                  : std::nullopt;
        // A name of spaces alone counts as no name.
        if (named && !named->trimmed().isEmpty())
            return named->trimmed();
    }
    return std::nullopt;
}

} // namespace drelk
