#pragma once
// The new hole dialog: one borehole or test pit added to a log, with the next free
// identifier proposed, an optional final depth and start day. Refusals show under the
// inputs; from the start of the write neither the button nor Enter starts another.

#include "app/desktop/holes/dialog_save.h"
#include "app/desktop/holes/hole_services.h"
#include "core/src/json_fwd.h"

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace drelk {

class NewHoleDialog : public QWidget {
    Q_OBJECT
public:
    NewHoleDialog(kit::OfficeDialog& dialog, HoleServices services, QString investigationUuid, QString locationType,
                  QStringList existing);

    QLineEdit* identifierInput() const { return identifier_; }
    QLineEdit* depthInput() const { return depth_; }
    QLabel* startedLabel() const { return started_; }
    QPushButton* setButton() const { return set_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }
    MessageLine* errorLine() const { return error_; }
    bool saving() const { return saving_.running(); }

private:
    QCoro::Task<> save();
    QCoro::Task<std::optional<std::any>> write(kit::Json hole);
    QCoro::Task<> pickDay();
    void refresh();

    kit::OfficeDialog& dialog_;
    HoleServices services_;
    const QString investigation_;
    const QString type_;
    const QStringList existing_;
    std::optional<QDate> day_;

    QLineEdit* identifier_;
    QLineEdit* depth_;
    QLabel* started_;
    QPushButton* set_;
    QPushButton* clear_;
    MessageLine* error_;
    QPushButton* cancel_;
    QPushButton* add_;
    DialogSave saving_;
};

// Reads the log's holes once, then shows the dialog; completes with the new hole's
// uuid, none when closed without adding one (or when the context went meanwhile).
QCoro::Task<std::optional<QString>> showNewHoleDialog(QWidget* context, QString investigationUuid, HoleServices services,
                                                      QString locationType);

} // namespace drelk
