/*
 * Turns an import draft into an ordered list of changes against the holes already here, without
 * writing anything itself. For each hole, ImportPlan::make looks up its match by key, settles the
 * header and the hole depth, then hands each record table to planTable with that depth. planTable
 * pairs draft rows with rows here, builds the candidate changes and passes each through the
 * caller's validator; only rows without problems become changes. The overwrite rule steers both
 * header and rows, and a HoleOutcome gathers the counts, warnings and refusals along the way.
 */
#include "app/log/import/import_plan.h"

#include "core/src/json_values.h"

#include <cmath>

namespace drelk {

using kit::Json;

// Built once on first use, so the reference handed out stays valid for the rest of the run.
const std::vector<OverwriteText>& overwriteTexts() {
    static const std::vector<OverwriteText> texts{
        {Overwrite::never, QStringLiteral("Never"),
         QStringLiteral("Add what is new; leave everything already here as it is.")},
        {Overwrite::emptyFields, QStringLiteral("Empty fields"),
         QStringLiteral("Add what is new, and fill fields that are empty here.")},
        {Overwrite::records, QStringLiteral("Records"),
         QStringLiteral("Replace each record the file also has (same depth or number); add the rest.")},
        {Overwrite::dataSets, QStringLiteral("Data sets"),
         QStringLiteral("For each table the file has for a hole, replace that table with the file\u2019s.")},
    };
    return texts;
}

namespace {

// Missing keys and values that are not objects both give a shared null, so callers can chain
// lookups without checking first. The result otherwise points into `map`, which must outlive it.
const Json& at(const Json& map, const char* key) {
    static const Json none;
    if (!map.is_object())
        return none;
    auto found = map.find(key);
    return found == map.end() ? none : *found;
}

std::optional<double> number(const Json& map, const char* key) {
    const Json& value = at(map, key);
    return value.is_null() ? std::nullopt : kit::readNumber(value);
}

// A value that counts as empty: none or a blank text.
bool isBlank(const Json& value) {
    return value.is_null() || (value.is_string() && QString::fromStdString(value.get<std::string>()).trimmed().isEmpty());
}

// A value as trimmed text; none gives the empty text.
QString trimmedText(const Json& value) { return value.is_null() ? QString() : kit::jsonText(value).trimmed(); }

QString sameText(const Json& map, const char* key) { return trimmedText(at(map, key)).toLower(); }

// A depth missing or unreadable on either side is no match, even when both lack it. The extra 1e-9
// absorbs binary rounding: 1.02 - 1.00 comes out slightly above 0.02 and would otherwise miss a
// tolerance of 0.02.
bool within(const Json& a, const Json& b, const char* key, double tolerance) {
    const auto x = number(a, key);
    const auto y = number(b, key);
    return x && y && std::abs(*x - *y) <= tolerance + 1e-9;
}

// Ignores case and outer blanks. Unlike `within`, two missing values count as equal, since both
// read as the empty text.
bool sameField(const Json& a, const Json& b, const char* key) { return sameText(a, key) == sameText(b, key); }

// Shallow: a key in `patch` replaces the whole value in `base`, nested maps included, and other
// keys of `base` stay.
Json laidOver(Json base, const Json& patch) {
    for (const auto& [key, value] : patch.items())
        base[key] = value;
    return base;
}

// The entries of `draft` worth writing over `here` under the rule (none or blank
// values never; under emptyFields only where here is blank; never an equal text form).
Json patchOf(const Json& here, const Json& draft, Overwrite rule, bool skipIdentity) {
    Json patch = Json::object();
    for (const auto& [key, value] : draft.items()) {
        // Identity is held back only at the top level; the recursive call passes false, so a
        // nested map may carry keys of these names.
        if (skipIdentity && (key == "location_type" || key == "identifier"))
            continue;
        const Json& current = at(here, key.c_str());
        if (value.is_object()) {
            const Json currentMap = current.is_object() ? current : Json::object();
            const Json inner = patchOf(currentMap, value, rule, false);
            // The patch carries the whole merged map, not just the changed entries, because a
            // patch replaces values key by key. With {"a": 1} here and {"b": 2} in the draft, it
            // holds {"a": 1, "b": 2}; the bare inner patch would lose "a".
            if (!inner.empty())
                patch[key] = laidOver(currentMap, inner);
            continue;
        }
        if (isBlank(value))
            continue;
        if (rule == Overwrite::emptyFields && !isBlank(current))
            continue;
        if (!current.is_null() && kit::jsonText(current) == kit::jsonText(value))
            continue;
        patch[key] = value;
    }
    return patch;
}

Json headerPatch(const Json& here, const Json& draft, Overwrite rule) {
    if (rule == Overwrite::never)
        return Json::object();
    return patchOf(here, draft, rule, true);
}

// Names a record for the user's messages, such as "Sample 3 at 1.50 m". `depth` is used only when
// `top_depth` is absent; with neither readable, the name stands without a depth.
QString describe(const QString& table, const Json& record) {
    QString text;
    if (table == u"strata")
        text = QStringLiteral("Stratum");
    else if (table == u"samples")
        text = (QStringLiteral("Sample ") + trimmedText(at(record, "sample_number"))).trimmed();
    else if (table == u"tests")
        text = at(record, "test_type").is_null() ? QStringLiteral("Test") : kit::jsonText(at(record, "test_type"));
    else
        text = QString(table).replace(u'_', u' ');
    auto depth = number(record, "top_depth");
    if (at(record, "top_depth").is_null())
        depth = number(record, "depth");
    if (depth)
        text += QStringLiteral(" at %1 m").arg(*depth, 0, 'f', 2);
    return text;
}

// The greatest depth the hole's records reach, or 0 when none gives one. Each row counts by the
// first key present in the order listed, so a row from 2.0 to 3.5 counts as 3.5.
double deepest(const ImportHole& hole) {
    double deepest = 0;
    for (const auto& [table, rows] : hole.records.items())
        for (const Json& row : rows)
            for (const char* key : {"bottom_depth", "end_depth", "top_depth", "depth"})
                if (!at(row, key).is_null()) {
                    deepest = std::max(deepest, number(row, key).value_or(0));
                    break;
                }
    return deepest;
}

// A change waiting for its check. `row` is the full record as it would stand afterwards, while an
// update's change may carry only a few attributes, too few to validate alone.
struct Pending {
    ImportChange change;
    Json row;                  // the row to check
    std::optional<size_t> here; // the matched row here, for an update
    QStringList unread;        // the draft's values that did not read
};

// The draft's rows without the reasons their values did not read, and those reasons.
std::pair<Json, std::vector<QStringList>> readRows(const Json& draftRows) {
    Json rows = Json::array();
    std::vector<QStringList> unread;
    for (Json row : draftRows) {
        QStringList reasons;
        if (row.is_object() && row.contains(unreadKey)) {
            for (const Json& reason : row[unreadKey])
                reasons << kit::jsonText(reason);
            row.erase(unreadKey);
        }
        rows.push_back(std::move(row));
        unread.push_back(std::move(reasons));
    }
    return {std::move(rows), std::move(unread)};
}

void planTable(const QString& holeKey, const QString& table, const Json& sourceRows, const Json& hereRows,
               Overwrite rule, double holeDepth, const RowValidator& validator, HoleOutcome& outcome,
               std::vector<ImportChange>& changes) {
    const auto [draftRows, unread] = readRows(sourceRows);
    std::vector<Pending> pending;
    // `matched` keeps a row here from pairing with two draft rows; `updated` marks the rows whose
    // present form must not take part in the checks below.
    std::vector<bool> matched(hereRows.size(), false);
    std::vector<bool> updated(hereRows.size(), false);
    auto hereUuid = [&](size_t i) { return kit::jsonText(at(hereRows[i], "uuid")); };

    if (rule == Overwrite::dataSets) {
        for (size_t i = 0; i < hereRows.size(); ++i) {
            changes.push_back({"delete", holeKey, table, hereUuid(i), Json::object()});
            ++outcome.removed;
            updated[i] = true; // not kept beside
        }
        for (size_t r = 0; r < draftRows.size(); ++r)
            pending.push_back({{"create", holeKey, table, std::nullopt, draftRows[r]}, draftRows[r], std::nullopt, unread[r]});
    } else {
        for (size_t r = 0; r < draftRows.size(); ++r) {
            const Json& d = draftRows[r];
            std::optional<size_t> match;
            // The first unclaimed row that fits wins. If the source has the same stratum twice and
            // there is one here, the first pairs with it and the second goes on as a new record,
            // left to the validator.
            for (size_t i = 0; i < hereRows.size() && !match; ++i)
                if (!matched[i] && ImportPlan::same(table, hereRows[i], d))
                    match = i;
            if (!match) {
                pending.push_back({{"create", holeKey, table, std::nullopt, d}, d, std::nullopt, unread[r]});
                continue;
            }
            matched[*match] = true;
            const Json& h = hereRows[*match];
            if (rule == Overwrite::never) {
                ++outcome.kept;
                continue;
            }
            Json attributes = d;
            if (rule == Overwrite::emptyFields) {
                // Only fields blank here and filled in the draft are taken. When none remain, the
                // row counts as kept and stays among the neighbours for the checks.
                attributes = Json::object();
                for (const auto& [key, value] : d.items())
                    if (!isBlank(value) && isBlank(at(h, key.c_str())))
                        attributes[key] = value;
                if (attributes.empty()) {
                    ++outcome.kept;
                    continue;
                }
            }
            updated[*match] = true;
            // The check runs on the row here with the attributes laid over it, so fields the draft
            // does not mention still count.
            pending.push_back({{"update", holeKey, table, hereUuid(*match), attributes}, laidOver(h, attributes), match, unread[r]});
        }
    }

    // The rows each candidate is checked against. It starts with those staying as they are and
    // grows with each accepted row, so draft rows are also checked against earlier ones from the
    // same source.
    Json beside = Json::array();
    for (size_t i = 0; i < hereRows.size(); ++i)
        if (!updated[i])
            beside.push_back(hereRows[i]);
    for (Pending& p : pending) {
        const Problems problems = validator(table, p.row, beside, holeDepth);
        const QString unreadText = p.unread.join(QStringLiteral("; "));
        if (problems.empty()) {
            if (!p.unread.isEmpty())
                outcome.warnings << describe(table, p.row) + QStringLiteral(": ") + unreadText
                        + QStringLiteral("; the record comes in without it.");
            beside.push_back(p.row);
            if (p.change.op == u"create")
                ++outcome.added;
            else if (rule == Overwrite::emptyFields)
                ++outcome.filled;
            else
                ++outcome.replaced;
            changes.push_back(std::move(p.change));
            continue;
        }
        // A value that did not read is the reason, not the rule its absence then breaks.
        outcome.notes << describe(table, p.row) + QStringLiteral(": ")
                + (p.unread.isEmpty() ? problems.entries().front().second : unreadText + QLatin1Char('.'));
        // A refused update leaves the record as it was, so its present form goes back among the
        // neighbours for the rows that follow.
        if (p.here)
            beside.push_back(hereRows[*p.here]);
    }
}

} // namespace

// Decides whether a draft row and a row here are the same record. Depth tolerances are in metres:
// strata at 1.00 to 2.50 and 1.01 to 2.51 are one record, but a top at 1.03 makes another.
// Discontinuities get 1 mm, so two of one type 5 mm apart stay separate. Samples go by number
// alone, whatever their depth.
bool ImportPlan::same(const QString& table, const Json& here, const Json& draft) {
    if (table == u"samples")
        return sameField(here, draft, "sample_number");
    if (table == u"tests")
        return sameField(here, draft, "test_type") && within(here, draft, "depth", 0.02);
    if (table == u"groundwater")
        return within(here, draft, "depth", 0.02);
    if (table == u"discontinuities")
        return sameField(here, draft, "defect_type") && within(here, draft, "depth", 0.001);
    if (table == u"comments")
        return within(here, draft, "top_depth", 0.02) && sameField(here, draft, "comment");
    if (table == u"progress")
        return sameField(here, draft, "observed_at");
    return within(here, draft, "top_depth", 0.02) && within(here, draft, "bottom_depth", 0.02);
}

// `existing` must be keyed by ImportHole::key, so that bh-01 in the source finds BH 01 here. The
// changes name their hole by the same key, since a new hole has no uuid yet.
ImportPlan ImportPlan::make(const ImportDraft& draft, const QHash<QString, ExistingHole>& existing, Overwrite rule,
                            const RowValidator& validator) {
    ImportPlan plan;
    for (const ImportHole& hole : draft.holes) {
        const QString key = ImportHole::key(hole.identifier);
        auto found = existing.constFind(key);
        const ExistingHole* here = found == existing.constEnd() ? nullptr : &*found;
        HoleOutcome outcome;
        outcome.identifier = hole.identifier;
        outcome.isNew = here == nullptr;
        // A locked hole gets an outcome with its reason and no changes; neither its header nor its
        // records are looked at.
        if (here && !here->editable) {
            outcome.lockedReason = here->lockReason.value_or(QStringLiteral("It cannot be changed on this device."));
            plan.outcomes.push_back(std::move(outcome));
            continue;
        }
        outcome.warnings = hole.notes;
        if (!here && !hole.listed)
            outcome.warnings << QStringLiteral("The file has no LOCA row for this hole, only its records: it comes in as a "
                                               "new hole without a place.");
        const double deepestDepth = deepest(hole);
        double holeDepth = 0;
        if (!here) {
            Json header = hole.header.is_object() ? hole.header : Json::object();
            header["identifier"] = hole.identifier.toStdString();
            if (!header.contains("location_type"))
                header["location_type"] = "borehole";
            header["status"] = "in_progress";
            // A depth the file never gave, and no record reaches down to, stays missing.
            const std::optional<double> given = number(hole.header, "final_depth");
            // Records may reach below the stated depth: with 10 given and a stratum down to 12.5,
            // the new hole is 12.5 deep, and its rows are checked against that.
            holeDepth = std::max(given.value_or(0), deepestDepth);
            if (given || deepestDepth > 0)
                header["final_depth"] = holeDepth;
            else
                header.erase("final_depth");
            plan.changes.push_back({"create_hole", key, std::nullopt, std::nullopt, std::move(header)});
        } else {
            Json patch = headerPatch(here->header, hole.header, rule);
            holeDepth = number(here->header, "final_depth").value_or(0);
            // Records deeper than the hole here extend it under each rule, Overwrite::never
            // included, and the row checks use the extended depth.
            if (holeDepth < deepestDepth) {
                patch["final_depth"] = deepestDepth;
                holeDepth = deepestDepth;
            }
            if (!patch.empty()) {
                // Counts top-level header fields, so a nested map with several new entries adds
                // one.
                outcome.filled += int(patch.size());
                plan.changes.push_back({"update_hole", key, std::nullopt, here->uuid, std::move(patch)});
            }
        }
        // Only tables the draft holds are visited, so a table found only here stays untouched,
        // even under Overwrite::dataSets. The header change is already in the list, ahead of the
        // hole's rows.
        for (const auto& [tableKey, rows] : hole.records.items()) {
            const QString table = kit::toQString(tableKey);
            if (!isRecordKindKey(table) || !rows.is_array())
                continue;
            static const Json noRows = Json::array();
            const Json& hereRows = here ? at(here->records, tableKey.c_str()) : noRows;
            planTable(key, table, rows, hereRows.is_array() ? hereRows : noRows, rule, holeDepth, validator, outcome,
                      plan.changes);
        }
        plan.outcomes.push_back(std::move(outcome));
    }
    return plan;
}

} // namespace drelk
