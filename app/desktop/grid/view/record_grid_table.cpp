/*
 * Paints the grid and turns mouse and key events into calls on the controller, the column
 * preferences and RecordGrid. Painting, hit tests, tooltips and the editor's place all start from
 * geometry(), which is computed afresh from the columns, the widths and the scroll bars, so they
 * agree on where a cell is. A press on a column header starts a resize or a drag, held in resize_
 * or drag_, which later moves carry on and the release ends. Keys are passed to RecordGrid::onKey.
 */
#include "app/desktop/grid/view/record_grid_table.h"

#include "app/desktop/grid/view/cell_editor.h"
#include "app/desktop/grid/view/grid_cells.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/grid/column_prefs.h"
#include "app/grid/grid_controller.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <cmath>

namespace drelk {

RecordGridTable::RecordGridTable(RecordGrid& grid, QWidget* parent) : QAbstractScrollArea(parent), grid_(grid)
{
    setObjectName(QStringLiteral("record grid table"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("record grid"));
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over swatches and column edges.
    viewport()->setMouseTracking(true);
    // One step of the scroll bar is one row.
    verticalScrollBar()->setSingleStep(GridGeometry::rowHeight);
    horizontalScrollBar()->setSingleStep(20);
}

// Describes the layout at this moment. Nothing but the identifier's width is kept between calls,
// so a result should not be held across a scroll or a change of columns.
GridGeometry RecordGridTable::geometry() const
{
    const GridController& controller = grid_.controller();
    const GridColumns columns = controller.columns();
    GridGeometry geometry;
    QStringList keys;
    geometry.widths.reserve(size_t(columns.size()));
    for (int c = 0; c < columns.size(); ++c) {
        const FieldSpec& field = columns[c];
        keys << field.key;
        // The fallback of -1 shows whether the user has set a width. A width that was set wins;
        // without one the identifier and laboratory columns are fitted to their texts, and other
        // columns take the field's width.
        const bool unset = grid_.prefs().widthOf(field.key, -1) < 0;
        geometry.widths.push_back(unset && field.key == QLatin1String("identifier") ? identifierWidth(c, field.width)
                                  : unset && field.key == QLatin1String("lab_results")
                                      ? fittedWidth(c, field.width, labResultsWidest)
                                      : int(std::lround(grid_.prefs().widthOf(field.key, field.width))));
    }
    geometry.frozen = frozenColumnCount(keys);
    geometry.rows = controller.rows().size();
    // The size is filled in only once the table is shown and has an area. RecordGrid::cellRect()
    // relies on laidOut() to tell the difference, while reveal() and paintEvent() put the size in
    // themselves.
    if (viewport()->width() > 0 && viewport()->height() > 0 && isVisible())
        geometry.viewport = viewport()->size();
    geometry.scrollX = horizontalScrollBar()->value();
    geometry.scrollY = verticalScrollBar()->value();
    return geometry;
}

// Fitting measures the texts row by row and geometry() runs on each mouse move, so the result is
// kept. It is measured again when the number of rows differs, which also keeps the column steady
// while a text is changed in place.
int RecordGridTable::identifierWidth(int column, double fallback) const
{
    const int rows = grid_.controller().rows().size();
    if (!identifierWidth_ || identifierWidth_->first != rows)
        identifierWidth_ = std::pair(rows, fittedWidth(column, fallback, 240));
    return identifierWidth_->second;
}

// Starts from the fallback and grows to the longest text, up to the given limit. With a fallback
// of 90 and a limit of 240, a text of 130 pixels gives 130 + 16 = 146, and one of 300 gives 240. A
// fallback above the limit is cut to it as well.
int RecordGridTable::fittedWidth(int column, double fallback, int widest) const
{
    const GridController& controller = grid_.controller();
    const int rows = controller.rows().size();
    // The data cell's font and its padding either side.
    const QFontMetrics metrics(kit::themeFont(this, 12.5));
    int width = int(std::lround(fallback));
    // The loop stops at the first text that reaches the limit, since later rows could not change
    // the result.
    for (int row = 0; row < rows && width < widest; ++row)
        width = std::max(width, metrics.horizontalAdvance(controller.text(row, column)) + 2 * 6 + 4);
    return std::min(width, widest);
}

// A range is the length of the content less the room for it: 1000 pixels of rows in 400 pixels
// below the header scroll from 0 to 600, and content that fits gives 0. The header, the row
// headers and the frozen columns do not scroll, so they are taken off the room.
void RecordGridTable::updateScrollBars()
{
    const GridGeometry g = geometry();
    const QSize size = viewport()->size();
    verticalScrollBar()->setPageStep(std::max(1, size.height() - GridGeometry::headerHeight));
    verticalScrollBar()->setRange(
        0, std::max(0, g.rows * GridGeometry::rowHeight - (size.height() - GridGeometry::headerHeight)));
    horizontalScrollBar()->setPageStep(std::max(1, size.width() - GridGeometry::rowHeaderWidth - g.frozenWidth()));
    horizontalScrollBar()->setRange(
        0, std::max(0, g.scrollingWidth() - (size.width() - GridGeometry::rowHeaderWidth - g.frozenWidth())));
}

void RecordGridTable::refresh()
{
    // The ranges come first, because a shorter table can pull the scroll position back and the
    // painting must start from the new one.
    updateScrollBars();
    viewport()->update();
}

void RecordGridTable::reveal()
{
    GridGeometry g = geometry();
    // Set here in any case, because the scroll offset is worked out from the size of the visible
    // area.
    g.viewport = viewport()->size();
    const GridController& controller = grid_.controller();
    const QPoint offset = g.revealed(controller.focus.row, controller.focus.column);
    horizontalScrollBar()->setValue(offset.x());
    verticalScrollBar()->setValue(offset.y());
}

// Both the highlight in paintEvent() and the release of the mouse ask this method, so the column
// shown as the target is the one the drop goes to. A press that has not become a drag, or a drag
// over its own column, has no target.
std::optional<int> RecordGridTable::dropColumn() const
{
    if (!drag_ || !drag_->moving)
        return std::nullopt;
    const std::optional<int> over = geometry().columnAt(drag_->at.x());
    if (!over || *over == drag_->column)
        return std::nullopt;
    return over;
}

std::optional<QRect> RecordGridTable::swatchRect(int row, int column) const
{
    const DataCellLook look = dataCellLook(grid_.controller(), row, column, false);
    if (!look.legend)
        return std::nullopt;
    return swatchRectIn(geometry().cellRect(row, column));
}

// The first match wins: column header, row header, swatch, the cell's error, its flag, and last a
// text too long for its cell. An empty result hides the tooltip.
QString RecordGridTable::toolTipAt(QPoint point) const
{
    const GridGeometry g = geometry();
    const GridController& controller = grid_.controller();
    const std::optional<int> column = g.columnAt(point.x());
    if (point.y() < GridGeometry::headerHeight)
        return column ? columnHeaderTip(controller.columns()[*column]) : QString();
    const std::optional<int> row = g.rowAt(point.y());
    if (!row)
        return {};
    if (point.x() < GridGeometry::rowHeaderWidth)
        return rowHeaderLook(controller, *row).toolTip;
    if (!column)
        return {};
    const DataCellLook look = dataCellLook(controller, *row, *column, false);
    if (look.pickable && swatchRectIn(g.cellRect(*row, *column)).contains(point))
        return QStringLiteral("Choose from the legends (Alt+↓)");
    if (look.error)
        return *look.error;
    if (look.flag)
        return *look.flag;
    // A text cut short in its cell (a long laboratory line) is shown whole.
    const QString flat = QString(look.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The 16 pixels are the same allowance that fittedWidth() adds. In a cell 100 wide a text of
    // 85 pixels is over the 84 available and gets a tooltip. Line breaks are measured as spaces,
    // but the tooltip shows the text with them.
    if (QFontMetrics(kit::themeFont(this, 12.5)).horizontalAdvance(flat) > g.cellRect(*row, *column).width() - 16)
        return look.text;
    return {};
}

// QWidget::event() uses Tab for moving the focus before a key handler sees it, so the key has to
// be caught here.
bool RecordGridTable::event(QEvent* event)
{
    // Tab and Shift+Tab move in the grid instead of moving the keyboard focus on.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The grid's keys win over the window's shortcuts while it has the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & Qt::ControlModifier) && RecordGrid::takesCtrlKey(key->key())) {
            // An accepted override makes Qt deliver the key as an ordinary key press instead of
            // running a shortcut, and it then reaches onKey().
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// Tooltip requests and mouse moves over the viewport come through here before the scroll area
// hands them on.
bool RecordGridTable::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    // While a column is being resized or dragged the cursor keeps the shape it had at the press,
    // even when the pointer runs over other cells.
    if (event->type() == QEvent::MouseMove && !drag_ && !resize_) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const GridGeometry g = geometry();
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (at.y() < GridGeometry::headerHeight) {
            // The strip at the right edge of a header is the same one that mousePressEvent()
            // tests, so the split cursor appears exactly where a press starts a resize.
            if (const std::optional<int> column = g.columnAt(at.x());
                column && at.x() >= g.columnLeft(*column) + g.columnWidth(*column) - resizeStrip)
                shape = Qt::SplitHCursor;
        } else if (const auto row = g.rowAt(at.y()); row) {
            if (const auto column = g.columnAt(at.x()); column) {
                const DataCellLook look = dataCellLook(grid_.controller(), *row, *column, false);
                if (look.pickable && swatchRectIn(g.cellRect(*row, *column)).contains(at))
                    shape = Qt::PointingHandCursor;
            }
        }
        viewport()->setCursor(shape);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Later layers cover earlier ones: scrolling columns, frozen columns, row headers, corner,
// dividing line and finally the header card being dragged. Changing this order would let scrolled
// content show over the fixed parts.
void RecordGridTable::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QWidget* context = this;
    painter.fillRect(viewport()->rect(), kit::themeSurface(context));
    const GridController& controller = grid_.controller();
    const GridColumns columns = controller.columns();
    GridGeometry g = geometry();
    g.viewport = viewport()->size();
    const int width = viewport()->width();
    const int height = viewport()->height();
    // The editor has the focus while the user types, and the grid should keep its focused look
    // during that time.
    const bool keyboardFocus = hasFocus() || (grid_.editor() && grid_.editor()->hasInputFocus());
    // Only rows in view are painted. Scrolled down by two and a half rows, painting starts at row
    // 2, which is half covered. With no rows lastRow is -1 and the loops do nothing.
    const int firstRow = g.scrollY / GridGeometry::rowHeight;
    const int lastRow = std::min(g.rows - 1, (g.scrollY + height - GridGeometry::headerHeight) / GridGeometry::rowHeight);
    const int frozenRight = GridGeometry::rowHeaderWidth + g.frozenWidth();
    const std::optional<int> drop = dropColumn();

    // Paints a run of columns within a clip. In each column the header comes after the cells, so
    // it covers the part of the first row that has scrolled beneath it.
    const auto paintColumns = [&](int from, int to, QRect clip) {
        painter.save();
        painter.setClipRect(clip);
        for (int c = from; c < to; ++c) {
            const int left = g.columnLeft(c);
            const int w = g.columnWidth(c);
            // QRect::right() is the last pixel inside the rectangle, hence the 1 added to get the
            // edge.
            if (left + w <= clip.left() || left >= clip.right() + 1)
                continue;
            for (int r = firstRow; r <= lastRow; ++r)
                paintDataCell(painter, g.cellRect(r, c), dataCellLook(controller, r, c, keyboardFocus), context);
            paintColumnHeader(painter, QRect(left, 0, w, GridGeometry::headerHeight), columns[c], drop == c, context);
        }
        painter.restore();
    };
    // The clip begins where the frozen columns end, so scrolled columns cannot run under them. In
    // a very narrow table its width is held at 0.
    paintColumns(g.frozen, columns.size(), QRect(frozenRight, 0, std::max(0, width - frozenRight), height));
    paintColumns(0, g.frozen, QRect(GridGeometry::rowHeaderWidth, 0, g.frozenWidth(), height));

    painter.save();
    // The clip starts below the column headers, which keeps a row header that is partly scrolled
    // away out of the corner.
    painter.setClipRect(QRect(0, GridGeometry::headerHeight, GridGeometry::rowHeaderWidth, height));
    for (int r = firstRow; r <= lastRow; ++r)
        paintRowHeader(painter,
            QRect(0, g.cellRect(r, 0).top(), GridGeometry::rowHeaderWidth, GridGeometry::rowHeight),
            rowHeaderLook(controller, r), context);
    painter.restore();
    paintCorner(painter, QRect(0, 0, GridGeometry::rowHeaderWidth, GridGeometry::headerHeight), context);
    // The line takes the last pixel of the frozen area and ends with the last row when the rows do
    // not fill the height.
    if (g.frozen > 0)
        painter.fillRect(QRect(frozenRight - 1, 0, 1,
                             std::min(height, GridGeometry::headerHeight + g.rows * GridGeometry::rowHeight - g.scrollY)),
            kit::themeLine(context));

    if (drag_ && drag_->moving) {
        const int w = g.columnWidth(drag_->column);
        // Subtracting the grab point keeps the card under the pointer at the spot where it was
        // picked up.
        paintHeaderCard(painter, QRect(drag_->at - drag_->grab, QSize(w, GridGeometry::headerHeight)),
            columns[drag_->column], context);
    }
}

void RecordGridTable::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    // The open editor covers the focus cell, so its place can be computed from the focus alone.
    if (CellEditor* editor = grid_.editor())
        editor->setGeometry(geometry().cellRect(grid_.controller().focus.row, grid_.controller().focus.column));
}

// Nothing is shifted by pixels, because the headers and frozen columns must stay where they are.
// The viewport is repainted as a whole and the editor is moved by hand.
void RecordGridTable::scrollContentsBy(int, int)
{
    if (CellEditor* editor = grid_.editor())
        editor->setGeometry(geometry().cellRect(grid_.controller().focus.row, grid_.controller().focus.column));
    viewport()->update();
}

void RecordGridTable::keyPressEvent(QKeyEvent* event)
{
    if (grid_.onKey(event))
        event->accept();
    else
        event->ignore();
}

void RecordGridTable::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The cells look different with and without the keyboard focus, so gaining it needs a repaint,
    // as does losing it below.
    viewport()->update();
}

void RecordGridTable::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// The menu opens without blocking and deletes itself on closing. Its action holds the column's
// key, because the index could mean another column by the time the user chooses.
void RecordGridTable::headerMenu(int column, QPoint global)
{
    const QString key = grid_.controller().columns()[column].key;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    ColumnPrefs* prefs = &grid_.prefs();
    menu->addAction(QStringLiteral("Hide column"), prefs, [prefs, key] { prefs->hide(key); });
    menu->addAction(QStringLiteral("Show all columns, default widths"), prefs, [prefs] { prefs->showAll(); });
    menu->popup(global);
}

// In the header a right press opens the menu, and a left press starts a resize at the right edge
// or a possible drag elsewhere. Below it a left press selects a row, opens the picker or moves the
// focus, depending on where it lands.
void RecordGridTable::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const GridGeometry g = geometry();
    GridController& controller = grid_.controller();
    const std::optional<int> column = g.columnAt(at.x());
    if (at.y() < GridGeometry::headerHeight) {
        if (!column)
            return;
        if (event->button() == Qt::RightButton) {
            headerMenu(*column, event->globalPosition().toPoint());
            return;
        }
        if (event->button() != Qt::LeftButton)
            return;
        const int left = g.columnLeft(*column);
        if (at.x() >= left + g.columnWidth(*column) - resizeStrip)
            resize_ = HeaderResize{*column, at.x()};
        else
            drag_ = HeaderDrag{.column = *column, .grab = at - QPoint(left, 0), .at = at};
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<int> row = g.rowAt(at.y());
    if (!row)
        return;
    setFocus(Qt::MouseFocusReason);
    if (at.x() < GridGeometry::rowHeaderWidth) {
        // Selects the whole row: with five columns the anchor is column 0 and the focus goes to
        // column 4. The anchor is set first, because the last argument makes the move extend the
        // selection from it.
        controller.anchor = {*row, 0};
        auto moving = controller.moveTo(*row, std::max(0, controller.columns().size() - 1), true);
        return;
    }
    if (!column)
        return;
    const DataCellLook look = dataCellLook(controller, *row, *column, false);
    if (look.pickable && swatchRectIn(g.cellRect(*row, *column)).contains(at)) {
        // openPicker() moves the focus to the cell itself, so no separate move is made for a press
        // on the swatch.
        auto picking = grid_.openPicker(CellPosition{*row, *column});
        return;
    }
    auto moving = controller.moveTo(*row, *column, event->modifiers() & Qt::ShiftModifier);
}

void RecordGridTable::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (resize_) {
        const QString key = grid_.controller().columns()[resize_->column].key;
        const int dx = at.x() - resize_->lastX;
        // Each move passes on only the distance since the one before, so the last position is
        // stored before the preferences are changed.
        resize_->lastX = at.x();
        // The width passed is the one on screen, so a column that was fitted to its texts goes on
        // from there: shown at 146 and pulled by 5, it is resized from 146 by 5.
        grid_.prefs().resize(key, geometry().columnWidth(resize_->column), dx);
        return;
    }
    if (drag_) {
        // The height is pinned to the grab point, so the card slides along the header without
        // leaving it.
        drag_->at = QPoint(at.x(), drag_->grab.y());
        // With the height pinned, this is the sideways distance from the press: grabbed at 30 in a
        // column starting at 100, a pointer at 137 has moved 7. Once the drag has begun, moving
        // back does not undo it.
        if ((drag_->at - (drag_->grab + QPoint(geometry().columnLeft(drag_->column), 0))).manhattanLength() >=
            dragThreshold)
            drag_->moving = true;
        viewport()->update();
    }
}

// Ends a resize, whose width was already stored during the moves, or carries out a drag. A plain
// click on a header has no target and changes nothing.
void RecordGridTable::mouseReleaseEvent(QMouseEvent*)
{
    resize_.reset();
    if (!drag_)
        return;
    // The target is read before drag_ is cleared, because dropColumn() works from it. The drag is
    // cleared before the preferences change, so the update that follows finds it over.
    const std::optional<int> drop = dropColumn();
    const int dragged = drag_->column;
    drag_.reset();
    viewport()->update();
    if (!drop)
        return;
    const GridColumns columns = grid_.controller().columns();
    // The preferences receive the keys of the columns as they now stand on screen, since the
    // dragged and target columns were picked from that order.
    QStringList shown;
    for (int c = 0; c < columns.size(); ++c)
        shown << columns[c].key;
    grid_.prefs().move(columns[dragged].key, columns[*drop].key, shown);
}

// Opens an edit on a data cell. Row headers, headers and empty space are passed over, and
// startEdit() moves the focus to the cell before it begins the edit.
void RecordGridTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const GridGeometry g = geometry();
    const std::optional<int> row = g.rowAt(at.y());
    const std::optional<int> column = g.columnAt(at.x());
    if (event->button() != Qt::LeftButton || !row || !column || at.x() < GridGeometry::rowHeaderWidth)
        return;
    grid_.startEdit(*row, *column);
}

} // namespace drelk
