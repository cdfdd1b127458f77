// The operations of a grid on several cells or rows at once: fill down, fill bases,
// upper case, clear, copy, insert, delete, and the split and boundary move of interval
// records that the strip pane makes.
#include "app/grid/grid_controller.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace drelk {

namespace {

// The map without the keys only the server sets and without local "_" keys.
Json withoutServerKeys(const Json& map)
{
    // Left out when a row's values serve again: for the lower half of a split, and for the values
    // recorded when a row is deleted.
    static const char* const serverKeys[] = {"uuid",       "id",         "version",    "location_id",
                                             "created_at", "updated_at", "deleted_at", "created_by",
                                             "updated_by", "workspace_id", "material_snapshot", "sort_order"};
    Json out = Json::object();
    for (const auto& [key, value] : map.items()) {
        if (key.starts_with('_') || std::find(std::begin(serverKeys), std::end(serverKeys), key) != std::end(serverKeys))
            continue;
        out[key] = value;
    }
    return out;
}

std::optional<double> numberAt(const Json& map, const char* key)
{
    const Json* value = valueAtPath(map, QString::fromLatin1(key));
    return value ? kit::readNumber(*value) : std::nullopt;
}

// The row's "location_uuid" as text; absent or null as "".
QString holeOf(const Json& working)
{
    const Json* uuid = valueAtPath(working, QStringLiteral("location_uuid"));
    return uuid && !uuid->is_null() ? kit::jsonText(*uuid) : QString();
}

// 12.5 for 12.500, 12 for 12.000, 12.346 for 12.3456.
QString baseText(double base)
{
    QString text = QString::number(base, 'f', 3);
    // Three decimals are written each time, so the zeros end at the point at the latest: "120.000"
    // becomes "120." and then "120", keeping its own zero.
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

} // namespace

// Gives ascending indexes into rows(), cut to the rows that exist. The draft row, known by its
// address, is left out unless asked for.
std::vector<int> GridController::selectedRows(bool withDraft) const
{
    const GridSelection selected = selection();
    const GridRows shown = rows();
    std::vector<int> indices;
    for (int i = std::max(selected.firstRow, 0); i <= selected.lastRow && i < shown.size(); ++i)
        if (withDraft || &shown[i] != &draft_)
            indices.push_back(i);
    return indices;
}

// Copies the first selected row's value in each column to the rows below it. A single selected row
// is filled from the one above: selection 3 to 3 becomes 2 to 3, so row 3 takes the values of row
// 2. Row 0 alone has no source.
QCoro::Task<> GridController::fillDown()
{
    GridSelection selected = selection();
    if (selected.firstRow == selected.lastRow) {
        if (selected.firstRow == 0)
            co_return;
        --selected.firstRow;
    }
    const int last = std::min(selected.lastRow, rows().size() - 1);
    const CellCodec cells = codec();
    const GridColumns shown = columns();
    for (int c = std::max(selected.firstColumn, 0); c <= selected.lastColumn && c < shown.size(); ++c) {
        const FieldSpec field = shown[c];
        // The value travels as edit text and goes through setField, as typed text would. Read-only
        // cells are passed over one by one.
        const QString text = cells.editText(field, rows()[selected.firstRow].working());
        for (int r = selected.firstRow + 1; r <= last; ++r)
            if (!isReadOnly(r, c))
                setField(r, field.key, text);
    }
    QCoro::Task<> committing = commitRange(selected.firstRow + 1, last, last - selected.firstRow == 1);
    co_await committing;
}

// Gives rows without a base the top of the next row in the same hole, and the last row of a hole
// its final depth. Tops 0, 1.2 and 3.5 with a final depth of 10 get the bases 1.2, 3.5 and 10.
// Returns the number of rows filled, whether or not their commits succeeded.
QCoro::Task<int> GridController::fillBases()
{
    const RecordTypePtr schema = layout();
    if (!schema || !schema->field(QStringLiteral("top_depth")) || !schema->field(QStringLiteral("bottom_depth")))
        co_return 0;
    struct Candidate {
        QString key;
        QString hole;
        double top;
    };
    std::vector<Candidate> candidates;
    for (const GridRow& row : rows_)
        if (const auto top = numberAt(row.working(), "top_depth"))
            candidates.push_back({row.key, holeOf(row.working()), *top});
    // Grouping by hole puts the next deeper row right after its neighbour; equal tops keep the
    // order of the grid.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.hole != b.hole ? a.hole < b.hole : a.top < b.top;
    });
    QStringList filled;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const int index = indexOfKey(candidates[i].key);
        const GridRow& row = rows_[size_t(index)];
        // A locked row or one that has a base is not written, but it stays among the candidates,
        // so its top still bounds the row above it.
        if ((row.uuid && table_->rowLock(row.stored)) || numberAt(row.working(), "bottom_depth"))
            continue;
        const bool nextInHole = i + 1 < candidates.size() && candidates[i + 1].hole == candidates[i].hole;
        const std::optional<double> base =
            nextInHole ? std::optional(candidates[i + 1].top) : table_->finalDepthFor(row.working());
        // Rows with equal tops would get an interval of no length, so they are skipped. The
        // negated form also turns away a base that is not a number.
        if (!base || !(candidates[i].top < *base))
            continue;
        setField(index, QStringLiteral("bottom_depth"), baseText(*base));
        filled << candidates[i].key;
    }
    if (filled.isEmpty())
        co_return 0;
    // The focus is kept by key and set again afterwards, since the commits may change the row's
    // index.
    const std::optional<QString> focused = focusedKey();
    QPointer<GridController> self(this);
    for (const QString& key : filled) {
        QCoro::Task<bool> committing = commitRow(key);
        co_await std::move(committing);
        if (!self)
            co_return 0;
    }
    focusKey(focused);
    notify();
    co_return int(filled.size());
}

QCoro::Task<> GridController::upperCase()
{
    const GridSelection selected = selection();
    const CellCodec cells = codec();
    const GridColumns shown = columns();
    for (int c = std::max(selected.firstColumn, 0); c <= selected.lastColumn && c < shown.size(); ++c) {
        const FieldSpec field = shown[c];
        if (field.kind != FieldKind::text && field.kind != FieldKind::longText)
            continue;
        for (int r : selectedRows(false)) {
            if (isReadOnly(r, c))
                continue;
            const QString text = cells.editText(field, rows()[r].working());
            // Text already in upper case is not written, so its row does not become dirty for
            // nothing.
            if (text != text.toUpper())
                setField(r, field.key, text.toUpper());
        }
    }
    QCoro::Task<> committing = commitRange(selected.firstRow, selected.lastRow);
    co_await committing;
}

QCoro::Task<> GridController::clearSelection()
{
    const GridSelection selected = selection();
    const GridColumns shown = columns();
    for (int r : selectedRows(false))
        for (int c = std::max(selected.firstColumn, 0); c <= selected.lastColumn && c < shown.size(); ++c)
            if (!isReadOnly(r, c))
                setField(r, shown[c].key, QString());
    // Clearing within one row leaves it as an edit in progress, which moveTo commits when the
    // focus leaves the row.
    if (selected.lastRow > selected.firstRow) {
        QCoro::Task<> committing = commitRange(selected.firstRow, selected.lastRow);
        co_await committing;
    }
}

// Builds tab-separated lines from the edit texts, not the display texts. The draft row is left
// out.
QString GridController::copySelection(bool withLabels) const
{
    const GridSelection selected = selection();
    const GridColumns shown = columns();
    const CellCodec cells = codec();
    // A tab or line break inside a value would read as a new cell or row. "\r\n" is replaced
    // first, so it becomes one space and not two.
    const auto flat = [](QString text) {
        text.replace('\t', ' ').replace("\r\n", " ").replace('\r', ' ').replace('\n', ' ');
        return text;
    };
    QStringList lines;
    const int firstColumn = std::max(selected.firstColumn, 0);
    const int lastColumn = std::min(selected.lastColumn, shown.size() - 1);
    if (withLabels) {
        QStringList labels;
        for (int c = firstColumn; c <= lastColumn; ++c)
            labels << shown[c].label;
        lines << labels.join('\t');
    }
    for (int r : selectedRows(false)) {
        QStringList texts;
        for (int c = firstColumn; c <= lastColumn; ++c)
            texts << flat(cells.editText(shown[c], rows()[r].working()));
        lines << texts.join('\t');
    }
    return lines.join('\n');
}

// The new row goes to the end of rows_, whatever row is focused; the focused row only supplies
// values for the seed.
void GridController::insertRowBelow()
{
    const GridRows shown = rows();
    const Json* focused = focus.row >= 0 && focus.row < shown.size() ? &shown[focus.row].working() : nullptr;
    GridRow row = newRow();
    // Seeding has to come before the push_back below, which can move the rows that the focused
    // pointer refers into.
    Json seeded = table_->seedBelow(focused, workingMaps());
    // Touching the seeded keys makes the row dirty, so it counts as work to commit even if nothing
    // more is typed.
    for (const auto& [key, value] : seeded.items())
        row.touch(kit::toQString(key));
    row.setWorking(std::move(seeded));
    rows_.push_back(std::move(row));
    focus = anchor = CellPosition{.row = int(rows_.size()) - 1, .column = 0};
    notify();
}

// The first reason found stands for the whole selection, so one locked row keeps the others from
// being deleted too. Rows without a uuid are not asked about.
std::optional<QString> GridController::deleteRefusal() const
{
    const GridRows shown = rows();
    for (int r : selectedRows(false)) {
        const GridRow& row = shown[r];
        if (!row.uuid)
            continue;
        if (auto reason = table_->rowLock(row.stored))
            return reason;
        if (auto reason = table_->deleteRefusal(row.stored))
            return reason;
    }
    return std::nullopt;
}

// Stored rows are deleted through the store first and leave the grid after that; rows without a
// uuid are just dropped. Returns how many rows went.
QCoro::Task<int> GridController::deleteSelectedRows()
{
    if (!editable() || deleteRefusal())
        co_return 0;
    // Collected as keys because each erase shifts the indexes of the rows after it.
    QStringList keys;
    for (int r : selectedRows(false))
        keys << rows()[r].key;
    const int firstRow = selection().firstRow;
    int removed = 0;
    QPointer<GridController> self(this);
    for (const QString& key : keys) {
        int index = indexOfKey(key);
        if (index < 0)
            continue;
        if (const std::optional<QString> uuid = rows_[size_t(index)].uuid) {
            // Copied before the wait, because the row may no longer be there when the values are
            // recorded.
            const Json before = withoutServerKeys(rows_[size_t(index)].stored);
            try {
                QCoro::Task<void> deleting = store_->deleteRecord(*uuid);
                co_await std::move(deleting);
            } catch (const NoticedRefusal&) {
                // The store showed why; the row stays and nothing is recorded.
                if (!self)
                    co_return removed;
                continue;
            }
            // This record is deleted already but not yet counted, hence the extra one.
            if (!self)
                co_return removed + 1;
            record(GridPart{.uuid = *uuid, .before = before, .after = std::nullopt});
            // Looked up again, as the rows may have changed during the wait.
            index = indexOfKey(key);
        }
        if (index >= 0)
            rows_.erase(rows_.begin() + index);
        ++removed;
    }
    // The focus stays where the first deleted row was; clamp() follows because that index may now
    // lie past the end.
    focus = anchor = CellPosition{.row = firstRow, .column = focus.column};
    clamp();
    notify();
    co_return removed;
}

// Splitting 2 to 5 at 3 leaves the existing record with 2 to 3 and adds a new one with 3 to 5. The
// upper part is shortened and saved before the lower one is added, so the two do not overlap in
// between. Returns true only when both are saved.
QCoro::Task<bool> GridController::splitAt(QString uuid, double depth)
{
    Group group(*this);
    const int index = indexOfKey(uuid);
    // New rows have a key as well, so the uuid is compared to make sure the row is a stored one.
    if (index < 0 || rows_[size_t(index)].uuid != uuid)
        co_return false;
    const std::optional<double> top = numberAt(rows_[size_t(index)].working(), "top_depth");
    const std::optional<double> bottom = numberAt(rows_[size_t(index)].working(), "bottom_depth");
    // The depth has to lie strictly inside the interval; a split at its top or base would leave a
    // part of no length.
    if (!top || !bottom || !(*top < depth && depth < *bottom))
        co_return false;

    // The lower row is prepared here but stays out of rows_ until the upper one is saved, so a
    // failure there leaves no trace of it.
    GridRow lower = newRow();
    Json values = withoutServerKeys(rows_[size_t(index)].working());
    values["top_depth"] = depth;
    values["bottom_depth"] = *bottom;
    // As a new row it has nothing stored, so the values copied into it are marked as changed.
    for (const auto& [key, value] : values.items())
        lower.touch(kit::toQString(key));
    lower.setWorking(std::move(values));
    const QString lowerKey = lower.key;

    GridRow& upper = rows_[size_t(index)];
    CellCodec::write(upper.edit(), QStringLiteral("bottom_depth"), Json(depth));
    upper.touch(QStringLiteral("bottom_depth"));
    QPointer<GridController> self(this);
    QCoro::Task<bool> committing = commitRow(uuid);
    const bool upperSaved = co_await std::move(committing);
    if (!self)
        co_return false;
    if (!upperSaved) {
        if (const int at = indexOfKey(uuid); at >= 0)
            rows_[size_t(at)].revert();
        notify();
        co_return false;
    }
    rows_.push_back(std::move(lower));
    QCoro::Task<bool> committingLower = commitRow(lowerKey);
    const bool lowerSaved = co_await std::move(committingLower);
    if (!self)
        co_return false;
    // The upper part is already saved as shortened. The lower row is removed, and undoGrouped()
    // runs while the group is still open to take that change back.
    if (!lowerSaved) {
        if (const int at = indexOfKey(lowerKey); at >= 0)
            rows_.erase(rows_.begin() + at);
        QCoro::Task<> undoing = undoGrouped();
        co_await std::move(undoing);
        if (self)
            notify();
        co_return false;
    }
    co_return true;
}

// Sets the base of the row above and the top of the row below to the same depth. Either may be
// missing, and then only the other is changed; with neither the result is true and nothing is
// written.
QCoro::Task<bool> GridController::moveBoundary(std::optional<QString> below, std::optional<QString> above, double depth)
{
    Group group(*this);
    // Passes on the uuid of a stored row in this grid; anything else counts as missing.
    const auto stored = [this](const std::optional<QString>& uuid) -> std::optional<QString> {
        if (!uuid)
            return std::nullopt;
        const int index = indexOfKey(*uuid);
        return index >= 0 && rows_[size_t(index)].uuid == uuid ? uuid : std::nullopt;
    };
    const std::optional<QString> upper = stored(above), lower = stored(below);
    // The interval that shrinks is saved first, so the two never overlap in between.
    bool upFirst = false;
    // With 2 to 5 above 5 to 8, moving to 4 shrinks the upper row (5 > 4), so it goes first;
    // moving to 6 shrinks the lower one, which then goes first. An upper row without a base counts
    // as not shrinking.
    if (upper)
        upFirst = numberAt(rows_[size_t(indexOfKey(*upper))].working(), "bottom_depth").value_or(depth) > depth;
    std::vector<std::pair<QString, QString>> steps;
    if (upper)
        steps.emplace_back(*upper, QStringLiteral("bottom_depth"));
    // Added after the upper row's step when that one goes first, otherwise put in front of it.
    if (lower)
        steps.emplace(upFirst ? steps.end() : steps.begin(), *lower, QStringLiteral("top_depth"));
    QPointer<GridController> self(this);
    for (const auto& [key, field] : steps) {
        const int index = indexOfKey(key);
        if (index < 0)
            co_return false;
        GridRow& row = rows_[size_t(index)];
        CellCodec::write(row.edit(), field, Json(depth));
        row.touch(field);
        QCoro::Task<bool> committing = commitRow(key);
        const bool saved = co_await std::move(committing);
        if (!self)
            co_return false;
        if (saved)
            continue;
        // The row that failed goes back to its stored state, and undoGrouped() then deals with a
        // step saved before it, so the boundary is not left half moved.
        if (const int at = indexOfKey(key); at >= 0)
            rows_[size_t(at)].revert();
        QCoro::Task<> undoing = undoGrouped();
        co_await std::move(undoing);
        if (self)
            notify();
        co_return false;
    }
    co_return true;
}

} // namespace drelk
