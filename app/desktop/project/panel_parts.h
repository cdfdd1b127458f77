#pragma once
// The parts that the project details page and its editors share: a panel's title, the
// small muted note beside it cut with an ellipsis, the rule under them, and the foot
// with the status and the save button; the menus of their buttons.

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QString;
class QVBoxLayout;
class QWidget;

namespace drelk {

class ElidedLabel;

QLabel* panelTitle(const QString& text);
ElidedLabel* panelNote(const QString& text);
QFrame* panelRule();
// A menu of `owner` that takes the colours of the theme where the owner is each time it
// opens.
QMenu* themedMenu(QWidget* owner);

// The foot of an editor, added to its column: the status text on the left, wrapping, and
// the save button on the right.
struct PanelFoot {
    QLabel* status;
    QPushButton* save;
};
PanelFoot panelFoot(QVBoxLayout& column, const QString& statusName, const QString& saveText);

} // namespace drelk
