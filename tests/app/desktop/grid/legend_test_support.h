#pragma once
// Shared by the legend tests: the built-in legend options and the values of a list.
#include "app/desktop/grid/legend_option.h"
#include "app/log/reference.h"

#include <QStringList>
#include <vector>

namespace legend_test {

inline const std::vector<drelk::LegendOption>& builtIns()
{
    static const drelk::Reference empty(kit::Json::object());
    static const std::vector<drelk::LegendOption> options = drelk::legendOptions(empty, drelk::legendField());
    return options;
}

inline QStringList valuesOf(const std::vector<drelk::LegendOption>& options)
{
    QStringList values;
    for (const drelk::LegendOption& option : options)
        values.push_back(option.value);
    return values;
}

} // namespace legend_test
