#pragma once
// The table area of the record grid: a scroll area whose viewport paints only the
// visible cells from the controller, with the header row, the row-header column and the
// frozen columns pinned. Presses select, double clicks edit, a press on a legend swatch
// opens the picker; a column header is moved by dragging it (a raised card follows the
// pointer and a bar marks the drop) and resized by its right edge.

#include "app/desktop/grid/view/grid_geometry.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <optional>

namespace drelk {

class RecordGrid;

class RecordGridTable : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int resizeStrip = 6;
    static constexpr int dragThreshold = 4;

    explicit RecordGridTable(RecordGrid& grid, QWidget* parent = nullptr);

    // The geometry of the present frame: widths, frozen count, viewport and offsets.
    GridGeometry geometry() const;
    // Scrolls so that the focus cell is on screen.
    void reveal();
    void refresh();
    // While a column header is dragged: the dragged column and the column it would drop
    // before (none when over itself or nowhere).
    std::optional<int> draggedColumn() const { return drag_ ? std::optional(drag_->column) : std::nullopt; }
    std::optional<int> dropColumn() const;
    // A tooltip of the cell under a viewport point.
    QString toolTipAt(QPoint point) const;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct HeaderDrag {
        int column;
        QPoint grab;  // where the header was pressed, in the header's coordinates
        QPoint at;    // the pointer now
        bool moving = false;
    };
    struct HeaderResize {
        int column;
        int lastX;
    };
    void updateScrollBars();
    // The identifier column's width while the user has set none: wide enough for the
    // longest identifier of the rows (within a bound), measured again when the rows
    // change in number.
    int identifierWidth(int column, double fallback) const;
    // Wide enough for the column's longest text, from `fallback` up to `widest`. The
    // laboratory's lines take it, measured at each layout as they come after the rows.
    int fittedWidth(int column, double fallback, int widest) const;
    static constexpr int labResultsWidest = 440;
    std::optional<QRect> swatchRect(int row, int column) const;
    void headerMenu(int column, QPoint global);

    RecordGrid& grid_;
    std::optional<HeaderDrag> drag_;
    std::optional<HeaderResize> resize_;
    mutable std::optional<std::pair<int, int>> identifierWidth_; // rows measured, width
};

} // namespace drelk
