#pragma once
// Keeping an alignment drawn on the map: the user names it in the "New alignment" dialog
// and the line is kept as a new alignment of the project, chainage 0 at its first point,
// offsets positive to the right.

#include <QCoroTask>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <vector>

class QLineEdit;
class QPushButton;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class AppServices;

class NewAlignmentView : public QWidget {
    Q_OBJECT
public:
    NewAlignmentView(kit::OfficeDialog& dialog, const QString& name);

    QLineEdit* nameField() const { return name_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    kit::OfficeDialog& dialog_;
    QLineEdit* name_;
    QPushButton* save_;
    QPushButton* cancel_;
};

// Asks for a name ("Alignment " and the number of the project's alignments plus one to
// start with) and keeps the drawn points as a new alignment; a blank name, "Cancel" or
// dismissing keeps nothing.
QCoro::Task<> saveDrawnAlignment(QWidget* context, int alignments, std::vector<QPointF> points, QString projectUuid,
                                 AppServices& services);

} // namespace drelk
