/*
 * Defines the kinds of record a log holds and what each kind needs: default values for a new
 * record, a one-line summary, the rules that check it and its form layout. Callers get a
 * RecordKind from all() or of(), and its id then selects the branch in seed, summary and validate,
 * while its key selects the layout. Adding a kind therefore means an entry in all() and a case in
 * each of those switches. Seeds are worked out from the records already in the list, so a new
 * record continues where the existing ones end. The small helpers at the top build summary text
 * and leave out separators for fields without a value.
 */
#include "app/log/record_kind.h"

#include "app/log/format_number.h"
#include "app/log/iso_time.h"
#include "app/log/log_json.h"
#include "app/log/log_rules.h"
#include "app/log/reference.h"
#include "app/log/region_dates.h"
#include "app/log/value_text.h"
#include "core/src/clock.h"
#include "core/src/json_values.h"

#include <QRegularExpression>
#include <stdexcept>

namespace drelk {

using kit::Json;
using Id = RecordKind::Id;

namespace {

// --- seeds ---

double deepest(const Json& records, const char* key)
{
    // Starting from 0 means an empty list, or one without readable numbers, seeds the new record
    // at the surface. The order of the records does not matter: bottom depths 1.5, 4 and 3 give 4.
    double result = 0;
    if (records.is_array())
        for (const auto& record : records)
            if (auto value = kit::readNumber(valueAt(record, key)))
                result = std::max(result, *value);
    return result;
}

// Continues the numbering from the last record that has a usable number, not from the highest: D1,
// D5, D3 gives D4. The letters are kept and the digits counted on as a number, so BH09 gives BH10.
QString nextNumber(const Json& records, const char* key, const char* first)
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z]*)(\\d+)$"));
    if (records.is_array()) {
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            const Json& value = valueAt(*it, key);
            if (value.is_null())
                continue;
            // Values that are not letters followed by digits, such as "D3a", are passed over and
            // the search goes on to the record before.
            const auto match = pattern.match(valueText(value));
            bool ok = false;
            // ok stays false both when the pattern does not match and when the digits overflow a
            // 64-bit number, so either case moves on to an earlier record.
            const qlonglong number = match.hasMatch() ? match.captured(2).toLongLong(&ok) : 0;
            if (ok)
                return match.captured(1) + QString::number(number + 1);
        }
    }
    return QString::fromLatin1(first);
}

// --- summaries ---

QString N(const Json& record, const char* key, int decimals = 2) { return formatNumber(valueAt(record, key), decimals); }

QString T(const Json& record, const char* key) { return valueText(valueAt(record, key)); }

QString L(const Json& record, const char* key) { return Vocab::label(T(record, key)); }

// The separator comes with the text, so a missing or blank field leaves no dangling dot in the
// summary.
QString D(const Json& record, const char* key)
{
    const QString text = valueText(valueAt(record, key)).trimmed();
    return text.isEmpty() ? QString() : QStringLiteral(" · ") + text;
}

// The same separator rule for text that is already at hand, such as a label looked up from a code.
QString dashed(const QString& text) { return text.isEmpty() ? QString() : QStringLiteral(" · ") + text; }

QString span(const Json& record) { return N(record, "top_depth") + QStringLiteral("–") + N(record, "bottom_depth"); }

// "top–bottom m · "
QString band(const Json& record) { return span(record) + QStringLiteral(" m · "); }

// "top[–bottom] m"
QString point(const Json& record, const char* start, const char* end)
{
    QString out = N(record, start);
    if (hasValue(record, end))
        out += QStringLiteral("–") + N(record, end);
    return out + QStringLiteral(" m");
}

// Returns an empty string for an unknown code, which lets each caller choose its own fallback: the
// strength and weathering summaries drop the label, while sampleTypeLabel asks Vocab.
QString labelOf(const std::initializer_list<std::pair<const char*, const char*>>& table, const QString& code)
{
    for (const auto& [key, label] : table)
        if (code == QLatin1String(key))
            return QString::fromUtf8(label);
    return QString();
}

QString strengthLabel(const QString& code)
{
    return labelOf({{"VL", "Very low"}, {"L", "Low"}, {"M", "Medium"}, {"H", "High"}, {"VH", "Very high"},
                    {"EH", "Extremely high"}},
                   code);
}

QString weatheringLabel(const QString& code)
{
    return labelOf({{"RS", "Residual soil"}, {"XW", "Extremely weathered"}, {"DW", "Distinctly weathered"},
                    {"HW", "Highly weathered"}, {"MW", "Moderately weathered"}, {"SW", "Slightly weathered"},
                    {"FR", "Fresh"}},
                   code);
}

// Gives an empty string when "observed_at" is missing or cannot be parsed, so a bad time does not
// stop the rest of the progress summary.
QString readingTime(const Json& record)
{
    const auto moment = parseIsoMoment(T(record, "observed_at"));
    if (!moment)
        return QString();
    return RegionDates::formatDay(*moment) + QLatin1Char(' ') + moment->toString(QStringLiteral("HH:mm"));
}

const Json& resultData(const Json& record) { return kit::mapAt(record, "result_data"); }

} // namespace

QString sampleTypeLabel(const QString& code)
{
    const QString label = labelOf({{"auger", "Auger"},
                                   {"bulk", "Bulk"},
                                   {"hand_auger", "Hand auger"},
                                   {"push_tube", "Push tube"},
                                   {"core", "Rock core"},
                                   {"shelby", "Shelby tube"},
                                   {"split_spoon", "Split spoon (SPT)"},
                                   {"test_pit", "Test pit"},
                                   {"undisturbed_100", "Undisturbed 100 mm"},
                                   {"undisturbed_50", "Undisturbed 50 mm"},
                                   {"validation", "Validation"},
                                   {"water", "Water"},
                                   {"disturbed", "Disturbed"},
                                   {"grab", "Grab"},
                                   {"environmental", "Environmental"}},
                                  code);
    // Codes outside the table still get a readable label through Vocab.
    return label.isEmpty() ? Vocab::label(code) : label;
}

// The table is built once and lives until the program ends, so references handed out by of() stay
// valid. Each row gives the id, the key used to find the kind, the plural title and the singular
// one.
const std::vector<RecordKind>& RecordKind::all()
{
    static const std::vector<RecordKind> kinds = {
        {Id::strata, "strata", "Strata", "Stratum"},
        {Id::moistureBands, "moisture_bands", "Moisture", "Moisture band"},
        {Id::consistencyBands, "consistency_bands", "Consistency", "Consistency band"},
        {Id::samples, "samples", "Samples", "Sample"},
        {Id::tests, "tests", "Tests", "Test"},
        {Id::groundwater, "groundwater", "Groundwater", "Groundwater observation"},
        {Id::progress, "progress", "Progress", "Progress reading"},
        {Id::boringMethods, "boring_methods", "Methods", "Boring method"},
        {Id::resistanceBands, "resistance_bands", "Resistance", "Resistance band"},
        {Id::comments, "comments", "Comments", "Comment"},
        {Id::coreRuns, "core_runs", "Core runs", "Core run"},
        {Id::discontinuities, "discontinuities", "Defects", "Defect"},
        {Id::strengthBands, "strength_bands", "Strength", "Strength band"},
        {Id::weatheringBands, "weathering_bands", "Weathering", "Weathering band"},
        {Id::defectSpacings, "defect_spacings", "Spacing", "Defect spacing band"},
        {Id::returnBands, "return_bands", "Water return", "Water return band"},
        {Id::installations, "installations", "Installations", "Installation"},
    };
    return kinds;
}

const RecordKind& RecordKind::of(const QString& key)
{
    for (const auto& kind : all())
        if (kind.key == key)
            return kind;
    // An unknown key is a programming error here, not a missing value, so keys from outside must
    // be checked before calling.
    throw std::logic_error("No element");
}

// Uses the system clock; the overload that takes a clock lets a caller fix the time, and with it
// the seeded moment and shift.
Json RecordKind::seed(const Json& records, double finalDepth) const
{
    return seed(records, finalDepth, kit::Clock::system());
}

Json RecordKind::seed(const Json& records, double finalDepth, const kit::Clock& clock) const
{
    // Places the new record at the greatest depth stored under the given key, so bands follow on
    // from each other without a gap.
    const auto topFrom = [&](const char* key) { return Json(deepest(records, key)); };
    // A function rather than a value, so the clock is read just for the kinds that store a time.
    const auto now = [&] { return Json(isoUtcText(clock.now()).toStdString()); };
    switch (id) {
    case Id::strata:
        // nlohmann::json turns a braced list into an object when each element is a pair starting
        // with a string. The seeds below rely on this, so an element of another shape would turn
        // the whole seed into an array.
        return {{"top_depth", topFrom("bottom_depth")}, {"material_type", "soil"}, {"boundary_type", "solid"}};
    case Id::samples:
        return {{"sample_number", nextNumber(records, "sample_number", "D1").toStdString()},
                {"sample_type", "disturbed"},
                {"top_depth", topFrom("bottom_depth")}};
    // A new test starts at the deepest "end_depth", so tests that have no end depth do not move
    // it. The three lists run in parallel, one entry for each 150 mm increment of an SPT.
    case Id::tests:
        return {{"test_type", "SPT"},
                {"depth", topFrom("end_depth")},
                {"result_data",
                 {{"blows", {0, 0, 0}},
                  {"penetrations_mm", {150, 150, 150}},
                  {"observations", {"normal", "normal", "normal"}}}}};
    case Id::groundwater:
        return {{"observation_type", "encountered"}, {"observed_at", now()}};
    case Id::boringMethods: {
        const double top = deepest(records, "bottom_depth");
        // The band runs to the final depth only when that lies below its top; otherwise the bottom
        // is null, which avoids a band of zero or negative length. With methods logged to 6 m, a
        // final depth of 10 gives 6 to 10, and a final depth of 6 leaves the bottom open.
        return {{"top_depth", top},
                {"bottom_depth", finalDepth > top ? Json(finalDepth) : Json()},
                {"method_code", "ADT"},
                {"method_name", "Auger drilling"}};
    }
    case Id::comments:
        return {{"category", "general"}};
    case Id::coreRuns:
        return {{"run_number", nextNumber(records, "run_number", "R1").toStdString()},
                {"top_depth", topFrom("bottom_depth")},
                {"boundary_type", "solid"}};
    // Defects are points, so the new one starts at the deepest existing defect instead of at a
    // bottom depth.
    case Id::discontinuities:
        return {{"defect_type", "joint"}, {"depth", topFrom("depth")}};
    case Id::strengthBands:
        return {{"top_depth", topFrom("bottom_depth")}, {"strength_min", "M"}, {"strength_max", "M"}};
    case Id::weatheringBands:
        return {{"top_depth", topFrom("bottom_depth")}, {"weathering", "MW"}};
    case Id::progress:
        // The shift follows local time while the stored moment is written as UTC text: from 12:00
        // local the seed is an end of shift, before that a start.
        return {{"observed_at", now()},
                {"shift", clock.now().toLocalTime().time().hour() >= 12 ? "end" : "start"},
                {"hole_depth", topFrom("hole_depth")}};
    case Id::installations:
        return {{"top_depth", topFrom("bottom_depth")}, {"component_type", "blank_pipe"}, {"graphic_pattern", "blank_pipe"}};
    // These kinds have no sensible default beyond their top depth, so they share the plain seed
    // after the switch.
    case Id::moistureBands:
    case Id::consistencyBands:
    case Id::resistanceBands:
    case Id::returnBands:
    case Id::defectSpacings:
        break;
    }
    return {{"top_depth", topFrom("bottom_depth")}};
}

QString RecordKind::summary(const Json& r, const Reference& reference) const
{
    switch (id) {
    case Id::strata: {
        const Json& code = valueAt(r, "classification_code");
        // get_ref throws when the value is not a string, so the type test must come first. A
        // missing or empty code falls back to the label of the material type.
        const bool hasCode = code.is_string() && !code.get_ref<const std::string&>().empty();
        return band(r) + (hasCode ? T(r, "classification_code") : L(r, "material_type")) + D(r, "description");
    }
    case Id::samples:
        return T(r, "sample_number") + QStringLiteral(" · ") + sampleTypeLabel(T(r, "sample_type")) +
               QStringLiteral(" · ") + point(r, "top_depth", "bottom_depth");
    case Id::tests: {
        QString out = T(r, "test_type") + QStringLiteral(" at ") + N(r, "depth") + QStringLiteral(" m");
        // An SPT is summed up by the field notation in its result data, and returns before the
        // single result value that other tests show.
        if (T(r, "test_type") == QLatin1String("SPT"))
            return out + D(resultData(r), "field_notation");
        if (hasValue(r, "result_value"))
            out += QStringLiteral(" · ") + N(r, "result_value") + QLatin1Char(' ') + T(r, "result_unit");
        return out;
    }
    case Id::groundwater:
        return L(r, "observation_type") + QStringLiteral(" at ") + N(r, "depth") + QStringLiteral(" m") + D(r, "condition");
    case Id::boringMethods:
        return band(r) + T(r, "method_code") + D(r, "method_name");
    case Id::comments:
        return point(r, "top_depth", "bottom_depth") + QStringLiteral(" · ") + L(r, "category") + D(r, "comment");
    case Id::coreRuns: {
        QString out = T(r, "run_number") + QStringLiteral(" · ") + span(r) + QStringLiteral(" m");
        // Recoveries are shown just when stored, so a run that has not been measured does not read
        // as 0 %.
        if (hasValue(r, "tcr_percent"))
            out += QStringLiteral(" · TCR ") + N(r, "tcr_percent", 0) + QLatin1Char('%');
        if (hasValue(r, "rqd_percent"))
            out += QStringLiteral(" · RQD ") + N(r, "rqd_percent", 0) + QLatin1Char('%');
        return out + D(r, "rock_type");
    }
    case Id::discontinuities: {
        QString out = point(r, "depth", "end_depth") + QStringLiteral(" · ") +
                      reference.defectTypeLabel(T(r, "defect_type"));
        // The second angle is looked at only when there is a first one, so a range cannot appear
        // without its start: 45 and 60 give 45°–60°.
        if (hasValue(r, "angle_deg")) {
            out += QStringLiteral(" · ") + N(r, "angle_deg", 0) + QStringLiteral("°");
            if (hasValue(r, "angle_deg_to"))
                out += QStringLiteral("–") + N(r, "angle_deg_to", 0) + QStringLiteral("°");
        }
        return out + D(r, "roughness") + D(r, "infill");
    }
    case Id::strengthBands: {
        const QString low = T(r, "strength_min");
        const QString high = T(r, "strength_max");
        // Equal ends collapse to one class with its label, "M · Medium"; a real range shows the
        // codes alone, "L–M", to stay short.
        if (low == high)
            return band(r) + low + dashed(strengthLabel(low));
        return band(r) + low + QStringLiteral("–") + high;
    }
    case Id::progress: {
        QString out = readingTime(r);
        if (hasValue(r, "shift"))
            out += QStringLiteral(" · ") + T(r, "shift");
        if (hasValue(r, "hole_depth"))
            out += QStringLiteral(" · hole ") + N(r, "hole_depth") + QStringLiteral(" m");
        // No stored water depth reads as a dry hole, whereas a depth of 0 is a value and should
        // not be confused with it.
        if (hasValue(r, "water_depth"))
            return out + QStringLiteral(" · water ") + N(r, "water_depth") + QStringLiteral(" m");
        return out + QStringLiteral(" · dry");
    }
    case Id::moistureBands:
        return band(r) + T(r, "moisture");
    case Id::consistencyBands: {
        QString out = band(r) + T(r, "consistency");
        const Json& to = valueAt(r, "consistency_to");
        // The end of the range is added just for a non-empty string, so neither null nor "" leaves
        // a trailing "to".
        if (to.is_string() && !to.get_ref<const std::string&>().empty())
            out += QStringLiteral(" to ") + T(r, "consistency_to");
        return out;
    }
    case Id::resistanceBands:
        return band(r) + T(r, "resistance");
    case Id::returnBands: {
        QString out = band(r);
        if (hasValue(r, "return_percent"))
            out += N(r, "return_percent", 0) + QStringLiteral("% return");
        return out + D(r, "note");
    }
    case Id::weatheringBands:
        return band(r) + T(r, "weathering") + dashed(weatheringLabel(T(r, "weathering")));
    case Id::defectSpacings: {
        QString out = band(r) + N(r, "spacing_min_mm", 0);
        // Compares the stored values, not their formatted text: 200 and 200 gives "200 mm", 60 and
        // 200 gives "60–200 mm".
        if (valueAt(r, "spacing_min_mm") != valueAt(r, "spacing_max_mm"))
            out += QStringLiteral("–") + N(r, "spacing_max_mm", 0);
        return out + QStringLiteral(" mm");
    }
    case Id::installations: {
        QString out = band(r) + L(r, "component_type");
        if (hasValue(r, "diameter_mm"))
            out += QStringLiteral(" · ") + N(r, "diameter_mm", 0) + QStringLiteral(" mm");
        return out + D(r, "material");
    }
    }
    // The switch has no default, so an id without a case ends here with an empty summary.
    return QString();
}

// Sends the record to the rules of its kind. Samples, defects and strength bands also get lists
// from the reference, because their allowed codes come from there; the other rules work from the
// record alone.
Problems RecordKind::validate(const Json& record, const Reference& reference) const
{
    switch (id) {
    case Id::strata:
        return LogRules::stratum(record);
    case Id::samples:
        return LogRules::sample(record, reference.sampleTypes);
    case Id::tests:
        return LogRules::test(record);
    case Id::groundwater:
        return LogRules::groundwater(record);
    case Id::boringMethods:
        return LogRules::boringMethod(record);
    case Id::comments:
        return LogRules::comment(record);
    case Id::coreRuns:
        return LogRules::coreRun(record);
    case Id::discontinuities:
        return LogRules::discontinuity(record, reference.defectTypes());
    case Id::strengthBands:
        return LogRules::strengthBand(record, reference.strengthClasses);
    case Id::weatheringBands:
        return LogRules::weatheringBand(record);
    case Id::moistureBands:
        return LogRules::moistureBand(record);
    case Id::progress:
        return LogRules::progress(record);
    case Id::consistencyBands:
        return LogRules::consistencyBand(record);
    case Id::resistanceBands:
        return LogRules::resistanceBand(record);
    case Id::returnBands:
        return LogRules::returnBand(record);
    case Id::defectSpacings:
        return LogRules::defectSpacing(record);
    case Id::installations:
        return LogRules::installation(record);
    }
    // A kind added without a case above would come out with an empty set of problems, and its
    // records would go unchecked.
    return Problems();
}

// The key doubles as the name of the type in the reference schema, so renaming a key here also
// changes which layout is found. The reference must have its schema set before this is called.
RecordTypePtr RecordKind::layout(const Reference& reference) const { return reference.schema->type(key); }

} // namespace drelk
