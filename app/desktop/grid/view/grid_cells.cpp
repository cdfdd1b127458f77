/*
 * Works out what the cells and headers of the grid show, and draws them. This happens in two
 * steps: rowHeaderLook and dataCellLook read the controller into plain look values, and
 * paintRowHeader and paintDataCell draw from those without asking the controller. A rule about row
 * or cell state therefore belongs in the first step and a rule about pixels in the second. Column
 * headers and the header card skip the look step and are drawn straight from the field.
 */
#include "app/desktop/grid/view/grid_cells.h"

#include "app/desktop/grid/legend_swatch.h"
#include "app/desktop/grid/view/cell_tint.h"
#include "app/log/reference.h"
#include "core/src/json_values.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QPainter>
#include <QPainterPath>
#include <QSet>

namespace drelk {

namespace {

// Shared by cell text, swatches and headers, so a change here moves them together.
constexpr int padding = 6;
constexpr QRgb flagAmber = 0xFFFFA000;

// Scales the alpha the colour already has instead of replacing it: a colour at 0.5 with a factor
// of 0.7 ends at 0.35.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

// Both lines lie inside the rectangle, since right() and bottom() name its last pixels. A cell 100
// wide at x 0 has its line at x 99, and the next cell starts at 100, so neighbours never draw over
// each other's line.
void borders(QPainter& painter, QRect rect, const QColor& right, const QColor& bottom)
{
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), right);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), bottom);
}

void paintPlus(QPainter& painter, QPointF centre, const QColor& colour)
{
    painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + QPointF(-4, 0), centre + QPointF(4, 0));
    painter.drawLine(centre + QPointF(0, -4), centre + QPointF(0, 4));
}

void paintLock(QPainter& painter, QPointF centre, const QColor& colour)
{
    painter.setPen(QPen(colour, 1.3));
    // Without this the shackle path would be filled with whatever brush the painter last had.
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(centre.x() - 4.5, centre.y() - 1, 9, 7), 1.5, 1.5);
    QPainterPath shackle;
    shackle.moveTo(centre.x() - 2.5, centre.y() - 1);
    shackle.lineTo(centre.x() - 2.5, centre.y() - 3.5);
    // The arc's box is centred on the height where the left leg ends, so the arc starts there. The
    // negative sweep runs clockwise from the left over the top to the right leg.
    shackle.arcTo(QRectF(centre.x() - 2.5, centre.y() - 6, 5, 5), 180, -180);
    shackle.lineTo(centre.x() + 2.5, centre.y() - 1);
    painter.drawPath(shackle);
}

// Decides the right alignment of column headers and cell values alike, so that a header stands
// over its numbers.
bool numericKind(FieldKind kind)
{
    return kind == FieldKind::number || kind == FieldKind::integer;
}

} // namespace

QColor gridLineColour(const QWidget* context)
{
    return withAlpha(kit::themeLine(context), 0.7);
}

QColor errorColour(const QWidget* context)
{
    return kit::themeAt(context).scheme.error;
}

// Only the last row can be the blank draft, and it stops being one as soon as it has an edit or a
// uuid. From then on it gets a number, roles and its own text like other rows.
bool isBlankDraftRow(const GridController& grid, int row)
{
    const GridRows rows = grid.rows();
    return rows.hasDraft() && row == rows.size() - 1 && !rows[row].dirty() && !rows[row].uuid;
}

RowHeaderLook rowHeaderLook(const GridController& grid, int row)
{
    const GridRow& shown = grid.rows()[row];
    RowHeaderLook look{.held = shown.held, .focusRow = grid.focus.row == row};
    // The number counts from 1. The blank draft has none, which is what makes paintRowHeader draw
    // a plus.
    if (!isBlankDraftRow(grid, row))
        look.number = row + 1;
    const std::optional<QString> lock = grid.rowLock(row);
    // The order of the branches is the priority, as there is room for one marker. A held row that
    // is also locked shows as held, and a row with open edits shows as touched even if earlier
    // changes are still unsent.
    if (shown.held) {
        look.marker = RowMarker::held;
        QStringList messages;
        QSet<QString> seen;
        const FieldMessages errors = shown.errors();
        // Several fields can carry the same message, so a message is listed once, at its first
        // place. The row's own save error follows under the same rule.
        for (const auto& [key, message] : errors)
            if (!seen.contains(message)) {
                seen.insert(message);
                messages << message;
            }
        if (shown.saveError && !seen.contains(*shown.saveError))
            messages << *shown.saveError;
        look.toolTip = QStringLiteral("Not saved: ") + messages.join(QLatin1Char('\n'));
    } else if (shown.inReview()) {
        // The row shows this device's change, which the server has not taken.
        look.marker = RowMarker::review;
        look.toolTip = QStringLiteral("Not on the server: this change waits in the sync review");
    } else if (lock) {
        look.marker = RowMarker::locked;
        look.toolTip = QStringLiteral("Read-only: ") + *lock;
    } else if (shown.dirty()) {
        look.marker = RowMarker::touched;
    } else if (shown.unsent()) {
        look.marker = RowMarker::unsent;
    }
    // Tested apart from the markers because a row can be both edited and unsent: it then has the
    // touched marker but still gets this tip.
    if (!shown.held && !shown.inReview() && !lock && shown.unsent())
        look.toolTip = QStringLiteral("Saved here; not yet on the server");
    return look;
}

// Text of any other length gives no square. "#3366CC" gives that colour, while seven characters
// whose last six do not read as hexadecimal give black.
std::optional<QColor> colourSquareOf(const QString& text)
{
    if (text.size() != 7)
        return std::nullopt;
    bool ok = false;
    const uint rgb = text.mid(1).toUInt(&ok, 16);
    return ok ? QColor::fromRgb(0xFF000000u | rgb) : QColor(Qt::black);
}

std::optional<LegendOption> cellLegend(const Reference& reference, const FieldSpec& field, const Json& working)
{
    // A missing, null or empty value has no legend, nor has a field without a lookup. This comes
    // first because the branches below read both the value and the lookup.
    const Json* value = field.read(working);
    if (!value || value->is_null() || (value->is_string() && value->get<std::string>().empty()) || !field.lookup)
        return std::nullopt;
    if (*field.lookup == QLatin1String("ground_patterns")) {
        const QString code = kit::jsonText(*value);
        // The code stands in for the label and pattern until the reference is asked. A code the
        // reference does not know therefore still gets a legend, labelled with the code itself; an
        // unknown material below gets none.
        LegendOption option{.value = code, .code = code, .label = code, .pattern = code};
        if (const GroundPattern* pattern = reference.pattern(code)) {
            if (!pattern->name.isEmpty())
                option.label = pattern->name;
            if (pattern->recipe)
                option.recipe = std::make_shared<const Json>(*pattern->recipe);
            option.colour = pattern->defaultColour;
        }
        return option;
    }
    if (*field.lookup == QLatin1String("ground_material_types")) {
        // The id may be stored as an integer or as text: 12 and " 12 " find the same material.
        // Text that is not a whole number leaves the id empty and ends without a legend.
        std::optional<long long> id;
        if (value->is_number_integer())
            id = value->get<long long>();
        else if (value->is_string()) {
            bool ok = false;
            const long long read = kit::jsonText(*value).trimmed().toLongLong(&ok);
            if (ok)
                id = read;
        }
        const GroundMaterial* material = id ? reference.material(id) : nullptr;
        if (!material)
            return std::nullopt;
        LegendOption option{.value = QString::number(material->id),
            .code = material->code,
            .label = material->name,
            .pattern = material->pattern ? material->pattern->code : material->code,
            .colour = material->defaultColour};
        if (material->pattern && material->pattern->recipe)
            option.recipe = std::make_shared<const Json>(*material->pattern->recipe);
        return option;
    }
    return std::nullopt;
}

DataCellLook dataCellLook(const GridController& grid, int row, int column, bool keyboardFocus)
{
    const FieldSpec& field = grid.columns()[column];
    const bool blank = isBlankDraftRow(grid, row);
    const bool readOnly = grid.isReadOnly(row, column);
    DataCellLook look{.numeric = numericKind(field.kind), .muted = readOnly || blank};
    // The blank draft shows a preview instead of stored text. A calculated cell takes the derived
    // text only while it is read-only; once it can be edited, it shows its own text.
    if (blank)
        look.text = grid.preview(column);
    else if (readOnly && grid.isCalculated(row, column))
        look.text = grid.derivedText(row, column);
    else
        look.text = grid.text(row, column);
    look.error = grid.errorAt(row, column);
    look.flag = grid.flagAt(row, column);
    if (!blank)
        look.role = grid.roleAt(row, column);
    const GridSelection selection = grid.selection();
    const bool isFocus = grid.focus == CellPosition{row, column};
    if (isFocus)
        look.focus = keyboardFocus ? CellFocus::keyboard : CellFocus::elsewhere;
    // The focus cell is left out of the selection so that its frame stands on its usual
    // background. The bounds are inclusive at both ends.
    look.selected = !isFocus && row >= selection.firstRow && row <= selection.lastRow &&
                    column >= selection.firstColumn && column <= selection.lastColumn;
    if (field.kind == FieldKind::colour)
        look.colourSquare = colourSquareOf(look.text);
    // The blank draft is skipped because its text is a preview, while the legend is read from the
    // row's working values.
    if (field.lookup && !blank) {
        if (const auto reference = grid.reference())
            look.legend = cellLegend(*reference, field, grid.rows()[row].working());
        // Needs a legend, so a cell whose value is empty or finds no material is not pickable even
        // when it can be edited.
        look.pickable = look.legend && grid.editable() && !readOnly;
    }
    return look;
}

// A required field "Depth" in m, with nothing else set, gives "Depth (m) · required · drag to
// move".
QString columnHeaderTip(const FieldSpec& field)
{
    QStringList parts{field.unit ? field.label + QStringLiteral(" (") + *field.unit + QLatin1Char(')') : field.label};
    if (field.required)
        parts << QStringLiteral("required");
    if (field.derived)
        parts << QStringLiteral("worked out from other columns");
    if (field.ags)
        parts << QStringLiteral("AGS ") + *field.ags;
    parts << QStringLiteral("drag to move");
    return parts.join(QStringLiteral(" · "));
}

// In a cell 28 high the swatch starts 7 below the top. paintDataCell uses the same rectangle to
// place the text, so the two stay in step.
QRect swatchRectIn(QRect cell)
{
    return {cell.left() + padding, cell.top() + (cell.height() - 13) / 2, 20, 13};
}

void paintCorner(QPainter& painter, QRect rect, const QWidget* context)
{
    painter.fillRect(rect, kit::officeChrome(context));
    // The bottom line is the stronger one because it parts the headers from the data. Row headers
    // do the reverse, with the stronger line on their right.
    borders(painter, rect, gridLineColour(context), kit::themeLine(context));
}

void paintColumnHeader(QPainter& painter, QRect rect, const FieldSpec& field, bool dropBar, const QWidget* context)
{
    paintCorner(painter, rect, context);
    const Qt::Alignment align = (numericKind(field.kind) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const QRect inner = rect.adjusted(padding + 2, 3, -padding - 2, -3);
    const QFont label = kit::themeFont(context, 12, 600);
    const QFont small = kit::themeFont(context, 11);
    const QString text = field.required ? field.label + QStringLiteral(" *") : field.label;
    painter.setFont(label);
    painter.setPen(kit::themeInk(context));
    // With a unit the height is split in two: 40 high leaves 34 inside the margins, 17 for the
    // label and 17 for the unit. Without one the label is centred over the full height.
    const QRect top = field.unit ? QRect(inner.left(), inner.top(), inner.width(), inner.height() / 2) : inner;
    painter.drawText(top, align, QFontMetrics(label).elidedText(text, Qt::ElideRight, top.width()));
    if (field.unit) {
        painter.setFont(small);
        painter.setPen(kit::themeMuted(context));
        const QRect bottom(inner.left(), inner.top() + inner.height() / 2, inner.width(), inner.height() / 2);
        painter.drawText(bottom, align, QFontMetrics(small).elidedText(*field.unit, Qt::ElideRight, bottom.width()));
    }
    // Drawn last so that the bar lies over the header's background and lines.
    if (dropBar)
        painter.fillRect(QRect(rect.left(), rect.top(), 3, rect.height()), kit::themeAccent(context));
}

void paintHeaderCard(QPainter& painter, QRect rect, const FieldSpec& field, const QWidget* context)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    // The shadow goes first, 3 pixels lower, so that the card covers all but its lower edge.
    painter.drawRoundedRect(QRectF(rect).translated(0, 3), 6, 6);
    painter.setBrush(kit::themeSurface(context));
    painter.setPen(QPen(kit::themeAccent(context), 1));
    // Half a pixel inwards puts the 1 pixel outline on whole pixels, which keeps it sharp when
    // smoothed.
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.setFont(kit::themeFont(context, 12, 600));
    painter.setPen(kit::themeInk(context));
    painter.drawText(rect.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(painter.font()).elidedText(field.label, Qt::ElideRight, rect.width() - 20));
    painter.restore();
}

void paintRowHeader(QPainter& painter, QRect rect, const RowHeaderLook& look, const QWidget* context)
{
    const QColor error = errorColour(context);
    const QColor muted = kit::themeMuted(context);
    QColor background = kit::officeChrome(context);
    if (look.held)
        background = withAlpha(error, 0.12);
    else if (look.focusRow)
        background = kit::themeSelected(context);
    // The tint of a held row is mostly transparent, so the opaque chrome must lie under it.
    // Otherwise repeated painting could build up the red.
    painter.fillRect(rect, kit::officeChrome(context));
    painter.fillRect(rect, background);
    borders(painter, rect, kit::themeLine(context), gridLineColour(context));
    const QFont font = kit::themeFont(context, 11.5);
    painter.setFont(font);
    // The header fills from the right: this position moves left past the number or plus, and the
    // marker goes where it ends. In a header 50 wide it starts at 43, and a number 14 wide leaves
    // the marker 25.
    int right = rect.right() - padding;
    const int middle = rect.center().y();
    if (look.number) {
        const QString number = QString::number(*look.number);
        const int width = QFontMetrics(font).horizontalAdvance(number);
        painter.setPen(muted);
        painter.drawText(QRect(right - width, rect.top(), width, rect.height()), Qt::AlignVCenter, number);
        right -= width + 4;
    } else {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        paintPlus(painter, QPointF(right - 5, middle + 0.5), muted);
        painter.restore();
        right -= 14;
    }
    // The marker's font, pen, brush and smoothing are undone by the restore at the end, so a new
    // marker may set them freely.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (look.marker) {
    case RowMarker::held:
    case RowMarker::review:
        // Red for a row not saved, amber for a saved change the server did not take.
        painter.setFont(kit::themeFont(context, 12, 700));
        painter.setPen(look.marker == RowMarker::held ? error : QColor::fromRgba(0xFFFF8F00u));
        painter.drawText(QRect(right - 8, rect.top(), 8, rect.height()), Qt::AlignCenter, QStringLiteral("!"));
        break;
    case RowMarker::locked:
        paintLock(painter, QPointF(right - 5, middle + 1), muted);
        break;
    case RowMarker::touched:
        painter.setPen(muted);
        painter.drawText(QRect(right - 12, rect.top(), 12, rect.height()), Qt::AlignCenter, QStringLiteral("✎"));
        break;
    case RowMarker::unsent:
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::themeAccent(context));
        painter.drawEllipse(QPointF(right - 4, middle + 0.5), 3, 3);
        break;
    case RowMarker::none:
        break;
    }
    painter.restore();
}

void paintDataCell(QPainter& painter, QRect rect, const DataCellLook& look, const QWidget* context)
{
    const QColor error = errorColour(context);
    // One background wins: an error hides the selection, and the selection hides the role's tint.
    if (look.error)
        painter.fillRect(rect, withAlpha(error, 0.10));
    else if (look.selected)
        painter.fillRect(rect, kit::themeSelected(context));
    else if (look.role)
        painter.fillRect(rect, cellTint(context, *look.role));
    borders(painter, rect, gridLineColour(context), gridLineColour(context));

    // The extra pixel on the right and bottom keeps the text off the grid lines.
    QRect content = rect.adjusted(padding, 0, -padding - 1, -1);
    const int middle = rect.top() + (rect.height() - 1) / 2;
    // An error takes the place of the flag's dot, though the look still carries both.
    const bool dot = look.flag && !look.error;
    if (dot) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(flagAmber));
        painter.drawEllipse(QPointF(content.right() - 3, middle + 0.5), 3, 3);
        painter.restore();
        // Dot, square and swatch each take their space from the content before the text is drawn,
        // so the text is elided to what remains. In a cell 100 wide at x 0 the content ends at 92,
        // and at 82 with a dot.
        content.setRight(content.right() - 10);
    }
    if (look.colourSquare) {
        // The square stands on the side where the text is aligned, and the text gives way by 18:
        // 12 for the square and the rest as a gap.
        const QRect square(look.numeric ? content.right() - 12 : content.left(), middle - 6, 12, 12);
        painter.fillRect(square, *look.colourSquare);
        if (look.numeric)
            content.setRight(content.right() - 18);
        else
            content.setLeft(content.left() + 18);
    }
    if (look.legend) {
        paintLegendSwatch(painter, swatchRectIn(rect), *look.legend);
        content.setLeft(swatchRectIn(rect).right() + 7);
    }
    const QFont font = kit::themeFont(context, 12.5);
    painter.setFont(font);
    painter.setPen(look.muted ? kit::themeMuted(context) : kit::themeInk(context));
    // The cell has a single line, so line breaks become spaces, in a copy that leaves the look's
    // text unchanged.
    painter.drawText(content, (look.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
        QFontMetrics(font).elidedText(QString(look.text).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight,
            content.width()));

    // The frame comes last, over background and text. Its pen is 2 wide and runs 1 pixel inside
    // the edge, so it covers the outer 2 pixels without reaching into the neighbours.
    if (look.focus == CellFocus::keyboard) {
        painter.setPen(QPen(kit::themeAccent(context), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
    } else if (look.focus == CellFocus::elsewhere) {
        painter.setPen(QPen(kit::themeMuted(context), 1));
        painter.setBrush(Qt::NoBrush);
        // This thin frame is inset one pixel more on the right and bottom, where the grid lines
        // run.
        painter.drawRect(QRectF(rect).adjusted(0.5, 0.5, -1.5, -1.5));
    }
}

} // namespace drelk
