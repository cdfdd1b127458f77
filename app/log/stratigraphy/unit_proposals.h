#pragma once
// Geology units for strata that have none: the unassigned strata grouped by legend and
// fill, a proposed unit for each group, and the plan of writes and the extended unit
// list once the user has chosen.

#include "app/log/geology_unit.h"
#include "core/src/json_fwd.h"
#include <nlohmann/json.hpp>

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace drelk {

// One stratum of a hole of the project.
struct StratumEntry {
    bool editable = false; // the hole may be written now
    QString hole;          // uuid
    QString holeIdentifier;
    kit::Json stratum;
};

struct UnitGroup {
    QString pattern; // trimmed graphic pattern key
    bool fill = false;
    QString name; // the pattern's display name
    std::vector<StratumEntry> strata;

    // Pattern, "|", and "fill" or "natural".
    QString id() const;
    // The name, with " (fill)" for a fill group.
    QString label() const;
    // Distinct holes among the strata.
    int holes() const;
};

struct UnitProposal {
    UnitGroup group;
    GeologyUnit unit;
    QString note;
    bool isNew = false;
};

struct AssignmentWrite {
    QString code;
    QString hole;
    QString stratum; // the stratum's uuid
};

struct AssignmentPlan {
    std::vector<StratumEntry> skipped;
    std::vector<GeologyUnit> units;
    std::vector<AssignmentWrite> writes;
};

using PatternText = std::function<QString(const QString& pattern)>;

// Whether a stratum is fill or made ground.
bool isFill(const kit::Json& stratum);

// Groups of the strata without a geology unit but with a pattern, most strata first.
std::vector<UnitGroup> unitGroups(const std::vector<StratumEntry>& strata, const PatternText& label);

// A free code from the first run of ASCII letters and digits of `text` (upper case, at
// most 8 characters, "UNIT" when there is none), numbered from 2 while taken; the code
// is added to `taken` (upper-case codes).
QString codeFor(const QString& text, QSet<QString>& taken);

// One proposal per group of `unitGroups`, in the same order.
std::vector<UnitProposal> proposeUnits(const std::vector<StratumEntry>& strata, const std::vector<GeologyUnit>& units,
                                       const PatternText& colour, const PatternText& label);

// The writes of the chosen units (by group id; none leaves a group alone) and the
// project's unit list with the new ones placed by mean depth.
AssignmentPlan planAssignment(const std::vector<UnitGroup>& groups,
                              const QHash<QString, std::optional<GeologyUnit>>& choice,
                              const std::vector<GeologyUnit>& units, const std::vector<StratumEntry>& strata);

} // namespace drelk
