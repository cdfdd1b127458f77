/*
 * Gathers strata that have a pattern but no geology unit into groups, suggests a unit for each
 * group, and turns the units chosen into a new unit list and a list of writes. Groups are told
 * apart by pattern and by whether the stratum is fill, and that pair, as text, is the id under
 * which usage counts and choices are looked up. The proposals lean first on codes already used for
 * the same pair, then on matching names, and only then make a unit. The planning step changes no
 * record itself; it returns what is to be written.
 */
#include "app/log/stratigraphy/unit_proposals.h"

#include "app/log/log_json.h"
#include "app/log/stratigraphy/strata_key.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <utility>

namespace drelk {

namespace {

// The fill flag is part of the id, so one pattern can give two groups, such as "sand|fill" and
// "sand|natural".
QString groupId(const QString& pattern, bool fill)
{
    return pattern + QStringLiteral("|") + (fill ? QStringLiteral("fill") : QStringLiteral("natural"));
}

// Lower case with everything but a to z and 0 to 9 removed.
QString normalised(const QString& text)
{
    // "Made Ground" and "made_ground" both become "madeground", while a text without any such
    // letter or digit becomes empty.
    QString result;
    for (QChar c : text.toLower())
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            result += c;
    return result;
}

struct NamedUnit {
    GeologyUnit unit;
    bool isNew = false;
};

// The first unit, existing ones before those made in this run, whose normalised code or
// name equals the normalised text.
std::optional<NamedUnit> named(const QString& text, const std::vector<GeologyUnit>& existing,
                               const std::vector<GeologyUnit>& made)
{
    const QString wanted = normalised(text);
    // An empty text would otherwise equal the empty name that stands in for a unit without one,
    // and match that unit.
    if (wanted.isEmpty())
        return std::nullopt;
    const auto matches = [&](const GeologyUnit& unit) {
        return normalised(unit.code) == wanted || normalised(unit.name.value_or(QString())) == wanted;
    };
    for (const GeologyUnit& unit : existing)
        if (matches(unit))
            return NamedUnit{.unit = unit, .isNew = false};
    for (const GeologyUnit& unit : made)
        if (matches(unit))
            return NamedUnit{.unit = unit, .isNew = true};
    return std::nullopt;
}

// Codes counted in order of first count, under one pattern and fill flag.
using CodeCounts = std::vector<std::pair<QString, int>>;

void countCode(CodeCounts& counts, const QString& code)
{
    // A list searched in order, rather than a hash, keeps the codes in first-met order, which
    // settles ties when the most used one is picked.
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == code; });
    if (it == counts.end())
        counts.emplace_back(code, 1);
    else
        ++it->second;
}

GeologyUnit unitCoded(const QString& code)
{
    GeologyUnit unit;
    unit.code = code;
    return unit;
}

QString strataAre(int count)
{
    return count == 1 ? QStringLiteral("stratum is") : QStringLiteral("strata are");
}

} // namespace

QString UnitGroup::id() const
{
    return groupId(pattern, fill);
}

QString UnitGroup::label() const
{
    return fill ? name + QStringLiteral(" (fill)") : name;
}

int UnitGroup::holes() const
{
    // A hole with several strata in the group counts once.
    QSet<QString> seen;
    for (const StratumEntry& entry : strata)
        seen.insert(entry.hole);
    return int(seen.size());
}

// Any one of three signs is enough: the classification code, the pattern, or the word "fill" in
// the description. The word must stand alone, in any case: "Sandy FILL" matches, "infill" and
// "filled" do not.
bool isFill(const kit::Json& stratum)
{
    static const QRegularExpression word(QStringLiteral("\\bfill\\b"),
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::UseUnicodePropertiesOption);
    if (trimmedField(stratum, "classification_code").toUpper() == QStringLiteral("FILL"))
        return true;
    const QString pattern = valueText(valueAt(stratum, "graphic_pattern")).toLower();
    if (pattern == QStringLiteral("made_ground") || pattern == QStringLiteral("fill"))
        return true;
    return word.match(valueText(valueAt(stratum, "description"))).hasMatch();
}

std::vector<UnitGroup> unitGroups(const std::vector<StratumEntry>& strata, const PatternText& label)
{
    std::vector<UnitGroup> groups;
    // Maps a group id to its position in the list, since references into the vector would not
    // outlast its growth. The positions hold only until the sort below.
    QHash<QString, std::size_t> index;
    for (const StratumEntry& entry : strata) {
        if (!trimmedField(entry.stratum, "geology_unit").isEmpty())
            continue;
        const QString pattern = trimmedField(entry.stratum, "graphic_pattern");
        if (pattern.isEmpty())
            continue;
        const bool fill = isFill(entry.stratum);
        const QString id = groupId(pattern, fill);
        auto it = index.constFind(id);
        if (it == index.cend()) {
            it = index.insert(id, groups.size());
            groups.push_back({.pattern = pattern, .fill = fill, .name = label(pattern), .strata = {}});
        }
        groups[*it].strata.push_back(entry);
    }
    // Largest group first; groups of equal size stay in the order they were met.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const UnitGroup& a, const UnitGroup& b) { return a.strata.size() > b.strata.size(); });
    return groups;
}

// The stem is the first run of ASCII letters and digits, in capitals and cut to eight characters;
// a number from 2 up is appended while the code is taken. "Silty clay" gives SILTY, then SILTY2,
// then SILTY3. The comparison is case-sensitive, so the caller must fill the set with upper-case
// codes. The result is added to the set, so a second call cannot return it again.
QString codeFor(const QString& text, QSet<QString>& taken)
{
    static const QRegularExpression run(QStringLiteral("[A-Za-z0-9]+"));
    const QRegularExpressionMatch match = run.match(text);
    const QString stem = match.hasMatch() ? match.captured().toUpper().left(8) : QStringLiteral("UNIT");
    QString code = stem;
    for (int n = 2; taken.contains(code); ++n)
        code = stem + QString::number(n);
    taken.insert(code);
    return code;
}

std::vector<UnitProposal> proposeUnits(const std::vector<StratumEntry>& strata, const std::vector<GeologyUnit>& units,
                                       const PatternText& colour, const PatternText& label)
{
    const std::vector<UnitGroup> groups = unitGroups(strata, label);

    // Codes already given to strata, counted per pattern and fill flag, so that a group can follow
    // what its like were assigned.
    QHash<QString, CodeCounts> inUse;
    for (const StratumEntry& entry : strata) {
        const QString code = trimmedField(entry.stratum, "geology_unit");
        const QString pattern = trimmedField(entry.stratum, "graphic_pattern");
        if (!code.isEmpty() && !pattern.isEmpty())
            countCode(inUse[groupId(pattern, isFill(entry.stratum))], code);
    }

    QSet<QString> taken;
    for (const GeologyUnit& unit : units)
        taken.insert(unit.code.toUpper());
    // Units made for earlier groups are searched along with the project's own, so later groups
    // reuse them instead of making another. Larger groups come first and so name the units.
    std::vector<GeologyUnit> made;

    std::vector<UnitProposal> proposals;
    for (const UnitGroup& group : groups) {
        UnitProposal proposal;
        proposal.group = group;
        if (auto used = inUse.constFind(group.id()); used != inUse.cend()) {
            const std::pair<QString, int>* most = &used->front();
            // Only a higher count replaces the current pick, so a tie goes to the code met first:
            // with A 2, B 3 and C 3, B is chosen.
            for (const auto& counted : *used)
                if (counted.second > most->second)
                    most = &counted;
            auto existing = std::find_if(units.begin(), units.end(),
                                         [&](const GeologyUnit& u) { return u.code == most->first; });
            // A code used in the strata but absent from the unit list still gets proposed, as a
            // unit with nothing but its code set.
            proposal.unit = existing != units.end() ? *existing : unitCoded(most->first);
            proposal.note = QString::number(most->second) + QStringLiteral(" other ") + group.label().toLower()
                            + QStringLiteral(" ") + strataAre(most->second) + QStringLiteral(" ") + most->first;
        } else if (group.fill) {
            // Fill groups are matched by the word and not by their pattern, so those of different
            // patterns come together in one unit: the first makes a unit named "Fill", and the
            // next finds it here.
            std::optional<NamedUnit> found = named(QStringLiteral("fill"), units, made);
            if (!found)
                found = named(QStringLiteral("made ground"), units, made);
            if (found) {
                proposal.unit = found->unit;
                proposal.note = QStringLiteral("fill");
                proposal.isNew = found->isNew;
            } else {
                proposal.unit = {.code = codeFor(QStringLiteral("FILL"), taken),
                                 .name = QStringLiteral("Fill"),
                                 .colour = colour(QStringLiteral("made_ground")),
                                 .notes = std::nullopt};
                made.push_back(proposal.unit);
                proposal.note = QStringLiteral("a new unit for fill");
                proposal.isNew = true;
            }
        } else {
            // The legend's name is tried before the pattern key, so a unit matching the name wins
            // over one matching only the key.
            std::optional<NamedUnit> found = named(group.name, units, made);
            if (!found)
                found = named(group.pattern, units, made);
            if (found) {
                proposal.unit = found->unit;
                proposal.note = QStringLiteral("same name as the legend");
                proposal.isNew = found->isNew;
            } else {
                proposal.unit = {.code = codeFor(group.name, taken), .name = group.name, .colour = colour(group.pattern),
                                 .notes = std::nullopt};
                made.push_back(proposal.unit);
                proposal.note = QStringLiteral("a new unit named after the legend");
                proposal.isNew = true;
            }
        }
        proposals.push_back(std::move(proposal));
    }
    return proposals;
}

AssignmentPlan planAssignment(const std::vector<UnitGroup>& groups,
                              const QHash<QString, std::optional<GeologyUnit>>& choice,
                              const std::vector<GeologyUnit>& units, const std::vector<StratumEntry>& strata)
{
    // Null both for a group missing from the choices and for one whose choice is empty; either way
    // the group is left as it is. The pointer refers into the choice map.
    const auto chosenFor = [&](const UnitGroup& group) -> const GeologyUnit* {
        auto it = choice.constFind(group.id());
        return it != choice.cend() && it->has_value() ? &**it : nullptr;
    };

    // Sum and count of top depths per unit code, the chosen groups counted as assigned.
    QHash<QString, std::pair<double, int>> depths;
    const auto count = [&](const QString& code, const kit::Json& stratum) {
        // A stratum without a readable top depth adds nothing to the mean, though it can still be
        // assigned below.
        if (std::optional<double> top = kit::readNumber(stratum, "top_depth")) {
            auto& [sum, n] = depths[code];
            sum += *top;
            ++n;
        }
    };
    for (const StratumEntry& entry : strata)
        if (QString code = trimmedField(entry.stratum, "geology_unit"); !code.isEmpty())
            count(code, entry.stratum);
    for (const UnitGroup& group : groups)
        if (const GeologyUnit* unit = chosenFor(group))
            for (const StratumEntry& entry : group.strata)
                count(unit->code, entry.stratum);
    // A unit without a counted stratum sits at -1 in the list; a new one without any goes last.
    const auto meanOf = [&](const QString& code, double none) {
        auto it = depths.constFind(code);
        return it == depths.cend() ? none : it->first / it->second;
    };

    AssignmentPlan plan;
    plan.units = units;
    std::vector<GeologyUnit> added;
    for (const UnitGroup& group : groups) {
        const GeologyUnit* unit = chosenFor(group);
        if (!unit)
            continue;
        // Several groups may choose the same new code; it is added once, with the details from the
        // first of them.
        const auto sameCode = [&](const GeologyUnit& u) { return u.code == unit->code; };
        if (std::none_of(units.begin(), units.end(), sameCode) && std::none_of(added.begin(), added.end(), sameCode))
            added.push_back(*unit);
    }
    const double last = std::numeric_limits<double>::infinity();
    std::stable_sort(added.begin(), added.end(), [&](const GeologyUnit& a, const GeologyUnit& b) {
        return meanOf(a.code, last) < meanOf(b.code, last);
    });
    for (const GeologyUnit& unit : added) {
        const double mean = meanOf(unit.code, last);
        // Goes before the first unit with a deeper mean. With means of 1, none and 4 in the list,
        // a new unit at 3 passes the first two and lands before the third. Since the new units
        // come in ascending order, those with equal means keep their order.
        auto at = std::find_if(plan.units.begin(), plan.units.end(),
                               [&](const GeologyUnit& u) { return meanOf(u.code, -1) > mean; });
        plan.units.insert(at, unit);
    }

    for (const UnitGroup& group : groups) {
        const GeologyUnit* unit = chosenFor(group);
        if (!unit)
            continue;
        for (const StratumEntry& entry : group.strata) {
            // Strata that cannot be edited are handed back instead of written. They still counted
            // towards the depths, and their unit is in the list all the same.
            if (entry.editable)
                plan.writes.push_back({.code = unit->code,
                                       .hole = entry.hole,
                                       .stratum = valueText(valueAt(entry.stratum, "uuid"))});
            else
                plan.skipped.push_back(entry);
        }
    }
    return plan;
}

} // namespace drelk
