/*
 * Supplies the policy of a table that overrides nothing here: no row is locked or refused
 * deletion, sorting falls to compare, no identifier key or final depth is given, and a cell counts
 * as calculated by its field's derived flag alone.
 */
#include "app/grid/grid_table.h"

namespace drelk {

std::optional<QString> GridTable::rowLock(const Json&) const
{
    return std::nullopt;
}

std::optional<QString> GridTable::deleteRefusal(const Json&) const
{
    return std::nullopt;
}

std::optional<SortKey> GridTable::sortKey(const Json&) const
{
    return std::nullopt;
}

std::optional<QString> GridTable::identifierKey() const
{
    return std::nullopt;
}

std::optional<double> GridTable::finalDepthFor(const Json&) const
{
    return std::nullopt;
}

bool GridTable::isCalculated(const FieldSpec& field, const Json&) const
{
    return field.derived;
}

bool GridTable::isOverride(const FieldSpec&, const Json&) const
{
    return false;
}

} // namespace drelk
