/*
 * Holds one hole's records as borrowed lists and answers the questions a painter has about them.
 * fromRecords() picks the list pointers out of the map, list() turns a null one into an empty list
 * so that loops need no checks, and number() and text() read single fields. depth() and hasRock()
 * scan the lists through these helpers, and records() finds a list by its table key.
 */
#include "app/log/strip/strip_data.h"

#include "app/log/log_json.h"
#include "app/log/reference.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

const kit::Json* listIn(const kit::Json& map, const char* key)
{
    const kit::Json& value = valueAt(map, key);
    return value.is_array() ? &value : nullptr;
}

} // namespace

StripData StripData::fromRecords(const kit::Json& byTable, double finalDepth, std::optional<double> groundLevel,
                                 std::shared_ptr<const Reference> reference)
{
    // Designated initialisers must follow the order of declaration in the struct. A list field
    // added there stays null until it gets an entry here, in the same position.
    return {
        .finalDepth = finalDepth,
        .groundLevel = groundLevel,
        .strata = listIn(byTable, "strata"),
        .samples = listIn(byTable, "samples"),
        .tests = listIn(byTable, "tests"),
        .groundwater = listIn(byTable, "groundwater"),
        .methodRecords = listIn(byTable, "boring_methods"),
        .comments = listIn(byTable, "comments"),
        .progress = listIn(byTable, "progress"),
        .runRecords = listIn(byTable, "core_runs"),
        .discontinuities = listIn(byTable, "discontinuities"),
        .strengthRecords = listIn(byTable, "strength_bands"),
        .weatheringRecords = listIn(byTable, "weathering_bands"),
        .spacingRecords = listIn(byTable, "defect_spacings"),
        .installations = listIn(byTable, "installations"),
        .moistureRecords = listIn(byTable, "moisture_bands"),
        .consistencyRecords = listIn(byTable, "consistency_bands"),
        .reference = std::move(reference),
    };
}

const kit::Json& StripData::list(const kit::Json* records)
{
    // Static, so that the reference returned for a null pointer stays valid after the call.
    static const kit::Json empty = kit::Json::array();
    return records && records->is_array() ? *records : empty;
}

double StripData::number(const kit::Json& value)
{
    // With 0 as the fallback, an absent depth cannot raise the maximum in depth().
    return kit::readNumber(value).value_or(0.0);
}

double StripData::number(const kit::Json& record, std::string_view key)
{
    return number(valueAt(record, key));
}

QString StripData::text(const kit::Json& record, std::string_view key) { return valueText(valueAt(record, key)); }

double StripData::depth() const
{
    // Starting at 1 gives the minimum depth, as take() only ever raises the value; a NaN compares
    // false and is passed over. A final depth of 0, a stratum base at 4.5 and a test ending at 6.2
    // give 6.2.
    double deepest = 1.0;
    const auto take = [&](double d) {
        if (d > deepest)
            deepest = d;
    };
    take(finalDepth);
    for (const kit::Json* records : {strata, methodRecords, runRecords, installations})
        for (const kit::Json& r : list(records))
            take(number(r, "bottom_depth"));
    // A sample without a base counts with its top, and below a test without an end counts with its
    // start.
    for (const kit::Json& r : list(samples))
        take(number(r, hasValue(r, "bottom_depth") ? "bottom_depth" : "top_depth"));
    for (const kit::Json& r : list(tests))
        take(number(r, hasValue(r, "end_depth") ? "end_depth" : "depth"));
    for (const kit::Json& r : list(groundwater))
        take(number(r, "depth"));
    return deepest;
}

bool StripData::hasRock() const
{
    // Only these five lists mark a hole as rock; moisture and consistency bands do not.
    for (const kit::Json* records : {runRecords, discontinuities, strengthRecords, weatheringRecords, spacingRecords})
        if (!list(records).empty())
            return true;
    return false;
}

const QStringList& StripData::tables()
{
    // The position of a key here is the index into the array in records(), so both lists must keep
    // the same order and length.
    static const QStringList keys{"strata",           "samples",          "tests",         "groundwater",
                                  "boring_methods",   "core_runs",        "discontinuities", "strength_bands",
                                  "weathering_bands", "moisture_bands",   "consistency_bands", "defect_spacings"};
    return keys;
}

const kit::Json& StripData::records(QStringView table) const
{
    // Same order as tables(): "core_runs" is at index 5, and so is runRecords. Comments, progress
    // and installations are left out, so their keys give the empty list.
    const kit::Json* lists[] = {strata,          samples,          tests,           groundwater,
                                methodRecords,   runRecords,       discontinuities, strengthRecords,
                                weatheringRecords, moistureRecords, consistencyRecords, spacingRecords};
    // indexOf() gives -1 for an unknown key, which must be caught before it is used as an index.
    const qsizetype at = tables().indexOf(table);
    return list(at < 0 ? nullptr : lists[at]);
}

const Reference& StripData::referenceOrDefault() const
{
    // Built on the first call and kept until the program ends, whereas the workspace reference
    // lives only as long as a shared pointer holds it.
    static const Reference builtIn{kit::Json::object()};
    return reference ? *reference : builtIn;
}

bool StripData::sameAs(const StripData& o) const
{
    // Lists and reference are compared by address, not by content, so the cost does not grow with
    // the number of records, and a list edited in place still counts as the same. A new field must
    // be added here too, or a change of it goes unnoticed.
    return finalDepth == o.finalDepth && groundLevel == o.groundLevel && strata == o.strata &&
           samples == o.samples && tests == o.tests && groundwater == o.groundwater &&
           methodRecords == o.methodRecords && comments == o.comments && progress == o.progress &&
           runRecords == o.runRecords && discontinuities == o.discontinuities &&
           strengthRecords == o.strengthRecords && weatheringRecords == o.weatheringRecords &&
           spacingRecords == o.spacingRecords && installations == o.installations &&
           moistureRecords == o.moistureRecords && consistencyRecords == o.consistencyRecords &&
           reference == o.reference;
}

} // namespace drelk
