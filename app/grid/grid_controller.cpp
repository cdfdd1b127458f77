/*
 * Turns typed text into row edits and row edits into saves, with `rows_` holding the rows and
 * `draft_` the blank line after them. Cell setters end in `writeInto`, which parses the text,
 * marks the touched keys and moves the draft into `rows_` on its first write. `commitRow` takes a
 * dirty row through its checks and the store's save, then records the undo part and folds the
 * saved values back in. Sorting and saving move rows about, so whatever spans a wait or a sort
 * remembers a row by key, not by index or reference. Operations that change rows finish with
 * `notify`, which passes on the held rows before it emits `changed`.
 */
#include "app/grid/grid_controller.h"

#include "app/log/record_preparation.h"
#include "app/log/value_text.h"
#include "core/src/api_exception.h"
#include "core/src/json_values.h"

#include <QHash>
#include <QUuid>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace drelk {

namespace {

// The key of a new row doubles as the uuid its record is saved under, see `saveUnder` in
// `commitRow`.
QString freshKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A null pointer equals only another null pointer, so a missing value differs from one that is
// present as JSON null.
bool sameValue(const Json* a, const Json* b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

FieldMessages textMessages(const Json& map)
{
    FieldMessages messages;
    if (map.is_object())
        for (const auto& [key, message] : map.items())
            messages.set(kit::toQString(key), valueText(message));
    return messages;
}

} // namespace

// `newRow` reads no member, so it may run here while the object is still being built.
GridController::GridController(std::unique_ptr<GridTable> table, std::unique_ptr<GridStore> store,
                               EditableCallback editable, ReferenceCallback reference,
                               VocabulariesCallback vocabularies)
    : table_(std::move(table)),
      store_(std::move(store)),
      editable_(std::move(editable)),
      reference_(std::move(reference)),
      vocabularies_(std::move(vocabularies)),
      draft_(newRow())
{
}

GridController::~GridController() = default;

// --- computed afresh ---

GridRows GridController::rows() const
{
    // The new-row line stays while the user finishes typing a row into it.
    return GridRows(rows_, editable() || finishing_ == draft_.key ? &draft_ : nullptr);
}

GridColumns GridController::columns() const
{
    RecordTypePtr schema = layout();
    if (!schema)
        return {};
    // The chosen fields are pointers into the schema's list, so the cached columns are kept
    // together with the schema they came from.
    if (columnsMade_ && columnsMade_->layout == schema && columnsMade_->hidden == hidden &&
        columnsMade_->order == order)
        return columnsMade_->columns;
    std::vector<const FieldSpec*> fields;
    for (const FieldSpec& field : schema->fields)
        if (!hidden.contains(field.key))
            fields.push_back(&field);
    if (!order.isEmpty()) {
        std::vector<std::pair<qsizetype, const FieldSpec*>> placed;
        for (size_t i = 0; i < fields.size(); ++i) {
            // A field named in `order` takes its place there, any other one its layout place plus
            // the length of `order`, which puts it behind all named ones. With fields a, b, c and
            // the order c, a: c gets 0, a gets 1, b gets 1 + 2 = 3, so the columns read c, a, b.
            const qsizetype at = order.lastIndexOf(fields[i]->key);
            placed.emplace_back(at >= 0 ? at : static_cast<qsizetype>(i) + order.size(), fields[i]);
        }
        std::stable_sort(placed.begin(), placed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < placed.size(); ++i)
            fields[i] = placed[i].second;
    }
    columnsMade_ = ColumnsMade{schema, hidden, order, GridColumns(schema, std::move(fields))};
    return columnsMade_->columns;
}

// Null without reference data; the grid then has no columns, and `writeField` rejects any key.
RecordTypePtr GridController::layout() const
{
    const std::shared_ptr<const Reference> current = reference();
    return current ? table_->layout(*current) : nullptr;
}

std::shared_ptr<const Reference> GridController::reference() const
{
    return reference_();
}

bool GridController::editable() const
{
    return editable_();
}

QString GridController::type() const
{
    return table_->type();
}

CellCodec GridController::codec() const
{
    return CellCodec(reference(), vocabularies_ ? vocabularies_() : VocabularyMap());
}

// The anchor may lie on either side of the focus: focus row 5 with anchor row 2 gives rows 2 to 5.
GridSelection GridController::selection() const
{
    return {.firstColumn = std::min(focus.column, anchor.column),
            .lastColumn = std::max(focus.column, anchor.column),
            .firstRow = std::min(focus.row, anchor.row),
            .lastRow = std::max(focus.row, anchor.row)};
}

std::vector<GridRow> GridController::heldRows() const
{
    std::vector<GridRow> held;
    for (const GridRow& row : rows_)
        if (row.held)
            held.push_back(row);
    return held;
}

// --- setting cells ---

void GridController::setCell(int row, int column, const QString& text)
{
    // `column` counts the shown columns in the user's order, so it is turned into a field key
    // before the write.
    setField(row, columns()[column].key, text);
}

void GridController::setField(int index, const QString& key, const QString& text)
{
    writeField(index, key, text);
    notify();
}

// The field is checked here because `writeInto` uses it without a test; a bad index then throws in
// `rowAt`, still before the row changes.
void GridController::writeField(int index, const QString& key, const QString& text)
{
    const RecordTypePtr schema = layout();
    if (!schema || !schema->field(key))
        throw std::invalid_argument("\u201C" + key.toStdString() + "\u201D is not a field of this table.");
    writeInto(rowAt(index), key, text);
}

void GridController::writeInto(GridRow& row, const QString& key, const QString& text)
{
    const RecordTypePtr schema = layout();
    const FieldSpec* field = schema->field(key);
    // Taken by address at the start, as the draft is moved away at the end.
    const bool isDraft = &row == &draft_;
    // An untouched new row gets the table's starting values first, so that the typed value is
    // written over them and not the other way round.
    if (!row.uuid && !row.dirty())
        seedRow(row);

    const CellCodec cells = codec();
    const ParsedCell parsed = cells.parse(*field, text);
    // A copy, made before the first write: `afterSet` is given the row as it was as well as the
    // row as it is now.
    const Json before = row.working();
    Json& working = row.edit();
    CellCodec::write(working, key, parsed.value);
    row.touch(key);
    // The old validation message spoke of the old value. `put` sets or clears the text error in
    // the same way, and a text error left here makes `commitRow` hold the row before it is
    // validated.
    row.validationErrors.remove(key);
    row.textErrors.put(key, parsed.error);
    row.flags.put(key, parsed.flag);
    // One text can give values for other fields too. Keys outside the layout are dropped, and a
    // JSON null is handed to `write` as no value.
    for (const auto& [extraKey, value] : parsed.extra.items()) {
        const QString extra = kit::toQString(extraKey);
        if (!schema->field(extra))
            continue;
        CellCodec::write(working, extra, value.is_null() ? std::nullopt : std::optional<Json>(value));
        row.touch(extra);
        row.validationErrors.remove(extra);
    }
    // The table may change further fields in response; the keys it returns are marked as edited
    // like the typed one.
    for (const QString& changed : table_->afterSet(working, key, !row.uuid, &before, cells.reference.get())) {
        row.touch(changed);
        row.validationErrors.remove(changed);
    }
    // Must come last: the move empties the object that `row` and `working` refer to. The row keeps
    // its key, and the new blank line gets a fresh one.
    if (isDraft) {
        rows_.push_back(std::move(draft_));
        draft_ = newRow();
    }
}

GridRow GridController::startDraft(const Json& values)
{
    GridRow row = newRow();
    Json working = table_->seed(workingMaps());
    if (!working.is_object())
        working = Json::object();
    // The given values win over the seeded ones.
    for (const auto& [key, value] : values.items())
        working[key] = value;
    for (const auto& [key, value] : working.items())
        row.touch(kit::toQString(key));
    // Runs once all values are in place, so the table sees the whole row at each call and not a
    // half-filled one.
    for (const auto& [key, value] : values.items())
        for (const QString& changed : table_->afterSet(working, kit::toQString(key), true, nullptr, nullptr))
            row.touch(changed);
    row.setWorking(std::move(working));
    rows_.push_back(row);
    notify();
    // The caller gets a copy; later edits to the row in `rows_` do not show in it, and its key is
    // the way back to the row.
    return row;
}

void GridController::discardDraft(const GridRow& row)
{
    if (row.uuid)
        return;
    const int index = indexOfKey(row.key);
    // `row` may be an older copy, so the row in the grid is asked again: it may have been saved
    // since. The blank line is not in `rows_` and is left alone too.
    if (index < 0 || rows_[static_cast<size_t>(index)].uuid)
        return;
    rows_.erase(rows_.begin() + index);
    clamp();
    notify();
}

void GridController::refresh()
{
    // A table's order may follow outside data (the project's holes): keys are worked
    // out again at the next sort.
    for (GridRow& row : rows_)
        row.sortKey.reset();
    if (!editable()) {
        holdTyped();
    } else {
        tookEdits_ = true;
        finishing_.reset();
    }
    clamp();
    notify();
}

void GridController::holdTyped()
{
    // True only at the first refresh after edits stopped. Later refreshes must not choose a new
    // row to finish just because the focus has moved to it.
    const bool justStopped = tookEdits_;
    tookEdits_ = false;
    const GridColumns fields = columns();
    const bool focusInRange = focus.column >= 0 && focus.column < fields.size() && focus.row >= 0
        && focus.row <= static_cast<int>(rows_.size());
    if (editing && focusInRange) {
        // The open edit goes into its row at once, the draft row's too (which then joins
        // the rows, under the same key, so the editor stays open on it).
        GridRow& row = focus.row == static_cast<int>(rows_.size()) ? draft_ : rows_[static_cast<size_t>(focus.row)];
        // An editor opened but left unchanged must not make its row dirty. When the draft is
        // written it joins the end of `rows_`: with 3 rows the focus at row 3 was on the draft and
        // is now on the fourth row, so the test below finds it as an ordinary dirty row.
        if (*editing != codec().editText(fields[focus.column], row.working()))
            writeInto(row, fields[focus.column].key, *editing);
    }
    if (justStopped && focus.row >= 0 && focus.row < static_cast<int>(rows_.size())
        && rows_[static_cast<size_t>(focus.row)].dirty())
        finishing_ = rows_[static_cast<size_t>(focus.row)].key;
    // The user went to the new-row line and is about to type a row into it: the line
    // stays to be typed into and finished as any row being typed.
    else if (justStopped && focus.row == static_cast<int>(rows_.size()) && onDraft_ == draft_.key)
        finishing_ = draft_.key;
    // The editor stays open only on the row that is being finished.
    if (!finishes(focus.row))
        editing.reset();
    const std::optional<QString> why = readOnlyReason();
    for (GridRow& row : rows_)
        if (row.dirty() && !row.held && row.key != finishing_) {
            // Rows held earlier are passed over, so an error they already show is not replaced by
            // this reason.
            row.held = true;
            row.saveError = why;
        }
}

bool GridController::finishes(int row) const
{
    if (!finishing_ || row < 0 || row > static_cast<int>(rows_.size()))
        return false;
    // The index just past the stored rows means the new-row line, whose key is tested in the same
    // way.
    return (row == static_cast<int>(rows_.size()) ? draft_ : rows_[static_cast<size_t>(row)]).key == *finishing_;
}

std::optional<QString> GridController::readOnlyReason() const
{
    return whyReadOnly ? whyReadOnly() : std::nullopt;
}

// --- stored rows ---

void GridController::setRecords(Json records)
{
    // Remembered by key, since merging and sorting change the row positions.
    const std::optional<QString> focused = focusedKey();
    QHash<QString, size_t> index;
    index.reserve(static_cast<qsizetype>(rows_.size()));
    // A row without a uuid is listed by its key. As its record is saved under that key, a record
    // that arrives before the save has returned finds its row here and makes no second one.
    for (size_t i = 0; i < rows_.size(); ++i)
        index.insert(rows_[i].uuid.value_or(rows_[i].key), i);

    // A record's uuid seen a second time is skipped: keys stay distinct.
    constexpr size_t made = std::numeric_limits<size_t>::max();
    std::vector<bool> taken(rows_.size(), false);
    std::vector<GridRow> next;
    next.reserve(records.size() + rows_.size());
    for (Json& record : records) {
        const std::optional<QString> uuid = kit::readString(record, "uuid");
        if (!uuid)
            continue;
        const auto found = index.constFind(*uuid);
        if (found == index.constEnd()) {
            index.insert(*uuid, made);
            next.push_back(GridRow::make(*uuid, *uuid, std::move(record)));
            continue;
        }
        // Either this call made a row for the uuid or an existing row has taken an earlier record
        // of it.
        if (*found == made || taken[*found])
            continue;
        taken[*found] = true;
        GridRow& row = rows_[*found];
        if (!row.uuid)
            row.uuid = row.key;
        // A map given again unchanged keeps its sort key.
        if (row.stored != record)
            row.sortKey.reset();
        // Stored values are replaced in any case, after the comparison above has used the old
        // ones. Only a row without edits is reset to them; a dirty one keeps its working map.
        row.stored = std::move(record);
        if (!row.dirty())
            row.resetWorking();
        next.push_back(std::move(row));
    }
    // Rows without a record stay only if they were never saved or have edits; a clean stored row
    // missing from the records leaves the grid. `taken` also keeps the rows already moved out from
    // being read.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (!taken[i] && (!rows_[i].uuid || rows_[i].dirty()))
            next.push_back(std::move(rows_[i]));
    rows_ = std::move(next);
    sortRows();
    // Needs the final order, so it follows the sort.
    focusKey(focused);
    notify();
}

// Works in two halves around the store's save. Before the wait the row is reached through `row`;
// after it, only through a new `indexOfKey`, because `rows_` may have been sorted or rebuilt
// meanwhile. `key` is taken by value so that it lives as long as the coroutine.
QCoro::Task<bool> GridController::commitRow(QString key)
{
    int index = indexOfKey(key);
    // A row that has gone or has no edits counts as success.
    if (index < 0 || !rows_[static_cast<size_t>(index)].dirty())
        co_return true;
    GridRow* row = &rows_[static_cast<size_t>(index)];
    // Set the row's messages before calling this, as it tells the listeners at once. It returns
    // false so that callers can pass its result straight on.
    const auto hold = [this](GridRow& held) {
        held.held = true;
        notify();
        return false;
    };
    // A grid that takes no edits, or a stored row locked in the office or held
    // elsewhere, saves nothing: the row stays with its edits, held, and says why.
    if (!editable() && key != finishing_) {
        row->saveError = readOnlyReason();
        co_return hold(*row);
    }
    if (row->uuid)
        if (std::optional<QString> lock = table_->rowLock(row->stored)) {
            row->saveError = std::move(lock);
            co_return hold(*row);
        }
    // No further message is needed: the text errors already say which cells could not be read.
    if (!row->textErrors.empty())
        co_return hold(*row);

    const std::shared_ptr<const Reference> current = reference();
    Json prepared = table_->prepare(row->working());
    // Compared with the stored maps of the other rows, so their unsaved edits play no part in the
    // result.
    FieldMessages problems = table_->validate(prepared, *current, otherStored(*row), row->uuid);
    if (!problems.empty()) {
        row->validationErrors = std::move(problems);
        co_return hold(*row);
    }

    Json changes;
    std::optional<Json> before;
    if (!row->uuid) {
        changes = prepared;
    } else {
        // A stored row sends only its differences, and `before` collects the old value of each for
        // undo. If a and b are to be written and the stored map has only a = 1, `before` becomes a
        // = 1, b = null.
        changes = changedAttributes(row->stored, prepared);
        before = Json::object();
        for (const auto& [changedKey, value] : changes.items()) {
            const auto it = row->stored.find(changedKey);
            (*before)[changedKey] = it == row->stored.end() ? Json() : *it;
        }
    }
    if (row->uuid && changes.empty()) {
        // The edits give back the stored values: nothing to write.
        takeSavedState(*row, row->stored, *row->uuid, row->working());
        sortRows();
        notify();
        co_return true;
    }

    // A copy, so that edits typed while the store is writing can be told apart afterwards.
    const Json workingAtSave = row->working();
    const QString saveUnder = row->uuid.value_or(row->key);
    QString saved;
    // The grid may close while the row is written (a theme change rebuilds the window):
    // nothing of it is touched after the wait once it has gone.
    QPointer<GridController> self(this);
    try {
        QCoro::Task<QString> saving = store_->save(changes, saveUnder);
        saved = co_await std::move(saving);
    } catch (const std::exception& failure) {
        if (!self)
            co_return false;
        // The row may have moved or gone during the wait. If it is still there it keeps its edits
        // and is held with the failure's text; no undo part is recorded.
        index = indexOfKey(key);
        if (index >= 0) {
            GridRow& failed = rows_[static_cast<size_t>(index)];
            failed.saveError = kit::failureText(failure);
            hold(failed);
        }
        co_return false;
    }
    // The write did succeed, so the answer is true although there is no grid left to update.
    if (!self)
        co_return true;
    // Recorded even if the row has left the grid meanwhile, since the store has the write. Both
    // maps are moved away here and may not be read below.
    record(GridPart{.uuid = saved, .before = std::move(before), .after = std::move(changes)});

    index = indexOfKey(key);
    if (index >= 0) {
        // The prepared map becomes the row's stored map, so the next commit works out its
        // differences against what was just written.
        prepared["uuid"] = kit::toStdString(saved);
        prepared["_dirty"] = true;
        takeSavedState(rows_[static_cast<size_t>(index)], prepared, saved, workingAtSave);
    }
    // A group sorts and notifies once, when it ends.
    if (!grouping_) {
        sortRows();
        notify();
    }
    co_return true;
}

// Makes a row match what was saved under `uuid`. The key becomes the uuid too, so a caller that
// held another key no longer finds the row by it.
void GridController::takeSavedState(GridRow& row, const Json& stored, const QString& uuid, const Json& workingAtSave)
{
    row.uuid = uuid;
    row.key = uuid;
    row.stored = stored;
    // The sort key was worked out from the old stored map.
    row.sortKey.reset();
    row.validationErrors = {};
    row.held = false;
    row.saveError.reset();
    if (row.working() == workingAtSave) {
        row.touched.clear();
        row.resetWorking();
        return;
    }
    // Edits made while the save was pending stay touched on the saved row.
    QStringList still;
    // With a and b touched and saved as 1 and 2, a row that now has a = 1 and b = 5 keeps only b
    // as touched. The working map is left as it is, so the 5 is not lost.
    for (const QString& touchedKey : row.touched)
        if (!sameValue(valueAtPath(row.working(), touchedKey), valueAtPath(workingAtSave, touchedKey)))
            still << touchedKey;
    row.touched = still;
}

QCoro::Task<int> GridController::commitAll()
{
    // Keys are gathered first because each commit may sort the rows. A row that turns dirty after
    // this is not part of the run, and one that fails does not stop the rest.
    QStringList dirty;
    for (const GridRow& row : rows_)
        if (row.dirty())
            dirty << row.key;
    // The grid may close between rows (a theme change rebuilds the window): stop there.
    QPointer<GridController> self(this);
    for (const QString& key : dirty) {
        QCoro::Task<bool> committing = commitRow(key);
        co_await std::move(committing);
        if (!self)
            co_return 0;
    }
    int held = 0;
    // Counts the held rows of the whole grid, not just those tried here.
    for (const GridRow& row : rows_)
        held += row.held ? 1 : 0;
    co_return held;
}

QCoro::Task<> GridController::commitRange(int first, int last, bool keepFocused)
{
    const std::optional<QString> focused = focusedKey();
    QStringList keys;
    const GridRows shown = rows();
    // The range is cut to the shown lines: -1 to 9 on 4 lines visits 0 to 3. It may include the
    // new-row line, for which `commitRow` finds no row and does nothing.
    for (int i = std::max(first, 0); i <= last && i < shown.size(); ++i)
        if (!(keepFocused && i == focus.row))
            keys << shown[i].key;
    QPointer<GridController> self(this);
    for (const QString& key : keys) {
        QCoro::Task<bool> committing = commitRow(key);
        co_await std::move(committing);
        if (!self)
            co_return;
    }
    focusKey(focused);
    notify();
}

// --- held rows ---

Json GridController::heldSnapshot() const
{
    // Keeps what was typed and the text errors. Validation messages are left out because
    // `restoreHeld` works them out again; the save error is not kept.
    Json snapshot = Json::array();
    for (const GridRow& row : rows_) {
        if (!row.held)
            continue;
        Json entry = Json::object();
        entry["key"] = kit::toStdString(row.key);
        if (row.uuid)
            entry["uuid"] = kit::toStdString(*row.uuid);
        entry["working"] = row.working();
        Json touched = Json::array();
        for (const QString& key : row.touched)
            touched.push_back(kit::toStdString(key));
        entry["touched"] = std::move(touched);
        if (!row.textErrors.empty()) {
            Json errors = Json::object();
            for (const auto& [key, message] : row.textErrors)
                errors[kit::toStdString(key)] = kit::toStdString(message);
            entry["parse_errors"] = std::move(errors);
        }
        snapshot.push_back(std::move(entry));
    }
    return snapshot;
}

// An entry goes onto the row with its uuid, else it becomes a row of its own. An entry whose
// stored row is not loaded yet comes back without a uuid but under its old key, by which
// `setRecords` can later join it to its record.
void GridController::restoreHeld(const Json& entries)
{
    const std::shared_ptr<const Reference> current = reference();
    for (const Json* item : kit::objectsIn(entries)) {
        const Json& entry = *item;
        const std::optional<QString> uuid = kit::readString(entry, "uuid");
        const std::optional<QString> key = kit::readString(entry, "key");
        int index = -1;
        if (uuid)
            for (size_t i = 0; i < rows_.size() && index < 0; ++i)
                if (rows_[i].uuid == uuid)
                    index = static_cast<int>(i);
        if (index < 0) {
            // A row of that key is already in the grid, so the entry would give two rows one key.
            if (key && indexOfKey(*key) >= 0)
                continue;
            GridRow row = GridRow::make(key.value_or(freshKey()), std::nullopt, Json::object());
            rows_.push_back(std::move(row));
            index = static_cast<int>(rows_.size()) - 1;
        }
        // Taken after the append, which may move the rows in memory.
        GridRow& row = rows_[static_cast<size_t>(index)];
        row.setWorking(kit::mapAt(entry, "working"));
        row.held = true;
        row.touched.clear();
        for (const Json& touched : kit::listAt(entry, "touched"))
            row.touch(valueText(touched));
        // Without a list of touched keys, each key of the working map counts as edited.
        if (row.touched.isEmpty())
            for (const auto& [workingKey, value] : row.working().items())
                row.touch(kit::toQString(workingKey));
        row.textErrors = textMessages(kit::mapAt(entry, "parse_errors"));
        // Follows the order of `commitRow`: a row with unreadable text is not validated. The row
        // stays held even if validation finds nothing; a commit must clear that.
        row.validationErrors = row.textErrors.empty() && current
                                   ? table_->validate(table_->prepare(row.working()), *current, otherStored(row), row.uuid)
                                   : FieldMessages();
    }
    sortRows();
    clamp();
    notify();
}

// --- undo record ---

void GridController::record(GridPart part)
{
    // A part that joins a group leaves both stacks as they are.
    if (grouping_) {
        grouping_->push_back(std::move(part));
        return;
    }
    undo_.push_back(GridChange{{std::move(part)}});
    redo_.clear();
}

// --- helpers ---

GridRow GridController::newRow() const
{
    return GridRow::make(freshKey(), std::nullopt, Json::object());
}

GridRow& GridController::rowAt(int index)
{
    // Measured against the shown lines, so the draft can be reached only while it is shown. With 3
    // rows, index 3 is the draft while editing is allowed, and 4 throws. The reference holds only
    // until `rows_` changes.
    if (index < 0 || index >= rows().size())
        throw std::out_of_range("No row " + std::to_string(index) + " in the grid.");
    return index == static_cast<int>(rows_.size()) ? draft_ : rows_[static_cast<size_t>(index)];
}

// Looks through `rows_` only: the key of the draft gives -1.
int GridController::indexOfKey(const QString& key) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key)
            return static_cast<int>(i);
    return -1;
}

// Pointers into the rows, good only until `rows_` or a row changes. Unsaved edits are included, so
// a seed can follow on from a row not yet saved; the draft is left out.
RowMaps GridController::workingMaps() const
{
    RowMaps maps;
    maps.reserve(rows_.size());
    for (const GridRow& row : rows_)
        maps.push_back(&row.working());
    return maps;
}

RowMaps GridController::otherStored(const GridRow& row) const
{
    RowMaps maps;
    // The row is left out by address, so it must be the element of `rows_` itself; a copy would be
    // compared with its own stored map.
    for (const GridRow& other : rows_)
        if (other.uuid && &other != &row)
            maps.push_back(&other.stored);
    return maps;
}

void GridController::seedRow(GridRow& row) const
{
    Json seeded = table_->seed(workingMaps());
    if (!seeded.is_object())
        seeded = Json::object();
    for (const auto& [key, value] : seeded.items())
        row.touch(kit::toQString(key));
    // Values already in the row win: a seed of a = 1, b = 2 on a row with b = 5 gives a = 1, b =
    // 5.
    for (const auto& [key, value] : row.working().items())
        seeded[key] = value;
    row.setWorking(std::move(seeded));
}

void GridController::sortRows()
{
    // Sorted by position, then moved once: rows are large to move.
    std::vector<size_t> order;
    order.reserve(rows_.size());
    // Only rows with a uuid are compared; the unsaved ones follow them in their present order.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].uuid)
            order.push_back(i);
    // A table that gives sort keys has each row's key worked out once and kept with the
    // row until its stored map changes, so a commit re-sorts without reading every row.
    const auto keyOf = [this](GridRow& row) -> const SortKey* {
        if (!row.sortKey)
            if (std::optional<SortKey> key = table_->sortKey(row.stored))
                row.sortKey = std::make_shared<const SortKey>(std::move(*key));
        return row.sortKey.get();
    };
    static const SortKey none;
    std::vector<const SortKey*> keys;
    // The first row decides for the whole sort whether keys or `compare` are used, since mixing
    // the two could give the sort a contradictory order. A row without a key then sorts by the
    // empty one.
    if (!order.empty() && keyOf(rows_[order.front()])) {
        // Sized for all rows, because `before` looks keys up by position in `rows_`.
        keys.resize(rows_.size(), &none);
        for (size_t i : order)
            if (const SortKey* key = keyOf(rows_[i]))
                keys[i] = key;
    }
    const auto before = [&](size_t a, size_t b) {
        return keys.empty() ? table_->compare(rows_[a].stored, rows_[b].stored) < 0 : compareKeys(*keys[a], *keys[b]) < 0;
    };
    // The records mostly come in table order already.
    if (!std::is_sorted(order.begin(), order.end(), before))
        std::stable_sort(order.begin(), order.end(), before);
    bool moved = false;
    // Also catches an unsaved row standing before stored ones: an unsaved row, then A and B, gives
    // the order 1, 2, and 1 differs from 0. With A and B first it is 0, 1 and nothing needs to
    // move.
    for (size_t i = 0; i < order.size() && !moved; ++i)
        moved = order[i] != i;
    if (!moved)
        return;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (!rows_[i].uuid)
            order.push_back(i);
    std::vector<GridRow> sorted;
    sorted.reserve(rows_.size());
    // Each position occurs once in `order`, so no row is moved twice or lost.
    for (size_t i : order)
        sorted.push_back(std::move(rows_[i]));
    rows_ = std::move(sorted);
}

void GridController::clamp()
{
    // With no rows or no columns the last index is held at 0, which keeps the range for
    // `std::clamp` valid. On 5 lines, row 9 becomes 4.
    const int lastRow = std::max(rows().size() - 1, 0);
    const int lastColumn = std::max(columns().size() - 1, 0);
    for (CellPosition* at : {&focus, &anchor}) {
        at->row = std::clamp(at->row, 0, lastRow);
        at->column = std::clamp(at->column, 0, lastColumn);
    }
}

void GridController::focusKey(const std::optional<QString>& key)
{
    if (key) {
        const int index = rows().indexOf(*key);
        // When the row has moved, the anchor goes with the focus and a larger selection shrinks to
        // one cell. If it is still in place the selection stays; if it has gone, the focus keeps
        // its position and is only clamped.
        if (index >= 0 && index != focus.row)
            focus = anchor = CellPosition{index, focus.column};
    }
    clamp();
}

std::optional<QString> GridController::focusedKey() const
{
    // The shown lines are used, so the focus on the new-row line gives the draft's key.
    const GridRows shown = rows();
    if (focus.row < 0 || focus.row >= shown.size())
        return std::nullopt;
    return shown[focus.row].key;
}

void GridController::notify()
{
    if (onHeld) {
        Json snapshot = heldSnapshot();
        QString text = kit::toQString(kit::dumpJson(snapshot));
        // Compared as text, with an empty list as the starting value, so a grid without held rows
        // reports nothing at first.
        if (text != lastHeld_) {
            // Stored before the call, so a callback that leads back here does not send the same
            // snapshot again.
            lastHeld_ = std::move(text);
            onHeld(snapshot);
        }
    }
    emit changed();
}

} // namespace drelk
