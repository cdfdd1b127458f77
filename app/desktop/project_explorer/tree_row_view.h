#pragma once
// The list of the tree's rows at a fixed 24 px: a list model over the built rows (only
// the visible rows are painted) and the delegate that paints a row: chevron, icon, label,
// detail, lock and unsent dot, and the "New…" button of a row with a make menu.

#include "app/desktop/project_explorer/tree_node.h"

#include <QAbstractListModel>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <vector>

namespace drelk {

inline constexpr int treeRowHeight = 24;

// What a row shows beyond its node.
struct TreeRowState {
    bool expanded = false;
    bool selected = false;
    bool preview = false;
    bool hovered = false;
    bool makes = false;
};

class TreeRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using StateOf = std::function<TreeRowState(int row)>;

    explicit TreeRowsModel(StateOf state, QObject* parent = nullptr);

    void setRows(std::vector<TreeNode> rows);
    const std::vector<TreeNode>& rows() const { return rows_; }
    TreeRowState state(int row) const { return state_(row); }
    // Repaints every row (selection, hover or preview changed).
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the label; accessible text: label, ", " and the detail; accessible
    // description: "selected", "expanded" or "collapsed", joined by ", ".
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<TreeNode> rows_;
    StateOf state_;
};

// Where the marks at a row's right end lie: the "New…" button, the unsent dot, the lock
// and the mark of a refused new hole, each empty when the row does not show it; `right` is where the label must end.
struct TreeRowMarks {
    QRect newButton;
    QRect dot;
    QRect lock;
    QRect refused;
    int right = 0;
};

// What the mark of a refused new hole says.
inline const QString refusedHoleTip =
    QStringLiteral("Refused by the server: not on the server until it is settled in Needs review");

class TreeRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Within a row's rectangle: the chevron's slot and the "New…" button.
    static QRect chevronRect(const QRect& row, int depth);
    static QRect newButtonRect(const QRect& row);
    static TreeRowMarks marks(const QRect& row, const TreeNode& node, const TreeRowState& state);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace drelk
