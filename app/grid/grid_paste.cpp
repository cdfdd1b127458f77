// Pasting into a grid: one cell is set like typing; more cells become a pending plan
// that the user checks, then applying writes every cell through the codec as typed text
// would be, commits the touched rows as one undo step and, in the holes grid, updates
// holes named by their identifier instead of adding them again.
#include "app/grid/grid_controller.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <QHash>

namespace drelk {

namespace {

// Pasted identifiers are trimmed and lowered in the same way in pasteMatches, so " BH-01 " finds a
// stored "bh-01". An absent or null value gives an empty text.
QString identifierText(const Json& working, const QString& key)
{
    const Json* value = valueAtPath(working, key);
    if (!value || value->is_null())
        return {};
    return (value->is_string() ? kit::toQString(value->get_ref<const std::string&>()) : kit::jsonText(*value))
        .trimmed()
        .toLower();
}

} // namespace

// Returns whether the text was taken. For more than one cell no row changes yet: the plan waits in
// pendingPaste until applyPaste or cancelPaste.
bool GridController::paste(const QString& text)
{
    const GridColumns visible = columns();
    const RecordTypePtr schema = layout();
    if (!editable() || visible.empty() || !schema)
        return false;
    ClipboardRows cells = parseClipboard(text);
    if (cells.empty())
        return false;
    if (cells.size() == 1 && cells.front().size() == 1) {
        if (isReadOnly(focus.row, focus.column))
            return false;
        setCell(focus.row, focus.column, cells.front().front().trimmed());
        return true;
    }
    std::vector<FieldSpec> shown;
    for (int i = 0; i < visible.size(); ++i)
        shown.push_back(visible[i]);
    // The second argument is true when the focus is past the last row of rows_, on the draft row:
    // with 4 rows, focus on row 4 gives true and on row 2 false.
    pendingPaste = PastePlan::build(schema->fields, focus.row >= int(rows_.size()), focus.column, focus.row,
                                    std::move(cells), shown);
    notify();
    return true;
}

// The result has one entry per pasted row, holding the key of the stored row it names or nothing.
// Both pasteSummary and applyPaste use it, so the counts shown beforehand follow the same matching
// as the writing.
std::vector<std::optional<QString>> GridController::pasteMatches(const PastePlan& plan) const
{
    std::vector<std::optional<QString>> matches(plan.rows.size());
    const std::optional<QString> key = table_->identifierKey();
    if (!plan.hasHeader || !key)
        return matches;
    int column = -1;
    for (size_t c = 0; c < plan.columns.size() && column < 0; ++c)
        if (plan.columns[c].field && plan.columns[c].field->key == *key)
            column = int(c);
    if (column < 0)
        return matches;
    // Stored rows by identifier, read once; a shared identifier matches nothing.
    QHash<QString, std::vector<QString>> byIdentifier;
    for (const GridRow& row : rows_)
        if (row.uuid)
            byIdentifier[identifierText(row.working(), *key)].push_back(row.key);
    // A stored row is given out once: if two pasted rows name BH-01, the first gets it and the
    // second stays unmatched.
    QSet<QString> taken;
    for (size_t i = 0; i < plan.rows.size(); ++i) {
        const QString identifier = plan.cell(int(i), column).trimmed().toLower();
        if (identifier.isEmpty())
            continue;
        const auto found = byIdentifier.constFind(identifier);
        if (found == byIdentifier.constEnd() || found->size() != 1 || taken.contains(found->front()))
            continue;
        taken.insert(found->front());
        matches[i] = found->front();
    }
    return matches;
}

// A dry run: it parses the non-blank cells of mapped columns as the codec would, counts the
// outcome and writes nothing.
PasteSummary GridController::pasteSummary() const
{
    if (!pendingPaste)
        return {};
    const PastePlan& plan = *pendingPaste;
    PasteSummary summary;
    const CellCodec cells = codec();
    for (size_t i = 0; i < plan.rows.size(); ++i)
        for (size_t c = 0; c < plan.columns.size(); ++c) {
            if (!plan.columns[c].field)
                continue;
            const QString text = plan.cell(int(i), int(c)).trimmed();
            if (text.isEmpty())
                continue;
            const ParsedCell parsed = cells.parse(*plan.columns[c].field, text);
            summary.unreadable += parsed.error ? 1 : 0;
            summary.flagged += parsed.flag ? 1 : 0;
        }
    for (const PasteColumn& column : plan.columns)
        summary.leftOut += column.field ? 0 : 1;
    const int dataRows = int(plan.rows.size());
    if (plan.append) {
        for (const auto& match : pasteMatches(plan))
            summary.updated += match ? 1 : 0;
    } else {
        // With 10 rows, a start at row 8 and 5 pasted rows, min(5, 2) gives 2 updated and leaves 3
        // added. The outer max keeps a start beyond the end from giving a negative count.
        summary.updated = std::max(0, std::min(dataRows, int(rows_.size()) - plan.startRow));
    }
    summary.added = dataRows - summary.updated;
    return summary;
}

// A field belongs to at most one pasted column, so choosing it here takes it from the column that
// had it. An empty field leaves this column out of the paste.
void GridController::mapPasteColumn(int column, const std::optional<FieldSpec>& field)
{
    if (!pendingPaste || column < 0 || size_t(column) >= pendingPaste->columns.size())
        return;
    if (field)
        for (PasteColumn& other : pendingPaste->columns)
            if (other.field && other.field->key == field->key)
                other.field.reset();
    pendingPaste->columns[size_t(column)].field = field;
    notify();
}

void GridController::cancelPaste()
{
    pendingPaste.reset();
    notify();
}

// Settles edits in progress, picks a target row for each pasted row, writes the cells, drops new
// rows that stayed empty, then commits and sorts. Returns how many of the target rows are held
// afterwards, or 0 if the controller went away.
QCoro::Task<int> GridController::applyPaste()
{
    if (!pendingPaste)
        co_return 0;
    // The plan is taken out before the first wait, so a second call meanwhile finds nothing
    // pending and returns 0.
    const PastePlan plan = std::move(*pendingPaste);
    pendingPaste.reset();
    // A cell being edited keeps its text: it is set before the paste writes.
    commitEdit();
    // Edits made before the paste are committed outside the Group below, which keeps them apart
    // from the paste's own step.
    if (const GridRows shown = rows(); focus.row < shown.size() && &shown[focus.row] != &draft_ && shown[focus.row].dirty()) {
        QPointer<GridController> self(this);
        QCoro::Task<bool> committing = commitRow(shown[focus.row].key);
        co_await std::move(committing);
        if (!self)
            co_return 0;
    }

    // The rows from the start row down, in their present order, for pasted rows without a match to
    // overwrite. It stays empty when appending.
    QStringList overwritten;
    if (!plan.append)
        for (size_t i = size_t(std::max(plan.startRow, 0)); i < rows_.size(); ++i)
            overwritten << rows_[i].key;
    const std::vector<std::optional<QString>> matches = pasteMatches(plan);
    struct Target {
        QString key;
        // True when found by identifier; blank pasted cells then leave the row's values alone and
        // the identifier itself is not rewritten.
        bool matched = false;
    };
    // Targets hold keys because adding to rows_ below can move the rows in memory.
    std::vector<Target> targets;
    qsizetype byPosition = 0;
    // An identifier match comes first, then the next row to overwrite, then a new row. With 10
    // rows, a start at row 8 and 5 unmatched rows, the targets are rows 8 and 9 and three new
    // ones.
    for (size_t i = 0; i < plan.rows.size(); ++i) {
        if (matches[i])
            targets.push_back({*matches[i], true});
        else if (byPosition < overwritten.size())
            targets.push_back({overwritten[byPosition++], false});
        else {
            rows_.push_back(newRow());
            targets.push_back({rows_.back().key, false});
        }
    }

    const RecordTypePtr schema = layout();
    const std::optional<QString> identifierKey = table_->identifierKey();
    for (size_t i = 0; i < targets.size(); ++i) {
        const Target& target = targets[i];
        // What the paste wrote, by key: a later cell's reaction (a coordinate pair
        // derived from the other) never overwrites a value pasted into the same row.
        std::vector<std::pair<QString, std::optional<Json>>> pasted;
        for (size_t c = 0; c < plan.columns.size(); ++c) {
            const std::optional<FieldSpec>& field = plan.columns[c].field;
            if (!field || !schema || !schema->field(field->key))
                continue;
            const int index = indexOfKey(target.key);
            const GridRow& row = rows_[size_t(index)];
            const QString text = plan.cell(int(i), int(c)).trimmed();
            // A blank cell clears the value only in a stored row overwritten by position; in new
            // and matched rows it is skipped.
            if (text.isEmpty() && (!row.uuid || target.matched))
                continue;
            if (target.matched && field->key == identifierKey)
                continue;
            if (row.uuid && table_->rowLock(row.stored))
                continue;
            // New rows are checked too: a derived column ("Base E") never reaches one.
            if (table_->readOnly(*schema->field(field->key), row.working(), row.uuid ? &row.stored : nullptr))
                continue;
            writeField(index, field->key, text);
            // Read back from the row, so what is remembered is the value as written and not the
            // pasted text.
            const Json* written = valueAtPath(rows_[size_t(index)].working(), field->key);
            pasted.emplace_back(field->key, written ? std::optional(*written) : std::nullopt);
        }
        GridRow& row = rows_[size_t(indexOfKey(target.key))];
        // Runs once the whole row is written, and puts back only the pasted values that a later
        // cell's write has changed.
        for (const auto& [key, value] : pasted) {
            const Json* now = valueAtPath(row.working(), key);
            if ((now ? std::optional(*now) : std::nullopt) != value)
                CellCodec::write(row.edit(), key, value);
        }
    }
    // A pasted row that wrote nothing into its new row leaves no empty row behind. Its key stays
    // in targets, which is why the loops below check for a negative index.
    for (const Target& target : targets) {
        const int index = indexOfKey(target.key);
        if (index >= 0 && !rows_[size_t(index)].uuid && !rows_[size_t(index)].dirty())
            rows_.erase(rows_.begin() + index);
    }

    QPointer<GridController> self(this);
    {
        // The inner block closes the group after the last commit and before the rows are sorted.
        Group group(*this);
        for (const Target& target : targets) {
            const int index = indexOfKey(target.key);
            if (index < 0 || !rows_[size_t(index)].dirty())
                continue;
            QCoro::Task<bool> committing = commitRow(target.key);
            co_await std::move(committing);
            if (!self)
                co_return 0;
        }
    }
    // Sorting waits until the commits are done, and the first target is then found by key at its
    // new place.
    sortRows();
    if (!targets.empty())
        focusKey(targets.front().key);
    notify();
    int held = 0;
    for (const Target& target : targets)
        if (const int index = indexOfKey(target.key); index >= 0)
            held += rows_[size_t(index)].held ? 1 : 0;
    co_return held;
}

} // namespace drelk
