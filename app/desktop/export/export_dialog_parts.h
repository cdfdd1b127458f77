#pragma once
// The parts the export dialogs share: small secondary text, a list that scrolls on its
// own on the dialog's colour, and the Cancel and default action buttons at the foot.

#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace drelk {

QLabel* exportHelper(const QString& text);
// Takes the rows.
QScrollArea* exportScroll(QWidget* rows);

struct ExportActions {
    QHBoxLayout* row;
    QPushButton* cancel;
    QPushButton* save;
};
// "Cancel" and the default button (its text set by the dialog), right-aligned.
ExportActions exportActions();

} // namespace drelk
