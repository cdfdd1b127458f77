#pragma once
// The policy of a grid of one hole's records of one record type: the type's layout
// (with the "(N1)60" column for SPT tests when the hole's logging options are known),
// the starting values of new rows, preparation and the record and context checks,
// read-only cells, the reactions that keep boring-method names, stratum descriptions
// and stratum material in step, the order of rows and their derived values.

#include "app/grid/grid_table.h"
#include "app/log/log_options.h"
#include "app/log/record_kind.h"
#include "core/src/clock.h"

#include <QDateTime>
#include <functional>

namespace drelk {

class RecordTable : public GridTable {
public:
    using FinalDepth = std::function<double()>;
    using Day = std::function<std::optional<QString>()>;
    using Options = std::function<LogOptions()>;

    // `fixed` holds the document view's values ({"test_type": "PP"}), or is empty.
    // `finalDepth` gives 0 for a hole without one; `day` and `logOptions` may be empty.
    RecordTable(QString type, Json fixed, FinalDepth finalDepth, Day day = {}, Options logOptions = {},
                const kit::Clock& clock = kit::Clock::system());

    // The observation time of a groundwater row seeded in a hole of that date: 12:00
    // local time of the day, in UTC, when that day is before today (local); else none.
    static std::optional<QString> observedOn(const std::optional<QString>& day, const QDateTime& now);

    QString type() const override { return type_; }
    RecordTypePtr layout(const Reference& reference) const override;
    Json seed(const RowMaps& working) const override;
    Json seedBelow(const Json* focused, const RowMaps& working) const override;
    Json prepare(const Json& working) const override;
    FieldMessages validate(const Json& prepared, const Reference& reference, const RowMaps& others,
                           const std::optional<QString>& uuid) const override;
    bool readOnly(const FieldSpec& field, const Json& working, const Json* stored) const override;
    int compare(const Json& a, const Json& b) const override;
    std::optional<SortKey> sortKey(const Json& stored) const override;
    QStringList afterSet(Json& working, const QString& key, bool isNew, const Json* before,
                         const Reference* reference) const override;
    Json shown(const Json& working) const override;
    std::optional<double> finalDepthFor(const Json& working) const override;
    bool isCalculated(const FieldSpec& field, const Json& working) const override;

    const Json& fixed() const { return fixed_; }
    const RecordKind& kind() const { return kind_; }
    const kit::Clock& clock() const { return clock_; }

    // The depth a row inserted below `above` starts at (its base, else its end depth,
    // else its depth) written over the seed's "top_depth" or "depth".
    static void continueBelow(Json& seed, const Json* above);

private:
    bool isSpt(const Json& working) const;

    QString type_;
    const RecordKind& kind_;
    Json fixed_;
    FinalDepth finalDepth_;
    Day day_;
    Options logOptions_;
    const kit::Clock& clock_;
    // The tests layout with the "(N1)60" column, and the schema it was made from.
    mutable std::pair<RecordTypePtr, RecordTypePtr> derived_{};
};

// The value as a cell reads it: a text as it is, absent or null as the empty text, any
// other value in its standard text form.
QString textOfValue(const Json* value);

} // namespace drelk
