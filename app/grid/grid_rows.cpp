/*
 * Searches the grid's row and column views by key, one entry after another; the first match wins,
 * so a draft row is compared last.
 */
#include "app/grid/grid_rows.h"

namespace drelk {

int GridRows::indexOf(const QString& key) const
{
    for (int i = 0; i < size(); ++i)
        if ((*this)[i].key == key)
            return i;
    return -1;
}

int GridColumns::indexOf(const QString& key) const
{
    for (int i = 0; i < size(); ++i)
        if ((*this)[i].key == key)
            return i;
    return -1;
}

} // namespace drelk
