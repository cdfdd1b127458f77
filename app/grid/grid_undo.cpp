// Undo and redo of a grid: every save and delete the grid made through its store is a
// part of a change; undoing writes the earlier values back through the same store.
#include "app/grid/grid_controller.h"

#include <nlohmann/json.hpp>

#include <QSet>

namespace drelk {

GridController::Group::Group(GridController& grid) : grid_(&grid), hold_(grid.store_->holdUpdates())
{
    grid_->grouping_.emplace();
}

GridController::Group::~Group()
{
    if (!grid_)
        return;
    std::vector<GridPart> parts = std::move(*grid_->grouping_);
    grid_->grouping_.reset();
    if (!parts.empty()) {
        grid_->undo_.push_back(GridChange{std::move(parts)});
        grid_->redo_.clear();
    }
    grid_->sortRows();
    grid_->notify();
}

bool GridController::canUndo() const
{
    const GridRows shown = rows();
    const bool focusedDirty = focus.row < shown.size() && shown[focus.row].dirty();
    return editable() && (!undo_.empty() || focusedDirty);
}

bool GridController::canRedo() const
{
    return editable() && !redo_.empty();
}

void GridController::revertRow()
{
    if (focus.row < 0 || focus.row >= rows().size())
        return;
    editing.reset();
    GridRow& row = rowAt(focus.row);
    if (&row == &draft_)
        draft_.revert();
    else if (!row.uuid)
        rows_.erase(rows_.begin() + focus.row);
    else
        row.revert();
    clamp();
    notify();
}

void GridController::revertStored(const QString& key)
{
    const int index = indexOfKey(key);
    if (index < 0 || !rows_[size_t(index)].uuid)
        return;
    rows_[size_t(index)].revert();
    clamp();
    notify();
}

void GridController::renameRecord(const QString& from, const QString& to)
{
    const auto rename = [&](std::vector<GridPart>& parts) {
        for (GridPart& part : parts)
            if (part.uuid == from)
                part.uuid = to;
    };
    for (std::vector<GridChange>* stack : {&undo_, &redo_})
        for (GridChange& change : *stack)
            rename(change.parts);
    if (inHand_)
        rename(inHand_->parts);
    if (grouping_)
        rename(*grouping_);
}

QCoro::Task<> GridController::applyPart(GridPart part, bool undoing)
{
    const std::optional<Json>& values = undoing ? part.before : part.after;
    const std::optional<Json>& other = undoing ? part.after : part.before;
    QPointer<GridController> self(this);
    if (!values) {
        QCoro::Task<void> deleting = store_->deleteRecord(part.uuid);
        co_await std::move(deleting);
        if (self)
            std::erase_if(rows_, [&](const GridRow& row) { return row.uuid == part.uuid; });
    } else if (!other) {
        // The record is made anew; the store gives its uuid, which every later part of
        // it must carry, or an undo of an earlier edit would make a second record.
        QCoro::Task<QString> saving = store_->save(*values, std::nullopt);
        const QString made = co_await std::move(saving);
        if (self)
            renameRecord(part.uuid, made);
    } else {
        QCoro::Task<QString> saving = store_->save(*values, part.uuid);
        co_await std::move(saving);
    }
}

bool GridController::touchesLockedRow(const GridChange& change) const
{
    QSet<QString> touched;
    for (const GridPart& part : change.parts)
        touched.insert(part.uuid);
    for (const GridRow& row : rows_)
        if (row.uuid && touched.contains(*row.uuid) && table_->rowLock(row.stored))
            return true;
    return false;
}

QCoro::Task<> GridController::applyChange(bool undoing)
{
    std::vector<GridChange>& from = undoing ? undo_ : redo_;
    std::vector<GridChange>& to = undoing ? redo_ : undo_;
    if (!editable() || from.empty() || touchesLockedRow(from.back()))
        co_return;
    GridChange change = std::move(from.back());
    from.pop_back();
    // The stream brings the rows back once, after the last part.
    const kit::Subscription hold = store_->holdUpdates();
    QPointer<GridController> self(this);
    inHand_ = &change;
    struct Release {
        QPointer<GridController> grid;
        ~Release()
        {
            if (grid)
                grid->inHand_ = nullptr;
        }
    } release{self};
    const size_t count = change.parts.size();
    try {
        for (size_t i = 0; i < count; ++i) {
            const GridPart part = change.parts[undoing ? count - 1 - i : i];
            QCoro::Task<> applying = applyPart(part, undoing);
            co_await std::move(applying);
            // The grid closed while the change was written: the rest is not applied.
            if (!self)
                co_return;
        }
    } catch (const NoticedRefusal&) {
        // The store showed why; the change goes to neither stack, so a redo cannot
        // make the record a second time.
        if (self)
            notify();
        co_return;
    }
    to.push_back(std::move(change));
    notify();
}

QCoro::Task<> GridController::undo()
{
    const GridRows shown = rows();
    if (editable() && focus.row < shown.size() && shown[focus.row].dirty()) {
        revertRow();
        co_return;
    }
    QCoro::Task<> undoing = applyChange(true);
    co_await undoing;
}

QCoro::Task<> GridController::redo()
{
    QCoro::Task<> redoing = applyChange(false);
    co_await redoing;
}

QCoro::Task<> GridController::undoGrouped()
{
    if (!grouping_)
        co_return;
    std::vector<GridPart> parts = std::move(*grouping_);
    grouping_.emplace();
    QPointer<GridController> self(this);
    for (auto it = parts.rbegin(); it != parts.rend() && self; ++it) {
        QCoro::Task<> applying = applyPart(*it, true);
        co_await std::move(applying);
    }
}

} // namespace drelk
