#pragma once
// The four kinds of cell of the record grid's table, drawn from what the controller
// says of them: the corner, a column header, a row header with the row's state marker,
// and a data cell with its text, colour square, legend swatch, flag dot, tints and focus
// frame. Cells keep nothing: they are worked out anew for every frame.

#include "app/desktop/grid/legend_option.h"
#include "app/grid/grid_controller.h"

#include <QRect>
#include <QString>
#include <optional>

class QPainter;
class QWidget;

namespace drelk {

class Reference;

enum class RowMarker { none, held, review, locked, touched, unsent };

struct RowHeaderLook {
    std::optional<int> number{}; // none on the blank draft row
    RowMarker marker = RowMarker::none;
    bool held = false;
    bool focusRow = false;
    QString toolTip{};
};

enum class CellFocus { none, keyboard, elsewhere };

struct DataCellLook {
    QString text{};
    bool numeric = false;
    bool muted = false;
    bool selected = false;
    CellFocus focus = CellFocus::none;
    std::optional<CellRole> role{};
    std::optional<QString> error{};
    std::optional<QString> flag{};
    std::optional<QColor> colourSquare{};
    std::optional<LegendOption> legend{};
    bool pickable = false;
};

// The last row of an editable grid while none of its fields is touched.
bool isBlankDraftRow(const GridController& grid, int row);
RowHeaderLook rowHeaderLook(const GridController& grid, int row);
DataCellLook dataCellLook(const GridController& grid, int row, int column, bool keyboardFocus);
// The legend of a lookup field's value, or none.
std::optional<LegendOption> cellLegend(const Reference& reference, const FieldSpec& field, const Json& working);
// The colour of a "#rrggbb" text; none for a text of any other length, black when the
// digits do not read.
std::optional<QColor> colourSquareOf(const QString& text);
QString columnHeaderTip(const FieldSpec& field);
// The square of the legend swatch inside a data cell.
QRect swatchRectIn(QRect cell);

void paintCorner(QPainter& painter, QRect rect, const QWidget* context);
void paintColumnHeader(QPainter& painter, QRect rect, const FieldSpec& field, bool dropBar, const QWidget* context);
void paintRowHeader(QPainter& painter, QRect rect, const RowHeaderLook& look, const QWidget* context);
void paintDataCell(QPainter& painter, QRect rect, const DataCellLook& look, const QWidget* context);
// The raised card of a dragged column header.
void paintHeaderCard(QPainter& painter, QRect rect, const FieldSpec& field, const QWidget* context);
QColor gridLineColour(const QWidget* context);
QColor errorColour(const QWidget* context);

} // namespace drelk
