#pragma once
// The parts that the project details page and its editors share: a panel's title, the
// small muted note beside it cut with an ellipsis, and the rule under them.

class QFrame;
class QLabel;
class QWidget;

namespace drelk {

class ElidedLabel;

QLabel* panelTitle(const QString& text);
ElidedLabel* panelNote(const QString& text);
QFrame* panelRule();

} // namespace drelk
