#pragma once
// What a grid shows, read in place: its rows (the stored and new rows, then the draft
// row when the grid takes edits) and its columns (the visible fields in column order).
// Both are views made afresh on each call; they copy no rows and no fields, and are
// valid until the grid next changes.

#include "app/grid/grid_row.h"
#include "app/log/record_schema.h"

#include <memory>
#include <vector>

namespace drelk {

class GridRows {
public:
    GridRows(const std::vector<GridRow>& rows, const GridRow* draft) : rows_(&rows), draft_(draft) {}

    int size() const { return static_cast<int>(rows_->size()) + (draft_ ? 1 : 0); }
    bool empty() const { return size() == 0; }
    // Whether the last row is the draft row (the new-row line).
    bool hasDraft() const { return draft_ != nullptr; }
    const GridRow& operator[](int index) const
    {
        return index == static_cast<int>(rows_->size()) ? *draft_ : (*rows_)[static_cast<size_t>(index)];
    }
    const GridRow& back() const { return (*this)[size() - 1]; }
    // The index of the row with that key, or -1.
    int indexOf(const QString& key) const;

private:
    const std::vector<GridRow>* rows_;
    const GridRow* draft_;
};

class GridColumns {
public:
    GridColumns() = default;
    // Copies share their list of fields.
    GridColumns(RecordTypePtr layout, std::vector<const FieldSpec*> fields)
        : layout_(std::move(layout)), fields_(std::make_shared<const std::vector<const FieldSpec*>>(std::move(fields)))
    {
    }

    int size() const { return fields_ ? static_cast<int>(fields_->size()) : 0; }
    bool empty() const { return size() == 0; }
    const FieldSpec& operator[](int index) const { return *(*fields_)[static_cast<size_t>(index)]; }
    // The index of the column of that field key, or -1.
    int indexOf(const QString& key) const;

private:
    RecordTypePtr layout_;
    std::shared_ptr<const std::vector<const FieldSpec*>> fields_;
};

} // namespace drelk
