#pragma once
// What lies under a point of a log sheet page in the layout view, in page points: a
// header item's dot, a column edge in the headings band, a column; and whether a header
// item is printed on a family. Read from the template's JSON form.

#include "core/src/json_fwd.h"

#include <QPointF>
#include <QString>
#include <optional>

namespace drelk {

namespace layout_hits {

// No "families", an empty list, or a list holding the family.
bool itemOn(const kit::Json& item, const QString& family);
// The last item printed on the family whose dot lies less than 5 pt away.
std::optional<int> itemAt(const kit::Json& tmpl, const QString& family, QPointF point);
// Within the headings band (4 pt to spare): the column, from the second on, whose left
// edge is nearest and less than 6 pt away; the lower index on a tie.
std::optional<int> edgeAt(const kit::Json& tmpl, const QString& family, QPointF point);
// Within the body and headings: the column whose span holds the point.
std::optional<int> columnAt(const kit::Json& tmpl, const QString& family, QPointF point);
// The page value, 0 when absent.
double page(const kit::Json& tmpl, const char* key);

} // namespace layout_hits

} // namespace drelk
