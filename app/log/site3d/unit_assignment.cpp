/*
 * Lets the user give strata, gathered into groups, a geology unit, and turns the choices into
 * writes that can be undone. The constructor groups the rows, proposes a unit for each group and
 * takes the proposals as first choices; the user then changes choices or edits the new units.
 * problem(), counts() and summary() judge the current state, plan() works out the writes from it,
 * and applied() keeps what undoWrites() needs. Nothing here writes to storage: the callers get
 * lists of writes.
 */
#include "app/log/site3d/unit_assignment.h"

#include "app/log/reference.h"
#include "app/log/stratigraphy/strata_key.h"
#include "core/src/json_values.h"

#include <QLocale>
#include <QSet>
#include <algorithm>

namespace drelk {

namespace {

QString strataWord(int n) { return n == 1 ? QStringLiteral("stratum") : QStringLiteral("strata"); }

} // namespace

// Only an explicit boolean counts: a missing or oddly typed is_locked does not lock the hole, and
// a missing is_editable does not close the investigation. heldHere and a status other than final
// are needed besides.
bool strataWritable(const kit::Json& hole, bool heldHere, const kit::Json& investigation)
{
    const auto isTrue = [](const kit::Json& map, const char* key) {
        const auto it = map.is_object() ? map.find(key) : map.end();
        return map.is_object() && it != map.end() && it->is_boolean() && it->get<bool>();
    };
    const auto isFalse = [](const kit::Json& map, const char* key) {
        const auto it = map.is_object() ? map.find(key) : map.end();
        return map.is_object() && it != map.end() && it->is_boolean() && !it->get<bool>();
    };
    const bool final = investigation.is_object() && kit::readString(investigation, "status") == QStringLiteral("final");
    return !isTrue(hole, "is_locked") && heldHere && !final && !isFalse(investigation, "is_editable");
}

QString patternLabel(const Reference& reference, const QString& code)
{
    if (const GroundPattern* pattern = reference.pattern(code))
        return pattern->name;
    if (code.isEmpty())
        return code;
    // A code the reference does not know is made readable: "silty_sand" becomes "Silty sand".
    return code.left(1).toUpper() + code.mid(1).replace(u'_', u' ');
}

QString patternColour(const Reference& reference, const QString& code)
{
    const GroundPattern* pattern = reference.pattern(code);
    return pattern && pattern->defaultColour ? *pattern->defaultColour : QString();
}

// The groups and proposals are built from the members rows_ and units_, not from the moved-from
// parameters, so those two must be declared before them in the class.
UnitAssignment::UnitAssignment(std::vector<StratumEntry> rows, std::vector<GeologyUnit> units, const PatternText& label,
                               const PatternText& colour)
    : rows_(std::move(rows))
    , units_(std::move(units))
    , groups_(unitGroups(rows_, label))
    , proposals_(proposeUnits(rows_, units_, colour, label))
{
    bare_ = unkeyedStrata(rows_, [](const StratumEntry& entry) -> const kit::Json& { return entry.stratum; });
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        // Proposals are matched to groups by index, here and in proposal(), so the two lists must
        // keep the same length and order.
        const UnitProposal& proposal = proposals_[i];
        choice_.emplace_back(groups_[i].id(), proposal.unit.code);
        // Two groups may be offered the same new unit; it is added once and both choices point to
        // it. Its key stays the proposed code when the user edits the code, so the choices still
        // find it.
        if (proposal.isNew && !freshFor(proposal.unit.code))
            fresh_.push_back({.key = proposal.unit.code, .code = proposal.unit.code, .colour = proposal.unit.colour,
                              .name = proposal.unit.name.value_or(QString())});
    }
}

const UnitProposal& UnitAssignment::proposal(const QString& groupId) const
{
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].id() == groupId)
            return proposals_[i];
    // Unlike choice(), which answers an unknown group with nothing, this throws, as there is no
    // proposal to refer to.
    throw std::invalid_argument("No unit group " + groupId.toStdString() + ".");
}

QString UnitAssignment::detail(const UnitGroup& group) const
{
    const int strata = static_cast<int>(group.strata.size()), holes = group.holes();
    return QStringLiteral("%1 %2 in %3 %4 · proposed: %5")
        .arg(strata)
        .arg(strataWord(strata))
        .arg(holes)
        .arg(holes == 1 ? QStringLiteral("hole") : QStringLiteral("holes"))
        .arg(proposal(group.id()).note);
}

std::optional<QString> UnitAssignment::choice(const QString& groupId) const
{
    // An empty answer means either that the group was set to no unit or that the id is unknown.
    for (const auto& [id, code] : choice_)
        if (id == groupId)
            return code;
    return std::nullopt;
}

void UnitAssignment::choose(const QString& groupId, std::optional<QString> code)
{
    for (auto& [id, chosen] : choice_)
        if (id == groupId)
            chosen = std::move(code);
}

const FreshUnit* UnitAssignment::freshFor(const QString& key) const
{
    const auto found = std::find_if(fresh_.begin(), fresh_.end(), [&](const FreshUnit& f) { return f.key == key; });
    return found == fresh_.end() ? nullptr : &*found;
}

// Reuses the const lookup; casting const away is allowed because this object is not const here.
FreshUnit* UnitAssignment::freshUnit(const QString& key) { return const_cast<FreshUnit*>(freshFor(key)); }

bool UnitAssignment::chosen(const QString& key) const
{
    // A group without a unit holds an empty optional, which equals no key.
    return std::any_of(choice_.begin(), choice_.end(), [&](const auto& entry) { return entry.second == key; });
}

QString UnitAssignment::emptyText() const
{
    if (bare_ == 0)
        return noGroups;
    return bareStrata.arg(QLocale().toString(bare_), bare_ == 1 ? QStringLiteral("stratum has") : QStringLiteral("strata have"));
}

std::vector<UnitOption> UnitAssignment::options() const
{
    std::vector<UnitOption> options;
    for (const GeologyUnit& unit : units_)
        options.push_back({unit.code, unit.name ? unit.code + QStringLiteral(" · ") + *unit.name : unit.code});
    for (const FreshUnit& f : fresh_) {
        QString label = QStringLiteral("New: ") + f.code.trimmed();
        if (!f.name.trimmed().isEmpty())
            label += QStringLiteral(" · ") + f.name.trimmed();
        // The option carries the key and shows the edited code, so that typing a new code changes
        // the label and not the choice.
        options.push_back({f.key, label});
    }
    return options;
}

std::pair<int, int> UnitAssignment::counts() const
{
    int all = 0, held = 0;
    for (const UnitGroup& group : groups_) {
        if (!choice(group.id()))
            continue;
        for (const StratumEntry& entry : group.strata) {
            // The first number takes in the strata that cannot be written: five strata, two of
            // them not editable, give 5 and 2. Groups set to no unit are left out.
            ++all;
            held += entry.editable ? 0 : 1;
        }
    }
    return {all, held};
}

std::optional<QString> UnitAssignment::problem() const
{
    QSet<QString> codes;
    for (const GeologyUnit& unit : units_)
        codes.insert(unit.code);
    for (const FreshUnit& f : fresh_) {
        // A new unit that no group uses any more will not be needed, so its code may be blank or
        // taken.
        if (!chosen(f.key))
            continue;
        const QString code = f.code.trimmed();
        if (code.isEmpty())
            return QStringLiteral("A new unit needs a code.");
        if (codes.contains(code))
            return QStringLiteral("The project already has a unit ") + code
                   + QStringLiteral("; choose it instead, or give the new one another code.");
        // Added as well, so that two new units in use cannot share a code.
        codes.insert(code);
    }
    return std::nullopt;
}

QString UnitAssignment::summary() const
{
    const auto [all, held] = counts();
    QString text = QStringLiteral("%1 %2 will be given a unit").arg(all).arg(strataWord(all));
    if (held != 0)
        text += QStringLiteral(", less %1 on holes held on another computer, locked or in a final investigation").arg(held);
    return text + u'.';
}

// At least one stratum must lie in a group with a unit chosen, and no new unit in use may have a
// code problem.
bool UnitAssignment::canApply() const { return !problem() && counts().first != 0; }

std::optional<GeologyUnit> UnitAssignment::unitFor(const std::optional<QString>& code) const
{
    if (!code)
        return std::nullopt;
    // New units are looked up first and by key: one proposed as "A" and renamed "B" is still
    // chosen as "A" and comes out with code "B". Blank names and empty colours become absent
    // values.
    if (const FreshUnit* f = freshFor(*code)) {
        const QString name = f->name.trimmed();
        return GeologyUnit{.code = f->code.trimmed(), .name = name.isEmpty() ? std::nullopt : std::optional(name),
                           .colour = f->colour && !f->colour->isEmpty() ? f->colour : std::nullopt,
                           .notes = std::nullopt};
    }
    for (const GeologyUnit& unit : units_)
        if (unit.code == *code)
            return unit;
    // A code found in neither list still gives a unit, with the code and nothing else.
    return GeologyUnit{.code = *code, .name = std::nullopt, .colour = std::nullopt, .notes = std::nullopt};
}

AssignmentPlan UnitAssignment::plan() const
{
    QHash<QString, std::optional<GeologyUnit>> units;
    // Groups set to no unit go in too, with an empty value, so every group has an entry.
    for (const auto& [id, code] : choice_)
        units.insert(id, unitFor(code));
    return planAssignment(groups_, units, units_, rows_);
}

UnitAssignmentWrites UnitAssignment::applyWrites(const AssignmentPlan& plan) const
{
    // The unit list goes first, so that the codes exist before strata refer to them; undoing turns
    // the order round.
    UnitAssignmentWrites writes{.units = plan.units, .strata = {}, .unitsFirst = true};
    for (const AssignmentWrite& write : plan.writes)
        writes.strata.push_back({.hole = write.hole, .stratum = write.stratum, .code = write.code});
    return writes;
}

AppliedUnits UnitAssignment::applied(const AssignmentPlan& plan) const
{
    // units_ is the project's list as it was handed to the constructor, without the new units;
    // undoing puts this list back.
    return {.writes = plan.writes, .left = static_cast<int>(plan.skipped.size()), .before = units_};
}

UnitAssignmentWrites UnitAssignment::undoWrites(const AppliedUnits& applied)
{
    UnitAssignmentWrites writes{.units = applied.before, .strata = {}, .unitsFirst = false};
    // An empty code takes the unit off. Only strata that the plan wrote are touched, not the ones
    // it skipped.
    for (const AssignmentWrite& write : applied.writes)
        writes.strata.push_back({.hole = write.hole, .stratum = write.stratum, .code = std::nullopt});
    return writes;
}

QString UnitAssignment::appliedMessage(const AppliedUnits& applied)
{
    const int n = static_cast<int>(applied.writes.size());
    QString text = QStringLiteral("Gave %1 %2 a unit").arg(n).arg(strataWord(n));
    // left is the number the plan skipped, which is not part of n: "Gave 5 strata a unit; 2 on
    // holes held elsewhere or final were left."
    if (applied.left != 0)
        text += QStringLiteral("; %1 on holes held elsewhere or final were left").arg(applied.left);
    return text + u'.';
}

QString UnitAssignment::undoQuestion(const AppliedUnits& applied)
{
    return QStringLiteral("Take the units off the %1 strata just given them, and put the project's unit list back as it "
                          "was?")
        .arg(applied.writes.size());
}

} // namespace drelk
