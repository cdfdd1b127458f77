#pragma once
// The records of one hole for one painting of its strip log. A plain value that
// neither copies nor changes the lists: each list points at a JSON list that the
// caller keeps alive while the data is in use; null, or a value that is not a list,
// reads as an empty list.

#include "core/src/json_fwd.h"

#include <QStringList>
#include <QStringView>
#include <memory>
#include <optional>
#include <string_view>

namespace drelk {

class Reference;

struct StripData {
    double finalDepth = 0;
    std::optional<double> groundLevel;
    const kit::Json* strata = nullptr;
    const kit::Json* samples = nullptr;
    const kit::Json* tests = nullptr;
    const kit::Json* groundwater = nullptr;
    const kit::Json* methodRecords = nullptr;
    const kit::Json* comments = nullptr;
    const kit::Json* progress = nullptr;
    const kit::Json* runRecords = nullptr;
    const kit::Json* discontinuities = nullptr;
    const kit::Json* strengthRecords = nullptr;
    const kit::Json* weatheringRecords = nullptr;
    const kit::Json* spacingRecords = nullptr;
    const kit::Json* installations = nullptr; // only extend the depth
    const kit::Json* moistureRecords = nullptr;
    const kit::Json* consistencyRecords = nullptr;
    // The workspace reference; none paints with the built-in scales and no materials.
    std::shared_ptr<const Reference> reference;

    // The lists of a map from table key to the hole's records ("strata", "samples" …);
    // the map must outlive the data.
    static StripData fromRecords(const kit::Json& recordsByTable, double finalDepth,
                                 std::optional<double> groundLevel,
                                 std::shared_ptr<const Reference> reference);

    // The list, or an empty list for null and for values that are not lists.
    static const kit::Json& list(const kit::Json* records);

    // The number a value holds: numbers as they are, other values read from their text
    // form; absent or unreadable gives 0.
    static double number(const kit::Json& value);
    static double number(const kit::Json& record, std::string_view key);
    // The text form of the value under `key`; empty when absent or null.
    static QString text(const kit::Json& record, std::string_view key);

    // The depth the strip shows: the final depth, the deepest base of strata, boring
    // methods, core runs, installations, samples and tests, the deepest groundwater
    // reading, and at least 1 m. Worked out afresh at each call.
    double depth() const;
    // Any core run, discontinuity, strength, weathering or spacing band.
    bool hasRock() const;
    // The tables the selection and the hit tests look at, in their order: "strata",
    // "samples", "tests", "groundwater", "boring_methods", "core_runs", "discontinuities",
    // "strength_bands", "weathering_bands", "moisture_bands", "consistency_bands",
    // "defect_spacings".
    static const QStringList& tables();
    // The list of one of those tables (empty for any other key).
    const kit::Json& records(QStringView table) const;

    // The workspace reference, or the built-in one when none is set.
    const Reference& referenceOrDefault() const;

    // The same lists, reference and values: the painter need not paint again.
    bool sameAs(const StripData& other) const;
};

} // namespace drelk
