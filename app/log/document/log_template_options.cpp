/*
 * Builds the printed template JSON from a base template and a map of office edits. The accessors
 * each read one part of the map afresh on every call, and `apply` draws on them while it walks the
 * families of the JSON made from the base. Within a family the order matters: heading texts go
 * into the columns before the hidden ones are dropped, and the groups are narrowed last because
 * they compare the columns before and after. Reading the finished JSON back as a template is the
 * closing check.
 */
#include "app/log/document/log_template_options.h"

#include "app/log/document/log_template.h"
#include "app/log/document/template_json.h"
#include "core/src/json_values.h"

namespace drelk {

using kit::JsonFormatError;
using kit::toQString;

namespace {

// The value under `key`; none when absent or null.
const Json* presentAt(const Json& map, const char* key)
{
    const Json* v = fieldOf(map, key);
    return v && !v->is_null() ? v : nullptr;
}

// An object of the options; absent or null gives none, another kind throws.
const Json* objectAt(const Json& map, const char* key)
{
    const Json* v = presentAt(map, key);
    if (v && !v->is_object())
        throw JsonFormatError(key, "a map");
    return v;
}

LogTextMap textsOf(const Json* object)
{
    LogTextMap out;
    if (!object)
        return out;
    for (auto it = object->begin(); it != object->end(); ++it)
        out.emplace_back(toQString(it.key()), textOf(it.value()));
    return out;
}

// An entry with an empty text still counts as found, so the caller has to test for blank text
// itself.
std::optional<QString> lookup(const LogTextMap& map, const QString& key)
{
    for (const auto& [k, v] : map)
        if (k == key)
            return v;
    return std::nullopt;
}

// A column without an "x" counts as starting at 0.
double xOf(const Json& column) { return kit::readNumber(column, "x").value_or(0); }

// Drops the hidden columns and gives their width to the description column: the
// columns between move so that the column area stays filled.
Json hide(const Json& columns, const QStringList& hidden, double right)
{
    // With nothing hidden the columns come back untouched; the empty check also protects the read
    // of the first column below.
    if (hidden.isEmpty() || columns.empty())
        return columns;
    std::vector<double> widths;
    double freed = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        // A column stores no width, only its start: it reaches to the next column's "x", and the
        // last one to `right`. This relies on the columns being listed from left to right. Starts
        // of 0, 50 and 80 with `right` at 200 give widths of 50, 30 and 120.
        const double next = i + 1 < columns.size() ? xOf(columns[i + 1]) : right;
        widths.push_back(next - xOf(columns[i]));
        if (hidden.contains(textOf(columns[i].value("key", Json()))))
            freed += widths.back();
    }
    Json out = Json::array();
    // The kept columns are laid out again from the first column's old start, even if that column
    // is hidden. In the example above, hiding the middle column frees 30: the first stays at 0,
    // the description moves from 80 to 50, and its 120 + 30 still ends at 200.
    double x = xOf(columns[0]);
    for (size_t i = 0; i < columns.size(); ++i) {
        const QString key = textOf(columns[i].value("key", Json()));
        if (hidden.contains(key))
            continue;
        Json column = columns[i];
        column["x"] = x;
        out.push_back(std::move(column));
        x += widths[i];
        if (key == QLatin1String("description"))
            x += freed;
    }
    return out;
}

// Narrows each group to the columns of its span that are still there; a group left
// with none is dropped.
Json regroup(const Json& groups, const Json& columnsBefore, const QStringList& keysAfter)
{
    QStringList keysBefore;
    for (const Json& column : columnsBefore)
        keysBefore << textOf(column.value("key", Json()));
    Json out = Json::array();
    for (const Json& group : groups) {
        // A key that is not among the columns gives -1. A span with an unknown end, or one whose
        // ends are the wrong way round, therefore keeps no columns and its group is dropped.
        const qsizetype from = keysBefore.indexOf(textOf(group.value("from", Json())));
        const qsizetype to = keysBefore.indexOf(textOf(group.value("to", Json())));
        QStringList kept;
        if (from >= 0 && to >= from)
            for (qsizetype i = from; i <= to; ++i)
                if (keysAfter.contains(keysBefore[i]))
                    kept << keysBefore[i];
        if (kept.isEmpty())
            continue;
        Json copy = group;
        // The span shrinks to its outermost remaining columns: a group from a to d with a and c
        // hidden runs from b to d.
        copy["from"] = kept.first().toStdString();
        copy["to"] = kept.last().toStdString();
        out.push_back(std::move(copy));
    }
    return out;
}

// Blank lines are left out, so a text of white space alone gives an empty list of lines.
Json headingLines(const QString& text)
{
    Json lines = Json::array();
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.push_back(trimmed.toStdString());
    }
    return lines;
}

} // namespace

std::optional<QString> LogTemplateOptions::name() const { return kit::strictString(options, "name"); }

std::optional<QString> LogTemplateOptions::date() const { return kit::strictString(options, "date"); }

LogTextMap LogTemplateOptions::titles() const { return textsOf(objectAt(options, "titles")); }

LogTextMap LogTemplateOptions::wording() const { return textsOf(objectAt(options, "wording")); }

LogTextMap LogTemplateOptions::headings(const QString& family) const
{
    const Json* byFamily = objectAt(options, "headings");
    // The temporary key string lives until the end of this statement, which is enough because the
    // pointer returned refers to the options and not to the key. A family entry that is not a map
    // gives no headings, while a "headings" that is not a map throws.
    const Json* entry = byFamily ? presentAt(*byFamily, family.toStdString().c_str()) : nullptr;
    return entry && entry->is_object() ? textsOf(entry) : LogTextMap();
}

QStringList LogTemplateOptions::hidden(const QString& family) const
{
    const Json* byFamily = objectAt(options, "hidden");
    const Json* list = byFamily ? presentAt(*byFamily, family.toStdString().c_str()) : nullptr;
    QStringList out;
    if (!list)
        return out;
    if (!list->is_array())
        throw JsonFormatError("hidden", "a map of lists");
    for (const Json& element : *list) {
        const QString key = textOf(element);
        // "description" has to stay because `hide` gives it the freed width. Repeated keys are
        // kept once.
        if (key != QLatin1String("depth") && key != QLatin1String("description") && !out.contains(key))
            out << key;
    }
    return out;
}

std::optional<std::vector<double>> LogTemplateOptions::edges(const char* key) const
{
    const Json* list = presentAt(options, key);
    // Not set and set to an empty list differ: the first gives none and leaves the base's edges
    // alone, the second gives an empty list that `apply` writes.
    if (!list)
        return std::nullopt;
    if (!list->is_array())
        throw JsonFormatError(key, "a list of numbers");
    std::vector<double> out;
    for (const Json& element : *list) {
        if (!element.is_number())
            throw JsonFormatError(key, "a list of numbers");
        out.push_back(element.get<double>());
    }
    return out;
}

Json LogTemplateOptions::apply(const LogTemplate& base) const
{
    Json result = base.toJson();

    if (const std::optional<QString> n = name(); n && !n->trimmed().isEmpty())
        result["name"] = n->trimmed().toStdString();

    const std::optional<QString> defectLabels = kit::strictString(options, "defect_labels");
    const LogTextMap sheetTitles = titles();
    // The page's right edge closes the last column when `hide` works out the widths.
    const double right = kit::readNumber(result["page"], "right").value_or(0);
    for (auto& [familyKey, family] : result["families"].items()) {
        const QString k = toQString(familyKey);
        if (const std::optional<QString> title = lookup(sheetTitles, k); title && !title->trimmed().isEmpty())
            family["title"] = title->trimmed().toStdString();

        // This is a copy, so it keeps the full set of columns for `regroup` after the family's own
        // list has been cut down.
        Json before = family.value("columns", Json::array());
        for (const auto& [columnKey, text] : headings(k)) {
            for (Json& column : before) {
                if (textOf(column.value("key", Json())) != columnKey)
                    continue;
                const Json* heading = presentAt(column, "heading");
                // An existing heading keeps its other settings and only its lines change; a column
                // without one gets a rotated heading. The first column with the key is the only
                // one changed, and a text whose key matches no column has no effect.
                Json changed = heading && heading->is_object() ? *heading : Json{{"style", "rotated"}};
                changed["lines"] = headingLines(text);
                column["heading"] = std::move(changed);
                break;
            }
        }

        family["columns"] = hide(before, hidden(k), right);
        QStringList keysAfter;
        for (const Json& column : family["columns"])
            keysAfter << textOf(column.value("key", Json()));
        family["groups"] = regroup(family.value("groups", Json::array()), before, keysAfter);

        // Without the option the defects column keeps the label settings of the base.
        if (!defectLabels)
            continue;
        // Any text other than "codes" selects the depth labels.
        const bool codes = *defectLabels == QLatin1String("codes");
        for (Json& column : family["columns"]) {
            if (textOf(column.value("key", Json())) != QLatin1String("defects"))
                continue;
            // Starting from the column's present options keeps the settings that are not replaced
            // here.
            Json columnOptions = column.value("options", Json::object());
            columnOptions["label"] = codes ? "codes" : "depth";
            columnOptions["leaders"] = codes ? "always" : "far";
            column["options"] = std::move(columnOptions);
        }
    }

    for (const auto& [key, text] : wording())
        if (!text.trimmed().isEmpty())
            result["wording"][key.toStdString()] = text.toStdString();

    for (const char* key : {"strength_edges", "spacing_edges"})
        if (const std::optional<std::vector<double>> e = edges(key))
            result["scales"][key] = Json(*e);

    if (const std::optional<QString> d = date(); d && !d->isEmpty()) {
        // The other formats are carried over, and the map is created when the base has none.
        Json formats = result.value("formats", Json::object());
        formats["date"] = d->toStdString();
        result["formats"] = std::move(formats);
    }

    // The value read is not used; the call is here for its exception, so that no JSON is returned
    // that the template reader rejects.
    LogTemplate::fromJson(result);
    return result;
}

} // namespace drelk
