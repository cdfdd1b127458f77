/*
 * Edits a log template held as JSON: each edit changes a copy and returns it, so the caller's
 * template stays as it was. Header item edits go through withItems, which takes the list out,
 * changes it and puts it back. Column edits go through withColumns, which does the same for one
 * family, or for soil and pit together while their columns are equal, and then drops groups that
 * lost an end column. An index out of range leaves the list unchanged. A change of paper scales
 * the positions and parses the result before returning it.
 */
#include "app/log/document/template_layout_edits.h"

#include "app/log/document/log_template.h"
#include "core/src/json_values.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

namespace drelk {

namespace {

// The number written with exactly `decimals` places and read back: the exact binary
// value decides, and an exact half goes away from zero.
double rounded(double v, int decimals)
{
    if (!std::isfinite(v))
        return v;
    // Any other count than 1 is scaled as 2 decimals, so the function serves only 1 and 2.
    const double scale = decimals == 1 ? 10.0 : 100.0;
    const double t = v * scale;
    // fma gives the product's rounding error, so zero means the product is exact and the half is
    // real. With 1 decimal, 0.25 gives exactly 2.5 and becomes 0.3. 0.35 is stored slightly below
    // its written value, so its 3.5 is not exact; it goes on to the text form and becomes 0.3.
    if (std::fma(v, scale, -t) == 0 && std::fabs(t - std::trunc(t)) == 0.5)
        return (t + std::copysign(0.5, t)) / scale;
    // Large enough for the longest double in fixed form, which has 309 digits before the point.
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return v;
    double out = v;
    std::from_chars(buf, end, out);
    return out;
}

// A missing number reads as 0.
double numberAt(const Json& map, const char* key) { return kit::readNumber(map, key).value_or(0); }

double pageNumber(const Json& tmpl, const char* key) { return numberAt(kit::mapAt(tmpl, "page"), key); }

QString keyOf(const Json& column) { return kit::textOr(column, "key"); }

// Widths of the columns: to the next column's x, the last one to the page's right.
std::vector<double> widths(const Json& columns, double right)
{
    std::vector<double> out;
    for (size_t i = 0; i < columns.size(); ++i) {
        const double next = i + 1 < columns.size() ? numberAt(columns[i + 1], "x") : right;
        out.push_back(next - numberAt(columns[i], "x"));
    }
    return out;
}

bool inRange(int index, const Json& list) { return index >= 0 && size_t(index) < list.size(); }

template <typename Edit>
Json withItems(const Json& tmpl, Edit edit)
{
    Json copy = tmpl;
    Json items = TemplateLayoutEdits::items(copy);
    edit(items);
    // Indexing creates the header and its list when the template has none, even if the edit
    // changed nothing.
    copy["header"]["items"] = std::move(items);
    return copy;
}

// The families edited together with `family`: soil and pit while their column lists
// are identical, otherwise the family alone.
QStringList alike(const Json& tmpl, const QString& family)
{
    const bool soilOrPit = family == QLatin1String("soil") || family == QLatin1String("pit");
    if (!soilOrPit)
        return {family};
    const QString other = family == QLatin1String("soil") ? QStringLiteral("pit") : QStringLiteral("soil");
    // Compares the written JSON, so 3 and 3.0 count as different. Once the two lists differ, later
    // edits change only the family asked for.
    if (TemplateLayoutEdits::columns(tmpl, family).dump() == TemplateLayoutEdits::columns(tmpl, other).dump())
        return {family, other};
    return {family};
}

// Keeps the groups whose first and last columns are both still there.
Json keptGroups(const Json& family)
{
    QStringList keys;
    for (const Json& column : kit::listAt(family, "columns"))
        keys << keyOf(column);
    Json out = Json::array();
    for (const Json& group : kit::listAt(family, "groups"))
        if (keys.contains(kit::textOr(group, "from")) && keys.contains(kit::textOr(group, "to")))
            out.push_back(group);
    return out;
}

template <typename Edit>
Json withColumns(const Json& tmpl, const QString& family, Edit edit)
{
    const double right = pageNumber(tmpl, "right");
    Json copy = tmpl;
    // The families are chosen from the unchanged template, so editing the first one cannot
    // separate it from the second.
    for (const QString& f : alike(tmpl, family)) {
        Json columns = TemplateLayoutEdits::columns(tmpl, f);
        edit(columns, right);
        Json& target = copy["families"][f.toStdString()];
        target["columns"] = std::move(columns);
        // Must follow the assignment of the columns, because keptGroups checks the groups against
        // the columns now in `target`.
        target["groups"] = keptGroups(target);
    }
    return copy;
}

// Multiplies the named fields in place and rounds them to 2 decimals. Fields that are absent or
// not numbers are left alone, so optional ones are not created.
void scale(Json& map, std::initializer_list<const char*> xKeys, std::initializer_list<const char*> yKeys,
           double xRatio, double yRatio)
{
    if (!map.is_object())
        return;
    const auto apply = [&map](const char* key, double ratio) {
        auto it = map.find(key);
        if (it != map.end() && it->is_number())
            *it = rounded(it->get<double>() * ratio, 2);
    };
    for (const char* key : xKeys)
        apply(key, xRatio);
    for (const char* key : yKeys)
        apply(key, yRatio);
}

// The list under `key` of a map, for scaling its entries in place; none when absent.
Json* listIn(Json& map, const char* key)
{
    if (!map.is_object())
        return nullptr;
    auto it = map.find(key);
    return it != map.end() && it->is_array() ? &*it : nullptr;
}

} // namespace

const std::vector<Paper>& TemplateLayoutEdits::papers()
{
    static const std::vector<Paper> table = {
        {QStringLiteral("A4 portrait"), 595.276, 841.89},
        {QStringLiteral("A4 landscape"), 841.89, 595.276},
        {QStringLiteral("A3 portrait"), 841.89, 1190.551},
        {QStringLiteral("A3 landscape"), 1190.551, 841.89},
        {QStringLiteral("Letter portrait"), 612.0, 792.0},
        {QStringLiteral("Letter landscape"), 792.0, 612.0},
    };
    return table;
}

Json TemplateLayoutEdits::items(const Json& tmpl) { return kit::listAt(kit::mapAt(tmpl, "header"), "items"); }

Json TemplateLayoutEdits::columns(const Json& tmpl, const QString& family)
{
    return kit::listAt(kit::mapAt(kit::mapAt(tmpl, "families"), family.toStdString()), "columns");
}

Json TemplateLayoutEdits::moveItem(const Json& tmpl, int index, double x, double y)
{
    const double width = pageNumber(tmpl, "width");
    const double height = pageNumber(tmpl, "height");
    // On a page 595.276 wide, an x of 595.27 rounds to 595.3 and is then held at 595.276.
    return withItems(tmpl, [&](Json& items) {
        if (!inRange(index, items))
            return;
        // Rounded first, then kept on the page: a page edge with two decimals is stored
        // as it is rather than rounded past it.
        items[index]["x"] = std::min(std::max(rounded(x, 1), 0.0), width);
        items[index]["y"] = std::min(std::max(rounded(y, 1), 0.0), height);
    });
}

Json TemplateLayoutEdits::addItem(const Json& tmpl, double x, double y)
{
    return withItems(tmpl, [&](Json& items) {
        // Added at the end, so the indexes of the other items stay valid. The position is stored
        // as given, neither rounded nor held on the page.
        items.push_back(Json{{"text", "Text"}, {"x", x}, {"y", y}, {"size", 7.0}});
    });
}

Json TemplateLayoutEdits::removeItem(const Json& tmpl, int index)
{
    return withItems(tmpl, [&](Json& items) {
        if (inRange(index, items))
            items.erase(items.begin() + index);
    });
}

Json TemplateLayoutEdits::updateItem(const Json& tmpl, int index, const Json& item)
{
    return withItems(tmpl, [&](Json& items) {
        // Replaces the whole item; fields missing from the new one are gone.
        if (inRange(index, items))
            items[index] = item;
    });
}

Json TemplateLayoutEdits::moveEdge(const Json& tmpl, const QString& family, int index, double x)
{
    return withColumns(tmpl, family, [&](Json& columns, double right) {
        // The first column's x is the left edge of the table and cannot be moved here. Any other
        // edge is shared by the column and its left neighbour, so one grows as the other shrinks.
        if (index <= 0 || !inRange(index, columns))
            return;
        // Leaves each of the two columns at least 2 pt before rounding: between neighbours at 100
        // and 150 the edge can go from 102 to 148.
        const double lower = numberAt(columns[index - 1], "x") + 2;
        const double upper = (size_t(index) + 1 < columns.size() ? numberAt(columns[index + 1], "x") : right) - 2;
        // Neighbours less than 4 pt apart leave the edge no room: it stays where it is,
        // so the columns keep their order.
        if (lower > upper)
            return;
        columns[index]["x"] = rounded(std::clamp(x, lower, upper), 1);
    });
}

Json TemplateLayoutEdits::addColumn(const Json& tmpl, const QString& family, int index, const QString& track)
{
    return withColumns(tmpl, family, [&](Json& columns, double right) {
        if (!inRange(index, columns))
            return;
        const double x = numberAt(columns[index], "x");
        const double w = widths(columns, right)[index];
        // The new column takes the right half of the column at `index`: with x 100 and width 40 it
        // starts at 120. The columns after it do not move.
        Json column = {{"key", track.toStdString()},
                       {"x", rounded(x + w / 2, 1)},
                       {"heading", {{"style", "rotated"}, {"lines", Json::array({track.toUpper().toStdString()})}}}};
        columns.insert(columns.begin() + index + 1, std::move(column));
    });
}

Json TemplateLayoutEdits::removeColumn(const Json& tmpl, const QString& family, int index)
{
    return withColumns(tmpl, family, [&](Json& columns, double) {
        // The last remaining column stays, and so do the depth and description columns.
        if (columns.size() <= 1 || !inRange(index, columns))
            return;
        const QString key = keyOf(columns[index]);
        if (key == QLatin1String("depth") || key == QLatin1String("description"))
            return;
        // Widths run to the next column's x, so a removed column's room goes to its left neighbour
        // by itself. The first column has none, so the next one takes over its x and the table's
        // left edge stays in place.
        if (index == 0)
            columns[1]["x"] = columns[0]["x"];
        columns.erase(columns.begin() + index);
    });
}

Json TemplateLayoutEdits::moveColumn(const Json& tmpl, const QString& family, int index, int count)
{
    return withColumns(tmpl, family, [&](Json& columns, double right) {
        // Added as long long so that a large count cannot overflow an int.
        const long long target = (long long)index + count;
        if (!inRange(index, columns) || target < 0 || target >= (long long)columns.size())
            return;
        // Widths are not stored, so they are taken before the swap and travel with their columns.
        // Widths 30, 50 and 20 from x 10 give, after swapping the first two, the positions 10, 60
        // and 90. A count beyond 1 exchanges the two columns; the ones between keep their order
        // but may shift.
        std::vector<double> w = widths(columns, right);
        double x = numberAt(columns[0], "x");
        std::swap(columns[index], columns[size_t(target)]);
        std::swap(w[index], w[size_t(target)]);
        for (size_t i = 0; i < columns.size(); ++i) {
            // Only the stored value is rounded; the running x is not, so rounding errors do not
            // add up across the columns.
            columns[i]["x"] = rounded(x, 1);
            x += w[i];
        }
    });
}

Json TemplateLayoutEdits::updateColumn(const Json& tmpl, const QString& family, int index, const Json& column)
{
    return withColumns(tmpl, family, [&](Json& columns, double) {
        if (!inRange(index, columns))
            return;
        Json replaced = column;
        // The position stays that of the old column, whatever x the new one carries; edges are
        // moved through moveEdge. A column without an x gets a null.
        replaced["x"] = columns[index].value("x", Json());
        columns[index] = std::move(replaced);
    });
}

Json TemplateLayoutEdits::setPage(const Json& tmpl, const QString& key, double value)
{
    Json copy = tmpl;
    // Sets the one field and scales nothing else, unlike setPaper.
    copy["page"][key.toStdString()] = value;
    return copy;
}

Json TemplateLayoutEdits::setPaper(const Json& tmpl, double width, double height)
{
    // The ratios are taken from the old page size, before the copy is changed.
    const double xRatio = width / pageNumber(tmpl, "width");
    const double yRatio = height / pageNumber(tmpl, "height");
    Json copy = tmpl;
    auto scaleAll = [&](Json* list, std::initializer_list<const char*> xKeys, std::initializer_list<const char*> yKeys) {
        if (list)
            for (Json& entry : *list)
                scale(entry, xKeys, yKeys, xRatio, yRatio);
    };

    Json& page = copy["page"];
    scale(page, {"width", "left", "right"},
          {"height", "frame_top", "frame_bottom", "group_top", "heading_top", "body_top", "body_bottom", "footnote_y"},
          xRatio, yRatio);
    // Written again after scaling, because the 2 decimals would turn a width of 595.276 into
    // 595.28.
    page["width"] = width;
    page["height"] = height;

    if (auto header = copy.find("header"); header != copy.end()) {
        scaleAll(listIn(*header, "items"), {"x", "width"}, {"y", "height"});
        scaleAll(listIn(*header, "rules"), {"x0", "x1"}, {"y0", "y1"});
    }
    if (auto families = copy.find("families"); families != copy.end() && families->is_object()) {
        for (Json& family : *families) {
            if (Json* columns = listIn(family, "columns")) {
                for (Json& column : *columns) {
                    scale(column, {"x"}, {}, xRatio, yRatio);
                    // Checked first because indexing a missing heading would add a null one.
                    if (column.is_object() && column.contains("heading"))
                        scale(column["heading"], {}, {"top"}, xRatio, yRatio);
                }
            }
            scaleAll(listIn(family, "groups"), {}, {"top", "bottom"});
        }
    }

    // The parsed template is not kept; if parsing throws, the caller gets no scaled template.
    LogTemplate::fromJson(copy);
    return copy;
}

std::optional<QString> TemplateLayoutEdits::paperOf(const Json& tmpl)
{
    const Json& page = kit::mapAt(tmpl, "page");
    const std::optional<double> width = kit::readNumber(page, "width");
    const std::optional<double> height = kit::readNumber(page, "height");
    if (!width || !height)
        return std::nullopt;
    // Sizes within 1 pt count as the paper, so a page of 595 by 842 is found as A4 portrait. Width
    // and height are compared separately, which tells portrait from landscape.
    for (const Paper& paper : papers())
        if (std::fabs(paper.width - *width) < 1 && std::fabs(paper.height - *height) < 1)
            return paper.name;
    return std::nullopt;
}

} // namespace drelk
