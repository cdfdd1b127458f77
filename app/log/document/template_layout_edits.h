#pragma once
// Layout edits of a log template in its JSON form: pure functions that take the
// template map and one change of the page, the header items or the columns, and return
// a new map (the input is never changed). Only setPaper checks its result; the layout
// view checks every other result by reading it as a template.
//
// Positions are in points; computed positions are stored rounded to one decimal
// (setPaper: two). A column's width is the next column's "x" less its own, the page's
// "right" less its own for the last. Column edits of "soil" also change "pit" (and the
// other way round) while the two have identical column lists.
//
// An index that names no item or column leaves the template unchanged.

#include "core/src/json_fwd.h"

#include <QString>
#include <optional>
#include <vector>

namespace drelk {

using kit::Json;

struct Paper {
    QString name;
    double width;
    double height;
};

class TemplateLayoutEdits {
public:
    // A4, A3 and Letter, portrait and landscape, in points.
    static const std::vector<Paper>& papers();

    static Json items(const Json& tmpl);
    static Json columns(const Json& tmpl, const QString& family);

    static Json moveItem(const Json& tmpl, int index, double x, double y);
    static Json addItem(const Json& tmpl, double x, double y);
    static Json removeItem(const Json& tmpl, int index);
    static Json updateItem(const Json& tmpl, int index, const Json& item);

    // Moves the column's left edge to x, kept 2 pt inside its neighbours (the page's
    // right for the last column). The first column's edge does not move; nor does an
    // edge whose neighbours are too close together to leave it any room.
    static Json moveEdge(const Json& tmpl, const QString& family, int index, double x);
    // A new column of the track in the right half of the column at the index.
    static Json addColumn(const Json& tmpl, const QString& family, int index, const QString& track);
    // Its room goes to the left neighbour; "depth", "description" and a family's only
    // column stay.
    static Json removeColumn(const Json& tmpl, const QString& family, int index);
    // Swaps the column with the one `count` places away; widths travel with columns.
    static Json moveColumn(const Json& tmpl, const QString& family, int index, int count);
    // Replaces the column, keeping its "x".
    static Json updateColumn(const Json& tmpl, const QString& family, int index, const Json& column);

    static Json setPage(const Json& tmpl, const QString& key, double value);
    // Scales the layout to the paper (text sizes stay); throws TemplateFormatError when
    // the result does not read as a template.
    static Json setPaper(const Json& tmpl, double width, double height);
    // The standard paper within 1 pt of the page's size, or none.
    static std::optional<QString> paperOf(const Json& tmpl);
};

} // namespace drelk
