#pragma once
// The model of the dialog that gives geology units to the strata that have a legend but
// no unit: the groups by legend and fill, each group's proposal and choice, the new
// units it would add, the counts, the problem that keeps Apply off, the texts shown, and
// the plan of writes for Apply and for its Undo.

#include "app/log/stratigraphy/unit_proposals.h"

#include <QString>
#include <optional>
#include <vector>

namespace drelk {

class Reference;

// Whether a hole's strata may be written: not locked, held on this computer, and in an
// investigation that is neither final nor closed to edits.
bool strataWritable(const kit::Json& hole, bool heldHere, const kit::Json& investigation);

// The name of the workspace pattern of a code; else the code with its first letter in
// upper case and "_" as spaces.
QString patternLabel(const Reference& reference, const QString& code);
// The pattern's default colour; empty when the workspace has none.
QString patternColour(const Reference& reference, const QString& code);

// A new unit that proposals name; groups proposing the same code share it.
struct FreshUnit {
    QString key; // the proposed code, as the choice names it
    QString code;
    std::optional<QString> colour;
    QString name;
};

struct UnitOption {
    QString value;
    QString label;
};

// One stratum to write: its unit code, or none to take the unit off.
struct StratumUnitWrite {
    QString hole;
    QString stratum;
    std::optional<QString> code;
};

// What Apply or Undo writes, in one transaction: the project's unit list, and the strata.
struct UnitAssignmentWrites {
    std::vector<GeologyUnit> units;
    std::vector<StratumUnitWrite> strata;
    bool unitsFirst = true; // Apply writes the list first, Undo the strata first
};

// What Apply wrote, for the undo bar.
struct AppliedUnits {
    std::vector<AssignmentWrite> writes;
    int left = 0; // strata of chosen groups on holes that may not be written
    std::vector<GeologyUnit> before;
};

class UnitAssignment {
public:
    static inline const QString intro = QStringLiteral(
        "The 3D model joins strata on their geology unit, and on their legend where they have none. Give the strata "
        "below a unit, a legend at a time; fill and natural ground of the same legend are separate lines. Nothing is "
        "written until Apply.");
    static inline const QString noGroups = QStringLiteral("Every stratum with a legend already has a unit.");
    // Shown instead when strata have neither a legend nor a unit: proposals go by legend.
    static inline const QString bareStrata = QStringLiteral(
        "%1 %2 neither a legend nor a geology unit, and units are proposed from legends: give them legends or units "
        "on their logs first.");
    static inline const QString skipLabel = QStringLiteral("Skip: leave on its legend");

    UnitAssignment(std::vector<StratumEntry> rows, std::vector<GeologyUnit> units, const PatternText& label,
                   const PatternText& colour);

    const std::vector<UnitGroup>& groups() const { return groups_; }
    // Strata with neither a legend nor a geology unit, which no group can hold.
    int bare() const { return bare_; }
    // What the dialog says when there is no group: why there is nothing to do.
    QString emptyText() const;
    const UnitProposal& proposal(const QString& groupId) const;
    // The group's line under its label: counts and the proposal's note.
    QString detail(const UnitGroup& group) const;

    // The chosen unit code; none skips the group.
    std::optional<QString> choice(const QString& groupId) const;
    void choose(const QString& groupId, std::optional<QString> code);
    const std::vector<FreshUnit>& fresh() const { return fresh_; }
    // The new unit behind a key, as the code and name fields edit it.
    FreshUnit* freshUnit(const QString& key);

    // The project's units, then the new ones; the skip entry is the view's own.
    std::vector<UnitOption> options() const;
    // Strata of the groups not skipped, and those of them on holes that may not be written.
    std::pair<int, int> counts() const;
    std::optional<QString> problem() const;
    QString summary() const;
    bool canApply() const;

    std::optional<GeologyUnit> unitFor(const std::optional<QString>& code) const;
    // The plan of Apply: the unit list after, the writes and the strata left.
    AssignmentPlan plan() const;
    UnitAssignmentWrites applyWrites(const AssignmentPlan& plan) const;
    AppliedUnits applied(const AssignmentPlan& plan) const;

    static UnitAssignmentWrites undoWrites(const AppliedUnits& applied);
    // "Gave 3 strata a unit; 2 on holes held elsewhere or final were left."
    static QString appliedMessage(const AppliedUnits& applied);
    static QString undoQuestion(const AppliedUnits& applied);

private:
    const FreshUnit* freshFor(const QString& key) const;
    bool chosen(const QString& key) const;

    std::vector<StratumEntry> rows_;
    std::vector<GeologyUnit> units_;
    std::vector<UnitGroup> groups_;
    std::vector<UnitProposal> proposals_; // in the order of the groups
    std::vector<std::pair<QString, std::optional<QString>>> choice_;
    std::vector<FreshUnit> fresh_;
    int bare_ = 0;
};

} // namespace drelk
