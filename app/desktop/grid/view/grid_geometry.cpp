/*
 * Works out where the table's cells lie from a few plain numbers: column widths, the frozen count,
 * the row count, the viewport size and two scroll offsets. Cell rectangles and column hit tests
 * both build on columnLeft, so what is drawn and what is clicked agree. The frozen columns ignore
 * scrollX, and the scroll limits cover only the space the headers and frozen columns leave free.
 * Revealing a cell returns new offsets and leaves the stored ones as they were.
 */
#include "app/desktop/grid/view/grid_geometry.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace drelk {

// Walks the key order once and moves on only when the next column matches, so keys may be missing
// but not out of order. Columns identifier, depth, remarks give 2; depth, identifier give 1,
// because identifier has already been passed when depth matches.
int frozenColumnCount(const QStringList& keys)
{
    static const std::array<const char*, 9> keyOrder{"identifier", "location_type", "run_number", "sample_number",
        "test_type", "top_depth", "depth", "bottom_depth", "end_depth"};
    int count = 0;
    for (const char* key : keyOrder)
        if (count < keys.size() && keys[count] == QLatin1String(key))
            ++count;
    return count;
}

int GridGeometry::frozenWidth() const
{
    // The cap keeps the sum inside widths when frozen is larger than the number of columns.
    return std::accumulate(widths.begin(), widths.begin() + std::min<int>(frozen, int(widths.size())), 0);
}

int GridGeometry::scrollingWidth() const
{
    return std::accumulate(widths.begin(), widths.end(), 0) - frozenWidth();
}

int GridGeometry::maxScrollX() const
{
    // With 900 of scrolling columns, a viewport 800 wide and 154 frozen, 800 - 46 - 154 = 600
    // stays free, so the limit is 300. Columns that fit give 0.
    return std::max(0, scrollingWidth() - (viewport.width() - rowHeaderWidth - frozenWidth()));
}

int GridGeometry::maxScrollY() const
{
    return std::max(0, rows * rowHeight - (viewport.height() - headerHeight));
}

int GridGeometry::pageRows() const
{
    return std::max(1, viewport.height() / rowHeight - 2);
}

int GridGeometry::columnWidth(int column) const
{
    return column >= 0 && column < int(widths.size()) ? widths[size_t(column)] : pastLastWidth;
}

int GridGeometry::columnLeft(int column) const
{
    // A column past the last one gets the right edge of the table, since the sum stops at the end
    // of widths.
    int left = rowHeaderWidth;
    for (int c = 0; c < column && c < int(widths.size()); ++c)
        left += widths[size_t(c)];
    return column >= frozen ? left - scrollX : left;
}

QRect GridGeometry::cellRect(int row, int column) const
{
    if (!laidOut())
        return {};
    return {columnLeft(column), row * rowHeight + headerHeight - scrollY, columnWidth(column), rowHeight};
}

std::optional<int> GridGeometry::rowAt(int y) const
{
    if (y < headerHeight)
        return std::nullopt;
    // A y of 50 with scrollY 30 gives (50 - 38 + 30) / 26 = 1, the second row.
    const int row = (y - headerHeight + scrollY) / rowHeight;
    return row < rows ? std::optional(row) : std::nullopt;
}

std::optional<int> GridGeometry::columnAt(int x) const
{
    if (x < rowHeaderWidth)
        return std::nullopt;
    // Scrolled columns slide beneath the frozen band, so a point there is tested against frozen
    // columns alone.
    const bool inFrozen = x < rowHeaderWidth + frozenWidth();
    for (int c = inFrozen ? 0 : frozen; c < (inFrozen ? frozen : int(widths.size())); ++c) {
        const int left = columnLeft(c);
        if (x >= left && x < left + widths[size_t(c)])
            return c;
    }
    return std::nullopt;
}

QPoint GridGeometry::revealed(int row, int column) const
{
    QPoint offset(scrollX, scrollY);
    // Scrolls as little as it can: a row above the view goes to its top, a row below it to its
    // bottom edge. With 260 visible and scrollY 0, row 10 ends at 286, so the offset becomes 26.
    const int top = row * rowHeight;
    const int visibleHeight = viewport.height() - headerHeight;
    if (top < scrollY)
        offset.setY(top);
    else if (top + rowHeight > scrollY + visibleHeight)
        offset.setY(std::min(top + rowHeight - visibleHeight, maxScrollY()));
    // Frozen columns need no sideways scroll. For the others, left is counted from the first
    // scrolling column, the same origin as scrollX.
    if (column >= frozen && column < int(widths.size())) {
        const int left = std::accumulate(widths.begin() + frozen, widths.begin() + column, 0);
        const int visibleWidth = viewport.width() - frozenWidth() - rowHeaderWidth;
        if (left < scrollX)
            offset.setX(left);
        else if (left + widths[size_t(column)] > scrollX + visibleWidth)
            offset.setX(std::min(left + widths[size_t(column)] - visibleWidth, maxScrollX()));
    }
    return offset;
}

} // namespace drelk
