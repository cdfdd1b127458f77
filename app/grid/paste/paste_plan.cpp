/*
 * Turns clipboard text into a plan of which pasted column goes into which field. parseClipboard
 * makes the rows, and build then decides whether the first row is a header by running each of its
 * cells through matchHeader. With a header the columns follow the matched fields; without one they
 * are laid out from the focused column over the visible ones. Header texts and field names meet in
 * the reduced form that normal gives, so both sides of a comparison must pass through it.
 */
#include "app/grid/paste/paste_plan.h"

#include "core/src/json_values.h"

#include <QRegularExpression>
#include <utility>

namespace drelk {

namespace {

bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Header words that also mean a field, by field key, already normalised.
const std::vector<std::pair<QString, QStringList>>& synonyms()
{
    // Words must be written as normal would leave them, or they can never match. A word may stand
    // under several fields: "depth" means both depth and final_depth, and the fields offered by
    // the layout decide which one is found.
    static const std::vector<std::pair<QString, QStringList>> table{
        {"top_depth", {"from", "depthfrom", "fromm", "depthtop", "topdepth", "top"}},
        {"bottom_depth", {"to", "depthto", "tom", "depthbase", "basedepth", "bottom", "base", "depthbottom"}},
        {"depth", {"depthm", "depth"}},
        {"classification_code", {"uscs", "uscssymbol", "symbol", "group", "groupsymbol"}},
        {"description", {"materialdescription", "desc", "geologicaldescription"}},
        {"identifier", {"pointid", "boreholeid", "holeid", "locationid", "hole", "borehole", "location", "id", "name"}},
        {"location_type", {"type", "holetype", "locationtype"}},
        {"final_depth", {"holedepth", "totaldepth", "depth", "finaldepth", "enddepth", "fdep"}},
        {"ground_level", {"elevation", "surfaceelevation", "groundelevation", "rl", "reducedlevel", "gl", "elev", "z"}},
        {"easting", {"east", "eastings", "e", "x", "mgaeasting"}},
        {"northing", {"north", "northings", "n", "y", "mganorthing"}},
        {"latitude", {"lat"}},
        {"longitude", {"lon", "long", "lng"}},
        {"started_at", {"datestarted", "startdate", "start", "started"}},
        {"completed_at", {"datecompleted", "enddate", "finishdate", "completed", "finished"}},
        {"drilling_method", {"method", "drillingmethod", "boringmethod"}},
        {"borehole_data.borehole_size", {"holesize", "diameter", "holediameter"}},
        {"borehole_data.plunge_deg", {"plunge", "plungedeg"}},
    };
    return table;
}

bool isSynonym(const QString& key, const QString& word)
{
    for (const auto& [field, words] : synonyms())
        if (field == key)
            return words.contains(word);
    return false;
}

// The first test that any field passes decides; among its fields the first that is not
// derived, else the first.
std::optional<FieldSpec> match(const QString& n, const std::vector<FieldSpec>& fields)
{
    using Test = bool (*)(const FieldSpec&, const QString&);
    // Ordered from the strongest evidence to the weakest: label, label with unit, key or its last
    // part, AGS heading, synonym. "Depth (m)" becomes "depthm", which fails the label "Depth" but
    // passes the second test when the unit is "m".
    static const Test tests[] = {
        [](const FieldSpec& f, const QString& n) { return PastePlan::normal(f.label) == n; },
        [](const FieldSpec& f, const QString& n) {
            return f.unit && PastePlan::normal(f.label + ' ' + *f.unit) == n;
        },
        [](const FieldSpec& f, const QString& n) {
            // The last part lets a nested key match by its own name: "borehole_data.plunge_deg" is
            // found by "plungedeg".
            return PastePlan::normal(f.key) == n || PastePlan::normal(f.key.section('.', -1)) == n;
        },
        [](const FieldSpec& f, const QString& n) { return f.ags && PastePlan::normal(*f.ags) == n; },
        [](const FieldSpec& f, const QString& n) { return isSynonym(f.key, n); },
    };
    // Tests are the outer loop, so a synonym of an early field cannot win over the exact label of
    // a later one.
    for (const Test test : tests) {
        const FieldSpec* first = nullptr;
        for (const FieldSpec& field : fields) {
            if (!test(field, n))
                continue;
            if (!field.derived)
                return field;
            if (!first)
                first = &field;
        }
        if (first)
            return *first;
    }
    return std::nullopt;
}

} // namespace

// Walks the text once with two states, inside and outside quotes. Tabs and line ends split cells
// and rows only outside quotes; inside them they are ordinary characters of the cell.
ClipboardRows parseClipboard(const QString& text)
{
    ClipboardRows rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    const auto endCell = [&] {
        row << cell;
        cell.clear();
    };
    const auto endRow = [&] {
        endCell();
        rows.push_back(row);
        row.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted cell stands for one quote, so this test must precede
            // the one for the closing quote: "a""b" in quotes reads as a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"' && cell.isEmpty()) {
            quoted = true;
        } else if (c == '\t') {
            endCell();
        } else if (c == '\r' || c == '\n') {
            endRow();
            // Takes CR LF as one line end by skipping the LF.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            cell += c;
        }
    }
    // Ends a last line that has no line end. After a closing line end both are empty, so no extra
    // row arises.
    if (!cell.isEmpty() || !row.isEmpty())
        endRow();
    std::erase_if(rows, [](const QStringList& cells) { return std::all_of(cells.begin(), cells.end(), blank); });
    return rows;
}

// Characters outside a-z and 0-9 are dropped, not transliterated, so a text made up only of such
// characters, like "γ", becomes empty.
QString PastePlan::normal(const QString& text)
{
    QString out;
    for (const QChar c : text.toLower())
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
    return out;
}

std::optional<FieldSpec> PastePlan::matchHeader(const QString& header, const std::vector<FieldSpec>& fields)
{
    const QString n = normal(header);
    // An empty form would equal that of any label without Latin letters or digits, so a blank or
    // symbol-only header must stop here.
    if (n.isEmpty())
        return std::nullopt;
    if (auto found = match(n, fields))
        return found;
    // The full header is tried first because its brackets may hold the unit. Only then are
    // bracketed parts removed: "Easting (MGA94)" fails as "eastingmga94" and is tried again as
    // "easting".
    static const QRegularExpression brackets(QStringLiteral("\\([^)]*\\)|\\[[^\\]]*\\]"));
    const QString trimmed = header.trimmed();
    QString bare = trimmed;
    bare.remove(brackets);
    if (bare == trimmed)
        return std::nullopt;
    return match(normal(bare), fields);
}

PastePlan PastePlan::build(const std::vector<FieldSpec>& fields, bool append, int focusColumn, int focusRow,
                           ClipboardRows rows, const std::vector<FieldSpec>& visible)
{
    PastePlan plan{.startRow = focusRow, .append = append};
    std::vector<std::optional<FieldSpec>> matches;
    int nonBlank = 0, matched = 0, numeric = 0;
    if (!rows.empty()) {
        for (const QString& cell : rows.front()) {
            matches.push_back(matchHeader(cell, fields));
            nonBlank += blank(cell) ? 0 : 1;
            matched += matches.back() ? 1 : 0;
            numeric += kit::parseDecimal(cell.trimmed()) ? 1 : 0;
        }
    }
    // A header needs a data row below it, at least one match, matches for at least half of its
    // non-blank cells, and no number. Two matches among four cells pass (4 >= 4); one among three
    // fails (2 < 3), and the row is kept as data.
    if (rows.size() >= 2 && matched >= 1 && 2 * matched >= nonBlank && numeric == 0) {
        QStringList taken;
        for (size_t i = 0; i < matches.size(); ++i) {
            PasteColumn column{.header = rows.front()[qsizetype(i)].trimmed()};
            // A field is given out once. A later column that names it again keeps its header but
            // gets no field, so it cannot overwrite the first.
            if (matches[i] && !taken.contains(matches[i]->key)) {
                taken << matches[i]->key;
                column.field = matches[i];
            }
            plan.columns.push_back(std::move(column));
        }
        rows.erase(rows.begin());
        plan.rows = std::move(rows);
        plan.hasHeader = true;
        // A paste with a header goes in as new rows whatever the caller passed for append.
        plan.append = true;
        return plan;
    }
    qsizetype width = 0;
    for (const QStringList& row : rows)
        width = std::max(width, row.size());
    for (qsizetype i = 0; i < width; ++i) {
        // Columns past the last visible one get no field. With five visible columns, focus on
        // column 3 and a paste three wide, the targets are 3, 4 and none. A negative sum turns
        // into a huge size_t and gets none as well.
        const size_t target = size_t(focusColumn + i);
        plan.columns.push_back({.field = target < visible.size() ? std::optional(visible[target]) : std::nullopt});
    }
    plan.rows = std::move(rows);
    return plan;
}

QString PastePlan::cell(int row, int column) const
{
    if (row < 0 || size_t(row) >= rows.size())
        return {};
    // QStringList::value gives an empty string for a column outside the row, which short rows rely
    // on.
    return rows[size_t(row)].value(column);
}

} // namespace drelk
