#pragma once
// A grid controller over any table with a store that keeps what it was given, and
// reference data made from a small document over the bundled schema.

#include "tests/app/grid/grid_fixture.h"

namespace drelk_testing {

// The bundled schema under a reference document of the test's own (patterns,
// laboratory standards, ...).
inline std::shared_ptr<const drelk::Reference> referenceWith(const Json& document)
{
    return std::make_shared<const drelk::Reference>(document, bundledReference()->schema);
}

struct TableGrid {
    explicit TableGrid(std::unique_ptr<drelk::GridTable> table,
                       std::shared_ptr<const drelk::Reference> data = bundledReference())
        : reference(std::move(data)), store(new KeepingStore),
          grid(std::move(table), std::unique_ptr<drelk::GridStore>(store), [this] { return editable; },
               [this] { return reference; })
    {
    }

    std::shared_ptr<const drelk::Reference> reference;
    KeepingStore* store;
    bool editable = true;
    drelk::GridController grid;

    const Json& working(int row) const { return grid.rows()[row].working(); }
    int column(const char* key) const { return grid.columns().indexOf(QString::fromLatin1(key)); }
    bool commit(int row) { return awaitTask(grid.commitRow(grid.rows()[row].key)); }
};

inline drelk::RowMaps mapsOf(const std::vector<Json>& rows)
{
    drelk::RowMaps maps;
    for (const Json& row : rows)
        maps.push_back(&row);
    return maps;
}

} // namespace drelk_testing
