#pragma once
// The arithmetic of the record grid's table: fixed row and header extents, column
// widths, the frozen key columns, scroll limits, cell rectangles, hit tests, the page
// size and the scroll offsets that reveal a cell. Nothing here measures a cell.

#include <QRect>
#include <QSize>
#include <QStringList>
#include <optional>
#include <vector>

namespace drelk {

// The number of leading columns that stay on screen while the rest scroll sideways.
int frozenColumnCount(const QStringList& keys);

struct GridGeometry {
    static constexpr int headerBarHeight = 34;
    static constexpr int headerHeight = 38;
    static constexpr int rowHeight = 26;
    static constexpr int rowHeaderWidth = 46;
    static constexpr int pastLastWidth = 100;

    std::vector<int> widths{};
    int frozen = 0;
    int rows = 0;
    // Zero until the table area is first laid out.
    QSize viewport{};
    int scrollX = 0;
    int scrollY = 0;

    bool laidOut() const { return !viewport.isEmpty(); }
    int frozenWidth() const;
    int scrollingWidth() const;
    int maxScrollX() const;
    int maxScrollY() const;
    // Rows of a page: the viewport's height over the row height, less 2, at least 1.
    int pageRows() const;
    // The left edge of a column in the table area, scrolled when it is not frozen.
    int columnLeft(int column) const;
    int columnWidth(int column) const;
    // A data cell in the table area's coordinates; empty before the first layout.
    QRect cellRect(int row, int column) const;
    // The data row or column under a point of the table area; none over the headers or
    // past the last one.
    std::optional<int> rowAt(int y) const;
    std::optional<int> columnAt(int x) const;
    // The scroll offsets after revealing the cell.
    QPoint revealed(int row, int column) const;
};

} // namespace drelk
