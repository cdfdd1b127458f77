/*
 * Supplies the rules for a grid of one hole's records of one type, with each row held as Json. A
 * new row comes from seed, which lays the view's fixed values over the record kind's own starting
 * values, and seedBelow then moves its depth to follow the row above. Values go through prepare
 * before validate checks them or shown adds its derived figure. Behaviour branches on type_, and
 * for tests also on whether the row, or else the fixed values, says SPT. The only state that
 * changes after construction is the cached layout.
 */
#include "app/grid/tables/record_table.h"

#include "app/grid/grid_row.h"
#include "app/log/iso_time.h"
#include "app/log/log_rules.h"
#include "app/log/record_preparation.h"
#include "app/log/reference.h"
#include "app/log/spt_calc.h"
#include "app/log/soil_description.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace drelk {

namespace {

const QString spt = QStringLiteral("SPT");

Json listOf(const RowMaps& maps)
{
    // Each row is copied into the list, so the pointers must not be null and the result does not
    // depend on the grid's rows afterwards.
    Json list = Json::array();
    for (const Json* map : maps)
        list.push_back(*map);
    return list;
}

// The unit of a seeded test of a type other than SPT.
std::optional<QString> resultUnitOf(const QString& testType)
{
    static const std::vector<std::pair<QString, QString>> units{
        {"PP", "kPa"}, {"VST", "kPa"}, {"IS50", "MPa"}, {"PACKER", "Lu"}, {"PERM", "m/s"}};
    for (const auto& [type, unit] : units)
        if (type == testType)
            return unit;
    return std::nullopt;
}

// The tests layout with "calc.n1_60" after "result_data.n60_value", in the fields and
// in every preset.
RecordTypePtr withN160(const RecordTypeSchema& source)
{
    // The source schema is const and shared, so the extra column goes into a copy of its JSON.
    Json map = source.json;
    Json fields = Json::array();
    for (const Json& field : kit::listAt(map, "fields")) {
        fields.push_back(field);
        if (field.is_object() && kit::textOr(field, "key") == QLatin1String("result_data.n60_value"))
            fields.push_back({{"key", "calc.n1_60"},
                              {"label", "(N1)60"},
                              {"kind", "number"},
                              {"decimals", 1},
                              {"width", 56},
                              {"derived", true}});
    }
    map["fields"] = std::move(fields);
    if (map.contains("presets") && map["presets"].is_array()) {
        for (Json& preset : map["presets"]) {
            // A preset without a list of fields has nowhere to put the key and stays as it is.
            if (!preset.is_object() || !preset.contains("fields") || !preset["fields"].is_array())
                continue;
            Json keys = Json::array();
            for (const Json& key : preset["fields"]) {
                keys.push_back(key);
                if (key == "result_data.n60_value")
                    keys.push_back("calc.n1_60");
            }
            preset["fields"] = std::move(keys);
        }
    }
    // The edited JSON is parsed again so that the schema's parsed fields include the new column.
    return std::make_shared<const RecordTypeSchema>(RecordTypeSchema::fromJson(map));
}

} // namespace

QString textOfValue(const Json* value)
{
    if (!value || value->is_null())
        return {};
    return value->is_string() ? kit::toQString(value->get_ref<const std::string&>()) : kit::jsonText(*value);
}

// type_ is declared before kind_, so the kind is looked up with the member after the argument has
// moved into it. A fixed value that is not an object becomes an empty one, which lets the other
// methods look up keys in it freely. The clock is kept by reference and must outlive the table.
RecordTable::RecordTable(QString type, Json fixed, FinalDepth finalDepth, Day day, Options logOptions,
                         const kit::Clock& clock)
    : type_(std::move(type)), kind_(RecordKind::of(type_)), fixed_(fixed.is_object() ? std::move(fixed) : Json::object()),
      finalDepth_(std::move(finalDepth)), day_(std::move(day)), logOptions_(std::move(logOptions)), clock_(clock)
{
}

std::optional<QString> RecordTable::observedOn(const std::optional<QString>& day, const QDateTime& now)
{
    const std::optional<QDateTime> moment = parseIsoMoment(day.value_or(QString()));
    if (!moment)
        return std::nullopt;
    const QDateTime noon(moment->toLocalTime().date(), QTime(12, 0), Qt::LocalTime);
    const QDateTime today(now.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
    // Noon is compared with the midnight that began today, which makes this a test on whole days:
    // yesterday's noon lies before that midnight, while today's noon and those of later days lie
    // after it and give none.
    if (noon < today)
        return isoUtcText(noon);
    return std::nullopt;
}

RecordTypePtr RecordTable::layout(const Reference& reference) const
{
    RecordTypePtr source = kind_.layout(reference);
    // Without an N60 field there is nothing to place the extra column after, so the kind's own
    // layout is returned.
    if (type_ != QLatin1String("tests") || !logOptions_ || !source || !source->field("result_data.n60_value"))
        return source;
    // The extended layout is rebuilt only when the kind hands out another schema object. Keeping
    // the source pointer in the pair also keeps that schema alive, so a new schema cannot appear
    // at the same address and be mistaken for it.
    if (derived_.first != source)
        derived_ = {source, withN160(*source)};
    return derived_.second;
}

Json RecordTable::seed(const RowMaps& working) const
{
    Json values = kind_.seed(listOf(working), finalDepth_(), clock_);
    // The fixed values are written after the kind's seed so that they win over it.
    for (const auto& [key, value] : fixed_.items())
        values[key] = value;
    // For a past day this replaces whatever observed_at the steps above left; otherwise their
    // value stands.
    if (type_ == QLatin1String("groundwater"))
        if (const auto at = observedOn(day_ ? day_() : std::nullopt, clock_.now()))
            values["observed_at"] = kit::toStdString(*at);
    // In a view of another test type the seeded result data and unit are dropped, then a unit is
    // set from the table: "PP" gets "kPa", while a type not listed there ends with no result_unit
    // at all. The contains check must come first, because operator[] on a const Json requires the
    // key to exist.
    if (type_ == QLatin1String("tests") && fixed_.contains("test_type") && fixed_["test_type"] != "SPT") {
        values.erase("result_data");
        values.erase("result_unit");
        if (const auto unit = resultUnitOf(textOfValue(&fixed_["test_type"])))
            values["result_unit"] = kit::toStdString(*unit);
    }
    return values;
}

void RecordTable::continueBelow(Json& seed, const Json* above)
{
    if (!above)
        return;
    // The first of these keys with a value wins, and it is written to each target the seed already
    // has; no key is added. With a row above of bottom_depth 3.5 and depth 2.0, a seed holding
    // top_depth starts at 3.5.
    for (const char* key : {"bottom_depth", "end_depth", "depth"}) {
        const auto value = above->find(key);
        if (value == above->end() || value->is_null())
            continue;
        for (const char* target : {"top_depth", "depth"})
            if (seed.contains(target))
                seed[target] = *value;
        return;
    }
}

Json RecordTable::seedBelow(const Json* focused, const RowMaps& working) const
{
    Json values = seed(working);
    // This has to follow seed, since it overwrites the depth that seed put in.
    continueBelow(values, focused);
    return values;
}

Json RecordTable::prepare(const Json& working) const
{
    return prepareRecord(type_, working);
}

FieldMessages RecordTable::validate(const Json& prepared, const Reference& reference, const RowMaps& others,
                                    const std::optional<QString>& uuid) const
{
    Problems problems = kind_.validate(prepared, reference);
    // The context checks need the sibling rows and the hole's final depth, which the kind's own
    // check is not given; both sets of problems end up in one result.
    problems.merge(LogRules::context(uuid, prepared, type_, ContextSiblings(type_, listOf(others)), finalDepth_()));
    FieldMessages messages;
    for (const auto& [key, message] : problems.entries())
        messages.set(key, message);
    return messages;
}

bool RecordTable::isSpt(const Json& working) const
{
    if (type_ != QLatin1String("tests"))
        return false;
    // The row's own test type decides when it has one, and the fixed value stands in only for an
    // absent or null one. An empty text is not null, so such a row does not fall back to the fixed
    // type.
    const Json* own = valueAtPath(working, QStringLiteral("test_type"));
    return textOfValue(own && !own->is_null() ? own : valueAtPath(fixed_, QStringLiteral("test_type"))) == spt;
}

bool RecordTable::readOnly(const FieldSpec& field, const Json& working, const Json*) const
{
    // These cells are filled by shown on a copy of the row, so there is no stored value to edit.
    if (field.key.startsWith(QLatin1String("calc.")))
        return true;
    static const QStringList sptValues{"result_value", "result_data.n60_value", "result_data.reported_result"};
    // For an SPT row these are locked whether or not the schema marks them as derived.
    if (isSpt(working) && sptValues.contains(field.key))
        return true;
    if (!field.derived)
        return false;
    if (type_ == QLatin1String("strata"))
        return SoilDescription::hasParts(kit::mapAt(working, "description_parts"));
    // From here a derived cell is locked only while the field it depends on has a value. With
    // recovered_length at 1.2, tcr_percent is read-only; with it null, the percentage can be
    // typed. A derived field given no source below stays editable.
    std::optional<QString> source;
    if (type_ == QLatin1String("core_runs")) {
        if (field.key == QLatin1String("tcr_percent"))
            source = QStringLiteral("recovered_length");
        else if (field.key == QLatin1String("scr_percent"))
            source = QStringLiteral("solid_core_length");
        else if (field.key == QLatin1String("rqd_percent"))
            source = QStringLiteral("rqd_length");
    } else if (type_ == QLatin1String("tests") && field.key == QLatin1String("end_depth")) {
        // The type is read from the prepared row here, unlike in isSpt, so a test type that
        // preparation fills in or changes is what counts.
        if (prepareRecord(type_, working).value("test_type", Json()) == "SPT")
            source = QStringLiteral("depth");
    }
    if (!source)
        return false;
    const Json* value = valueAtPath(working, *source);
    return value && !value->is_null();
}

std::optional<SortKey> RecordTable::sortKey(const Json& stored) const
{
    if (type_ == QLatin1String("progress")) {
        const Json* at = valueAtPath(stored, QStringLiteral("observed_at"));
        // The character "~" has a higher code than digits and letters, so in code order a row
        // without a time comes after rows with ISO times.
        return SortKey{at && !at->is_null() ? textOfValue(at) : QStringLiteral("~")};
    }
    const Json* depth = valueAtPath(stored, QStringLiteral("top_depth"));
    // The depth field is used only when top_depth is absent or null, not when top_depth holds
    // something that cannot be read as a number.
    if (!depth || depth->is_null())
        depth = valueAtPath(stored, QStringLiteral("depth"));
    const std::optional<double> value = depth ? kit::readNumber(*depth) : std::nullopt;
    // Infinity places rows without a readable depth after those with a finite one.
    return SortKey{value.value_or(std::numeric_limits<double>::infinity())};
}

int RecordTable::compare(const Json& a, const Json& b) const
{
    // The dereference relies on sortKey returning a key on every path; an override that returns
    // none would break it.
    return compareKeys(*sortKey(a), *sortKey(b));
}

Json RecordTable::shown(const Json& working) const
{
    Json prepared = prepare(working);
    if (!logOptions_ || type_ != QLatin1String("tests") || prepared.value("test_type", Json()) != "SPT")
        return prepared;
    // An SPT row gets a calc object even when it stays empty, which happens if N60 or the depth is
    // not a number or the calculation gives no result. Only the returned copy carries it; the
    // working row is unchanged.
    Json calc = Json::object();
    const Json* n60 = valueAtPath(prepared, QStringLiteral("result_data.n60_value"));
    const Json* depth = valueAtPath(prepared, QStringLiteral("depth"));
    if (n60 && n60->is_number() && depth && depth->is_number())
        if (const auto result = logOptions_().n160(n60->get<double>(), depth->get<double>()))
            calc["n1_60"] = kit::roundHalfAway(result->n160, 1);
    prepared["calc"] = std::move(calc);
    return prepared;
}

std::optional<double> RecordTable::finalDepthFor(const Json&) const
{
    const double depth = finalDepth_();
    // The callback reports 0 for a hole without a final depth, so zero must become none and not a
    // limit at the surface.
    return depth > 0 ? std::optional(depth) : std::nullopt;
}

bool RecordTable::isCalculated(const FieldSpec& field, const Json& working) const
{
    // This list matches the one in readOnly and has to be kept in step with it. Unlike readOnly,
    // the answer ignores whether the source field is filled, so a derived percentage counts as
    // calculated even while it can be typed.
    static const QStringList sptValues{"result_value", "result_data.n60_value", "result_data.reported_result"};
    return field.derived || (isSpt(working) && sptValues.contains(field.key));
}

} // namespace drelk
