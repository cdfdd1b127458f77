#pragma once
// Finding legends by a typed search text, best match first. Headless.

#include "app/desktop/grid/legend_option.h"

#include <QString>
#include <vector>

namespace drelk {

// Lower case, every run of characters other than a-z and 0-9 made one blank, trimmed.
QString normaliseLegendText(const QString& text);

// The options whose code, label, classification and pattern hold every word of the
// search text, ranked: a label or code that begins with the first word, then a code (or
// classification) equal to the whole query, counts; equal ranks keep the list's order.
// The whole list, unchanged, when the text has no letters or digits.
std::vector<LegendOption> searchLegends(const std::vector<LegendOption>& options, const QString& text);

} // namespace drelk
