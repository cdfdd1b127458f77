/*
 * Checks one hole's stored JSON and returns findings sorted by level. A short-lived Checker runs a
 * fixed series of checks over the same hole, records and reference data, and each check appends to
 * one shared list instead of returning anything. Depths are read as numbers with a missing one
 * counting as 0 in most comparisons, and compared with a small tolerance. The checks don't depend
 * on one another's results, but their order decides how findings of equal level are listed. The
 * placeholder matcher stands apart from the class so that it can be used on its own.
 */
#include "app/log/hole_checks.h"

#include "app/log/log_json.h"
#include "app/log/log_rules.h"
#include "app/log/record_kind.h"
#include "app/log/record_preparation.h"
#include "app/log/reference.h"
#include "app/log/spt.h"
#include "app/log/spt_density.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <QRegularExpression>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

// Metres. Depths that should meet can differ in their last binary digits (0.1 + 0.2 is not exactly
// 0.3), so differences up to this size count as touching.
constexpr double kTolerance = 0.000001;

// A depth for messages: two decimals, trailing zeros and a bare point dropped.
QString depthText(double value)
{
    QString text = QString::number(value, 'f', 2);
    if (text.contains(QLatin1Char('.'))) {
        // The zeros go before the point, so 12.50 becomes "12.5" and 3.00 becomes first "3." and
        // then "3".
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text.isEmpty() ? QStringLiteral("0") : text;
}

// Makes a missing depth 0, the surface. Where a missing depth must be told apart from a real 0,
// the checks call readNumber themselves.
double orZero(const Json& record, const char* key) { return kit::readNumber(record, key).value_or(0); }

// A uuid that is missing or not a string gives nothing, and the finding then names its table but
// no record.
std::optional<QString> stringUuid(const Json& record)
{
    const Json& uuid = valueAt(record, "uuid");
    return uuid.is_string() ? std::optional<QString>(kit::toQString(uuid.get_ref<const std::string&>())) : std::nullopt;
}

// Stands in when the records are not a JSON object. It is static because Checker keeps a reference
// to it, which a temporary would leave dangling.
const Json& noRecords()
{
    static const Json none = Json::object();
    return none;
}

using Texts = std::vector<std::pair<QString, QString>>;

// Walks nested objects and gathers their non-blank strings with dotted paths, so {"result_data":
// {"note": "x"}} yields "result_data.note". Arrays, numbers and booleans are passed over. The text
// is kept untrimmed; trimming serves only to test for blanks.
void collectTexts(const Json& map, const QString& prefix, Texts& out)
{
    if (!map.is_object())
        return;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string& key = it.key();
        // Identifiers and "_at" keys are not prose to search. The two data maps are left out here
        // because placeholders() collects the one that applies in a separate call, which gives its
        // fields paths without a prefix.
        if (key == "uuid" || key.ends_with("_uuid") || key.ends_with("_at") || key == "borehole_data" ||
            key == "test_pit_data")
            continue;
        const QString path = prefix + kit::toQString(key);
        if (it->is_string()) {
            const QString text = kit::toQString(it->get_ref<const std::string&>());
            if (!text.trimmed().isEmpty())
                out.emplace_back(path, text);
        } else if (it->is_object()) {
            collectTexts(*it, path + QLatin1Char('.'), out);
        }
    }
}

// A text of 41 or more becomes 39 characters and an ellipsis, so the result never exceeds 40.
QString shortened(const QString& text) { return text.size() > 40 ? text.left(39) + QStringLiteral("…") : text; }

// Holds references to its inputs, which must outlive it, and gathers findings in found_. The
// checks are private and reached through run().
class Checker {
public:
    // finalDepth_ is read once, since the record rules, the lithology and the header all need it.
    // A hole without one gets 0, which header() reports.
    Checker(const Json& hole, const Json& records, const Reference& reference)
        : hole_(hole)
        , records_(records.is_object() ? records : noRecords())
        , reference_(reference)
        , finalDepth_(orZero(hole, "final_depth"))
    {
    }

    // Good for one call, because the findings are moved out at the end.
    std::vector<HoleCheck> run()
    {
        recordRules();
        lithology();
        outsideGround();
        catalogue();
        core();
        sptDensities();
        header();
        placeholders();
        // The comparison relies on CheckLevel being declared from most to least severe. The sort
        // must be stable to keep findings of one level in the order the checks made them.
        std::stable_sort(found_.begin(), found_.end(),
                         [](const HoleCheck& a, const HoleCheck& b) { return a.level < b.level; });
        return std::move(found_);
    }

private:
    const Json& table(const char* key) const { return kit::listAt(records_, key); }

    // The label comes from the reference schema, which must be set. If several types share the key
    // the last one wins, and a key without a label falls back to the record kind's plural.
    QString name(const QString& table) const
    {
        QString label;
        for (const auto& type : reference_.schema->types())
            if (type->type == table)
                label = type->label;
        return label.isEmpty() ? RecordKind::of(table).plural : label;
    }

    // Builds the start of a message and leaves a trailing space for the caller's next words: a
    // label "Samples" with top_depth 1.5 gives "Samples at 1.5 ". A record with neither depth gets
    // the label alone.
    QString row(const QString& table, const Json& record) const
    {
        auto depth = kit::readNumber(record, "top_depth");
        if (!depth)
            depth = kit::readNumber(record, "depth");
        QString label = name(table) + QLatin1Char(' ');
        if (depth)
            label += QStringLiteral("at ") + depthText(*depth) + QLatin1Char(' ');
        return label;
    }

    void add(CheckLevel level, const QString& message, std::optional<QString> table = std::nullopt,
             std::optional<QString> uuid = std::nullopt, std::optional<QString> field = std::nullopt)
    {
        found_.push_back({level, message, std::move(table), std::move(uuid), std::move(field)});
    }

    // Shorthand for a finding tied to one record and field; the table and field keys must be
    // Latin-1 text.
    void addFor(CheckLevel level, const QString& message, const char* table, const Json& record, const char* field)
    {
        add(level, message, QLatin1String(table), stringUuid(record), QLatin1String(field));
    }

    // Runs two layers of rules on each stored record: those of its kind, then those that need its
    // siblings and the hole's final depth. Both are merged into one Problems before being turned
    // into findings.
    void recordRules()
    {
        for (auto it = records_.begin(); it != records_.end(); ++it) {
            const QString key = kit::toQString(it.key());
            const RecordKind& kind = RecordKind::of(key);
            // Built once for the whole table and reused for its records, rather than once per
            // record.
            const ContextSiblings siblings(key, *it);
            for (const Json* record : kit::objectsIn(*it)) {
                // The rules see the prepared form, while the uuid and the depth in the message
                // come from the record as stored.
                const Json prepared = prepareRecord(key, *record);
                const auto uuid = stringUuid(*record);
                Problems problems = kind.validate(prepared, reference_);
                problems.merge(LogRules::context(uuid, prepared, key, siblings, finalDepth_));
                for (const auto& [field, message] : problems.entries())
                    add(CheckLevel::error, row(key, *record) + QStringLiteral("— ") + message, key, uuid, field);
            }
        }
    }

    // The pointers refer into records_, so they stay valid while the records do. Strata with equal
    // tops keep their stored order, and one without a top sorts as if it began at 0.
    std::vector<const Json*> sortedStrata() const
    {
        std::vector<const Json*> strata = kit::objectsIn(table("strata"));
        std::stable_sort(strata.begin(), strata.end(),
                         [](const Json* a, const Json* b) { return orZero(*a, "top_depth") < orZero(*b, "top_depth"); });
        return strata;
    }

    // Follows the strata from the surface down to the depth they have to reach, reporting a late
    // start, gaps between neighbours and an early end, then missing descriptions.
    void lithology()
    {
        const auto strata = sortedStrata();
        const auto runs = kit::objectsIn(table("core_runs"));
        // Without core the lithology must reach the final depth. With core it need only reach the
        // shallowest run: in a 20 m hole with runs from 14 and 12.5, reach is 12.5. The minimum is
        // searched for because the runs are not sorted.
        double reach = finalDepth_;
        QString endWord = QStringLiteral("hole goes");
        if (!runs.empty()) {
            reach = orZero(*runs.front(), "top_depth");
            for (const Json* run : runs)
                reach = std::min(reach, orZero(*run, "top_depth"));
            endWord = QStringLiteral("core starts");
        }
        if (strata.empty()) {
            // Core that starts at the surface makes reach 0, and then an empty lithology is no
            // error.
            if (reach > 0)
                add(CheckLevel::error, QStringLiteral("No lithology logged yet."), QStringLiteral("strata"));
            return;
        }
        // From here on strata is not empty, which front() and back() need.
        const double firstTop = orZero(*strata.front(), "top_depth");
        if (firstTop > kTolerance)
            addFor(CheckLevel::error,
                   QStringLiteral("Lithology starts at %1 m, not at the surface.").arg(depthText(firstTop)), "strata",
                   *strata.front(), "top_depth");
        // Compares each stratum with the one before it in order of top: 0 to 2 followed by 2.5 to
        // 4 reports a gap from 2 to 2.5. An overlap makes the difference negative and is not
        // reported here. The finding sits on the lower stratum's top.
        for (size_t i = 1; i < strata.size(); ++i) {
            const double before = orZero(*strata[i - 1], "bottom_depth");
            const double top = orZero(*strata[i], "top_depth");
            if (top - before > kTolerance)
                addFor(CheckLevel::error,
                       QStringLiteral("Gap in the lithology from %1 to %2 m.").arg(depthText(before), depthText(top)),
                       "strata", *strata[i], "top_depth");
        }
        const double lastBottom = orZero(*strata.back(), "bottom_depth");
        // Lithology that runs on past reach, for example into the cored part, passes, as the
        // difference is then negative.
        if (reach - lastBottom > kTolerance)
            addFor(CheckLevel::error,
                   QStringLiteral("Lithology ends at %1 m; the %2 to %3 m.")
                       .arg(depthText(lastBottom), endWord, depthText(reach)),
                   "strata", *strata.back(), "bottom_depth");
        // Undescribed strata share a single finding with their count, placed on the shallowest of
        // them. The pointer is set whenever the count is above 0, so dereferencing it below is
        // sound.
        const Json* firstUndescribed = nullptr;
        int undescribed = 0;
        for (const Json* stratum : strata) {
            if (trimmedTextAt(*stratum, "description").isEmpty()) {
                if (!firstUndescribed)
                    firstUndescribed = stratum;
                ++undescribed;
            }
        }
        if (undescribed > 0)
            addFor(CheckLevel::warning,
                   QStringLiteral("%1 %2 no description.")
                       .arg(undescribed)
                       .arg(undescribed == 1 ? QStringLiteral("interval has") : QStringLiteral("intervals have")),
                   "strata", *firstUndescribed, "description");
    }

    // Warns of samples and tests whose depth lies in neither a stratum nor a core run. Without
    // strata it reports nothing, even if there are core runs.
    void outsideGround()
    {
        const auto strata = kit::objectsIn(table("strata"));
        if (strata.empty())
            return;
        // The strata and core runs as closed spans widened by the tolerance, merged where
        // they meet, so that each depth is looked up instead of tested against every one.
        std::vector<std::pair<double, double>> spans;
        for (const char* key : {"strata", "core_runs"})
            for (const Json* i : kit::objectsIn(table(key))) {
                const double top = orZero(*i, "top_depth") - kTolerance, bottom = orZero(*i, "bottom_depth") + kTolerance;
                // Drops spans whose bottom lies above their top, such as 5 to 3. A span of no
                // thickness survives, since the tolerance widens it.
                if (top <= bottom)
                    spans.emplace_back(top, bottom);
            }
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<double, double>> ground;
        // With spans sorted by top, a new one can only meet the last merged one. The larger bottom
        // is kept because a span may lie inside it: 2 to 3 after 0 to 10 must leave the bottom at
        // 10.
        for (const auto& span : spans)
            if (!ground.empty() && span.first <= ground.back().second)
                ground.back().second = std::max(ground.back().second, span.second);
            else
                ground.push_back(span);
        // Finds the first span starting below the depth; the one before it is the sole candidate.
        // With ground 0 to 5 and 8 to 12, depth 6 finds 8 to 12, steps back to 0 to 5 and fails,
        // as 6 is past 5. This needs ground sorted and free of overlaps.
        const auto covered = [&ground](double depth) {
            const auto after = std::upper_bound(ground.begin(), ground.end(), depth,
                                                [](double d, const std::pair<double, double>& g) { return d < g.first; });
            return after != ground.begin() && depth <= std::prev(after)->second;
        };
        for (const auto& [key, field] : {std::pair{"samples", "top_depth"}, std::pair{"tests", "depth"}}) {
            for (const Json* record : kit::objectsIn(table(key))) {
                // The depth is looked up under both names for either table, while the field in the
                // finding is fixed per table. A sample is judged by its top alone.
                auto depth = kit::readNumber(*record, "top_depth");
                if (!depth)
                    depth = kit::readNumber(*record, "depth");
                // A record without a depth is skipped here rather than placed at 0.
                if (!depth || covered(*depth))
                    continue;
                addFor(CheckLevel::warning, row(QLatin1String(key), *record) + QStringLiteral("is outside the logged ground."),
                       key, *record, field);
            }
        }
    }

    void catalogue()
    {
        for (const char* key : {"strata", "core_runs"}) {
            for (const Json* record : kit::objectsIn(table(key))) {
                const QString colour = trimmedTextAt(*record, "colour");
                const bool knownColour = std::any_of(reference_.colours.begin(), reference_.colours.end(),
                                                     [&](const ColourOption& c) { return c.name.toLower() == colour.toLower(); });
                // An empty colour list means there is nothing to compare with, so the check is off
                // instead of flagging every colour. Names are compared ignoring case. The legend
                // check below is switched off in the same way.
                if (!reference_.colours.empty() && !colour.isEmpty() && !knownColour)
                    addFor(CheckLevel::info,
                           row(QLatin1String(key), *record) + QStringLiteral("— colour “%1” is not in the catalogue.").arg(colour),
                           key, *record, "colour");
                const QString legend = trimmedTextAt(*record, "graphic_pattern");
                if (!reference_.patterns.empty() && !legend.isEmpty() && !reference_.pattern(legend))
                    addFor(CheckLevel::info,
                           row(QLatin1String(key), *record) + QStringLiteral("— legend “%1” is not in the catalogue.").arg(legend),
                           key, *record, "graphic_pattern");
            }
        }
    }

    // Applies to cored holes only: without runs it returns before asking for bands, defects or
    // core metrics.
    void core()
    {
        const auto runs = kit::objectsIn(table("core_runs"));
        if (runs.empty())
            return;
        const auto strata = kit::objectsIn(table("strata"));
        for (const Json* run : runs) {
            const double top = orZero(*run, "top_depth");
            const double bottom = orZero(*run, "bottom_depth");
            // The overlap test is strict, so merely touching is not enough: for a run from 10 to
            // 12, a stratum from 8 to 10 fails because 10 is not greater than 10. A stratum that
            // overlaps any part of the run is sufficient, provided it has a description.
            const bool described = std::any_of(strata.begin(), strata.end(), [&](const Json* s) {
                return !trimmedTextAt(*s, "description").isEmpty() && orZero(*s, "top_depth") < bottom &&
                       orZero(*s, "bottom_depth") > top;
            });
            // Without such a stratum the run has to carry all three of rock type, description and
            // legend itself; one missing value raises the error.
            if (!described && (trimmedTextAt(*run, "rock_type").isEmpty() ||
                               trimmedTextAt(*run, "material_description").isEmpty() || !hasValue(*run, "graphic_pattern")))
                addFor(CheckLevel::error,
                       row(QStringLiteral("core_runs"), *run) +
                           QStringLiteral("has no lithology over it: describe the rock in Lithology, or give the run a "
                                          "rock type, description and legend."),
                       "core_runs", *run, "rock_type");
            // For each of the three metrics a length or a percentage will do, and the two forms
            // may be mixed between metrics. One warning covers whatever is missing.
            const auto either = [&](const char* a, const char* b) { return hasValue(*run, a) || hasValue(*run, b); };
            if (!either("recovered_length", "tcr_percent") || !either("solid_core_length", "scr_percent") ||
                !either("rqd_length", "rqd_percent"))
                addFor(CheckLevel::warning,
                       row(QStringLiteral("core_runs"), *run) +
                           QStringLiteral("needs its TCR, SCR and RQD: type the recovered, solid core and RQD lengths."),
                       "core_runs", *run, "recovered_length");
        }
        for (const char* key : {"strength_bands", "weathering_bands"})
            if (kit::objectsIn(table(key)).empty())
                add(CheckLevel::info,
                    QStringLiteral("The core has no %1 bands.").arg(name(QLatin1String(key)).toLower()), QLatin1String(key));
        const auto defects = kit::objectsIn(table("discontinuities"));
        const bool anyInCore = std::any_of(defects.begin(), defects.end(), [&](const Json* d) {
            // A defect without a depth becomes -1, which falls outside runs that start at the
            // surface or below. Depths equal to a run's top or bottom count as inside.
            const double depth = kit::readNumber(*d, "depth").value_or(-1);
            return std::any_of(runs.begin(), runs.end(), [&](const Json* run) {
                return depth >= orZero(*run, "top_depth") && depth <= orZero(*run, "bottom_depth");
            });
        });
        // An empty defect table gives the same warning, because any_of over nothing is false.
        if (!anyInCore)
            add(CheckLevel::warning, QStringLiteral("No defects are recorded in the cored interval."),
                QStringLiteral("discontinuities"));
    }

    void sptDensities()
    {
        // The two depth indexes are built once and shared by all the tests.
        const DepthIndex bands(table("consistency_bands")), strata(table("strata"));
        for (const Json* test : kit::objectsIn(table("tests"))) {
            const auto reading = SptReading::of(*test);
            if (!reading)
                continue;
            // An empty result means there is nothing to report for this reading; otherwise the
            // sentence becomes the end of the message.
            if (const auto sentence = SptDensity::disagreement(*reading, bands, strata))
                add(CheckLevel::info,
                    QStringLiteral("SPT at %1 m: ").arg(QString::number(reading->depth, 'f', 2)) + *sentence,
                    QStringLiteral("tests"), reading->uuid, QStringLiteral("result_data.blows"));
        }
    }

    // Selects the map that belongs to the hole's location type; anything other than "trial_pit"
    // uses the borehole map.
    const Json& holeData() const
    {
        const bool pit = valueAt(hole_, "location_type") == "trial_pit";
        return kit::mapAt(hole_, pit ? "test_pit_data" : "borehole_data");
    }

    // Checks the hole's own fields. These findings carry no table or uuid, which marks them as
    // belonging to the header.
    void header()
    {
        // Written as a negation so that a missing depth (0), a negative one and a NaN are all
        // caught.
        if (!(finalDepth_ > 0))
            add(CheckLevel::error, QStringLiteral("The hole has no final depth."), std::nullopt, std::nullopt,
                QStringLiteral("final_depth"));
        // One missing date is enough, and the finding points at started_at whichever it is.
        if (!hasValue(hole_, "started_at") || !hasValue(hole_, "completed_at"))
            add(CheckLevel::warning, QStringLiteral("Add the dates the hole was started and completed."), std::nullopt,
                std::nullopt, QStringLiteral("started_at"));
        // A position counts only as a complete pair: an easting with a latitude is still no
        // coordinates.
        const bool grid = hasValue(hole_, "easting") && hasValue(hole_, "northing");
        const bool geographic = hasValue(hole_, "latitude") && hasValue(hole_, "longitude");
        if (!grid && !geographic)
            add(CheckLevel::info, QStringLiteral("The hole has no coordinates."), std::nullopt, std::nullopt,
                QStringLiteral("easting"));
        if (!hasValue(hole_, "ground_level"))
            add(CheckLevel::info, QStringLiteral("The hole has no ground level (RL)."), std::nullopt, std::nullopt,
                QStringLiteral("ground_level"));
        // Trial pits are exempt, so here holeData() is the borehole map.
        if (valueAt(hole_, "location_type") != "trial_pit" && trimmedTextAt(holeData(), "termination_reason").isEmpty())
            add(CheckLevel::warning, QStringLiteral("Add why the hole was terminated."), std::nullopt, std::nullopt,
                QStringLiteral("termination_reason"));
    }

    // Searches the texts of the records and then of the hole for the reference's placeholder
    // words. A text gives at most one finding, since the matcher stops at its first word.
    void placeholders()
    {
        const QStringList words = reference_.placeholders();
        if (words.isEmpty())
            return;
        // Made once, as it compiles a regular expression per word.
        const auto match = placeholderIn(words);
        const auto finding = [](const QString& word, const QString& text) {
            return QStringLiteral("\"%1\" in \"%2\": placeholder text.").arg(word, shortened(text));
        };
        for (auto it = records_.begin(); it != records_.end(); ++it) {
            const QString key = kit::toQString(it.key());
            for (const Json* record : kit::objectsIn(*it)) {
                Texts texts;
                collectTexts(*record, QString(), texts);
                for (const auto& [path, text] : texts)
                    if (const auto word = match(text))
                        add(CheckLevel::warning, row(key, *record) + QStringLiteral("— ") + finding(*word, text), key,
                            stringUuid(*record), path);
            }
        }
        Texts texts;
        collectTexts(hole_, QString(), texts);
        // Adds the map chosen by location type, whose fields appear as "termination_reason" rather
        // than "borehole_data.termination_reason". The other map is not searched.
        collectTexts(holeData(), QString(), texts);
        for (const auto& [path, text] : texts)
            if (const auto word = match(text))
                add(CheckLevel::warning, QStringLiteral("Hole details — ") + finding(*word, text), std::nullopt,
                    std::nullopt, path);
    }

    const Json& hole_;
    const Json& records_;
    const Reference& reference_;
    const double finalDepth_;
    std::vector<HoleCheck> found_;
};

} // namespace

QString checkLevelText(CheckLevel level)
{
    switch (level) {
    case CheckLevel::error:
        return QStringLiteral("CheckLevel.error");
    case CheckLevel::warning:
        return QStringLiteral("CheckLevel.warning");
    case CheckLevel::info:
        return QStringLiteral("CheckLevel.info");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new level is not handled.
    return QString();
}

// The Checker lives just for this expression, so its references to the arguments cannot outlast
// them, and the findings returned own their texts.
std::vector<HoleCheck> checkHole(const Json& hole, const Json& records, const Reference& reference)
{
    return Checker(hole, records, reference).run();
}

std::function<std::optional<QString>(const QString&)> placeholderIn(const QStringList& words)
{
    static const QRegularExpression letterOrDigit(QStringLiteral("[A-Za-z0-9]"));
    std::vector<std::pair<QString, QRegularExpression>> patterns;
    for (const QString& word : words) {
        // Escaped so that characters such as "?" or "." in a word are matched literally.
        QString pattern = QRegularExpression::escape(word);
        if (word.contains(letterOrDigit))
            pattern = QStringLiteral("(?<![A-Za-z0-9])") + pattern + QStringLiteral("(?![A-Za-z0-9])");
        patterns.emplace_back(word, QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption));
    }
    // The matcher owns its words and patterns, so it may outlive the list it was made from.
    return [patterns = std::move(patterns)](const QString& text) -> std::optional<QString> {
        for (const auto& [word, pattern] : patterns)
            if (pattern.match(text).hasMatch())
                return word;
        return std::nullopt;
    };
}

} // namespace drelk
