/*
 * Converts log sheet templates between JSON and typed structs, checking the layout while reading.
 * LogTemplate::fromJson reads the key first, because it goes into messages, then the page, whose
 * size and edges the families and header are checked against. The first failed check throws
 * TemplateFormatError, so no half-read template is returned. The toJson methods run the other way
 * and leave out many values equal to their defaults, so a default must be the same in both
 * directions. Tables of member pointers let reading and writing share one list of fields.
 */
#include "app/log/document/log_template.h"

#include "app/log/document/template_json.h"
#include "core/src/json_values.h"

#include <cmath>

namespace drelk {

using kit::jsonText;
using kit::toQString;

TemplateFormatError::TemplateFormatError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QString TemplateFormatError::message() const { return QString::fromUtf8(what()); }

namespace {

// Never returns, which is why the code after a failed check can dereference optionals and pointers
// without an else branch.
[[noreturn]] void fail(const QString& message) { throw TemplateFormatError(message); }

QString q(const char* key) { return QString::fromLatin1(key); }

const Json* at(const Json& map, const char* key) { return fieldOf(map, key); }

// Treats a missing key and an explicit null alike, so an optional field may be written either way.
bool given(const Json* value) { return value && !value->is_null(); }

// A JSON number that is finite; anything else counts as no number.
std::optional<double> number(const Json* value)
{
    // Whole numbers and reals both pass, while a number written as text does not.
    if (!value || !value->is_number())
        return std::nullopt;
    const double v = value->get<double>();
    // NaN would slip through the range checks further on, since both v <= 0 and v > 5 are false
    // for it. Dropping it here lets those checks stay simple.
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::optional<double> number(const Json& map, const char* key) { return number(at(map, key)); }

bool isTrue(const Json& map, const char* key)
{
    const Json* v = at(map, key);
    // Only a JSON true switches a flag on. A 1, the text "true" or a missing key reads as false,
    // without an error.
    return v && v->is_boolean() && v->get<bool>();
}

// The text under `key` when it is not blank (the text itself, untrimmed).
QString requireString(const Json& map, const char* key, const QString& where)
{
    const Json* v = at(map, key);
    if (!v || !v->is_string() || textOf(*v).trimmed().isEmpty())
        fail(where + " needs " + q(key) + ".");
    return textOf(*v);
}

// The result refers into the document, so it is valid only while the document lives. An empty map
// passes, and its contents are for the caller to check.
const Json& requireMap(const Json& map, const char* key, const QString& where)
{
    const Json* v = at(map, key);
    if (!v || !v->is_object())
        fail(where + " has no " + q(key) + ".");
    return *v;
}

// A list of the document; absent or null counts as empty.
const Json& listOf(const Json& map, const char* key, const QString& where)
{
    // Static because the function returns a reference, which must not point at a list that ends
    // with the call.
    static const Json empty = Json::array();
    const Json* v = at(map, key);
    if (!given(v))
        return empty;
    if (!v->is_array())
        fail(where + ": " + q(key) + " must be a list.");
    return *v;
}

// Elements turned into text.
QStringList textsOf(const Json& map, const char* key, const QString& where)
{
    QStringList out;
    for (const Json& element : listOf(map, key, where))
        out << textOf(element);
    return out;
}

// Like textsOf, each text once, in first-seen order.
QStringList familySet(const Json& map, const QString& where)
{
    QStringList out;
    // Names are kept as given and are not compared with familyKeys(). The order and the dropped
    // repeats carry through to toJson.
    for (const QString& key : textsOf(map, "families", where))
        if (!out.contains(key))
            out << key;
    return out;
}

std::optional<QString> optionalText(const Json& map, const char* key, const QString& where)
{
    const Json* v = at(map, key);
    if (!given(v))
        return std::nullopt;
    // A value of the wrong type is an error here, unlike in number(), which treats one as absent.
    if (!v->is_string())
        fail(where + ": " + q(key) + " must be a text.");
    return textOf(*v);
}

Json textList(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

Json numberList(const std::vector<double>& values)
{
    Json list = Json::array();
    for (double v : values)
        list.push_back(v);
    return list;
}

void putIf(Json& out, const char* key, const std::optional<double>& value)
{
    // Leaves the key out when there is no value, so that reading the result gives an empty
    // optional again.
    if (value)
        out[key] = *value;
}

const QStringList& dateFormats()
{
    // Matching is exact and case-sensitive, so "DD/MM/YYYY" is refused. A format added here is
    // accepted by readFormats at once.
    static const QStringList formats = {QStringLiteral("dd/mm/yyyy"), QStringLiteral("d/m/yy"),
                                        QStringLiteral("yyyy-mm-dd"), QStringLiteral("mm/dd/yyyy")};
    return formats;
}

bool onFamily(const QStringList& families, const QString& family)
{
    // An empty list means that the item or rule belongs on every sheet family, not on none.
    return families.isEmpty() || families.contains(family);
}

// --- page ---

struct PageNumber {
    const char* key;
    // A pointer to member lets one row serve for both the read and the write of a field.
    double LogPage::*field;
};

// LogPage::fromJson requires each of these keys. A row added here therefore makes older stored
// templates without that key fail to load.
const PageNumber pageNumbers[] = {
    {"width", &LogPage::width},
    {"height", &LogPage::height},
    {"left", &LogPage::left},
    {"right", &LogPage::right},
    {"frame_top", &LogPage::frame_top},
    {"frame_bottom", &LogPage::frame_bottom},
    {"group_top", &LogPage::group_top},
    {"heading_top", &LogPage::heading_top},
    {"body_top", &LogPage::body_top},
    {"body_bottom", &LogPage::body_bottom},
    {"footnote_y", &LogPage::footnote_y},
    {"text_size", &LogPage::text_size},
    {"line_gap", &LogPage::line_gap},
    {"band_text_size", &LogPage::band_text_size},
    {"band_line_gap", &LogPage::band_line_gap},
};

// --- lines ---

constexpr double defaultWeight = 0.45;
// Values equal to these defaults are left out when written, so changing a default also changes
// what stored templates without the key mean.
constexpr double defaultGrid = 0.3;
constexpr double defaultRuleGap = 4.4;

double weight(const Json& json, const char* key)
{
    const std::optional<double> v = number(json, key);
    // Zero and below are refused and exactly 5 is accepted. A missing value fails as well, so the
    // optional forms below test for presence before calling this.
    if (!v || *v <= 0 || *v > 5)
        fail("Line weight " + q(key) + " must be above 0 and at most 5 pt.");
    return *v;
}

double weightOr(const Json& json, const char* key, double fallback)
{
    // The fallback covers only an absent or null value. A weight that is present but wrong, such
    // as 0 or the text "0.5", fails instead of falling back.
    return given(at(json, key)) ? weight(json, key) : fallback;
}

std::optional<double> optionalWeight(const Json& json, const char* key)
{
    // For lines that have no default: an empty result records that the template gives no weight
    // for them.
    return given(at(json, key)) ? std::optional<double>(weight(json, key)) : std::nullopt;
}

struct DefaultWeight {
    const char* key;
    double LogLines::*field;
    double fallback;
};

// The weights that have a default. Those that may be absent altogether, and the grid with its
// thinner default, are handled by name in LogLines.
const DefaultWeight plainWeights[] = {
    {"frame", &LogLines::frame, defaultWeight},
    {"groups", &LogLines::groups, defaultWeight},
    {"headings", &LogLines::headings, defaultWeight},
    {"body_top", &LogLines::body_top, defaultWeight},
    {"body_foot", &LogLines::body_foot, defaultWeight},
    {"rule", &LogLines::rule, defaultWeight},
    {"end", &LogLines::end, defaultWeight},
};

// --- scales ---

std::vector<double> risingEdges(const Json& json, const char* key, const QString& templateKey)
{
    const QString where = templateKey + ": " + q(key);
    std::vector<double> edges;
    // An empty list passes and gives no edges, so LogScales checks the counts it needs afterwards.
    for (const Json& element : listOf(json, key, templateKey)) {
        const std::optional<double> v = number(&element);
        if (!v)
            fail(where + " must be numbers.");
        edges.push_back(*v);
    }
    // Edges must rise strictly, so that no class between two of them is empty. 0.1, 0.3, 1 passes,
    // while 0.1, 0.1 fails on the repeat and 0, 1 fails on the zero. Only the first edge needs the
    // zero test in practice, since the others lie above it.
    for (size_t i = 0; i < edges.size(); ++i)
        if (edges[i] <= 0 || (i > 0 && edges[i] <= edges[i - 1]))
            fail(where + " must rise from above zero.");
    return edges;
}

std::vector<LogCodeTable> readCodes(const Json& json, const QString& templateKey)
{
    std::vector<LogCodeTable> tables;
    // The keys are read through the iterator, which nlohmann's JSON allows only for objects. The
    // caller ensures that with requireMap.
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString name = toQString(it.key());
        if (!it.value().is_object())
            fail("Template " + templateKey + ": codes " + name + " is not a map.");
        LogCodeTable table{.name = name, .entries = {}};
        // A table without entries is still kept, so codeTable() finds it by name.
        for (auto entry = it.value().begin(); entry != it.value().end(); ++entry)
            table.entries.emplace_back(toQString(entry.key()), textOf(entry.value()));
        tables.push_back(std::move(table));
    }
    return tables;
}

LogFormats readFormats(const Json* value, const QString& templateKey)
{
    LogFormats formats;
    if (!given(value))
        return formats;
    if (!value->is_object())
        fail("Template " + templateKey + ": formats must be a map.");
    const Json* date = at(*value, "date");
    if (!given(date))
        return formats;
    // Turned into text before its type is checked, because the error message quotes the value
    // whatever its type.
    const QString text = textOf(*date);
    if (!date->is_string() || !dateFormats().contains(text))
        fail("Template " + templateKey + ": no date format " + text + ".");
    formats.date = text;
    return formats;
}

} // namespace

// --- LogLines ---

LogLines LogLines::fromJson(const Json& json)
{
    LogLines lines;
    // The member pointer in each row chooses which weight is set.
    for (const DefaultWeight& w : plainWeights)
        lines.*w.field = weightOr(json, w.key, w.fallback);
    lines.axis = optionalWeight(json, "axis");
    lines.heading_rule = optionalWeight(json, "heading_rule");
    // A distance and not a line weight, so the limit of 5 does not apply. A value that is not a
    // number gives the default.
    lines.heading_rule_gap = number(json, "heading_rule_gap").value_or(defaultRuleGap);
    lines.head_frame = optionalWeight(json, "head_frame");
    lines.grid = weightOr(json, "grid", defaultGrid);
    return lines;
}

Json LogLines::toJson() const
{
    Json out = Json::object();
    // Exact comparison works here because an untouched default is a copy of the same constant. A
    // template that spelled out 0.45 loses the key when written but reads back the same.
    for (const DefaultWeight& w : plainWeights)
        if (this->*w.field != w.fallback)
            out[w.key] = this->*w.field;
    putIf(out, "axis", axis);
    putIf(out, "heading_rule", heading_rule);
    // The gap is written only beside a heading rule. Without the rule it is dropped and reads back
    // as 4.4.
    if (heading_rule && heading_rule_gap != defaultRuleGap)
        out["heading_rule_gap"] = heading_rule_gap;
    putIf(out, "head_frame", head_frame);
    if (grid != defaultGrid)
        out["grid"] = grid;
    return out;
}

// --- LogPage ---

LogPage LogPage::fromJson(const Json& json)
{
    LogPage p;
    for (const PageNumber& n : pageNumbers) {
        const std::optional<double> v = number(json, n.key);
        if (!v)
            fail("Page " + q(n.key) + " must be a number.");
        p.*n.field = *v;
    }
    p.metres_per_sheet = number(json, "metres_per_sheet");
    const Json* lines = at(json, "lines");
    // Lines that are absent or not a map raise no error, and the page keeps the LogLines it was
    // built with.
    if (lines && lines->is_object())
        p.lines = LogLines::fromJson(*lines);

    if (p.metres_per_sheet && (*p.metres_per_sheet <= 0 || *p.metres_per_sheet > 5000))
        fail(QStringLiteral("Metres per sheet must be above 0 and at most 5000."));
    if (p.width <= 0 || p.height <= 0)
        fail(QStringLiteral("The page needs a size."));
    // The frame may touch both sides of the page: with a width of 600, a left of 0 and a right of
    // 600 pass. Left equal to right fails, as no width would remain for columns.
    if (!(0 <= p.left && p.left < p.right && p.right <= p.width))
        fail(QStringLiteral("The page edges must lie across the page, left before right."));
    // Each step must go strictly down the page, except that groups may sit level with the headings
    // and the frame may end at the page's foot. With heading_top at 100, a group_top of 100 passes
    // and means no group row, while a body_top of 100 fails.
    if (!(0 <= p.frame_top && p.frame_top < p.group_top && p.group_top <= p.heading_top
          && p.heading_top < p.body_top && p.body_top < p.body_bottom && p.body_bottom < p.frame_bottom
          && p.frame_bottom <= p.height))
        fail(QStringLiteral("The page rows must run down the page: frame, groups (none when level with "
                            "the headings), headings, body, frame end."));
    if (p.text_size <= 0 || p.line_gap <= 0 || p.band_text_size <= 0 || p.band_line_gap <= 0)
        fail(QStringLiteral("Text sizes and line gaps must be positive."));
    return p;
}

Json LogPage::toJson() const
{
    Json out = Json::object();
    for (const PageNumber& n : pageNumbers)
        out[n.key] = this->*n.field;
    putIf(out, "metres_per_sheet", metres_per_sheet);
    Json l = lines.toJson();
    // With all line settings at their defaults the map is empty, and the key is left out.
    if (!l.empty())
        out["lines"] = std::move(l);
    return out;
}

// --- LogHeading ---

LogHeading LogHeading::fromJson(const Json& json, const QString& where)
{
    static const QStringList styles = {QStringLiteral("none"), QStringLiteral("rotated"), QStringLiteral("flat"),
                                       QStringLiteral("depth_rl"), QStringLiteral("scale")};
    LogHeading h;
    h.style = requireString(json, "style", where);
    // An unknown style is refused on loading, so code that draws headings need not expect one from
    // a loaded template.
    if (!styles.contains(h.style))
        fail(where + ": no heading style " + h.style + ".");
    h.lines = textsOf(json, "lines", where);
    h.alternate = textsOf(json, "alternate", where);
    // Size and top may be absent. The empty optional is kept instead of a default, so the
    // template's silence survives a rewrite.
    h.size = number(json, "size");
    h.top = number(json, "top");
    return h;
}

Json LogHeading::toJson() const
{
    Json out = Json::object();
    out["style"] = style.toStdString();
    if (!lines.isEmpty())
        out["lines"] = textList(lines);
    if (!alternate.isEmpty())
        out["alternate"] = textList(alternate);
    putIf(out, "size", size);
    putIf(out, "top", top);
    return out;
}

// --- LogColumn ---

const QStringList& LogColumn::tracks()
{
    // The only keys LogColumn::fromJson accepts. Removing one makes stored templates that use it
    // fail to load. The order has no effect on that check.
    static const QStringList keys = {
        QStringLiteral("method"),     QStringLiteral("resistance"),  QStringLiteral("water"),
        QStringLiteral("depth"),      QStringLiteral("rl"),          QStringLiteral("samples"),
        QStringLiteral("recovered"),  QStringLiteral("graphic"),     QStringLiteral("class"),
        QStringLiteral("description"), QStringLiteral("moisture"),   QStringLiteral("consistency"),
        QStringLiteral("observations"), QStringLiteral("ticks"),     QStringLiteral("tcr"),
        QStringLiteral("rqd"),        QStringLiteral("weathering"),  QStringLiteral("strength"),
        QStringLiteral("defects"),    QStringLiteral("spacing"),     QStringLiteral("returns"),
        QStringLiteral("core_loss"),  QStringLiteral("visual"),      QStringLiteral("casing"),
        QStringLiteral("lab"),
    };
    return keys;
}

LogColumn LogColumn::fromJson(const Json& json, const QString& where)
{
    LogColumn c;
    c.key = requireString(json, "key", where);
    if (!tracks().contains(c.key))
        fail(where + ": there is no " + c.key + " track.");
    // Only the presence of the edge is checked here. Its place on the page and against its
    // neighbours is checked in LogFamily::fromJson, which knows both.
    const std::optional<double> x = number(json, "x");
    if (!x)
        fail(where + ": the " + c.key + " column needs its left edge.");
    c.x = *x;
    const Json* options = at(json, "options");
    if (given(options)) {
        if (!options->is_object())
            fail(where + ": the " + c.key + " column's options must be a map.");
        // Options are stored as they come, without a look at their contents, and toJson writes
        // them back unchanged.
        c.options = *options;
    }
    const Json* heading = at(json, "heading");
    if (heading && heading->is_object())
        c.heading = LogHeading::fromJson(*heading, where + " " + c.key);
    return c;
}

Json LogColumn::toJson() const
{
    Json out = Json::object();
    out["key"] = key.toStdString();
    out["x"] = x;
    // A heading of style none is left out whole, together with any lines or size it holds.
    if (heading.style != QLatin1String("none"))
        out["heading"] = heading.toJson();
    if (!options.empty())
        out["options"] = options;
    return out;
}

// --- LogGroup ---

LogGroup LogGroup::fromJson(const Json& json, const QString& where, const QStringList& columnKeys)
{
    LogGroup g;
    g.label = requireString(json, "label", where);
    g.from = requireString(json, "from", where);
    g.to = requireString(json, "to", where);
    g.top = number(json, "top");
    g.bottom = number(json, "bottom");
    g.size = number(json, "size").value_or(7);
    // Top and bottom come as a pair or not at all. The has_value comparison runs first, so when a
    // top is present the bottom can be dereferenced. A top of 10 without a bottom fails, and so do
    // two equal values.
    if (g.top.has_value() != g.bottom.has_value() || (g.top && *g.bottom <= *g.top))
        fail(where + ": the group " + g.label + " needs a top above its bottom, or neither.");
    // Both ends must name columns of the same family, so a loaded group can be placed by looking
    // its columns up.
    if (!columnKeys.contains(g.from) || !columnKeys.contains(g.to))
        fail(where + ": the group " + g.label + " spans a column it does not have.");
    return g;
}

Json LogGroup::toJson() const
{
    Json out = Json::object();
    out["label"] = label.toStdString();
    out["from"] = from.toStdString();
    out["to"] = to.toStdString();
    putIf(out, "top", top);
    putIf(out, "bottom", bottom);
    if (size != 7)
        out["size"] = size;
    return out;
}

// --- LogFamily ---

LogFamily LogFamily::fromJson(const Json& json, const LogPage& page, const QString& where)
{
    const Json* columns = at(json, "columns");
    // Refused when empty as well as when missing, since a sheet cannot be laid out without
    // columns.
    if (!columns || !columns->is_array() || columns->empty())
        fail(where + " has no columns.");
    LogFamily f;
    for (const Json& element : *columns)
        f.columns.push_back(LogColumn::fromJson(element, where));

    // Holds the keys of the columns already passed, which makes it the test for repeats. Once the
    // loop ends it is the full list that the groups are checked against.
    QStringList keys;
    for (size_t i = 0; i < f.columns.size(); ++i) {
        const LogColumn& c = f.columns[i];
        if (keys.contains(c.key))
            fail(where + " has the " + c.key + " column twice.");
        // The small tolerance forgives rounding at the left edge: with left at 40, an x of
        // 39.9999995 passes and 39.99 fails. A column starting exactly at the right edge fails
        // because it would have no width.
        if (c.x < page.left - 0.000001 || c.x >= page.right)
            fail(where + ": the " + c.key + " column is off the page.");
        // Columns must be listed from left to right with no two starting at the same place, so
        // each one begins where there is room for the one before it.
        if (i > 0 && c.x <= f.columns[i - 1].x)
            fail(where + ": the " + c.key + " column must start right of " + f.columns[i - 1].key + ".");
        keys << c.key;
    }
    // Gathers what is missing before failing, so that one message can name both columns.
    QStringList missing;
    for (const QString& needed : {QStringLiteral("depth"), QStringLiteral("description")})
        if (!keys.contains(needed))
            missing << needed;
    if (!missing.isEmpty())
        fail(where + " needs the columns " + missing.join(QStringLiteral(", ")) + ".");

    // Groups have to wait until the columns are read and checked, because they refer to them by
    // key.
    for (const Json& element : listOf(json, "groups", where))
        f.groups.push_back(LogGroup::fromJson(element, where, keys));

    f.title = requireString(json, "title", where);
    f.sheet_of = optionalText(json, "sheet_of", where).value_or(QStringLiteral("of"));
    f.bold_groups = isTrue(json, "bold_groups");
    return f;
}

Json LogFamily::toJson() const
{
    Json out = Json::object();
    out["title"] = title.toStdString();
    // Written even when it equals the default "of", unlike the values that other toJson methods
    // leave out.
    out["sheet_of"] = sheet_of.toStdString();
    out["bold_groups"] = bold_groups;
    Json g = Json::array();
    for (const LogGroup& group : groups)
        g.push_back(group.toJson());
    out["groups"] = std::move(g);
    Json c = Json::array();
    for (const LogColumn& column : columns)
        c.push_back(column.toJson());
    out["columns"] = std::move(c);
    return out;
}

// --- LogItem ---

bool LogItem::on(const QString& family) const { return onFamily(families, family); }

LogItem LogItem::fromJson(const Json& json, const LogPage& page, const QString& where)
{
    LogItem item;
    const std::optional<double> x = number(json, "x");
    const std::optional<double> y = number(json, "y");
    // Both presence tests come before the comparisons that dereference x and y. The limits are
    // inclusive, so an item may sit on the very edge of the page.
    if (!x || !y || *x < 0 || *x > page.width || *y < 0 || *y > page.height)
        fail(where + ": an item needs a place on the page.");
    item.x = *x;
    item.y = *y;
    item.logo = isTrue(json, "logo");
    const Json* text = at(json, "text");
    const bool hasText = text && text->is_string();
    // A logo needs no text, but an item that is not a logo must have a text value. An empty text
    // is accepted, since only the type is tested.
    if (!item.logo && !hasText)
        fail(where + ": an item needs text or to be the logo.");
    item.width = number(json, "width");
    item.height = number(json, "height");
    // Text can do without a box, but the logo must be given both sides of one.
    if (item.logo && (!item.width || !item.height))
        fail(where + ": the logo needs a width and height.");
    const Json* align = at(json, "align");
    if (given(align)) {
        // Set before the check so that the message can quote a bad value. The throw discards the
        // item, so the bad value goes no further.
        item.align = textOf(*align);
        if (!align->is_string()
            || (item.align != QLatin1String("left") && item.align != QLatin1String("centre")
                && item.align != QLatin1String("right")))
            fail(where + ": no alignment " + item.align + ".");
    }
    if (hasText)
        item.text = textOf(*text);
    item.size = number(json, "size").value_or(6.8);
    item.bold = isTrue(json, "bold");
    item.italic = isTrue(json, "italic");
    const Json* fit = at(json, "fit");
    // Only "shrink" is recognised. Any other value is passed over without an error, and the item
    // keeps the fit it was built with.
    if (fit && fit->is_string() && fit->get_ref<const std::string&>() == "shrink")
        item.fit = QStringLiteral("shrink");
    item.field = optionalText(json, "field", where);
    item.families = familySet(json, where);
    return item;
}

Json LogItem::toJson() const
{
    Json out = Json::object();
    // A logo is written without its text, even when the template gave both.
    if (logo)
        out["logo"] = true;
    else
        out["text"] = text.toStdString();
    out["x"] = x;
    out["y"] = y;
    // Must match the fallback in fromJson. If only one of the two changed, items of the default
    // size would come back at another size.
    if (size != 6.8)
        out["size"] = size;
    if (bold)
        out["bold"] = true;
    if (italic)
        out["italic"] = true;
    if (align != QLatin1String("left"))
        out["align"] = align.toStdString();
    putIf(out, "width", width);
    putIf(out, "height", height);
    if (field)
        out["field"] = field->toStdString();
    if (!families.isEmpty())
        out["families"] = textList(families);
    if (fit != QLatin1String("wrap"))
        out["fit"] = fit.toStdString();
    return out;
}

// --- LogRule ---

bool LogRule::on(const QString& family) const { return onFamily(families, family); }

LogRule LogRule::fromJson(const Json& json, const QString& where)
{
    LogRule r;
    // Pairs each key with its member so that the four ends share one check. Unlike the weight,
    // none of them has a default.
    const std::pair<const char*, double LogRule::*> ends[] = {
        {"x0", &LogRule::x0}, {"y0", &LogRule::y0}, {"x1", &LogRule::x1}, {"y1", &LogRule::y1}};
    for (const auto& [key, field] : ends) {
        const std::optional<double> v = number(json, key);
        if (!v)
            fail(where + ": a rule needs " + q(key) + ".");
        r.*field = *v;
    }
    r.weight = number(json, "weight").value_or(defaultWeight);
    r.families = familySet(json, where);
    return r;
}

Json LogRule::toJson() const
{
    Json out = Json::object();
    out["x0"] = x0;
    out["y0"] = y0;
    out["x1"] = x1;
    out["y1"] = y1;
    if (weight != defaultWeight)
        out["weight"] = weight;
    if (!families.isEmpty())
        out["families"] = textList(families);
    return out;
}

// --- LogHeader ---

LogHeader LogHeader::fromJson(const Json& json, const LogPage& page, const QString& templateKey)
{
    const QString where = templateKey + " header";
    LogHeader h;
    // The style is required, but items and rules are read whichever of the two styles it is.
    h.style = requireString(json, "style", where);
    if (h.style != QLatin1String("as1726") && h.style != QLatin1String("items"))
        fail(templateKey + ": no header style " + h.style + ".");
    for (const Json& element : listOf(json, "items", where))
        h.items.push_back(LogItem::fromJson(element, page, where));
    for (const Json& element : listOf(json, "rules", where))
        h.rules.push_back(LogRule::fromJson(element, where));
    return h;
}

Json LogHeader::toJson() const
{
    Json out = Json::object();
    out["style"] = style.toStdString();
    // An empty list is left out, because listOf reads an absent key as an empty list. The same
    // holds for the rules.
    if (!items.empty()) {
        Json list = Json::array();
        for (const LogItem& item : items)
            list.push_back(item.toJson());
        out["items"] = std::move(list);
    }
    if (!rules.empty()) {
        Json list = Json::array();
        for (const LogRule& rule : rules)
            list.push_back(rule.toJson());
        out["rules"] = std::move(list);
    }
    return out;
}

// --- LogWording ---

namespace {

struct WordingText {
    const char* key;
    QString LogWording::*field;
};

// LogWording::fromJson requires a text that is not blank for each of these keys. A phrase that may
// be absent has to be read apart, as continued_layer is.
const WordingText wordingTexts[] = {
    {"coring_starts", &LogWording::coring_starts},
    {"continued_as_cored", &LogWording::continued_as_cored},
    {"terminated", &LogWording::terminated},
    {"terminated_because", &LogWording::terminated_because},
    {"borehole_kind", &LogWording::borehole_kind},
    {"pit_kind", &LogWording::pit_kind},
    {"footnote", &LogWording::footnote},
    {"not_encountered", &LogWording::not_encountered},
};

} // namespace

LogWording LogWording::fromJson(const Json& json, const QString& templateKey)
{
    LogWording w;
    for (const WordingText& t : wordingTexts)
        w.*t.field = requireString(json, t.key, templateKey);
    // Absent wording becomes empty text, and toJson leaves empty text out again.
    w.continued_layer = optionalText(json, "continued_layer", templateKey).value_or(QString());
    return w;
}

Json LogWording::toJson() const
{
    Json out = Json::object();
    for (const WordingText& t : wordingTexts)
        out[t.key] = (this->*t.field).toStdString();
    if (!continued_layer.isEmpty())
        out["continued_layer"] = continued_layer.toStdString();
    return out;
}

// --- LogScales ---

LogScales LogScales::fromJson(const Json& json, const QString& templateKey)
{
    LogScales s;
    s.strength_classes = textsOf(json, "strength_classes", templateKey);
    s.strength_edges = risingEdges(json, "strength_edges", templateKey);
    // Edges separate neighbouring classes, so five classes need four edges. The first test refuses
    // fewer than two classes, which also keeps an empty pair of lists from being weighed by count.
    // The cast makes both sides signed for the comparison.
    if (s.strength_classes.size() < 2 || qsizetype(s.strength_edges.size()) != s.strength_classes.size() - 1)
        fail(templateKey + ": strength needs one edge between each pair of classes.");
    s.spacing_edges = risingEdges(json, "spacing_edges", templateKey);
    if (s.spacing_edges.size() < 2)
        fail(templateKey + ": spacing needs at least two edges.");
    return s;
}

Json LogScales::toJson() const
{
    Json out = Json::object();
    out["strength_classes"] = textList(strength_classes);
    out["strength_edges"] = numberList(strength_edges);
    out["spacing_edges"] = numberList(spacing_edges);
    return out;
}

// --- LogCodeTable ---

std::optional<QString> LogCodeTable::code(const QString& value) const
{
    // Entries are searched in order by exact text and the first match wins. No match gives an
    // empty optional, which differs from a code that is itself empty text.
    for (const auto& [from, to] : entries)
        if (from == value)
            return to;
    return std::nullopt;
}

// --- LogTemplate ---

const QStringList& LogTemplate::familyKeys()
{
    // The order matters: LogTemplate::fromJson pairs these keys by position with its own list of
    // targets. Reordering one without the other would load a sheet into the wrong family.
    static const QStringList keys = {QStringLiteral("soil"), QStringLiteral("pit"), QStringLiteral("core")};
    return keys;
}

const LogFamily& LogTemplate::family(const QString& key) const
{
    if (key == QLatin1String("soil"))
        return soil;
    if (key == QLatin1String("pit"))
        return pit;
    if (key == QLatin1String("core"))
        return core;
    // An unknown key here is a mistake of the caller, not of the template. The exception is not a
    // TemplateFormatError, so a handler for that type does not catch it.
    throw std::invalid_argument("There is no log sheet family " + key.toStdString() + ".");
}

const LogCodeTable* LogTemplate::codeTable(const QString& name) const
{
    for (const LogCodeTable& table : codes)
        if (table.name == name)
            return &table;
    return nullptr;
}

LogTemplate LogTemplate::fromJson(const Json& json)
{
    LogTemplate t;
    const QString k = requireString(json, "key", QStringLiteral("template"));
    t.key = k;
    // The page must be complete before the families and the header, since both check positions
    // against it.
    t.page = LogPage::fromJson(requireMap(json, "page", k));

    const Json& families = requireMap(json, "families", k);
    // In the same order as familyKeys(), which the loop below indexes alongside it.
    LogFamily* targets[] = {&t.soil, &t.pit, &t.core};
    for (int i = 0; i < 3; ++i) {
        const QString familyKey = familyKeys()[i];
        // The temporary byte array lives until the end of this statement, long enough for the
        // lookup. The pointer that comes back refers to the document and not to the key.
        const Json* family = at(families, familyKey.toLatin1().constData());
        if (!family || !family->is_object())
            fail("Template " + k + " has no " + familyKey + " sheet.");
        *targets[i] = LogFamily::fromJson(*family, t.page, k + " " + familyKey + " sheet");
    }

    const Json* version = at(json, "version");
    // 1.0 written as a real is refused; a whole number beyond the signed range reads
    // as negative and is refused too.
    if (!version || !version->is_number_integer() || version->get<long long>() < 1)
        fail("Template " + k + " needs a whole version number from 1.");
    t.version = version->get<long long>();

    t.codes = readCodes(requireMap(json, "codes", k), k);
    t.name = requireString(json, "name", k);
    t.header = LogHeader::fromJson(requireMap(json, "header", k), t.page, k);
    t.wording = LogWording::fromJson(requireMap(json, "wording", k), k);
    t.scales = LogScales::fromJson(requireMap(json, "scales", k), k);
    // The only part fetched without requireMap, because a template may leave formats out.
    t.formats = readFormats(at(json, "formats"), k);
    return t;
}

Json LogTemplate::toJson() const
{
    Json out = Json::object();
    out["key"] = key.toStdString();
    out["name"] = name.toStdString();
    out["version"] = version;
    out["page"] = page.toJson();
    out["header"] = header.toJson();
    Json families = Json::object();
    // The keys come from familyKeys(), and family() knows all of them, so it cannot throw here.
    for (const QString& familyKey : familyKeys())
        families[familyKey.toStdString()] = family(familyKey).toJson();
    out["families"] = std::move(families);
    out["wording"] = wording.toJson();
    Json codeTables = Json::object();
    for (const LogCodeTable& table : codes) {
        // Starts as an empty object, so a table without entries is written as a map, which
        // readCodes requires.
        Json entries = Json::object();
        for (const auto& [from, to] : table.entries)
            entries[from.toStdString()] = to.toStdString();
        codeTables[table.name.toStdString()] = std::move(entries);
    }
    out["codes"] = std::move(codeTables);
    out["scales"] = scales.toJson();
    if (formats.date)
        out["formats"] = Json{{"date", formats.date->toStdString()}};
    return out;
}

QString LogTemplate::encode() const { return toQString(kit::dumpJson(toJson())); }

} // namespace drelk
