#pragma once
// The 17 kinds of log record of a hole. A kind's key is the table key of its rows, the
// record type of the schema and the key the rules know it by. A kind gives the starting
// values of a new record, a one-line summary for lists, the field validation and the
// schema layout of its records; it holds no state.

#include "app/log/record_schema.h"

#include <QString>
#include <vector>

namespace kit {
class Clock;
}

namespace drelk {

class Problems;
class Reference;

class RecordKind {
public:
    enum class Id {
        strata,
        moistureBands,
        consistencyBands,
        samples,
        tests,
        groundwater,
        progress,
        boringMethods,
        resistanceBands,
        comments,
        coreRuns,
        discontinuities,
        strengthBands,
        weatheringBands,
        defectSpacings,
        returnBands,
        installations,
    };

    Id id;
    QString key;
    QString plural;
    QString singular;

    // The 17 kinds in the order of tabs and lists.
    static const std::vector<RecordKind>& all();
    // The kind of a table key; throws std::logic_error ("No element") for any other key.
    static const RecordKind& of(const QString& key);

    // Starting values of a new record, given the hole's records of this kind (a list)
    // and its final depth (0 for none). Depths start at the deepest record of the kind.
    Json seed(const Json& records, double finalDepth, const kit::Clock& clock) const;
    Json seed(const Json& records, double finalDepth) const;
    // The one-line text of a record for lists.
    QString summary(const Json& record, const Reference& reference) const;
    // The field problems of a prepared record (empty when it passes).
    Problems validate(const Json& record, const Reference& reference) const;
    // The schema type of this kind in the reference's schema; null when it has none.
    RecordTypePtr layout(const Reference& reference) const;
};

// The label of a sample type code ("split_spoon" gives "Split spoon (SPT)"); a code
// without a label of its own gets the vocabulary's label ("foo_bar" gives "Foo bar").
QString sampleTypeLabel(const QString& code);

} // namespace drelk
