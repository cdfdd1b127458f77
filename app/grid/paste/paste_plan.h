#pragma once
// A paste into a record grid waiting for confirmation: the clipboard text split into
// rows of cells, and where each pasted column goes: by its header when the first pasted
// row names fields, else by position from the focused column. A plain value; nothing
// here reads or changes a row.

#include "app/log/record_schema.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace drelk {

// Rows of untrimmed cell texts; rows may differ in length.
using ClipboardRows = std::vector<QStringList>;

// Splits tab-separated clipboard text with quoted cells (a quoted cell may hold tabs,
// line ends and doubled quotes). CR LF, LF and CR each end a line; rows whose cells are
// all blank are dropped.
ClipboardRows parseClipboard(const QString& text);

struct PasteColumn {
    // The trimmed header cell when the first row was a header row.
    std::optional<QString> header{};
    // The field the column goes into; none when it is left out.
    std::optional<FieldSpec> field{};
};

struct PastePlan {
    std::vector<PasteColumn> columns{};
    // The data rows, the header row removed.
    ClipboardRows rows{};
    bool hasHeader = false;
    // The focused row when the paste began.
    int startRow = 0;
    // The rows go in as new rows (or onto rows matched by identifier) instead of over
    // the grid's rows from `startRow` down.
    bool append = false;

    // `fields` are all fields of the layout, hidden ones included; `visible` the
    // grid's columns in order.
    static PastePlan build(const std::vector<FieldSpec>& fields, bool append, int focusColumn, int focusRow,
                           ClipboardRows rows, const std::vector<FieldSpec>& visible);
    // The field a header names, or none.
    static std::optional<FieldSpec> matchHeader(const QString& header, const std::vector<FieldSpec>& fields);
    // Lower case, with every character other than a-z and 0-9 removed.
    static QString normal(const QString& text);

    // The cell text, untrimmed; "" past the end of its row.
    QString cell(int row, int column) const;
};

} // namespace drelk
