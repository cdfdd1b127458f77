/*
 * Fills the strip under the table with a hint on the left and a legend of cell tints on the right.
 * A refresh asks the controller for the hint and the roles, stores both, reserves room for the
 * legend and requests a repaint. Painting uses the stored roles and width and does not ask the
 * controller again, so a change in the grid shows only after the next refresh. The hint and role
 * rules are static and depend on nothing but the controller passed in.
 */
#include "app/desktop/grid/view/hint_line.h"

#include "app/desktop/grid/elided_label.h"
#include "app/desktop/grid/view/cell_tint.h"
#include "app/desktop/grid/view/grid_cells.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QHBoxLayout>
#include <QPainter>

namespace drelk {

namespace {

// The refresh measures the legend with these sizes and paintEvent draws with them, so both must
// use the same ones.
constexpr int swatch = 10;
constexpr int roleGap = 14;

} // namespace

HintLine::HintLine(GridController& controller, QWidget* parent) : QWidget(parent), controller_(controller)
{
    setFixedHeight(height);
    // The font is set before the refresh at the end, which measures the legend labels with it.
    setFont(kit::themeFont(this, 11.5));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    text_ = new ElidedLabel(QString(), 1, this);
    text_->setFont(font());
    row->addWidget(text_, 1);
    row->addSpacing(0);
    refresh();
}

// The first rule that applies wins: the cell's error, a held row's message, the cell's flag, the
// grid being read-only, a lock on the row or cell, and last the keys to use.
GridHint HintLine::hintFor(const GridController& grid)
{
    const GridRows rows = grid.rows();
    const GridColumns columns = grid.columns();
    const CellPosition focus = grid.focus;
    // The focus may lie outside the grid, for example when there are no rows. Each later use of
    // rows or columns by index depends on this check.
    const bool inRange = focus.row >= 0 && focus.row < rows.size() && focus.column >= 0 && focus.column < columns.size();
    if (inRange) {
        const GridRow& row = rows[focus.row];
        if (const std::optional<QString> error = grid.errorAt(focus.row, focus.column))
            return {*error, HintTone::error};
        // Reached when the focus cell has no error of its own, so the message may belong to
        // another column of the held row.
        const FieldMessages errors = row.errors();
        if (row.held && !errors.empty())
            return {QStringLiteral("Not saved: ") + errors.begin()->second, HintTone::error};
        if (const std::optional<QString> flag = grid.flagAt(focus.row, focus.column))
            return {*flag, HintTone::flag};
    }
    // The grid stopped taking edits (the hole held by another device): said at once, with
    // what becomes of the row being typed.
    if (!grid.editable())
        if (const std::optional<QString> why = grid.readOnlyReason())
            return {*why + (grid.finishing() ? QStringLiteral(" \u00B7 finish this row: it waits in the sync review")
                                             : QStringLiteral(" \u00B7 read-only")),
                    HintTone::flag};
    if (!grid.editing) {
        if (inRange && grid.editable()) {
            // The row's lock is asked before the cell's, since it explains more than a note on one
            // column.
            if (const std::optional<QString> lock = grid.rowLock(focus.row))
                return {QStringLiteral("This row is read-only: ") + *lock + QLatin1Char('.')};
            if (grid.isReadOnly(focus.row, focus.column))
                return {columns[focus.column].label + (grid.isCalculated(focus.row, focus.column)
                                                           ? QStringLiteral(" is worked out from the other columns.")
                                                           : QStringLiteral(" cannot be changed on this row."))};
        }
        // The key summary is a narrow string with arrows and dots in it, so it has to be read as
        // UTF-8.
        return {QString::fromUtf8(keySummary)};
    }
    if (inRange && columns[focus.column].kind == FieldKind::longText)
        return {QStringLiteral("Enter keeps it \u00B7 Alt+Enter new line \u00B7 Esc cancels")};
    return {QStringLiteral("Enter keeps it and moves down \u00B7 Tab moves right \u00B7 Esc cancels")};
}

std::vector<CellRole> HintLine::rolesOf(const GridController& grid)
{
    const GridColumns columns = grid.columns();
    const GridRows rows = grid.rows();
    bool required = false;
    bool derived = false;
    for (int c = 0; c < columns.size(); ++c) {
        required = required || columns[c].required;
        derived = derived || columns[c].derived;
    }
    // When no column is marked derived, only the first row is asked for calculated cells. Later
    // rows are not looked at.
    if (!derived && !rows.empty())
        for (int c = 0; c < columns.size() && !derived; ++c)
            derived = grid.isCalculated(0, c);
    // The table's own override rule, asked directly: this runs over every row on each
    // change of the grid.
    bool override = false;
    const GridTable& table = grid.table();
    for (int r = 0; r < rows.size() && !override; ++r) {
        const Json& working = rows[r].working();
        for (int c = 0; c < columns.size() && !override; ++c)
            override = table.isOverride(columns[c], working);
    }
    std::vector<CellRole> roles;
    // The order of these tests is the order of the legend. The required tint is listed only while
    // the grid can be edited; the other two are listed on a read-only grid as well.
    if (required && grid.editable())
        roles.push_back(CellRole::required);
    if (derived)
        roles.push_back(CellRole::calculated);
    if (override)
        roles.push_back(CellRole::override);
    return roles;
}

QString HintLine::roleLabel(CellRole role)
{
    switch (role) {
    case CellRole::required:
        return QStringLiteral("required");
    case CellRole::calculated:
        return QStringLiteral("calculated");
    case CellRole::override:
        return QStringLiteral("hole override");
    }
    return {};
}

void HintLine::refresh()
{
    hint_ = hintFor(controller_);
    roles_ = rolesOf(controller_);
    text_->setText(hint_.text);
    text_->setColour(hint_.tone == HintTone::error  ? errorColour(this)
                     : hint_.tone == HintTone::flag ? QColor::fromRgba(0xFFFF8F00u)
                                                    : kit::themeMuted(this));
    // Each role takes a gap, a square, 4 pixels and its label. Labels of 50 and 60 pixels give 78
    // + 88 = 166, so the right margin becomes 178 and the hint text is cut short before it meets
    // the legend.
    int width = 0;
    for (CellRole role : roles_)
        width += roleGap + swatch + 4 + fontMetrics().horizontalAdvance(roleLabel(role));
    legendWidth_ = width;
    layout()->setContentsMargins(12, 0, 12 + legendWidth_, 0);
    update();
}

void HintLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    const QFontMetrics metrics = fontMetrics();
    // Starts where the reserved room begins and advances by the same steps as in refresh, so the
    // last label ends 12 pixels from the right edge.
    int x = width() - 12 - legendWidth_;
    // Centres the text on its ascent and descent: with 11 and 3 the baseline is (22 + 11 - 3) / 2
    // = 15.
    const int baseline = (height + metrics.ascent() - metrics.descent()) / 2;
    for (CellRole role : roles_) {
        x += roleGap;
        const QRect square(x, (height - swatch) / 2, swatch, swatch);
        painter.fillRect(square, cellTint(this, role));
        painter.setPen(kit::themeLine(this));
        // A one-pixel outline from drawRect reaches one pixel past the rectangle to the right and
        // below, so it is shrunk to stay on the filled square.
        painter.drawRect(square.adjusted(0, 0, -1, -1));
        x += swatch + 4;
        painter.setPen(kit::themeMuted(this));
        const QString label = roleLabel(role);
        painter.drawText(x, baseline, label);
        x += metrics.horizontalAdvance(label);
    }
}

} // namespace drelk
