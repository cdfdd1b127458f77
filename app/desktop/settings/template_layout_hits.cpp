/*
 * Finds what a page point falls on by reading the template's JSON anew on each call, with no state
 * kept in between. Missing numbers count as 0, and the indexes returned refer to the unfiltered
 * item list or to the family's own column list, as TemplateLayoutEdits gives them.
 */
#include "app/desktop/settings/template_layout_hits.h"

#include "app/log/document/template_layout_edits.h"
#include "core/src/json_values.h"

#include <QLineF>
#include <nlohmann/json.hpp>

namespace drelk::layout_hits {

using kit::Json;

namespace {

double number(const Json& map, const char* key) { return kit::readNumber(map, key).value_or(0); }

} // namespace

double page(const Json& tmpl, const char* key) { return number(kit::mapAt(tmpl, "page"), key); }

bool itemOn(const Json& item, const QString& family)
{
    const Json& families = kit::listAt(item, "families");
    return families.empty() || kit::stringsIn(families).contains(family);
}

std::optional<int> itemAt(const Json& tmpl, const QString& family, QPointF point)
{
    const Json items = TemplateLayoutEdits::items(tmpl);
    // Searches from the end because the canvas paints items in list order: where two dots overlap,
    // the one drawn last, on top, is found.
    for (int i = int(items.size()) - 1; i >= 0; --i) {
        const Json& item = items[size_t(i)];
        if (!itemOn(item, family))
            continue;
        if (QLineF(point, QPointF(number(item, "x"), number(item, "y"))).length() < 5)
            return i;
    }
    return std::nullopt;
}

std::optional<int> edgeAt(const Json& tmpl, const QString& family, QPointF point)
{
    if (point.y() < page(tmpl, "group_top") - 4 || point.y() > page(tmpl, "body_top") + 4)
        return std::nullopt;
    const Json columns = TemplateLayoutEdits::columns(tmpl, family);
    std::optional<int> best;
    double nearest = 6;
    for (size_t i = 1; i < columns.size(); ++i) {
        const double distance = std::abs(number(columns[i], "x") - point.x());
        // With edges at 100 and 108 and the point at 104, both are 4 away: the first sets nearest
        // to 4, and the second, not being less, leaves it.
        if (distance < nearest) {
            nearest = distance;
            best = int(i);
        }
    }
    return best;
}

std::optional<int> columnAt(const Json& tmpl, const QString& family, QPointF point)
{
    if (point.y() < page(tmpl, "group_top") || point.y() > page(tmpl, "body_bottom"))
        return std::nullopt;
    const Json columns = TemplateLayoutEdits::columns(tmpl, family);
    for (size_t i = 0; i < columns.size(); ++i) {
        const double left = number(columns[i], "x");
        const double right = i + 1 < columns.size() ? number(columns[i + 1], "x") : page(tmpl, "right");
        // The right bound is exclusive, so with columns at 50 and 90 a point at 90 belongs to the
        // second alone.
        if (left <= point.x() && point.x() < right)
            return int(i);
    }
    return std::nullopt;
}

} // namespace drelk::layout_hits
