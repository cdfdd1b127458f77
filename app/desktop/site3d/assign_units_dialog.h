#pragma once
// The dialog that gives geology units to a project's strata that have a legend but no
// unit, a view over `UnitAssignment`: a line per legend group with its choice, the fields
// of a new unit, the problem that keeps Apply off and the summary. Apply writes in one
// transaction; a failed write keeps the dialog open with the choices and says why. After
// an Apply the undo bar offers to put everything back.

#include "app/data/rows_on_device.h"
#include "app/log/site3d/unit_assignment.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kit {
class Clock;
class OfficeDialog;
} // namespace kit

namespace drelk {

class AppServices;

class AssignUnitsView : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Assign geology units");

    // `write` runs Apply's writes; the view closes the dialog with what it applied.
    AssignUnitsView(kit::OfficeDialog& dialog, UnitAssignment model,
                    std::function<QCoro::Task<>(UnitAssignmentWrites)> write, QWidget* parent = nullptr);

    UnitAssignment& model() { return model_; }
    QComboBox* choiceBox(const QString& groupId) const;
    QLineEdit* codeField(const QString& groupId) const;
    QLineEdit* nameField(const QString& groupId) const;
    QLabel* problemLabel() const { return problem_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool busy() const { return busy_; }

private:
    struct Row {
        QString group;
        QComboBox* choice;
        QWidget* fresh;
        QLineEdit* code;
        QLineEdit* name;
    };
    void refresh();
    QCoro::Task<> apply();

    kit::OfficeDialog& dialog_;
    UnitAssignment model_;
    std::function<QCoro::Task<>(UnitAssignmentWrites)> write_;
    std::vector<Row> rows_;
    QLabel* problem_;
    QLabel* summary_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* apply_;
    bool busy_ = false;
    bool refreshing_ = false;
};

// Reads the project's strata, shows the dialog and, after an Apply, the undo bar. The
// writes and their undo schedule a sync; a failed undo says so in the message bar.
QCoro::Task<> showAssignUnitsDialog(QWidget* context, AppServices& services, ProjectOnDevice project,
                                    kit::Clock& clock);

} // namespace drelk
