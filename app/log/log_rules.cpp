/*
 * Checks log records field by field and against their neighbours, gathering messages in a
 * `Problems` list with one message per key. The function for a record kind wraps the record in
 * `Rules`, runs shared checks such as `interval` or `choice`, and returns the collected list,
 * empty when nothing failed. `context` covers what a record cannot show alone: the final depth,
 * overlapping intervals and repeated numbers. For the last two it asks a `ContextSiblings`, an
 * index built from the table's records. The record checks do not call `context`, so a full check
 * needs both.
 */
#include "app/log/log_rules.h"

#include "app/log/iso_time.h"
#include "app/log/log_json.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

// A key met again keeps its place and takes the new message, so of two rules failing on one field
// the later one's message remains.
void Problems::set(const QString& key, const QString& message)
{
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = message;
            return;
        }
    }
    entries_.emplace_back(key, message);
}

void Problems::merge(const Problems& other)
{
    for (const auto& [key, message] : other.entries_)
        set(key, message);
}

std::optional<QString> Problems::value(const QString& key) const
{
    for (const auto& entry : entries_)
        if (entry.first == key)
            return entry.second;
    return std::nullopt;
}

namespace {

const auto& at = valueAt;
const auto& present = hasValue;

// The text of a value: null gives the empty text, anything else its text form, trimmed.
QString s(const Json& value) { return value.is_null() ? QString() : valueText(value).trimmed(); }

// The number of a value: a number, or a text that parses; nothing otherwise.
std::optional<double> n(const Json& value)
{
    if (value.is_number())
        return value.get<double>();
    // Numbers held as text are parsed, so they pass through the same checks as JSON numbers.
    // Booleans, lists and maps give nothing and fail where a number is demanded.
    if (value.is_string())
        return kit::parseDecimal(kit::toQString(value.get_ref<const std::string&>()));
    return std::nullopt;
}

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

// The rules below enter messages into `p` for one record `r`.
struct Rules {
    const Json& r;
    Problems p;

    QString text(const char* key) const { return s(at(r, key)); }
    std::optional<double> number(const char* key) const { return n(at(r, key)); }

    // Measures the trimmed text form, so surrounding blanks do not count and a missing field
    // passes with size 0. The size is in UTF-16 units: a character outside the basic plane counts
    // twice.
    void max(const char* key, int limit)
    {
        if (text(key).size() > limit)
            p.set(QLatin1String(key), QStringLiteral("At most %1 characters.").arg(limit));
    }

    void max(std::initializer_list<std::pair<const char*, int>> limits)
    {
        for (const auto& [key, limit] : limits)
            max(key, limit);
    }

    // Present and not the empty text.
    bool given(const char* key) const
    {
        const Json& v = at(r, key);
        return !v.is_null() && !(v.is_string() && v.get_ref<const std::string&>().empty());
    }

    // The field is optional, so an empty one passes, but a given value that is no number fails
    // like a negative one. Zero passes.
    void min(const char* key)
    {
        if (!given(key))
            return;
        auto value = number(key);
        if (!value || *value < 0)
            p.set(QLatin1String(key), QStringLiteral("At least %1.").arg(oneDecimal(0)));
    }

    void min(std::initializer_list<const char*> keys)
    {
        for (const char* key : keys)
            min(key);
    }

    // Both ends are allowed: with 0 and 100, a value of 100 passes and 100.5 yields "Between 0.0
    // and 100.0." As in `min`, an empty field passes.
    void range(const char* key, double lo, double hi)
    {
        if (!given(key))
            return;
        auto value = number(key);
        if (!value || *value < lo || *value > hi)
            p.set(QLatin1String(key), QStringLiteral("Between %1 and %2.").arg(oneDecimal(lo), oneDecimal(hi)));
    }

    void required(const char* key, const char* message)
    {
        if (text(key).isEmpty())
            p.set(QLatin1String(key), QString::fromUtf8(message));
    }

    // The text must equal a code exactly, without trimming or change of case, and a missing value
    // fails. That makes the field mandatory, so callers with an optional one, such as `shift`,
    // test for its presence first.
    void choice(const char* key, std::initializer_list<const char*> codes, const char* message)
    {
        const Json& v = at(r, key);
        if (v.is_string())
            for (const char* code : codes)
                if (v.get_ref<const std::string&>() == code)
                    return;
        p.set(QLatin1String(key), QString::fromUtf8(message));
    }

    void choice(const char* key, const QStringList& codes, const char* message)
    {
        const Json& v = at(r, key);
        if (!v.is_string() || !codes.contains(kit::toQString(v.get_ref<const std::string&>())))
            p.set(QLatin1String(key), QString::fromUtf8(message));
    }

    // The bottom must be strictly deeper: 2 to 2 fails, 2 to 2.1 passes. The ends are reported
    // apart, so without a readable top a numeric bottom draws no message of its own.
    void interval()
    {
        auto top = number("top_depth");
        auto bottom = number("bottom_depth");
        if (!top || *top < 0)
            p.set(QStringLiteral("top_depth"), QStringLiteral("Enter the top depth."));
        if (!bottom || (top && *bottom <= *top))
            p.set(QStringLiteral("bottom_depth"), QStringLiteral("The bottom depth must be below the top depth."));
    }

    void startDepth(const char* key)
    {
        auto value = number(key);
        if (!value || *value < 0)
            p.set(QLatin1String(key), QStringLiteral("Enter the depth."));
    }

    // Unlike in `interval`, the end is optional and may equal the start: 3 to 3 passes, 3 to 2.9
    // fails. An unreadable start is left to `startDepth`, and the end is then not compared.
    void endDepth(const char* start, const char* end, const char* message)
    {
        if (!present(r, end))
            return;
        auto endValue = number(end);
        auto startValue = number(start);
        if (!endValue || (startValue && *endValue < *startValue))
            p.set(QLatin1String(end), QString::fromUtf8(message));
    }

    void remarks() { max("remarks", 5000); }
};

void boundary(Rules& rules)
{
    rules.choice("boundary_type", {"solid", "dashed", "gradational", "termination", "none"},
                 "Choose a boundary type.");
}

// An SPT with no blows, or an empty list, passes with nothing further checked. Otherwise the three
// increments must read first, since the later checks index `blows` up to 2 and rely on that size.
void sptRules(const Json& data, Problems& p)
{
    const Json& blowsList = at(data, "blows");
    if (!blowsList.is_array() || blowsList.empty())
        return;
    std::vector<double> blows;
    bool good = blowsList.size() == 3;
    for (const auto& item : blowsList) {
        auto value = n(item);
        good = good && value && *value >= 0 && *value <= 1000;
        blows.push_back(value.value_or(0));
    }
    if (!good) {
        p.set(QStringLiteral("result_data.blows"),
              QStringLiteral("Record exactly three SPT increments: seating, test 1 and test 2."));
        return;
    }
    const Json& penList = at(data, "penetrations_mm");
    std::vector<double> pens;
    // Without a list the increments count as fully driven, 150 mm each. An unreadable entry
    // becomes 0 so that the others keep their index.
    if (penList.is_array())
        for (const auto& item : penList)
            pens.push_back(n(item).value_or(0));
    else
        pens = {150, 150, 150};
    const Json& obsList = at(data, "observations");
    QStringList observations;
    if (obsList.is_array())
        for (const auto& item : obsList)
            observations << s(item);
    else
        observations = {"normal", "normal", "normal"};

    for (double pen : pens) {
        if (pen < 0 || pen > 150) {
            p.set(QStringLiteral("result_data.penetrations_mm"), QStringLiteral("Each increment is 0 to 150 mm."));
            break;
        }
    }
    // The seating blows do not count: 5, 0, 0 sums to 0 over the two test increments and needs a
    // note.
    if (blows[1] + blows[2] < 1 && s(at(data, "note")).isEmpty())
        p.set(QStringLiteral("result_data.note"),
              QStringLiteral("Add the special field comment before saving an SPT with zero blows."));
    // Index of the first increment whose observation is anything but "normal", an empty entry
    // included; -1 when there is none.
    qsizetype stop = -1;
    for (qsizetype i = 0; i < observations.size(); ++i) {
        if (observations[i] != QLatin1String("normal")) {
            stop = i;
            break;
        }
    }
    // A stop in the last increment has nothing after it, so 0 and 1 are the cases to check. With
    // observations "normal", "refusal", "normal" and blows 10, 30, 5, `stop` is 1 and the 5 blows
    // at index 2 raise the problem.
    if (stop == 0 || stop == 1) {
        for (size_t j = size_t(stop) + 1; j < 3; ++j) {
            const double pen = j < pens.size() ? pens[j] : 0;
            if (blows[j] > 0 || pen > 0) {
                p.set(QStringLiteral("result_data.observations"),
                      QStringLiteral("No penetration may be recorded after refusal or obstruction."));
                break;
            }
        }
    }
}

// The peak is mandatory, the remoulded strength optional. Equal strengths pass. Without a readable
// peak the remoulded value is just held to being a number of at least 0.
void vaneRules(const Json& data, Problems& p)
{
    auto peak = n(at(data, "peak_strength_kpa"));
    if (!peak || *peak < 0 || *peak > 5000)
        p.set(QStringLiteral("result_data.peak_strength_kpa"), QStringLiteral("Enter the peak strength (0 to 5000 kPa)."));
    if (present(data, "remoulded_strength_kpa")) {
        auto remoulded = n(at(data, "remoulded_strength_kpa"));
        if (!remoulded || *remoulded < 0 || (peak && *remoulded > *peak))
            p.set(QStringLiteral("result_data.remoulded_strength_kpa"),
                  QStringLiteral("Remoulded strength cannot exceed the peak."));
    }
}

// Unlike `Rules::range`, this fails a missing value too, so an optional spacing is tested for
// presence before the call.
void spacingRange(Rules& rules, const char* key, const char* message)
{
    auto value = rules.number(key);
    if (!value || *value < 1 || *value > 100000)
        rules.p.set(QLatin1String(key), QString::fromUtf8(message));
}

// Lower-case trimmed text of a number field ("run_number", "sample_number").
QString numberKey(const Json& record, const char* key) { return s(at(record, key)).toLower(); }

} // namespace

Problems LogRules::stratum(const Json& record)
{
    Rules rules{record, {}};
    rules.interval();
    rules.choice("material_type", {"fill", "soil", "rock", "concrete", "void", "other"}, "Choose a material type.");
    boundary(rules);
    rules.max({{"classification_code", 30}, {"geology_unit", 20}, {"geology_unit_2", 20}, {"graphic_pattern", 40},
               {"method_code", 40}, {"colour", 100}, {"moisture_condition", 80}, {"consistency_density", 100},
               {"description", 10000}, {"remarks", 5000}});
    if (QString colour = rules.text("display_colour"); !colour.isEmpty()) {
        static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        if (!hex.match(colour).hasMatch())
            rules.p.set(QStringLiteral("display_colour"), QStringLiteral("A colour is #RRGGBB."));
    }
    static const std::pair<const char*, int> parts[] = {
        {"consistency", 40}, {"consistency_to", 40}, {"colour_shade", 30}, {"colour_tint", 30},
        {"colour_main", 40}, {"colour_link", 20},    {"colour_shade_2", 30}, {"colour_tint_2", 30},
        {"colour_main_2", 40}, {"qualifier", 30},    {"soil", 40},          {"plasticity", 40},
        {"grading", 60},     {"minor", 300},         {"moisture", 60},      {"structure", 200},
        {"additional", 500}, {"origin", 120},
    };
    const Json& descriptionParts = at(record, "description_parts");
    if (descriptionParts.is_object()) {
        // A second `Rules` reads the nested map. Its own problem list stays unused, because the
        // messages belong in the record's list under a dotted key such as
        // "description_parts.soil".
        Rules partRules{descriptionParts, {}};
        for (const auto& [part, limit] : parts)
            if (partRules.text(part).size() > limit)
                rules.p.set(QStringLiteral("description_parts.") + QLatin1String(part),
                            QStringLiteral("At most %1 characters.").arg(limit));
    }
    return rules.p;
}

Problems LogRules::sample(const Json& record, const QStringList& sampleTypes)
{
    Rules rules{record, {}};
    rules.required("sample_number", "Give the sample a number.");
    rules.max("sample_number", 80);
    // These codes pass beside the caller's list, so records that hold them stay valid when
    // `sampleTypes` omits them.
    static const QStringList older = {"ds", "blk", "undisturbed", "u50", "u75", "st", "spt", "piston"};
    rules.choice("sample_type", sampleTypes + older, "Choose a sample type.");
    rules.startDepth("top_depth");
    rules.endDepth("top_depth", "bottom_depth", "The bottom must not be above the top.");
    rules.range("recovery_percent", 0, 100);
    rules.max({{"laboratory_reference", 100}, {"remarks", 5000}});
    return rules.p;
}

Problems LogRules::test(const Json& record)
{
    Rules rules{record, {}};
    rules.choice("test_type", {"SPT", "DCP", "CPT", "VST", "UCS", "IS50", "PP", "PID", "PACKER", "PERM", "PMT", "other"},
                 "Choose a test type.");
    rules.startDepth("depth");
    rules.endDepth("depth", "end_depth", "The end must not be above the start.");
    rules.max({{"result_unit", 40}, {"remarks", 5000}});
    const Json& data = at(record, "result_data");
    const QString type = rules.text("test_type");
    // SPT and VST results have checks of their own; the `result_data` of other types goes through
    // unchecked.
    if (type == QLatin1String("SPT"))
        sptRules(data, rules.p);
    if (type == QLatin1String("VST"))
        vaneRules(data, rules.p);
    return rules.p;
}

Problems LogRules::groundwater(const Json& record)
{
    Rules rules{record, {}};
    rules.startDepth("depth");
    rules.choice("observation_type", {"encountered", "standing", "seepage", "not_encountered"},
                 "Choose what was observed.");
    rules.max("condition", 100);
    rules.min("rose_to_depth");
    rules.range("minutes_after", 0, 100000);
    rules.min("casing_depth");
    rules.remarks();
    return rules.p;
}

Problems LogRules::boringMethod(const Json& record)
{
    Rules rules{record, {}};
    rules.interval();
    rules.required("method_code", "Choose a method.");
    rules.max({{"method_code", 40}, {"method_name", 120}, {"equipment", 180}});
    rules.min({"diameter_mm", "casing_depth"});
    rules.remarks();
    return rules.p;
}

Problems LogRules::comment(const Json& record)
{
    Rules rules{record, {}};
    rules.startDepth("top_depth");
    rules.endDepth("top_depth", "bottom_depth", "The bottom must not be above the top.");
    rules.choice("category", {"general", "inclusion", "drilling", "geology", "groundwater", "casing", "safety", "other"},
                 "Choose a category.");
    rules.required("comment", "Write the comment.");
    rules.max("comment", 10000);
    return rules.p;
}

Problems LogRules::coreRun(const Json& record)
{
    Rules rules{record, {}};
    rules.required("run_number", "Number the run (R1, R2…).");
    rules.max("run_number", 80);
    rules.interval();
    boundary(rules);
    rules.range("flush_return_percent", 0, 100);
    rules.max({{"flush_return_note", 120}, {"graphic_pattern", 80}, {"method_code", 40}});
    rules.min({"recovered_length", "solid_core_length", "rqd_length"});
    for (const char* key : {"tcr_percent", "scr_percent", "rqd_percent"})
        rules.range(key, 0, 100);
    rules.max({{"rock_type", 100}, {"colour", 120}, {"material_description", 10000}, {"defects", 10000},
               {"remarks", 5000}});

    auto top = rules.number("top_depth");
    auto bottom = rules.number("bottom_depth");
    // The lengths are compared only when the interval holds: a run length of zero or less would
    // flag any recovery on top of the depth message.
    if (top && bottom && *top < *bottom) {
        const double run = *bottom - *top;
        const auto recovered = rules.number("recovered_length");
        const auto solid = rules.number("solid_core_length");
        const auto rqd = rules.number("rqd_length");
        // The tolerance absorbs rounding: a run from 0.1 to 0.3 m computes as slightly under 0.2,
        // and a recovery of 0.2 would otherwise be refused. A missing length never exceeds.
        const auto exceeds = [](std::optional<double> length, double limit) { return length && *length - limit > 1e-6; };
        // In a 3 m run with 2.5 recovered and 2.8 solid, each length fits the run, so the second
        // test reports 2.8 against 2.5. A breach of the run length goes under "recovered_length"
        // whichever length caused it, replacing a message already there.
        if (exceeds(recovered, run) || exceeds(solid, run) || exceeds(rqd, run))
            rules.p.set(QStringLiteral("recovered_length"),
                        QStringLiteral("Recovered, solid-core and RQD lengths cannot exceed the drilled run length of %1 m.")
                            .arg(QString::number(run, 'f', 2)));
        else if (recovered && (exceeds(solid, *recovered) || exceeds(rqd, *recovered)))
            rules.p.set(QStringLiteral("solid_core_length"),
                        QStringLiteral("Solid-core and RQD lengths cannot exceed the recovered core length."));
    }
    return rules.p;
}

Problems LogRules::discontinuity(const Json& record, const QStringList& defectTypes)
{
    Rules rules{record, {}};
    rules.startDepth("depth");
    rules.choice("defect_type", defectTypes, "Choose a defect type.");
    rules.endDepth("depth", "end_depth", "The end must not be above the start.");
    rules.range("angle_deg", -90, 90);
    rules.range("angle_deg_to", -90, 90);
    rules.range("dip_direction_deg", 0, 360);
    rules.max("defect_set", 20);
    rules.min({"aperture_mm", "thickness_mm", "persistence_mm"});
    rules.max({{"roughness", 60}, {"infill", 120}, {"shape", 60}, {"coating", 60}, {"weathering", 60},
               {"remarks", 5000}});
    return rules.p;
}

Problems LogRules::strengthBand(const Json& record, const QStringList& strengthClasses)
{
    Rules rules{record, {}};
    rules.interval();
    rules.choice("strength_min", strengthClasses, "Choose a strength class from the log axis.");
    rules.choice("strength_max", strengthClasses, "Choose a strength class from the log axis.");
    rules.remarks();
    return rules.p;
}

Problems LogRules::weatheringBand(const Json& record)
{
    Rules rules{record, {}};
    rules.interval();
    // The text is checked without being normalised: "mw/hw" passes because the pattern ignores
    // case, and an empty field fails.
    if (!weatheringPattern().match(rules.text("weathering")).hasMatch())
        rules.p.set(QStringLiteral("weathering"),
                    QStringLiteral("Enter a weathering code, or two joined by a slash for a range — for example MW/HW."));
    rules.remarks();
    return rules.p;
}

Problems LogRules::moistureBand(const Json& record)
{
    Rules rules{record, {}};
    rules.interval();
    rules.required("moisture", "Enter the moisture condition.");
    rules.max({{"moisture", 60}, {"remarks", 5000}});
    return rules.p;
}

Problems LogRules::progress(const Json& record)
{
    Rules rules{record, {}};
    // An empty text yields no moment, so the time is mandatory. A date alone passes and stands for
    // midnight.
    if (!parseIsoMoment(rules.text("observed_at")))
        rules.p.set(QStringLiteral("observed_at"), QStringLiteral("Enter the date and time, such as 05/10/2026 07:00."));
    // An absent or null shift must skip `choice`, which refuses a missing value. An empty text is
    // not skipped and fails.
    if (present(record, "shift"))
        rules.choice("shift", {"start", "end"}, "Start or end of the shift.");
    rules.min({"hole_depth", "casing_depth", "water_depth"});
    rules.remarks();
    return rules.p;
}

Problems LogRules::consistencyBand(const Json& record)
{
    Rules rules{record, {}};
    rules.interval();
    rules.required("consistency", "Enter the consistency or density.");
    rules.max({{"consistency", 60}, {"consistency_to", 60}, {"remarks", 5000}});
    return rules.p;
}

Problems LogRules::resistanceBand(const Json& record)
{
    Rules rules{record, {}};
    rules.interval();
    // Any text that is not blank passes if short enough; there is no list of codes to match.
    rules.required("resistance", "Enter the resistance, such as L, M-H or \"-\".");
    rules.max({{"resistance", 20}, {"remarks", 5000}});
    return rules.p;
}

Problems LogRules::returnBand(const Json& record)
{
    Rules rules{record, {}};
    rules.interval();
    const auto value = rules.number("return_percent");
    // A filled percentage must be valid even beside a note: 120 with "total loss" fails. When it
    // is null or blank, a note can stand in for it.
    if (present(record, "return_percent") && !rules.text("return_percent").isEmpty()) {
        if (!value || *value < 0 || *value > 100)
            rules.p.set(QStringLiteral("return_percent"), QStringLiteral("Enter the return as 0 to 100 %."));
    } else if (!value && rules.text("note").isEmpty()) {
        rules.p.set(QStringLiteral("return_percent"), QStringLiteral("Enter the return in %, or a note such as total loss."));
    }
    rules.max({{"note", 120}, {"remarks", 5000}});
    return rules.p;
}

Problems LogRules::defectSpacing(const Json& record)
{
    Rules rules{record, {}};
    rules.interval();
    spacingRange(rules, "spacing_min_mm", "Enter the closest spacing in mm (1 to 100000).");
    const auto closest = rules.number("spacing_min_mm");
    const auto widest = rules.number("spacing_max_mm");
    // Repeats the test inside `spacingRange`, so the call is sure to enter its message and the
    // comparison below has a widest value within range. Closest 200 with widest 200 passes; 300
    // with 200 fails.
    if (!widest || *widest < 1 || *widest > 100000)
        spacingRange(rules, "spacing_max_mm", "Enter the widest spacing in mm (1 to 100000).");
    else if (closest && *widest < *closest)
        rules.p.set(QStringLiteral("spacing_max_mm"),
                    QStringLiteral("The widest spacing must not be below the closest. Enter the same figure twice to "
                                   "log a single average."));
    if (present(record, "spacing_avg_mm"))
        spacingRange(rules, "spacing_avg_mm", "Enter the average spacing in mm (1 to 100000).");
    if (present(record, "fracture_frequency")) {
        const auto frequency = rules.number("fracture_frequency");
        if (!frequency || *frequency < 0 || *frequency > 1000)
            rules.p.set(QStringLiteral("fracture_frequency"), QStringLiteral("Enter fractures per metre (0 to 1000)."));
    }
    rules.remarks();
    return rules.p;
}

Problems LogRules::installation(const Json& record)
{
    Rules rules{record, {}};
    rules.choice("component_type",
                 {"surface_seal", "casing", "blank_pipe", "screen", "sand_pack", "bentonite", "grout", "backfill", "sump",
                  "other"},
                 "Choose a component.");
    rules.interval();
    rules.min("diameter_mm");
    rules.max("material", 120);
    rules.required("graphic_pattern", "Choose a graphic.");
    rules.max({{"graphic_pattern", 40}, {"remarks", 5000}});
    return rules.p;
}

// Matches one code, or two with a slash between, over the whole text: "MW" and "MW/HW" match,
// "MW/" and "MW/HW/SW" do not. Either order of the two is accepted.
const QRegularExpression& LogRules::weatheringPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(RS|XW|DW|HW|MW|SW|FR|EW|FS)(/(RS|XW|DW|HW|MW|SW|FR|EW|FS))?$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// EW becomes XW, FS becomes FR, and a repeat is dropped while the order is kept: "ew/xw" gives
// "XW" and "MW/FS" gives "MW/FR". Unknown codes come through in upper case, so validity has to be
// checked against the pattern.
QString LogRules::normaliseWeathering(const QString& weathering)
{
    QStringList parts;
    for (QString part : weathering.trimmed().toUpper().split(QLatin1Char('/'))) {
        if (part == QLatin1String("EW"))
            part = QStringLiteral("XW");
        else if (part == QLatin1String("FS"))
            part = QStringLiteral("FR");
        if (!parts.contains(part))
            parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

namespace {

// Null means no overlap check by this list. "core_runs" is absent because `context` checks it
// separately with a message of its own.
const char* overlapLabel(const QString& table)
{
    static const std::pair<const char*, const char*> labels[] = {
        {"strata", "Lithology"},
        {"boring_methods", "Boring method"},
        {"moisture_bands", "Moisture"},
        {"consistency_bands", "Consistency/density"},
        {"resistance_bands", "Penetration resistance"},
        {"return_bands", "Water return"},
    };
    for (const auto& [key, label] : labels)
        if (table == QLatin1String(key))
            return label;
    return nullptr;
}

double depthOr0(const Json& record, const char* key) { return n(at(record, key)).value_or(0); }

const char* numberField(const QString& table)
{
    if (table == QLatin1String("core_runs"))
        return "run_number";
    if (table == QLatin1String("samples"))
        return "sample_number";
    return nullptr;
}

} // namespace

// Prepares answers to the two questions `context` asks: `numbers_` maps a number to its holders,
// and `spans_` lists the records by top depth with running figures for the deepest bottom.
// Anything but a list leaves both empty, and then nothing overlaps and no number is taken.
ContextSiblings::ContextSiblings(const QString& table, const Json& siblings)
{
    if (!siblings.is_array())
        return;
    const char* numberKey = numberField(table);
    struct Read {
        double top;
        double bottom;
        int id;
    };
    std::vector<Read> read;
    read.reserve(siblings.size());
    for (const auto& sibling : siblings) {
        // Small integers stand in for uuids: 0 for the first, 1 for the next, and a repeated uuid
        // keeps its id. Records without one share `noUuid`, which `idOf` also gives a checked
        // record without a uuid, so they count as that record and not as others.
        int id = noUuid;
        if (const Json& uuid = at(sibling, "uuid"); !uuid.is_null())
            id = ids_.try_emplace(uuid.is_string() ? uuid.get<std::string>() : valueText(uuid).toStdString(),
                                  int(ids_.size()))
                     .first->second;
        read.push_back({depthOr0(sibling, "top_depth"), depthOr0(sibling, "bottom_depth"), id});
        if (numberKey) {
            Holders& holders = numbers_[s(at(sibling, numberKey)).toLower()];
            // Two different holders are enough: whichever record is asked about, at least one of
            // them is another.
            if (holders.first == noRecord)
                holders.first = id;
            else if (holders.second == noRecord && holders.first != id)
                holders.second = id;
        }
    }
    // The binary search in `overlaps` and the running figures below both need ascending tops.
    std::stable_sort(read.begin(), read.end(), [](const Read& a, const Read& b) { return a.top < b.top; });
    spans_.reserve(read.size());
    constexpr double none = -std::numeric_limits<double>::infinity();
    Span last{.top = 0, .deepest = none, .deepestId = noRecord, .deepestOther = none};
    // Each span sums up the records so far: the deepest bottom, its owner, and the deepest bottom
    // of the other owners. For A 0–5, B 1–3 and C 4–8 that gives 5 by A with no other, 5 by A with
    // 3, then 8 by C with 5. The second figure lets a record be left out of the check against
    // itself.
    for (const Read& r : read) {
        if (r.id == last.deepestId) {
            last.deepest = std::max(last.deepest, r.bottom);
        } else if (r.bottom > last.deepest) {
            last.deepestOther = last.deepest;
            last.deepest = r.bottom;
            last.deepestId = r.id;
        } else {
            last.deepestOther = std::max(last.deepestOther, r.bottom);
        }
        last.top = r.top;
        spans_.push_back(last);
    }
}

int ContextSiblings::idOf(const std::optional<std::string>& uuid) const
{
    if (!uuid)
        return noUuid;
    const auto found = ids_.find(*uuid);
    // A uuid of none of them: every record is another.
    return found == ids_.end() ? int(ids_.size()) : found->second;
}

// The records before `after` start above `bottom`, and the last of them carries the deepest bottom
// of that whole group; there is an overlap if it lies below `top`. With A 0–5, B 1–3 and C 4–8,
// moving C to 5–8 compares the others' 5 with 5 and finds none, so touching intervals pass. Moving
// C to 4.5–8 overlaps.
bool ContextSiblings::overlaps(const std::optional<std::string>& own, double top, double bottom) const
{
    const auto after = std::lower_bound(spans_.begin(), spans_.end(), bottom,
                                        [](const Span& span, double b) { return span.top < b; });
    if (after == spans_.begin())
        return false;
    const Span& reach = *std::prev(after);
    return (reach.deepestId == idOf(own) ? reach.deepestOther : reach.deepest) > top;
}

// `number` must come trimmed and in lower case, as the index holds it: "R1" would miss an indexed
// "r1". An empty number is never taken, so unnumbered records do not clash. If the record itself
// is the first holder, a second one is another record.
bool ContextSiblings::numberTaken(const std::optional<std::string>& own, const QString& number) const
{
    if (number.isEmpty())
        return false;
    const auto found = numbers_.find(number);
    if (found == numbers_.end())
        return false;
    return found->second.first != idOf(own) || found->second.second != noRecord;
}

// Builds the index for a single check. For many records against the same siblings, build one
// `ContextSiblings` and call the other overload, which spares a sort per record.
Problems LogRules::context(const std::optional<QString>& uuid, const Json& record, const QString& table,
                           const Json& siblings, double finalDepth)
{
    return context(uuid, record, table, ContextSiblings(table, siblings), finalDepth);
}

Problems LogRules::context(const std::optional<QString>& uuid, const Json& record, const QString& table,
                           const ContextSiblings& siblings, double finalDepth)
{
    Problems p;
    const std::optional<std::string> own = uuid ? std::optional(uuid->toStdString()) : std::nullopt;

    Rules rules{record, {}};
    const char* deepestKey = nullptr;
    // The first filled field in this order is taken as the deepest point, ends before starts, so a
    // sample with just a top is measured by that. The message goes to the same field.
    for (const char* key : {"bottom_depth", "end_depth", "top_depth", "depth"}) {
        if (rules.given(key)) {
            deepestKey = key;
            break;
        }
    }
    const double deepest = deepestKey ? rules.number(deepestKey).value_or(0) : 0;
    // A final depth of 0 or less switches the check off. With 10, a bottom of 12.5 is refused and
    // one of 10 passes.
    if (finalDepth > 0 && deepest > finalDepth)
        p.set(QLatin1String(deepestKey ? deepestKey : "depth"),
              QStringLiteral("The entry extends beyond the final depth of %1 m.").arg(QString::number(finalDepth, 'f', 2)));

    const double top = depthOr0(record, "top_depth");
    const double bottom = depthOr0(record, "bottom_depth");
    const auto overlaps = [&] { return siblings.overlaps(own, top, bottom); };
    const auto clashes = [&](const QString& mine) { return siblings.numberTaken(own, mine); };

    if (const char* label = overlapLabel(table); label && overlaps())
        p.set(QStringLiteral("top_depth"),
              QLatin1String(label) + QStringLiteral(" intervals cannot overlap. Adjust the top or bottom depth."));

    // Both checks run, as they report under different keys. An overlap message replaces one about
    // the final depth if that also stands at "top_depth".
    if (table == QLatin1String("core_runs")) {
        if (clashes(numberKey(record, "run_number")))
            p.set(QStringLiteral("run_number"), QStringLiteral("Run numbers must be unique within this location."));
        if (overlaps())
            p.set(QStringLiteral("top_depth"), QStringLiteral("Rock core runs cannot overlap. Adjust the top or bottom depth."));
    }
    if (table == QLatin1String("samples") && clashes(numberKey(record, "sample_number")))
        p.set(QStringLiteral("sample_number"),
              valueText(at(record, "sample_number")) + QStringLiteral(" is already used on this hole."));
    return p;
}

// Type and status are checked when their key is there, for new holes too, and a null under the key
// then fails. A new hole must have an identifier and a final depth, whereas an edit that leaves
// them out passes.
Problems LogRules::location(const Json& hole, bool isNew)
{
    Rules rules{hole, {}};
    const QString identifier = rules.text("identifier");
    if (isNew && identifier.isEmpty())
        rules.p.set(QStringLiteral("identifier"), QStringLiteral("Give the hole an identifier, such as BH01."));
    if (identifier.size() > 80)
        rules.p.set(QStringLiteral("identifier"), QStringLiteral("At most 80 characters."));
    if (hole.is_object() && hole.contains("location_type"))
        rules.choice("location_type", {"borehole", "trial_pit", "cpt", "monitoring_well"}, "Choose a type.");
    if (hole.is_object() && hole.contains("status"))
        rules.choice("status", {"planned", "in_progress", "complete"}, "Choose a status.");
    if (isNew || (hole.is_object() && hole.contains("final_depth"))) {
        const auto depth = rules.number("final_depth");
        if (!depth || *depth < 0 || *depth > 5000)
            rules.p.set(QStringLiteral("final_depth"), QStringLiteral("Enter the final depth in metres (0 to 5000)."));
    }
    rules.range("latitude", -90, 90);
    rules.range("longitude", -180, 180);
    rules.max({{"drilling_method", 180}, {"contractor", 180}, {"remarks", 10000}});
    return rules.p;
}

} // namespace drelk
