/*
 * Holds the tree's rows as a flat list model and paints each one. The model owns the nodes, while
 * selection, hover, expansion and preview are asked of a callback at the moment they are needed,
 * so a change in them takes only a refresh and not new rows. The delegate works out the chevron,
 * the button and the marks in static functions of the row's rectangle; paint uses these, and any
 * hit test should too, so that what is drawn and what is clicked stay in the same place. Label and
 * detail share the width that is left.
 */
#include "app/desktop/project_explorer/tree_row_view.h"

#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QAbstractItemView>
#include <QPainter>

namespace drelk {

TreeRowsModel::TreeRowsModel(StateOf state, QObject* parent) : QAbstractListModel(parent), state_(std::move(state)) {}

void TreeRowsModel::setRows(std::vector<TreeNode> rows)
{
    // A full reset drops the view's indexes into the old rows, so the row numbers held elsewhere
    // must be worked out anew after this.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void TreeRowsModel::refresh()
{
    // Without rows the last index would be -1, which is no valid row, so nothing is emitted.
    if (!rows_.empty())
        emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
}

int TreeRowsModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children; the nesting of the tree exists only as the depth used in painting.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TreeRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    const TreeNode& node = rows_[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return node.label;
    // A screen reader gets label and detail as one text, such as "BH3, 12 m" for the label "BH3"
    // and the detail "12 m".
    case Qt::AccessibleTextRole: return node.detail ? node.label + QStringLiteral(", ") + *node.detail : node.label;
    case Qt::AccessibleDescriptionRole: {
        // Selection and expansion are spoken from the pane's state, as they are not part of the
        // node. A row that can't expand says neither expanded nor collapsed.
        const TreeRowState s = state_(index.row());
        QStringList states;
        if (s.selected)
            states << QStringLiteral("selected");
        if (node.expandable)
            states << (s.expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
        return states.join(QStringLiteral(", "));
    }
    default: return {};
    }
}

namespace {

const kit::IconData& iconData(TreeIcon icon)
{
    using namespace kit::icons;
    switch (icon) {
    case TreeIcon::closedFolder: return folder();
    case TreeIcon::openFolder: return folderOpen();
    case TreeIcon::document: return fileText();
    case TreeIcon::borehole: return cylinder();
    case TreeIcon::testPit: return shovel();
    case TreeIcon::pin: return mapPin();
    case TreeIcon::layers: return stack2();
    case TreeIcon::table: return table();
    case TreeIcon::picture: return photo();
    case TreeIcon::map: return map();
    case TreeIcon::chart: return chartLine();
    case TreeIcon::cube: return box();
    case TreeIcon::report: return fileCheck();
    case TreeIcon::section: return chartAreaLine();
    }
    return folder();
}

} // namespace

QRect TreeRowDelegate::chevronRect(const QRect& row, int depth)
{
    // Each level indents by 16 pixels: at depth 2 in a row starting at 0, the chevron begins at 4
    // + 32 = 36.
    return {row.left() + 4 + depth * 16, row.top() + 4, 16, 16};
}

// QRect::right() is the last pixel inside. A row from 0 to 199 puts the button at 177 to 196.
QRect TreeRowDelegate::newButtonRect(const QRect& row) { return {row.right() - 22, row.top() + 2, 20, 20}; }

TreeRowMarks TreeRowDelegate::marks(const QRect& row, const TreeNode& node, const TreeRowState& state)
{
    TreeRowMarks out;
    // `out.right` is the edge still free for text, and each mark present moves it left. In a row
    // ending at 199 it starts at 193; the button makes it 173, the unsent dot 161 and the lock
    // 143. A mark that is absent keeps its empty rectangle and takes no room.
    out.right = row.right() - 6;
    // The button shows only on a hovered or selected row, so the other marks shift left when it
    // appears.
    if (state.makes && (state.hovered || state.selected)) {
        out.newButton = newButtonRect(row);
        out.right = out.newButton.left() - 4;
    }
    if (node.unsent) {
        out.dot = QRect(out.right - 6, row.top() + 6, 7, 12);
        out.right -= 12;
    }
    if (node.lockedBy) {
        out.lock = QRect(out.right - 14, row.top() + 5, 14, 14);
        out.right -= 18;
    }
    if (node.refused) {
        out.refused = QRect(out.right - 14, row.top() + 5, 14, 14);
        out.right -= 18;
    }
    return out;
}

QSize TreeRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height is the same for every row, whatever its font or kind.
    return {option.rect.width(), treeRowHeight};
}

void TreeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast is unchecked: the view must use a TreeRowsModel directly, as a proxy model in
    // between would break it.
    const auto* model = static_cast<const TreeRowsModel*>(index.model());
    const TreeNode& node = model->rows()[static_cast<size_t>(index.row())];
    const TreeRowState state = model->state(index.row());
    const QWidget* view = option.widget;
    const QRect r = option.rect;
    const QColor ink = kit::themeInk(view);
    const QColor muted = kit::themeMuted(view);

    painter->save();
    if (state.selected)
        painter->fillRect(r, kit::themeSelected(view));
    else if (state.hovered)
        painter->fillRect(r, kit::officeHover(view));

    QFont font = option.font;
    // A heading is only small capitals at the bottom of its row, with no chevron, icon or marks.
    // It returns early and so has to restore the painter itself.
    if (node.kind == TreeNodeKind::heading) {
        font.setPointSizeF(font.pointSizeF() * 0.85);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(muted);
        painter->drawText(r.adjusted(8, 0, -8, -3), Qt::AlignLeft | Qt::AlignBottom, node.label.toUpper());
        painter->restore();
        return;
    }

    const QRect chevron = chevronRect(r, node.depth);
    if (node.expandable)
        kit::paintIcon(*painter, chevron.adjusted(2, 2, -2, -2),
                       state.expanded ? kit::icons::chevronDown() : kit::icons::chevronRight(), muted, muted);
    // The chevron's room is kept even when none is drawn, so rows of one depth line up. At depth 0
    // from 0, content starts at 19 + 4 = 23, and the label at 45 after an icon.
    int x = chevron.right() + 4;
    // A row held elsewhere has its icon and label muted, besides showing the lock.
    const bool held = node.lockedBy.has_value();
    if (node.icon) {
        const QColor colour = held ? muted : ink;
        kit::paintIcon(*painter, QRectF(x, r.top() + 4, 16, 16), kit::twoTone(iconData(*node.icon)), colour,
                       kit::mixColour(colour, kit::themeAccent(view), 0.6), 1.6);
        x += 22;
    }

    const TreeRowMarks marks = TreeRowDelegate::marks(r, node, state);
    const int right = marks.right;
    if (!marks.dot.isEmpty()) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kit::themeAccent(view));
        painter->drawEllipse(QPointF(marks.dot.left() + 3, r.center().y() + 0.5), 3, 3);
    }
    if (!marks.lock.isEmpty())
        kit::paintIcon(*painter, QRectF(marks.lock), kit::icons::lock(), muted, muted, 1.8);
    if (!marks.refused.isEmpty()) {
        const QColor error = kit::themeAt(view).scheme.error;
        kit::paintIcon(*painter, QRectF(marks.refused), kit::icons::alertTriangle(), error, error, 1.8);
    }
    if (!marks.newButton.isEmpty())
        kit::paintIcon(*painter, QRectF(marks.newButton).adjusted(4, 4, -4, -4), kit::icons::plus(), ink, ink);

    // The font must be complete before the metrics are made from it, since bold and italic change
    // the widths used for eliding.
    font.setBold(node.kind == TreeNodeKind::hole);
    font.setItalic(state.preview);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    QFont detailFont = option.font;
    const QFontMetrics detailMetrics(detailFont);
    // The detail's width and an 8 pixel gap are set aside first, so a long label is shortened
    // before the detail. With right 200, x 45 and a detail 40 wide, the label gets 200 - 45 - 48 =
    // 107.
    const int detailWidth = node.detail ? detailMetrics.horizontalAdvance(*node.detail) + 8 : 0;
    const int labelSpace = std::max(0, right - x - detailWidth);
    const QString label = metrics.elidedText(node.label, Qt::ElideRight, labelSpace);
    painter->setPen(held ? muted : ink);
    painter->drawText(QRect(x, r.top(), labelSpace, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    if (node.detail) {
        painter->setFont(detailFont);
        painter->setPen(muted);
        // The detail follows the label as drawn, elided or not, rather than sitting at the right
        // edge. It is shortened itself only when the row is too narrow for it, and the clamp to 0
        // avoids a negative width.
        const int start = x + metrics.horizontalAdvance(label) + 8;
        painter->drawText(QRect(start, r.top(), std::max(0, right - start), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          detailMetrics.elidedText(*node.detail, Qt::ElideRight, std::max(0, right - start)));
    }
    painter->restore();
}

} // namespace drelk
