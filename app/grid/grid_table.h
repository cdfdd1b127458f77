#pragma once
// The policy of one kind of record grid: its layout, the starting values of new rows,
// preparation and validation before a save, read-only fields and locked rows, the order
// of stored rows, the reaction to a set cell and the marks of calculated and overridden
// cells. The record and sample tables, the holes table and the project-wide table
// implement it; the grid controller consumes it.

#include "app/grid/field_messages.h"
#include "app/grid/sort_key.h"
#include "app/log/reference.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace drelk {

// The working maps of the rows of a grid (or the stored maps of its other stored rows),
// in row order; the pointers live for the call.
using RowMaps = std::vector<const Json*>;

class GridTable {
public:
    virtual ~GridTable() = default;

    // The record type; "locations" for the holes table.
    virtual QString type() const = 0;
    // Asked afresh on every use, never cached.
    virtual RecordTypePtr layout(const Reference& reference) const = 0;
    // The starting values of a new row.
    virtual Json seed(const RowMaps& working) const = 0;
    // The starting values of a row inserted below the focused row (none without one).
    virtual Json seedBelow(const Json* focused, const RowMaps& working) const = 0;
    // The map as it is to be saved, with its derived values.
    virtual Json prepare(const Json& working) const { return working; }
    // Messages by field key; empty when the row is valid. `others` are the stored maps
    // of the other stored rows; `uuid` is the row's, none for a row never saved.
    virtual FieldMessages validate(const Json& prepared, const Reference& reference, const RowMaps& others,
                                   const std::optional<QString>& uuid) const = 0;
    // `stored` is null for a row never saved.
    virtual bool readOnly(const FieldSpec& field, const Json& working, const Json* stored) const = 0;
    // Why a stored row may not be changed, or none.
    virtual std::optional<QString> rowLock(const Json& stored) const;
    // Why a stored row may not be deleted, or none.
    virtual std::optional<QString> deleteRefusal(const Json& stored) const;
    // Negative, zero or positive, as `a` sorts before, with or after `b`.
    virtual int compare(const Json& a, const Json& b) const = 0;
    // The same order as a key of one stored map, for sorting many rows; none when the
    // table orders by `compare` alone. A table that gives keys gives one for every map.
    virtual std::optional<SortKey> sortKey(const Json& stored) const;
    // Reacts to the key just set on `working` (changed in place) and gives the further
    // keys it changed. `before` is the map before the set and `reference` the reference
    // data, both null when a row is started with given values.
    virtual QStringList afterSet(Json& working, const QString& key, bool isNew, const Json* before,
                                 const Reference* reference) const = 0;
    // The map with its derived values for display.
    virtual Json shown(const Json& working) const { return prepare(working); }
    // The key by which a pasted row with a header finds the stored row it updates.
    virtual std::optional<QString> identifierKey() const;
    // The final depth of the row's hole when known and above 0.
    virtual std::optional<double> finalDepthFor(const Json& working) const;
    // Whether the cell's value is worked out by the program; the field's derived flag
    // unless the table says more.
    virtual bool isCalculated(const FieldSpec& field, const Json& working) const;
    // Whether the cell overrides a value the program would otherwise take.
    virtual bool isOverride(const FieldSpec& field, const Json& working) const;
};

} // namespace drelk
